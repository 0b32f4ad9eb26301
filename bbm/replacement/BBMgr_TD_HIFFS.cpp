// "MTK_MTD_MP" (id 214), the HIFFS layout: a reserve of M + 2 blocks at the
// end of the device (M = the allowed bad blocks) replaces bad data blocks
// from the top down, and the two lowest good reserve blocks carry the
// target's replacement map in page 0: one 512-byte sector with a magic
// number, a copy flag, one entry per reserve block and a 32-bit sum, in two
// copies (flag 1 and flag 0).
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeHelpers.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
const char kNoMemory[] = "Unable to allocate memory for the bad block map";
constexpr uint32_t kEntries = 120;
// The map's 120 entries end at byte 492: a reserve of M + 2 entries fits
// with M up to 118.
constexpr uint32_t kMaxBad = kEntries - 2;
constexpr uint32_t kSector = 512;
constexpr uint32_t kSumAt = 508;
}  // namespace

class BBMgr_TD_HIFFS : public BadBlockMgr {
public:
    explicit BBMgr_TD_HIFFS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        dbgprintf("BBMgr_TD_HIFFS: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_TD_HIFFS>(p); }
    ~BBMgr_TD_HIFFS() override { dbgprintf("BBMgr_TD_HIFFS: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks < m_image_blocks ? m_dev_blocks : m_image_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;

private:
    // A reserve block other than the two map logical blocks: not programmed.
    bool OtherReserve(uint32_t l) const {
        return l >= m_reserve_start && l < m_dev_blocks && l != m_map_logical_1 && l != m_map_logical_2;
    }
    void BuildMap(int s);

    uint32_t m_map_logical_1 = 0;
    uint32_t m_map_logical_2 = 0;
    uint32_t m_reserve_start = 0;
    uint32_t m_Map_PhyBlk_1[MAX_SOCKET_NUM] = {};
    uint32_t m_Map_PhyBlk_2[MAX_SOCKET_NUM] = {};
    SocketBuffers m_map_copy0_p;
    SocketBuffers m_map_copy1_p;
};

int BBMgr_TD_HIFFS::Initialize() {
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;
    dbgprintf("BBMgr_TD_HIFFS::Initialize()\n");
    if (!m_map_copy0_p.Held())
        m_map_copy0_p.Alloc(m_flashapi_p, m_page_bytes, __LINE__, kFile, kNoMemory, HostBuffer::Fill::FF);
    if (!m_map_copy1_p.Held())
        m_map_copy1_p.Alloc(m_flashapi_p, m_page_bytes, __LINE__, kFile, kNoMemory, HostBuffer::Fill::FF);
    if (m_blk_bad_max > kMaxBad) {
        m_flashapi_p->EvtLogPost(
            FormatText("ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                       static_cast<int>(m_blk_bad_max))
                .c_str());
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Too many bad block allowed");
    }
    // The map sector fills bytes 0..511 of page 0; the reserve lies inside
    // the blocks the job programs.
    const uint32_t P = NumBlocksProgGet();
    if (m_mainarea_sz_bytes < kSector || P < m_blk_bad_max + 2)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Device too small for the bad block map");
    m_map_logical_1 = P - m_blk_bad_max - 1;
    m_map_logical_2 = P - m_blk_bad_max - 2;
    m_flashapi_p->EvtLogPost(FormatText("The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' "
                                        "and there should be empty in your data file\n",
                                        static_cast<int>(m_map_logical_1), static_cast<int>(m_map_logical_2))
                                 .c_str());
    m_reserve_start = m_dev_blocks - m_blk_bad_max - 2;
    for (uint32_t b = m_reserve_start; b < m_dev_blocks; ++b)
        if (OtherReserve(b)) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_map_logical_1, 1);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_map_logical_2, 1);
    m_flashapi_p->SectorEnableUpdate();
    return 0;
}

void BBMgr_TD_HIFFS::BuildMap(int s) {
    const uint32_t R = m_reserve_start, M = m_blk_bad_max;
    uint8_t* m = m_map_copy1_p[s];
    std::memset(m, 0xFF, m_map_copy1_p.Size());
    const uint8_t magic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
    std::memcpy(m, magic, 4);
    m[4] = 1;
    std::memset(m + 5, 0, 7);
    for (uint32_t k = 0; k < M + 2; ++k) m[12 + 4 * k + 3] = 0;
    const uint32_t mapBlocks[2] = {m_Map_PhyBlk_1[s], m_Map_PhyBlk_2[s]};
    for (uint32_t b : mapBlocks)
        if (b != kNoBlock) m[12 + 4 * (b - R)] = 0xFC;
    BadBlkTable* list = m_bad_blk_list[s];
    const uint32_t n = m_bad_blk_count[s];
    uint32_t r = m_dev_blocks;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t w = list[k].bad_blk_num;
        if (w >= R) {
            list[k].rep_blk_num = w;
            m[12 + 4 * (w - R)] = 0xF9;
            continue;
        }
        // The next block down from the previous replacement that is not
        // listed bad (one pass over the list from its top).
        --r;
        for (uint32_t j = n; j-- > 0;)
            if (list[j].bad_blk_num == r) --r;
        // Within the base limit the replacements stay above the map blocks;
        // past them a block gets none.
        if (r < R || r >= m_dev_blocks || r == mapBlocks[0] || r == mapBlocks[1]) {
            list[k].rep_blk_num = kNoBlock;
            continue;
        }
        list[k].rep_blk_num = r;
        PutLE24(m, 12 + 4 * (r - R), w);
    }
    std::memset(m + 12 + 4 * kEntries, 0, kSumAt - (12 + 4 * kEntries));
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kSumAt; i += 4) sum += GetLE32(m, i);
    PutLE32(m, kSumAt, sum);
    uint8_t* c0 = m_map_copy0_p[s];
    std::memcpy(c0, m, m_map_copy1_p.Size());
    c0[4] = 0;
    PutLE32(c0, kSumAt, sum - 1);
}

int BBMgr_TD_HIFFS::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Map_PhyBlk_1[s] = GoodBlockUp(s, m_reserve_start, 1, m_dev_blocks);
        m_Map_PhyBlk_2[s] = GoodBlockUp(s, m_reserve_start, 0, m_dev_blocks);
    }
    dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_1[0], m_Map_PhyBlk_1[1],
              m_Map_PhyBlk_1[2], m_Map_PhyBlk_1[3]);
    dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_2[0], m_Map_PhyBlk_2[1],
              m_Map_PhyBlk_2[2], m_Map_PhyBlk_2[3]);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) BuildMap(s);
    return 0;
}

int BBMgr_TD_HIFFS::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = logical;
        for (uint32_t k = 0; k < m_bad_blk_count[s]; ++k) {
            if (m_bad_blk_list[s][k].bad_blk_num == logical) {
                phys[s] = m_bad_blk_list[s][k].rep_blk_num;
                break;
            }
        }
        if (logical == m_map_logical_1) phys[s] = m_Map_PhyBlk_1[s];
        else if (logical == m_map_logical_2) phys[s] = m_Map_PhyBlk_2[s];
        else if (OtherReserve(logical)) phys[s] = kNoBlock;
    }
    return 0;
}

void BBMgr_TD_HIFFS::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                 ImagePageInfo& ipi) {
    mode = DATA_MODE_GANG;
    if (page == 0 && (blk == m_map_logical_1 || blk == m_map_logical_2) && m_map_copy0_p.Held()) {
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data_pp[s] = blk == m_map_logical_1 ? m_map_copy0_p[s] : m_map_copy1_p[s];
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
}

BB_REGISTER_SCHEME("MTK_MTD_MP", 214, BBMgr_TD_HIFFS);
