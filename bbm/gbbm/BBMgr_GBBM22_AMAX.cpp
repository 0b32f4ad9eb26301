// "AMAX GBBM v2.2": "GBBM v2.2 for SMD Image Format" whose control pages are
// built again whenever a pass starts at logical block 0, page 0.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/gbbm/GbbmV22.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
}

BBMgr_GBBM22_AMAX::BBMgr_GBBM22_AMAX(BB_SCHEME_CTOR_PARAMS) : GbbmV22(BB_SCHEME_CTOR_ARGS) {
    dbgprintf("BBMgr_GBBM22_AMAX::ctor\n");
}

BBMgr_GBBM22_AMAX::~BBMgr_GBBM22_AMAX() { dbgprintf("BBMgr_GBBM22_AMAX: dtor\n"); }

void BBMgr_GBBM22_AMAX::BeforeServe(uint32_t blk, uint32_t page) {
    if (blk != 0 || page != 0) return;
    // A stop answer to a failure report of the rebuild ends the pass, as it
    // ends a power-up.
    if (PCBBufferGenerate() != 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                 "unexpected number or position of bad blocks see eventlog");
}

BB_REGISTER_SCHEME("AMAX GBBM v2.2", 112, BBMgr_GBBM22_AMAX);
