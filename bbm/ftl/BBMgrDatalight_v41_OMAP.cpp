// "FlashFX Pro 4.1 with OMAP": the FlashFX 3.0 layout whose BMP pages carry
// 0x00 in spare byte 3, and the device's own ECC on from block
// "OMAP ECC Block Cnt" (4) up.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/ftl/BBMgrDatalight_v3.h"
#include "platform/ose.h"

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    explicit BBMgrDatalight_v41_OMAP(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS, __FILE__) {
        dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgrDatalight_v41_OMAP>(p); }

    int Initialize() override {
        dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
        BBMgrDatalight_v3::Initialize();
        uint32_t v = 0;
        m_omap_ecc_blk_cnt = 4;
        if (m_flashapi_p->SFValueGet("OMAP ECC Block Cnt", &v) != 0) m_omap_ecc_blk_cnt = v;
        m_ecc_pos = 2;
        if (m_flashapi_p->SFValueGet("ECC store from", &v) != 0) {
            const int64_t limit = static_cast<int64_t>(m_spare_sz_bytes) - 3 * (m_mainarea_sz_bytes / 512);
            if (static_cast<int64_t>(v) < limit) m_ecc_pos = static_cast<uint16_t>(v);
            else
                m_flashapi_p->EvtLogPost(
                    FormatText("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                               static_cast<int>(v), static_cast<int>(limit - 1))
                        .c_str());
        }
        m_flashapi_p->EvtLogPost(
            FormatText("OMAP ECC result store from #%d byte of spare area, 0 based.\n", m_ecc_pos).c_str());
        return 0;
    }

    // Page 0 of a BMP block: spare byte 3 of the device's page is 0x00 (on a
    // 16-bit bus that is buffer byte 2, the pair being exchanged).
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override {
        BBMgrDatalight_v3::PageDataGet(blk, page, mode, data_pp, ipi);
        if (blk < m_user_blocks || page != 0 || m_spare_sz_bytes <= 3) return;
        const uint32_t at = m_mainarea_sz_bytes + (m_dev_word_size == 2 ? 3u ^ 1u : 3u);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s][at] = 0x00;
    }

    int BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }
    int QueryExpOnChipECCState(int blk) override { return blk < static_cast<int32_t>(m_omap_ecc_blk_cnt) ? 0 : 15; }
    ~BBMgrDatalight_v41_OMAP() override { dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

    uint16_t m_ecc_pos = 2;           // reported only
    uint32_t m_omap_ecc_blk_cnt = 4;  // blocks below it: no on-chip ECC
};

BB_REGISTER_SCHEME("FlashFX Pro 4.1 with OMAP", 212, BBMgrDatalight_v41_OMAP);
