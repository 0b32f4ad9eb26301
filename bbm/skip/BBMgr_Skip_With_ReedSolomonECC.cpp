// "Skip With ReedSolomonECC": the skip walk for every logical block, the
// extra one included.
#include "bbm/skip/BBMgr_Skip_With_ReedSolomonECC.h"

#include "bbm/BBSchemeRegistration.h"
#include "platform/ose.h"

int BBMgr_Skip_With_ReedSolomonECC::Initialize() {
    InitializeCommon(0, __LINE__, __FILE__);
    dbgprintf("BBMgr_Skip_With_Hamming_ECC::Initialize\n");
    return 0;
}

int BBMgr_Skip_With_ReedSolomonECC::BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t startBlk) {
    WalkExtra(logical, phys, startBlk, 354, __FILE__);
    return 0;
}

int BBMgr_Skip_With_ReedSolomonECC::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    m_bSetBBTable = 1;
    dbgprintf("m_bSetBBTable = %d\n", m_bSetBBTable);
    // The extra block must still lie inside the device.
    if (LastBlockCheck(m_mark_blk, m_dev_blocks)) result = 1;
    return result;
}

BBMgr_Skip_With_ReedSolomonECC::~BBMgr_Skip_With_ReedSolomonECC() { dbgprintf("BBMgr_MTK6516: dtor\n"); }

BB_REGISTER_SCHEME("Skip With ReedSolomonECC", 242, BBMgr_Skip_With_ReedSolomonECC);
