# The controller-board object is built by the first static initialiser of the
# module, so its source comes first in link order.
set(NAND_CORE_FIRST_SOURCES ${CMAKE_SOURCE_DIR}/core/LM_Phapi.cpp)
file(GLOB NAND_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/core/*.cpp)
list(REMOVE_ITEM NAND_CORE_SOURCES ${CMAKE_SOURCE_DIR}/core/LM_Phapi.cpp)
