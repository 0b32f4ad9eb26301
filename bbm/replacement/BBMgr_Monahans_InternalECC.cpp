// "Monahans with InternalECC" (id 230): the Monahans replacement table with
// the device's own ECC on for every block; with "Spare area" set the table
// page leaves spare 16j + 8 .. 16j + 15 of each sector at 0xFF for it.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/replacement/MonahansCore.h"

class BBMgr_Monahans_InternalECC : public MonahansCore {
public:
    explicit BBMgr_Monahans_InternalECC(BB_SCHEME_CTOR_PARAMS)
        : MonahansCore(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans_InternalECC", __FILE__, 16) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Monahans_InternalECC>(p); }

    int QueryExpOnChipECCState(int blk) override {
        (void)blk;
        return 15;
    }

protected:
    void SpareCode(uint8_t* page) override { InternalEccSpare(page); }
};

BB_REGISTER_SCHEME("Monahans with InternalECC", 230, BBMgr_Monahans_InternalECC);
