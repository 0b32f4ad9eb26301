# GoogleTest is built from the sources Debian ships, together with the project,
# so that the cross build compiles it for the target as well.
set(NAND_GTEST_SRC "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
if(NOT EXISTS "${NAND_GTEST_SRC}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found at ${NAND_GTEST_SRC} (install Debian's googletest package)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${NAND_GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)
