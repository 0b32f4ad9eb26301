// "Skip BBT": the block-0 map of every socket.
#include "bbm/skip/BBMgr_Skip_BBT.h"

#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "platform/ose.h"

int BBMgr_Skip_BBT::Initialize() {
    BadBlockMgr::Initialize();
    m_map_entries = m_blk_bad_max < m_dev_blocks ? m_dev_blocks - m_blk_bad_max : 0;
    uint32_t end = m_dev_blocks;
    m_flashapi_p->SFValueGet("Special partition end block", &end);
    m_special_end_blk = end;
    for (uint32_t b = m_special_end_blk; b < m_dev_blocks; ++b) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, 0, 1);
    m_flashapi_p->SectorEnableUpdate();
    if (!m_map_p.Held())
        m_map_p.Alloc(m_flashapi_p, 2 * m_map_entries + 2, __LINE__, __FILE__, "No memory for the block maps",
                      HostBuffer::Fill::FF);
    if (!m_table_page_p.Held())
        m_table_page_p.Alloc(m_flashapi_p, m_page_bytes + 100, __LINE__, __FILE__, "No memory for the map pages",
                             HostBuffer::Fill::FF);
    return 0;
}

uint32_t BBMgr_Skip_BBT::NumBlocksProgGet() { return SkipBlockCount(); }

int BBMgr_Skip_BBT::mapblock() {
    uint32_t phys[MAX_SOCKET_NUM];
    for (uint32_t i = 0; i < m_map_entries; ++i) {
        BBMgr_Skip::BlockNumTranslate(i, phys, 0);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) PutBE16(m_map_p[s], 2 * i, phys[s]);
    }
    return 1;
}

int BBMgr_Skip_BBT::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    mapblock();
    return result;
}

void BBMgr_Skip_BBT::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                 ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    if (blk != 0) return;
    mode = DATA_MODE_SET;
    const uint32_t perPage = m_mainarea_sz_bytes / 2;  // E
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* out = m_table_page_p[s];
        std::memset(out, 0xFF, m_page_bytes);
        // Entries on this page below N - c.
        const uint32_t c = m_bad_blk_count[s];
        const uint32_t held = c < m_map_entries ? m_map_entries - c : 0;
        const uint64_t first = static_cast<uint64_t>(page) * perPage;
        if (first < held) {
            const uint64_t n = held - first < perPage ? held - first : perPage;
            std::memcpy(out, m_map_p[s] + 2 * first, static_cast<size_t>(2 * n));
        }
        data_pp[s] = out;
    }
}

BBMgr_Skip_BBT::~BBMgr_Skip_BBT() {
    m_map_p.Free();
    m_table_page_p.Free();
    dbgprintf("BBMgr_Skip: dtor\n");
}

BB_REGISTER_SCHEME("Skip BBT", 247, BBMgr_Skip_BBT);
