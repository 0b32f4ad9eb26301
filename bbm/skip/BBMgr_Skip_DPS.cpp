// "Skip with DPS": the header pages of the last four blocks per socket.
#include "bbm/skip/BBMgr_Skip_DPS.h"

#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/skip/BootTable.h"
#include "ecc/hamming.h"
#include "ecc/sector528.h"
#include "platform/ose.h"

namespace {

constexpr uint32_t kLastBlocks = 4;
constexpr uint32_t kSectors = 4;
constexpr uint32_t kRunMax = 14;  // entries 14 and 15 never belong to the run
constexpr uint32_t kHeaderGap = 16;

// The mark table of an 8-bit bus: spare bytes 0 and 53 (both must read bad).
constexpr uint32_t kMarkEntries = 56;
struct MarkTable8 {
    uint16_t e[kMarkEntries] = {};
    constexpr MarkTable8() {
        e[0] = SPECIAL_BBMARK_LOW_AND;
        e[53] = SPECIAL_BBMARK_LOW_AND;
        e[54] = SPECIAL_BBMARK_END;
    }
};
constexpr MarkTable8 kMarkTable8;

}  // namespace

int BBMgr_Skip_DPS::Initialize() {
    BadBlockMgr::Initialize();
    if (m_dev_word_size == 1) m_bbmark_table.Adopt(m_flashapi_p, kMarkTable8.e, kMarkEntries, __LINE__, __FILE__);
    else if (m_dev_word_size != 2)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 173, __FILE__, "device data width specified niether 16 nor 8!?");
    // The header and the four sector codes take a page of 2,112 bytes.
    if (m_page_bytes < kSectors * kNfcSectorBytes)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Skip with DPS needs pages of 2112 bytes or more");
    if (!m_socket_page.Held())
        m_socket_page.Alloc(m_flashapi_p, m_page_bytes, 184, __FILE__, "Allocation of DPS Failed.");
    return 0;
}

uint32_t BBMgr_Skip_DPS::NumBlocksProgGet() { return SkipBlockCount(); }

uint32_t BBMgr_Skip_DPS::NumBlocksReadGet() {
    const uint32_t n = NumBlocksProgGet();
    return n < kLastBlocks ? n : n - kLastBlocks;
}

int BBMgr_Skip_DPS::BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t startBlk) {
    const uint32_t N = NumBlocksProgGet();
    if (N < kLastBlocks || logical < N - kLastBlocks) {
        SkipWalkAllSockets(logical, phys, startBlk, 297, __FILE__);
        return 0;
    }
    // One of the last four: the (N - logical)-th highest good block.
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = logical < N ? GoodBlockDown(s, m_dev_blocks - 1, N - logical - 1) : kNoBlock;
    return 0;
}

uint32_t BBMgr_Skip_DPS::SkipValue(int s, uint32_t v) const {
    for (uint32_t i = 0; i < m_bad_blk_count[s]; ++i)
        if (m_bad_blk_list[s][i].bad_blk_num <= v) ++v;
    return v;
}

uint32_t BBMgr_Skip_DPS::TopDownValue(int s, uint32_t v) const {
    for (uint32_t i = m_bad_blk_count[s]; i-- > 0;)
        if (m_bad_blk_list[s][i].bad_blk_num >= v) --v;
    return v;
}

void BBMgr_Skip_DPS::HeaderPatch(int s, uint8_t* page) const {
    BootTable h(page, kHeaderGap);
    h.Put(BootTable::kBlockOffset, SkipValue(s, h.Get(BootTable::kBlockOffset)));
    h.Put(BootTable::kCountOffset, m_bad_blk_count[s]);
    uint32_t blocks[BootTable::kEntries];
    for (uint32_t j = 0; j < BootTable::kEntries; ++j) blocks[j] = h.EntryBlock(j);
    uint32_t n = 1;  // the strictly ascending run from entry 0
    while (n < kRunMax && blocks[n] > blocks[n - 1]) ++n;
    for (uint32_t j = 0; j < n; ++j) h.EntryBlockPut(j, SkipValue(s, blocks[j]));
    h.EntryBlockPut(BootTable::kEntries - 1, TopDownValue(s, blocks[BootTable::kEntries - 1]));
}

void BBMgr_Skip_DPS::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                 ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    const uint32_t N = NumBlocksProgGet();
    if (N < kLastBlocks || blk < N - kLastBlocks || page != 0) return;
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* copy = m_socket_page[s];
        std::memcpy(copy, data_pp[s], m_page_bytes);
        HeaderPatch(s, copy);
        for (uint32_t k = 0; k < kSectors; ++k) Sector528CodePut(copy + k * kNfcSectorBytes, false);
        data_pp[s] = copy;
    }
}

uint32_t BBMgr_Skip_DPS::make_ecc_256word(const uint16_t* words) {
    uint8_t bytes[512];
    for (uint32_t m = 0; m < 256; ++m) {
        bytes[2 * m] = static_cast<uint8_t>(words[m]);
        bytes[2 * m + 1] = static_cast<uint8_t>(words[m] >> 8);
    }
    return make_ecc_512byte(bytes);
}

BBMgr_Skip_DPS::~BBMgr_Skip_DPS() {
    dbgprintf("BBMgr_Skip_DPS: dtor\n");
    m_socket_page.Free();
    m_bbmark_table.Free();
}

BB_REGISTER_SCHEME("Skip with DPS", 84, BBMgr_Skip_DPS);
