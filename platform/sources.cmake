# What the module runs on: the kernel shim, bus access, the controller board
# and the host interface.
file(GLOB NAND_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
