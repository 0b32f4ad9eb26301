// "MTK Android Nand Writer 6516": the classic skip plus the mark block on the
// device's last block.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/skip/BBMgr_MTK6516.h"
#include "platform/ose.h"

const char BBMgr_MTK6516::MARK[41] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

int BBMgr_MTK6516::Initialize() {
    InitializeCommon(kDefaultMarkPos, __LINE__, __FILE__);
    // The text pages carry a 0x00 at the mark position: a position whose
    // byte lies outside the page has no place.
    const uint64_t markByte = static_cast<uint64_t>(m_mainarea_sz_bytes) + 2ull * m_bbmark_pos;
    if (markByte >= m_page_sz_bytes)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "BB: mark position lies outside the page");
    if (m_page_sz_bytes < sizeof MARK)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "The page is too small for the mark block's text");
    uint8_t* text = m_text_page.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, __FILE__,
                                      "No memory for the mark block pages", HostBuffer::Fill::FF);
    std::memcpy(text, MARK, sizeof MARK);
    text[markByte] = 0x00;
    m_ff_page.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, __FILE__, "No memory for the mark block pages",
                    HostBuffer::Fill::FF);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_mark_blk, 1);
    m_flashapi_p->SectorEnableUpdate();
    dbgprintf("BBMgr_MTK6516::Initialize\n");
    return 0;
}

int BBMgr_MTK6516::BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t startBlk) {
    if (logical == m_mark_blk) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = (m_no_mark_block & (1u << s)) != 0 ? 0xFFFFFFFFu : m_dev_blocks - 1;
        return 0;
    }
    WalkExtra(logical, phys, startBlk, 365, __FILE__);
    return 0;
}

void BBMgr_MTK6516::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    if (blk != m_mark_blk) return;
    const uint32_t P = m_pages_per_blk;
    if (page == P - 1) {
        if (m_bSetBBTable == 0) return;  // before the first power-up: the image's page
        mode = DATA_MODE_SET;
        const uint32_t fit = m_page_sz_bytes / 4;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* lp = m_list_page_p[s];
            std::memset(lp, 0x00, m_page_sz_bytes);
            const uint32_t n = m_bad_blk_count[s] < fit ? m_bad_blk_count[s] : fit;
            for (uint32_t i = 0; i < n; ++i) PutBE32(lp, 4 * i, m_bad_blk_list[s][i].bad_blk_num);
            data_pp[s] = lp;
        }
        return;
    }
    const bool text = page == 0 || page == 1 || page == P - 4 || page == P - 2;
    uint8_t* p = text ? m_text_page.Data() : m_ff_page.Data();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = p;
}

int BBMgr_MTK6516::BadBlocksReadNotify() {
    m_bSetBBTable = 0;
    int result = BadBlockMgr::BadBlocksReadNotify();
    dbgprintf("MARK = %s\n", MARK);
    m_bSetBBTable = 1;
    dbgprintf("m_bSetBBTable = %d\n", m_bSetBBTable);

    // The last data block must stay below the mark block's block.
    if (m_mark_blk > 0 && LastBlockCheck(m_mark_blk - 1u, m_dev_blocks - 1)) result = 1;
    m_no_mark_block = 0;
    const uint32_t fit = m_page_sz_bytes / 4;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const unsigned shown = SocketNumChange(static_cast<uint32_t>(s) + 1);
        std::string line;
        if (m_bad_blk_count[s] > fit) line = FormatText("Skt%u: the bad-block list does not fit its page", shown);
        // With the mark elsewhere than the engine's own mark byte, a bad last
        // block would not read as the mark block: that socket has none.
        bool lastBad = false;
        for (uint32_t i = 0; i < m_bad_blk_count[s]; ++i)
            lastBad = lastBad || m_bad_blk_list[s][i].bad_blk_num == m_dev_blocks - 1;
        if (m_bbmark_pos != 0 && lastBad) {
            m_no_mark_block = static_cast<uint8_t>(m_no_mark_block | (1u << s));
            line = FormatText("Skt%u: the last block is bad, no place for the mark block", shown);
        }
        if (!line.empty() && SocketFailPost(m_flashapi_p, s, line) != 0) result = 1;
    }
    return result;
}

BBMgr_MTK6516::~BBMgr_MTK6516() { dbgprintf("BBMgr_MTK6516: dtor\n"); }

BB_REGISTER_SCHEME("MTK Android Nand Writer 6516", 238, BBMgr_MTK6516);
