// "Skip With Monahans ECC" (id 192): the plain skip under its own name and
// id; it writes no table and no code.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/BadBlockMgr.h"
#include "platform/ose.h"

class BBMgr_Skip_Monahans_ECC : public BadBlockMgr {
public:
    explicit BBMgr_Skip_Monahans_ECC(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_Monahans_ECC>(p); }

    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override { return BlockNumTranslate(logical, phys, 0); }
    uint32_t NumBlocksProgGet() override { return SkipBlockCount(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_Skip_Monahans_ECC() override { dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
    // The skip walk from `lowest`; error 40 for a socket whose block reaches
    // the device end.
    virtual int BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t lowest) {
        SkipWalkAllSockets(logical, phys, lowest, __LINE__, __FILE__);
        return 0;
    }
};

BB_REGISTER_SCHEME("Skip With Monahans ECC", 192, BBMgr_Skip_Monahans_ECC);
