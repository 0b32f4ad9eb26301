// "Datalight FlashFX Pro 4.1".
#include "bbm/ftl/BBMgrDatalight_v41.h"

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/flashfx_ecc.h"
#include "platform/ose.h"

BBMgrDatalight_v41::BBMgrDatalight_v41(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS, __FILE__) {
    dbgprintf("BBMgrDatalight_v41 construct\n");
}

BBMgrDatalight_v41::~BBMgrDatalight_v41() { dbgprintf("BBMgrDatalight_v41 Destruct()\n"); }

int BBMgrDatalight_v41::Initialize() {
    dbgprintf("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    const uint32_t limit = m_spare_sz_bytes >= 3 ? m_spare_sz_bytes - 3 : 0;
    uint32_t v = 0;
    m_ecc1_pos = 12;
    m_ecc2_pos = 8;
    if (m_flashapi_p->SFValueGet("ECC1 store from", &v) != 0 && m_spare_sz_bytes >= 3 && v <= limit)
        m_ecc1_pos = static_cast<uint16_t>(v);
    if (m_flashapi_p->SFValueGet("ECC2 store from", &v) != 0 && m_spare_sz_bytes >= 3 && v <= limit)
        m_ecc2_pos = static_cast<uint16_t>(v);
    m_status_pos = static_cast<uint16_t>(m_ecc2_pos - 1);
    if (m_flashapi_p->SFValueGet("Hardware ECC", &v) != 0 && v == 1) {
        m_hw_ecc = 1;
        m_status_pos = 3;
    }
    if (m_flashapi_p->SFValueGet("Block Status Position", &v) != 0) m_status_pos = static_cast<uint16_t>(v);
    if (m_hw_ecc != 0) m_flashapi_p->EvtLogPost("HW ECC will be used for the header.");
    else
        m_flashapi_p->EvtLogPost(FormatText("Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                                            m_ecc1_pos, m_ecc2_pos)
                                     .c_str());
    if (m_status_pos < m_spare_sz_bytes)
        m_flashapi_p->EvtLogPost(
            FormatText("Block Status is stored at #%dth byte of spare area, 0 based. will be updated", m_status_pos)
                .c_str());
    if (m_flashapi_p->SFValueGet("FlashFX: Header ECC", &v) != 0 && v == 0) m_header_ecc = 0;
    return 0;
}

void BBMgrDatalight_v41::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                     ImagePageInfo& ipi) {
    BBMgrDatalight_v3::PageDataGet(blk, page, mode, data_pp, ipi);
    if (blk < m_user_blocks || page != 0 || m_header_ecc == 0) return;
    const uint32_t M = m_mainarea_sz_bytes, S = m_spare_sz_bytes;
    const uint32_t gap = m_ecc1_pos > m_ecc2_pos ? m_ecc1_pos - m_ecc2_pos : m_ecc2_pos - m_ecc1_pos;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* buf = data_pp[s];
        if (m_status_pos < S) buf[M + m_status_pos] = 0x0F;
        if (m_hw_ecc != 0) continue;
        BBMgr_SwapEndian(buf, m_bmp_page_bytes, nullptr, 0);
        for (uint32_t m = 0; 512 * m < M && 3 * m + 3 <= gap; ++m) {
            uint8_t ecc[3];
            DclEccPack3(DclEccGenerate(buf + 512 * m, 512), ecc);
            for (uint32_t pos : {static_cast<uint32_t>(m_ecc1_pos), static_cast<uint32_t>(m_ecc2_pos)}) {
                const uint32_t at = pos + 3 * m;
                if (S >= 3 && at <= S - 3)
                    for (int i = 0; i < 3; ++i) buf[M + at + i] = ecc[i];
            }
        }
        BBMgr_SwapEndian(buf, m_bmp_page_bytes, nullptr, 0);
    }
}

BB_REGISTER_SCHEME("Datalight FlashFX Pro 4.1", 210, BBMgrDatalight_v41);
