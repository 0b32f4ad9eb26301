// "Monahans with InternalECC V2" (id 233): the Monahans replacement table
// with the device's own ECC off below "OMAP ECC Block Cnt" (default 1) and
// on from there up. A positive count gives the table page the 6-byte code
// of "Monahans BBM", otherwise the 0xFF positions of the device's own ECC.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/replacement/MonahansCore.h"

class BBMgr_Monahans_InternalECC_V2 : public MonahansCore {
public:
    explicit BBMgr_Monahans_InternalECC_V2(BB_SCHEME_CTOR_PARAMS)
        : MonahansCore(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans_InternalECC_V2", __FILE__, 16) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Monahans_InternalECC_V2>(p); }

    int QueryExpOnChipECCState(int blk) override { return blk < m_omap_ecc_blk_cnt ? 0 : 15; }

    int32_t m_omap_ecc_blk_cnt = 1;  // logical blocks below it: the device's own ECC off

protected:
    void BeforeChecks() override {
        uint32_t v = 1;
        m_omap_ecc_blk_cnt = 1;
        if (m_flashapi_p->SFValueGet("OMAP ECC Block Cnt", &v) != 0) m_omap_ecc_blk_cnt = static_cast<int32_t>(v);
    }
    void SpareCode(uint8_t* page) override {
        if (m_omap_ecc_blk_cnt > 0) SixByteCode(page);
        else InternalEccSpare(page);
    }
};

BB_REGISTER_SCHEME("Monahans with InternalECC V2", 233, BBMgr_Monahans_InternalECC_V2);
