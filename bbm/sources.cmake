# Scheme sources in registry order: their static initialisers register the
# schemes in this order (the registry table's rows). Later schemes are
# inserted at their row's place. Non-scheme sources of the framework follow.
set(NAND_BBM_SCHEME_SOURCES
  ${CMAKE_SOURCE_DIR}/bbm/BBMgr_None.cpp                      #   1 "None" (0)
  ${CMAKE_SOURCE_DIR}/bbm/BBMgr_Skip.cpp                      #   2 "Skip Bad Blocks" (1)
  ${CMAKE_SOURCE_DIR}/bbm/BBMgr_Qualcomm.cpp                  #  16 "Qualcomm MSM6100 style" (6)
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_MX31.cpp             #  38 "Skip_MX31" (134)
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_Atmel_Largepage.cpp #  62 "Skip with Atmel BBM Largepage" (181)
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_iMX51_2Kpage.cpp     #  65 "Skip_iMX51_2Kpage" (197)
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_SG_BBT.cpp          #  91 "Skip_SG_BBT" (227)
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_MTK_Android_NAND_6516.cpp #  99 "MTK Android Nand Writer 6516" (238)
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_With_ReedSolomonECC.cpp # 101 "Skip With ReedSolomonECC" (242)
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_BBT.cpp              # 106 "Skip BBT" (247)
)
set(NAND_BBM_FRAMEWORK_SOURCES
  ${CMAKE_SOURCE_DIR}/bbm/BadBlockMgr.cpp
  ${CMAKE_SOURCE_DIR}/bbm/FlashBBT.cpp
  ${CMAKE_SOURCE_DIR}/bbm/SG_BBTPages.cpp
  ${CMAKE_SOURCE_DIR}/bbm/SocketBlockMap.cpp
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_ExtraBlock.cpp
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_Mapped.cpp
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_BootArea.cpp
)
set(NAND_BBM_SOURCES ${NAND_BBM_SCHEME_SOURCES} ${NAND_BBM_FRAMEWORK_SOURCES})

# __FILE__ in these sources is their path relative to the project root
# ("bbm/BBMgr_Skip.cpp"): the registration's file name.
set_source_files_properties(${NAND_BBM_SOURCES} PROPERTIES
  COMPILE_OPTIONS "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")
