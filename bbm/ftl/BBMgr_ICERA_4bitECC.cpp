// "BBM ICERA 4bit ECC": the ICERA layout with the 52-bit code per 528-byte
// chunk; the header also records the last block of the fourth boot-code
// copy, and the read-back compares the whole spare area.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/ftl/IceraCore.h"
#include "ecc/icera_ecc.h"
#include "platform/ose.h"

class BBMgr_ICERA_4bitECC : public IceraCore {
public:
    explicit BBMgr_ICERA_4bitECC(BB_SCHEME_CTOR_PARAMS)
        : IceraCore(BB_SCHEME_CTOR_ARGS, Code::Parity52, "BBMgr_ICERA_4bitECC") {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_ICERA_4bitECC>(p); }
    ~BBMgr_ICERA_4bitECC() override { dbgprintf("BBMgr_ICERA_4bitECC: dtor\n"); }

    // The code fields of a page (device byte order) rewritten in place.
    int Calculate4bitECC(uint8_t* page) {
        WriteChunkCodes(page);
        return 0;
    }
    // The 52-bit code of `bytes` bytes: out[0] its low 32 bits, out[1] the rest.
    static void CalculateParity(const uint8_t* data, int bytes, uint32_t* out) {
        const uint64_t r = ::CalculateParity(data, static_cast<uint32_t>(bytes));
        out[0] = static_cast<uint32_t>(r);
        out[1] = static_cast<uint32_t>(r >> 32);
    }
    static uint32_t CalculateChecksumI4(const uint8_t* data, uint32_t len) { return ::CalculateChecksumI4(data, len); }
};

BB_REGISTER_SCHEME("BBM ICERA 4bit ECC", 240, BBMgr_ICERA_4bitECC);
