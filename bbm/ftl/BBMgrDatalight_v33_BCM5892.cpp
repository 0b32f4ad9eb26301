// "FlashFX Pro 3.3 with BCM5892": the FlashFX 3.3 layout whose header pages
// also carry, in the spare, the tag and the Hamming ECCs that the Broadcom
// BCM5892 NAND controller expects: 3 bytes per 512-byte chunk from
// "ECC store from", then 2 bytes over the first 8 (512-byte pages) or 32
// (2,048-byte pages) spare bytes.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/ftl/BBMgrDatalight_v33.h"
#include "ecc/hamming.h"
#include "platform/ose.h"

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    explicit BBMgrDatalight_v33_BCM5892(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v33(BB_SCHEME_CTOR_ARGS, __FILE__) {
        dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgrDatalight_v33_BCM5892>(p); }

    int Initialize() override {
        dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
        BBMgrDatalight_v33::Initialize();
        const uint32_t M = m_mainarea_sz_bytes;
        m_ecc_pos = M == 512 ? 8 : 32;
        // The main-area ECCs and the 2-byte spare ECC behind them stay inside
        // the spare.
        const int64_t max = static_cast<int64_t>(m_spare_sz_bytes) - 3 * (M / 512) - 2;
        if (static_cast<int64_t>(m_ecc_pos) > max)
            m_flashapi_p->ErrorRaise(
                ALGERR_GENERAL, __LINE__, __FILE__,
                FormatText("Spare area of %u bytes too small for the ECC from byte %u",
                           static_cast<unsigned>(m_spare_sz_bytes), static_cast<unsigned>(m_ecc_pos))
                    .c_str());
        uint32_t v = 0;
        if (m_flashapi_p->SFValueGet("ECC store from", &v) != 0) {
            if (static_cast<int64_t>(v) <= max) m_ecc_pos = static_cast<uint16_t>(v);
            else
                m_flashapi_p->EvtLogPost(
                    FormatText("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                               static_cast<int>(v), static_cast<int>(max))
                        .c_str());
        }
        m_flashapi_p->EvtLogPost(
            FormatText("ECC result store from #%d byte of spare area, 0 based.\n", m_ecc_pos).c_str());
        return 0;
    }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override {
        BBMgrDatalight_v33::PageDataGet(blk, page, mode, data_pp, ipi);
        if (!IsHeaderPage(blk, page)) return;
        const uint32_t M = m_mainarea_sz_bytes;
        if (M != 512 && M != 2048)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Page size note supported yet!\n");
        static const uint8_t kTag[4] = {0x42, 0x64, 0xD9, 0x12};
        const uint32_t covered = M == 512 ? 8 : 32;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* p = data_pp[s];
            BBMgr_SwapEndian(p, m_page_bytes, nullptr, 0);
            uint8_t* spare = p + M;
            if (M == 512) {
                std::memcpy(spare, kTag, 4);
                spare[4] = 0x0F;
            } else {
                spare[1] = 0x0F;
                std::memcpy(spare + 2, kTag, 4);
            }
            for (uint32_t k = 0; k < M / 512; ++k) {
                const uint32_t v = NANDCalcSwEcc(p + 512 * k, 512);
                for (int i = 0; i < 3; ++i) spare[m_ecc_pos + 3 * k + i] = static_cast<uint8_t>(~(v >> (8 * i)));
            }
            uint8_t chunk[512];
            std::memset(chunk, 0xFF, sizeof chunk);
            std::memcpy(chunk, spare, covered);
            const uint32_t v = NANDCalcSwEcc(chunk, 512);
            uint8_t* at = spare + m_ecc_pos + 3 * (M / 512);
            at[0] = static_cast<uint8_t>(~v);
            at[1] = static_cast<uint8_t>(~(v >> 12));
            BBMgr_SwapEndian(p, m_page_bytes, nullptr, 0);
        }
    }

    int BadBlocksReadNotify() override { return BBMgrDatalight_v33::BadBlocksReadNotify(); }
    ~BBMgrDatalight_v33_BCM5892() override { dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }

    uint16_t m_ecc_pos = 32;  // spare offset of chunk 0's ECC
};

BB_REGISTER_SCHEME("FlashFX Pro 3.3 with BCM5892", 208, BBMgrDatalight_v33_BCM5892);
