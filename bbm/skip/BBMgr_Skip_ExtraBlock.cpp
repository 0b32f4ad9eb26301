#include "bbm/skip/BBMgr_Skip_ExtraBlock.h"
#include "bbm/SchemeHelpers.h"

uint32_t BBMgr_Skip_ExtraBlock::NumBlocksProgGet() { return SkipBlockCount() + 1; }

void BBMgr_Skip_ExtraBlock::SwapBuff(uint8_t* buf, uint32_t len) {
    for (uint32_t i = 0; i + 1 < len; i += 2) {
        const uint8_t b = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = b;
    }
}

void BBMgr_Skip_ExtraBlock::InitializeCommon(uint32_t markPosAll1, int line, const char* file) {
    BadBlockMgr::Initialize();
    uint32_t pos = 0x0FFFFFFFu;
    m_flashapi_p->SFValueGet("BB: mark position", &pos);
    m_bbmark_pos = pos == 0x0FFFFFFFu ? markPosAll1 : pos;
    if (!m_list_page_p.Held())
        m_list_page_p.Alloc(m_flashapi_p, m_page_sz_bytes, line, file, "No memory for the bad-block list pages",
                            HostBuffer::Fill::Zero);
    m_mark_blk = static_cast<uint16_t>(NumBlocksProgGet() - 1);
    m_no_block = 0;
    m_no_block_blk = 0xFFFFFFFFu;
}

bool BBMgr_Skip_ExtraBlock::LastBlockCheck(uint32_t last, uint32_t limit) {
    m_no_block = 0;
    m_no_block_blk = last;
    uint32_t phys[MAX_SOCKET_NUM];
    SkipWalk(last, phys, 0);
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] < limit) continue;
        m_no_block = static_cast<uint8_t>(m_no_block | (1u << s));
        const std::string text = FormatText("Skt%u: no good block left for logical block %u",
                                            static_cast<unsigned>(SocketNumChange(static_cast<uint32_t>(s) + 1)),
                                            static_cast<unsigned>(last));
        if (SocketFailPost(m_flashapi_p, s, text) != 0) stop = true;
    }
    return stop;
}

void BBMgr_Skip_ExtraBlock::WalkExtra(uint32_t logical, uint32_t* phys, uint32_t startBlk, int line, const char* file) {
    SkipWalk(logical, phys, startBlk);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (startBlk == 0 && logical == m_no_block_blk && (m_no_block & (1u << s)) != 0) {
            phys[s] = 0xFFFFFFFFu;
            continue;
        }
        if (phys[s] >= m_dev_blocks) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, line, file, nullptr);
    }
}
