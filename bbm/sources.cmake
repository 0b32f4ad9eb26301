# Scheme sources in registry order: their static initialisers register the
# schemes in this order (the registry table's rows). Later schemes are
# inserted at their row's place. Non-scheme sources of the framework follow.
set(NAND_BBM_SCHEME_SOURCES
  ${CMAKE_SOURCE_DIR}/bbm/BBMgr_None.cpp                      #   1 "None" (0)
  ${CMAKE_SOURCE_DIR}/bbm/BBMgr_Skip.cpp                      #   2 "Skip Bad Blocks" (1)
  ${CMAKE_SOURCE_DIR}/bbm/BBMgr_Qualcomm.cpp                  #  16 "Qualcomm MSM6100 style" (6)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_QualcommMPF.cpp # 17 "Qualcomm Multiple Partition style" (26)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_GenericMPF.cpp # 23 "Generic Multiple Partition" (116)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_X-Loader_Skip.cpp # 24 "X-Loader Skip" (114)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_QualcommMPF_21.cpp # 25 "Qualcomm Multiple Partition v2.1" (115)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_Marvell.cpp # 34 "Marvell File System" (105)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_NFC_ECC_Multiple_Partition.cpp # 37 "NFC MPF" (129)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_InfinionMPF.cpp # 51 "Infinion Multiple Partitions style" (136)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_SkipMPF_MLC.cpp # 52 "Multiple Parition Skip for MLC" (153)
  ${CMAKE_SOURCE_DIR}/bbm/skip/BBMgr_Skip_Atmel_Largepage.cpp #  62 "Skip with Atmel BBM Largepage" (181)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_BH200_Broadcom.cpp # 63 "BroadCom XOR Remapping" (86)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_HarmanMPF.cpp # 68 "Harman Multiple Partition style" (190)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_Skip_MPF_OMAP.cpp # 83 "Qualcomm Multiple Partition style" (217)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_QMPwithSpecialBBM.cpp # 86 "QMP with Special BB Mark" (219)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_NC_L300_04.cpp # 87 "NComputing L300 0.4" (182)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_HarmanMPF_V2.cpp # 89 "Harman Multiple Partition V2 style" (221)
  ${CMAKE_SOURCE_DIR}/bbm/partition/BBMgr_QMPBRCMECC.cpp # 98 "QMP with BRCM ECC" (231)
)
set(NAND_BBM_FRAMEWORK_SOURCES
  ${CMAKE_SOURCE_DIR}/bbm/BadBlockMgr.cpp
  ${CMAKE_SOURCE_DIR}/bbm/HostBuffer.cpp
  ${CMAKE_SOURCE_DIR}/bbm/SchemeHelpers.cpp
  ${CMAKE_SOURCE_DIR}/bbm/SpecialMarkTable.cpp
  ${CMAKE_SOURCE_DIR}/bbm/BlankPageSkip.cpp
  ${CMAKE_SOURCE_DIR}/bbm/partition/QMPPartition.cpp
)
set(NAND_BBM_SOURCES ${NAND_BBM_SCHEME_SOURCES} ${NAND_BBM_FRAMEWORK_SOURCES})

# __FILE__ in these sources is their path relative to the project root
# ("bbm/BBMgr_Skip.cpp"): the registration's file name.
set_source_files_properties(${NAND_BBM_SOURCES} PROPERTIES
  COMPILE_OPTIONS "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")
