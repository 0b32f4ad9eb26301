# The load module's entry, link process, configuration and signature blocks.
file(GLOB NAND_LM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lm/*.cpp)
# The link process's entry calls the device factory AlgoCreate, which the
# device definition in devices/ defines; until it exists the entry (and the
# static process table with it) is left out so that the rest links.
set(NAND_HAVE_ALGOCREATE OFF)
foreach(src ${NAND_DEVICE_SOURCES})
  file(STRINGS ${src} _algocreate REGEX "AlgoCreate[ \t]*\\([ \t]*(void)?[ \t]*\\)[ \t]*(\\{|$)")
  if(_algocreate)
    set(NAND_HAVE_ALGOCREATE ON)
  endif()
endforeach()
if(NOT NAND_HAVE_ALGOCREATE)
  list(REMOVE_ITEM NAND_LM_SOURCES ${CMAKE_SOURCE_DIR}/lm/lm_alg_main.cpp)
endif()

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
