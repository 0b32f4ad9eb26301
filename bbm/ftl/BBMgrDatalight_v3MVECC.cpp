// "FlashFX Pro 3.0 with MarvelECC": the FlashFX 3.0 layout with the RBA map
// built in one top-down walk, and a 6-byte Monahans ECC of every 512-byte
// chunk of the BMP page at spare byte 40 + 6 * chunk.
#include <vector>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/ftl/FlashFxCore.h"
#include "ecc/flashfx_ecc.h"
#include "platform/ose.h"

class BBMgrDatalight_v3MVECC : public FlashFxCore {
public:
    static constexpr uint32_t kEccStart = 40;  // spare offset of chunk 0's ECC

    explicit BBMgrDatalight_v3MVECC(BB_SCHEME_CTOR_PARAMS) : FlashFxCore(BB_SCHEME_CTOR_ARGS, __FILE__) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgrDatalight_v3MVECC>(p); }

    int Initialize() override {
        V3Initialize(__LINE__);
        // The ECCs must fit the spare.
        if (static_cast<uint64_t>(kEccStart) + 6 * (m_mainarea_sz_bytes / 512) > m_spare_sz_bytes)
            m_flashapi_p->ErrorRaise(
                ALGERR_GENERAL, __LINE__, __FILE__,
                FormatText("Spare area of %u bytes too small for the ECC from byte %u",
                           static_cast<unsigned>(m_spare_sz_bytes), static_cast<unsigned>(kEccStart))
                    .c_str());
        return 0;
    }
    ~BBMgrDatalight_v3MVECC() override { dbgprintf("BBMgrDatalight_v3MVECC: dtor\n"); }

    bool BMPBufferGenerate() override {
        std::vector<uint32_t> map(MapEntries());
        const flashfx::BmpHeader h = V3Header();
        int stop = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            bool shortOfBlocks = false;
            m_bmp_blk[s] = TopDownMap(s, map.data(), 0, false, shortOfBlocks);
            stop |= CountChecks(s, m_bad_blk_count[s], shortOfBlocks);
            BmpPagesFill(s, h, map.data());
            for (int copy = 0; copy < 2; ++copy) {
                uint8_t* p = m_bmp_buf[copy][s];
                for (uint32_t m = 0; m < m_mainarea_sz_bytes / 512; ++m) {
                    uint8_t ecc[6];
                    ECC_Monahans_6BYTE(p + 512 * m, ecc, static_cast<uint8_t>(m_dev_word_size));
                    uint8_t* at = p + m_mainarea_sz_bytes + kEccStart + 6 * m;
                    const uint32_t x = m_dev_word_size == 2 ? 1u : 0u;  // the buffer's 16-bit exchange
                    for (uint32_t i = 0; i < 6; ++i) at[i ^ x] = ecc[i];
                }
            }
        }
        return stop != 0;
    }

    static void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, unsigned char width) {
        ::ECC_Monahans_6BYTE(data, ecc, width);
    }
};

BB_REGISTER_SCHEME("FlashFX Pro 3.0 with MarvelECC", 142, BBMgrDatalight_v3MVECC);
