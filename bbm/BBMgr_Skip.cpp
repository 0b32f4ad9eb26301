// "Skip Bad Blocks": every socket skips the blocks listed bad on it.
#include "bbm/BBMgr_Skip.h"

#include "bbm/BBSchemeRegistration.h"
#include "platform/ose.h"

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

int BBMgr_Skip::BlockNumTranslate(uint32_t logical, uint32_t* phys) { return BlockNumTranslate(logical, phys, 0); }

int BBMgr_Skip::BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t startBlk) {
    SkipWalkAllSockets(logical, phys, startBlk, 209, __FILE__);
    return 0;
}

uint32_t BBMgr_Skip::NumBlocksProgGet() { return SkipBlockCount(); }

uint32_t BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

BB_REGISTER_SCHEME("Skip Bad Blocks", 1, BBMgr_Skip);
