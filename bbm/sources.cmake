# Scheme sources in registry order, from the manifest (bbm/schemes.cmake):
# their static initialisers register the schemes in this order. Non-scheme
# sources of the framework follow.
include(${CMAKE_SOURCE_DIR}/cmake/scheme_manifest.cmake)
set(NAND_BBM_SCHEME_SOURCES "")
foreach(src IN LISTS NAND_SCHEME_BUILT)
  list(APPEND NAND_BBM_SCHEME_SOURCES ${CMAKE_SOURCE_DIR}/${src})
endforeach()
set(NAND_BBM_FRAMEWORK_SOURCES
  ${CMAKE_SOURCE_DIR}/bbm/BadBlockMgr.cpp
  ${CMAKE_SOURCE_DIR}/bbm/HostBuffer.cpp
  ${CMAKE_SOURCE_DIR}/bbm/SchemeHelpers.cpp
  ${CMAKE_SOURCE_DIR}/bbm/SpecialMarkTable.cpp
  ${CMAKE_SOURCE_DIR}/bbm/BlankPageSkip.cpp
  ${CMAKE_SOURCE_DIR}/bbm/partition/QMPPartition.cpp
  ${CMAKE_SOURCE_DIR}/bbm/partition/MbbsPartitions.cpp
  ${CMAKE_SOURCE_DIR}/bbm/UBARBAAreaCheck.cpp
  ${CMAKE_SOURCE_DIR}/bbm/gbbm/GbbmCore.cpp
  ${CMAKE_SOURCE_DIR}/bbm/gbbm/GbbmPages.cpp
  ${CMAKE_SOURCE_DIR}/bbm/FlashBBT.cpp
  ${CMAKE_SOURCE_DIR}/bbm/partition_bbt/ImxBbtScheme.cpp
  ${CMAKE_SOURCE_DIR}/bbm/SG_BBTPages.cpp
  ${CMAKE_SOURCE_DIR}/bbm/SocketBlockMap.cpp
  ${CMAKE_SOURCE_DIR}/bbm/partition_bbt/QmpAttributeTable.cpp
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_ExtraBlock.cpp
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_Mapped.cpp
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_BootArea.cpp
  ${CMAKE_SOURCE_DIR}/bbm/partition/SMPPartition.cpp
  ${CMAKE_SOURCE_DIR}/bbm/ftl/FlashFxCore.cpp
  ${CMAKE_SOURCE_DIR}/bbm/replacement/MonahansCore.cpp
  ${CMAKE_SOURCE_DIR}/bbm/ftl/IceraCore.cpp
  ${CMAKE_SOURCE_DIR}/bbm/ftl/Voicemate2Core.cpp
  ${CMAKE_SOURCE_DIR}/bbm/mtk/MtkCommon.cpp
)
set(NAND_BBM_SOURCES ${NAND_BBM_SCHEME_SOURCES} ${NAND_BBM_FRAMEWORK_SOURCES})

# __FILE__ in these sources is their path relative to the project root
# ("bbm/BBMgr_Skip.cpp"): the registration's file name, and the file name
# their error reports carry.
set_source_files_properties(${NAND_BBM_SOURCES} PROPERTIES
  COMPILE_OPTIONS "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")

# The README's list of built schemes follows the manifest.
nand_readme_with_schemes(${CMAKE_SOURCE_DIR}/README.md _nand_readme)
file(READ ${CMAKE_SOURCE_DIR}/README.md _nand_readme_old)
if(NOT _nand_readme STREQUAL _nand_readme_old)
  file(WRITE ${CMAKE_SOURCE_DIR}/README.md "${_nand_readme}")
  message(STATUS "README.md: list of built schemes rewritten from bbm/schemes.cmake")
endif()
