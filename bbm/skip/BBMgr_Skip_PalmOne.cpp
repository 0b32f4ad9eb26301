// "Skip PalmOne": skip from block 0; page 15 of logical block 0 carries the
// socket's bad-block table page with its CRC.
#include "bbm/skip/BBMgr_Skip_PalmOne.h"

#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/crc.h"
#include "platform/ose.h"

namespace {

const char kFile[] = __FILE__;

// The table's header (signature and count) and trailer (signature).
constexpr uint32_t kListAt = 8;
constexpr uint32_t kTailBytes = 4;
// The bad blocks below this block that a socket may have at most two of.
constexpr uint32_t kEarlyBlocks = 4;
constexpr uint32_t kEarlyMax = 2;

}  // namespace

BBMgr_Skip_PalmOne::~BBMgr_Skip_PalmOne() { dbgprintf("BBMgr_Skip_PalmOne: dtor\n"); }

int BBMgr_Skip_PalmOne::Initialize() {
    m_signature_head = 0xBAADFACEu;
    m_signature_tail = 0xCAFEDEAFu;
    for (uint32_t& n : m_bad_count) n = 0;
    if (!m_table_page_p.Held())
        m_table_page_p.Alloc(m_flashapi_p, m_page_bytes, __LINE__, kFile,
                             "No enough memory for the bad block table pages", HostBuffer::Fill::FF);
    return BadBlockMgr::Initialize();
}

uint32_t BBMgr_Skip_PalmOne::NumBlocksProgGet() { return SkipBlockCount(); }

uint32_t BBMgr_Skip_PalmOne::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_Skip_PalmOne::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    SkipWalkAllSockets(logical, phys, 0, 342, kFile);
    return 0;
}

int BBMgr_Skip_PalmOne::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    const int mapped = MapBlocks();
    return (base != 0 || mapped != 0) ? 1 : 0;
}

int BBMgr_Skip_PalmOne::MapBlocks() {
    const uint32_t mainBytes = m_mainarea_sz_bytes;
    const uint32_t room = mainBytes >= kListAt + kTailBytes ? (mainBytes - kListAt - kTailBytes) / 4 : 0;
    int result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t listed = m_bad_blk_count[s] < ListEntries() ? m_bad_blk_count[s] : ListEntries();
        // Every early bad block beyond the second is reported (this text
        // shows the socket index).
        uint32_t early = 0;
        for (uint32_t i = 0; i < listed; ++i) {
            if (m_bad_blk_list[s][i].bad_blk_num >= kEarlyBlocks || ++early <= kEarlyMax) continue;
            if (SocketFailPost(m_flashapi_p, s, FormatText("Too many early bad blocks on Skt%d", s)) != 0) result = 1;
        }
        m_bad_count[s] = listed;
        if (listed > room) {
            m_bad_count[s] = room;
            const std::string text = FormatText("Too many bad blocks for the table page on Skt%d (%u bad blks)", s,
                                                static_cast<unsigned>(listed));
            if (SocketFailPost(m_flashapi_p, s, text) != 0) result = 1;
        }
    }
    return result;
}

void BBMgr_Skip_PalmOne::BuildTablePage(int s) {
    uint8_t* page = m_table_page_p[s];
    const uint32_t mainBytes = m_mainarea_sz_bytes;
    const uint32_t n = m_bad_count[s];  // fits the main area (MapBlocks)
    std::memset(page, 0xFF, m_page_bytes);
    if (mainBytes < kListAt + kTailBytes) return;
    PutLE32(page, 0, m_signature_head);
    PutLE32(page, 4, n);
    for (uint32_t i = 0; i < n; ++i) PutLE32(page, kListAt + 4 * i, m_bad_blk_list[s][i].bad_blk_num);
    PutLE32(page, kListAt + 4 * n, m_signature_tail);
    // The CRC of the main area: spare bytes 1 to 4 of 2048-word pages
    // (byte 0 keeps the bad-block mark), else spare bytes 0 to 3.
    const uint32_t crcAt = mainBytes + (m_page_size == 2048 ? 1 : 0);
    if (crcAt + 4 <= m_page_bytes) PutLE32(page, crcAt, calc_crc(page, mainBytes));
}

void BBMgr_Skip_PalmOne::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                     ImagePageInfo& ipi) {
    if (blk != 0 || page != kTablePage || page >= m_pages_per_blk || !m_table_page_p.Held()) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        return;
    }
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        BuildTablePage(s);
        data_pp[s] = m_table_page_p[s];
    }
}

BB_REGISTER_SCHEME("Skip PalmOne", 39, BBMgr_Skip_PalmOne);
