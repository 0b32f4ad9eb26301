// "BBM ICERA": the ICERA modem's layout (header copies with bad-block
// bitmaps read back at the next power-up, boot-code copies, file-system
// partitions) with ICERA's 16-bit code per 528-byte chunk.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/ftl/IceraCore.h"
#include "ecc/icera_ecc.h"
#include "platform/ose.h"

class BBMgr_ICERA : public IceraCore {
public:
    explicit BBMgr_ICERA(BB_SCHEME_CTOR_PARAMS) : IceraCore(BB_SCHEME_CTOR_ARGS, Code::Icera16, "BBMgr_ICERA") {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_ICERA>(p); }
    ~BBMgr_ICERA() override { dbgprintf("BBMgr_ICERA: dtor\n"); }

    static uint16_t mphalnand_ECCCalculate(const uint8_t* data, uint32_t len) {
        return ::mphalnand_ECCCalculate(data, len);
    }
    static uint32_t CalculateChecksumI4(const uint8_t* data, uint32_t len) { return ::CalculateChecksumI4(data, len); }
};

BB_REGISTER_SCHEME("BBM ICERA", 152, BBMgr_ICERA);
