// "Monahans with BCH ECC" (id 248): the Monahans replacement table whose
// page carries, when "Spare area" is set, the boot ROM's 30-byte BCH code of
// its first 2,080 bytes at spare 32..61, last code byte first. Its debug
// texts are those of "Monahans BBM".
#include "bbm/BBSchemeRegistration.h"
#include "bbm/replacement/MonahansCore.h"

class BBMgr_Monahans_with_BCH_ECC : public MonahansCore {
public:
    explicit BBMgr_Monahans_with_BCH_ECC(BB_SCHEME_CTOR_PARAMS)
        : MonahansCore(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans", __FILE__, 16) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Monahans_with_BCH_ECC>(p); }

protected:
    // The code covers 2,080 bytes of a 2,112-byte page.
    void BeforeChecks() override {
        if (m_mainarea_sz_bytes != 2048) Fail(__LINE__, "Only Large page devices supportted by this BBM now");
    }
    void SpareCode(uint8_t* page) override { BootRomCode(page); }
};

BB_REGISTER_SCHEME("Monahans with BCH ECC", 248, BBMgr_Monahans_with_BCH_ECC);
