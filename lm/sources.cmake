# The load module's entry, link process, configuration and signature blocks.
file(GLOB NAND_LM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lm/*.cpp)
# The signature of the signature block: the product's build tooling computes
# it over the finished module; a build may pass it in (58 upper-case hex
# digits). Without it the block carries a deterministic placeholder.
set(NAND_ALGO_SIGNATURE "" CACHE STRING "Signature of the algorithm signature block (58 upper-case hex digits)")
if(NAND_ALGO_SIGNATURE)
  if(NOT NAND_ALGO_SIGNATURE MATCHES "^[0-9A-F]+$")
    message(FATAL_ERROR "NAND_ALGO_SIGNATURE must be 58 upper-case hexadecimal digits")
  endif()
  string(LENGTH "${NAND_ALGO_SIGNATURE}" _siglen)
  if(NOT _siglen EQUAL 58)
    message(FATAL_ERROR "NAND_ALGO_SIGNATURE must be 58 upper-case hexadecimal digits, not ${_siglen}")
  endif()
  set_source_files_properties(${CMAKE_SOURCE_DIR}/lm/LmBlocks.cpp PROPERTIES
    COMPILE_DEFINITIONS "NAND_ALGO_SIGNATURE=\"${NAND_ALGO_SIGNATURE}\"")
endif()
