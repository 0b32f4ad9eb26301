# Scheme sources in registry order: their static initialisers register the
# schemes in this order (the registry table's rows). Later schemes are
# inserted at their row's place. Non-scheme sources of the framework follow.
set(NAND_BBM_SCHEME_SOURCES
  ${CMAKE_SOURCE_DIR}/bbm/BBMgr_None.cpp                      #   1 "None" (0)
  ${CMAKE_SOURCE_DIR}/bbm/BBMgr_Skip.cpp                      #   2 "Skip Bad Blocks" (1)
  ${CMAKE_SOURCE_DIR}/bbm/gbbm/BBMgr_GBBM2.cpp                #   6 "Samsung GBBM2" (33)
  ${CMAKE_SOURCE_DIR}/bbm/gbbm/BBMgr_GBBM2_UPCB.cpp           #   7 "Samsung GBBM2_UPCB" (28)
  ${CMAKE_SOURCE_DIR}/bbm/BBMgr_Qualcomm.cpp                  #  16 "Qualcomm MSM6100 style" (6)
  ${CMAKE_SOURCE_DIR}/bbm/gbbm/BBMgr_GBBM22_SMDImageFormat.cpp #  27 "GBBM v2.2 for SMD Image Format" (95)
  ${CMAKE_SOURCE_DIR}/bbm/gbbm/BBMgr_GBBM22_AMAX.cpp          #  30 "AMAX GBBM v2.2" (112)
  ${CMAKE_SOURCE_DIR}/bbm/gbbm/BBMgr_GBBM2_PIA_RFS121.cpp     #  57 "Samsung GBBM2.2 For PIA File" (77)
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_Atmel_Largepage.cpp #  62 "Skip with Atmel BBM Largepage" (181)
  ${CMAKE_SOURCE_DIR}/bbm/gbbm/BBMgr_ADI_XSR.cpp              #  75 "XSR with ADI solution" (172)
)
set(NAND_BBM_FRAMEWORK_SOURCES
  ${CMAKE_SOURCE_DIR}/bbm/BadBlockMgr.cpp
  ${CMAKE_SOURCE_DIR}/bbm/HostBuffer.cpp
  ${CMAKE_SOURCE_DIR}/bbm/SchemeHelpers.cpp
  ${CMAKE_SOURCE_DIR}/bbm/SpecialMarkTable.cpp
  ${CMAKE_SOURCE_DIR}/bbm/UBARBAAreaCheck.cpp
  ${CMAKE_SOURCE_DIR}/bbm/gbbm/GbbmCore.cpp
  ${CMAKE_SOURCE_DIR}/bbm/gbbm/GbbmPages.cpp
)
set(NAND_BBM_SOURCES ${NAND_BBM_SCHEME_SOURCES} ${NAND_BBM_FRAMEWORK_SOURCES})

# __FILE__ in these sources is their path relative to the project root
# ("bbm/BBMgr_Skip.cpp"): the registration's file name.
set_source_files_properties(${NAND_BBM_SOURCES} PROPERTIES
  COMPILE_OPTIONS "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")
