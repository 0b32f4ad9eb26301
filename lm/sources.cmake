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
