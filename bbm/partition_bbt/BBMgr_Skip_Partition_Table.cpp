// "Skip in Partitions with Table": a boot area [0, T) mapped but not
// programmed, a table-and-data partition from T, and a free area at the top
// [N - F, N), all placed by block pairs (a pair is used only when both of
// its blocks are good). The image carries a target boot loader's table
// pages in blocks T .. T + 7; each is copied per socket, given the physical
// blocks this socket's bad blocks produced, and its 13-byte BCH sector codes
// renewed where fields changed.
//
// The layout needs pages of 4,096 main bytes and 128 spare bytes (eight
// 512-byte sectors with 16 spare bytes each); other pages are refused, as
// are partition settings whose fields or table blocks leave the device or
// the table page.
#include <cstring>
#include <string>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/partition/QMPPartition.h"
#include "ecc/bch.h"
#include "platform/ose.h"

namespace {

constexpr uint32_t kMainBytes = 4096;
constexpr uint32_t kSpareBytes = 128;
constexpr uint32_t kSectors = kMainBytes / 512;
constexpr uint32_t kTableBlocks = 8;  // blocks T .. T + 7 carry table pages
constexpr uint32_t kFixedFirst = 64;  // the 24 fixed fields: logical 64, 66, ..., 110
constexpr uint32_t kFixedFields = 24;
constexpr uint32_t kDataFields = 8;
constexpr uint32_t kFreeListAt = 2256;                                // free-pair count, then the list from 2260
constexpr uint32_t kCountsAt = 3284;                                  // good blocks, bad pair blocks
constexpr uint32_t kFreeListMax = (kCountsAt - kFreeListAt - 4) / 4;  // 256 pairs before the counts

// A field as the target reads it: the value's two low bytes, then two zero
// bytes (a little-endian 32-bit field holding a 16-bit block number).
void UpdateInfo(uint8_t* field, uint32_t value) { PutLE32(field, 0, value & 0xFFFFu); }

// The code of sector k: Ecc_13B_BCH of the sector and its first three spare
// bytes, into spare bytes 16k + 3 .. 16k + 15.
void SectorCodePut(uint8_t* page, uint32_t k) {
    uint8_t in[515];
    std::memcpy(in, page + 512 * k, 512);
    std::memcpy(in + 512, page + kMainBytes + 16 * k, 3);
    Ecc_13B_BCH(in, page + kMainBytes + 16 * k + 3, 515);
}

}  // namespace

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
public:
    explicit BBMgr_Skip_Partition_Table(BB_SCHEME_CTOR_PARAMS)
        : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_bus_bits(dev_word_bits) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_Partition_Table>(p); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override {
        const uint32_t top = m_dev_blocks - m_dwFreeBlockNum;
        return m_image_blocks < top ? m_image_blocks : top;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_Partition_Table() override { dbgprintf("BBMgr_Skip_Partition_Table: dtor\n"); }

    SocketBuffers m_block_map;  // per socket N entries, logical -> physical, all ones: none
    uint8_t m_bus_bits;
    SocketBuffers m_pPageBuf;  // per socket one page
    uint32_t m_dwDevPartitionSt[2] = {0, 64};
    uint32_t m_dwDevPartitionLen[2] = {0, 3776};
    uint32_t m_dwDataPartStart = 112;
    uint32_t m_dwFreeBlockNum = 208;
    uint32_t m_dwGoodBlocks[MAX_SOCKET_NUM] = {};
    uint32_t m_dwBadPairBlocks[MAX_SOCKET_NUM] = {};
    uint32_t m_dwFreePairs[MAX_SOCKET_NUM] = {};

private:
    int MapBlocks();
    // Socket s's pair walk from logical l and physical p while l < endLogical:
    // pairs with a listed bad block are passed over. With `freeArea`, a
    // pair whose first block is past the device is still written and ends
    // the walk, and every other pair counts as free.
    void PairWalk(int s, uint32_t& l, uint32_t& p, uint32_t endLogical, bool freeArea);
    uint32_t MapEntry(int s, uint32_t l) const {
        const uint32_t* map = m_block_map.As<uint32_t>(s);
        return (map != nullptr && l < m_dev_blocks) ? map[l] : kNoBlock;
    }
    void PagePatch(int s, uint8_t* page, uint32_t blk, uint32_t pg, bool freeList) const;
};

int BBMgr_Skip_Partition_Table::Initialize() {
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Not supported NAND GEOMETRY ");
    const uint32_t N = m_dev_blocks;
    m_pPageBuf.Alloc(m_flashapi_p, m_page_bytes, __LINE__, __FILE__, qmp::kNoMemoryText);
    m_block_map.Alloc(m_flashapi_p, 4u * N, __LINE__, __FILE__, qmp::kNoMemoryText, HostBuffer::Fill::FF);

    uint32_t v = 0;
    if (m_flashapi_p->SFValueGet("SPWT:Table Partition Start Block", &v)) m_dwDevPartitionSt[1] = v;
    if (m_flashapi_p->SFValueGet("SPWT:Table Partition Block Number", &v)) m_dwDevPartitionLen[1] = v;
    if (m_flashapi_p->SFValueGet("SPWT:Data Partition Start Block", &v)) m_dwDataPartStart = v;
    if (m_flashapi_p->SFValueGet("SPWT:Free Block Numer", &v)) m_dwFreeBlockNum = v;
    const uint64_t T = m_dwDevPartitionSt[1], L = m_dwDevPartitionLen[1], D = m_dwDataPartStart, F = m_dwFreeBlockNum;
    // Every field of a table page names a block of the map: the fixed ones up
    // to logical 110, the data fields up to D + 16 * (2 * pages - 1) + 14,
    // the free list up to N - 2; the table blocks and the free area must lie
    // on the device, and the pairs start on an even block.
    const uint64_t lastData = D + 16ull * (2ull * m_pages_per_blk - 1) + 2 * (kDataFields - 1);
    if ((T & 1) != 0 || T + kTableBlocks > N || T + L > N || F > N - T || F / 2 > kFreeListMax || lastData >= N ||
        kFixedFirst + 2 * (kFixedFields - 1) >= N)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition setting exceeds device size.");

    for (int i = 0; i < 2; ++i) {
        std::string line = FormatText(
            "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n", i,
            static_cast<unsigned>(m_dwDevPartitionSt[i]), static_cast<unsigned>(m_dwDevPartitionLen[i]),
            static_cast<unsigned>(m_dwFreeBlockNum), static_cast<unsigned>(m_dwDataPartStart));
        MgrLogMsg(&line[0], static_cast<int>(line.size()));
    }
    for (uint32_t b = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; b < m_dwDevPartitionSt[1]; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableUpdate();
    return BadBlockMgr::Initialize();
}

int BBMgr_Skip_Partition_Table::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = MapEntry(s, logical);
    return 0;
}

void BBMgr_Skip_Partition_Table::PairWalk(int s, uint32_t& l, uint32_t& p, uint32_t endLogical, bool freeArea) {
    uint32_t* map = m_block_map.As<uint32_t>(s);
    const BadBlkTable* list = m_bad_blk_list[s];
    const uint32_t count = m_bad_blk_count[s];
    uint32_t k = 0;
    while (l < endLogical) {
        while (k < count && list[k].bad_blk_num <= p + 1) {
            if (list[k].bad_blk_num == p || list[k].bad_blk_num == p + 1) p += 2;
            ++k;
        }
        map[l] = p;
        if (l + 1 < m_dev_blocks) map[l + 1] = p + 1;
        const bool past = p >= m_dev_blocks;
        p += 2;
        l += 2;
        if (freeArea) {
            if (past) return;
            ++m_dwFreePairs[s];
        }
    }
}

int BBMgr_Skip_Partition_Table::MapBlocks() {
    const uint32_t N = m_dev_blocks, T = m_dwDevPartitionSt[1], L = m_dwDevPartitionLen[1];
    int stop = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_dwFreePairs[s] = 0;
        std::memset(m_block_map[s], 0xFF, 4u * N);
        uint32_t l = 0, p = 0;
        PairWalk(s, l, p, T, false);
        l = T;
        p = T;
        PairWalk(s, l, p, N - m_dwFreeBlockNum, false);
        const uint32_t last = L != 0 ? MapEntry(s, T + L - 1) : 0;
        if (L != 0 && last >= N) {
            dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(T + L - 1), static_cast<int>(N),
                      static_cast<int>(last));
            dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", static_cast<int>(T + L));
            const std::string text =
                FormatText(qmp::kShortTextDut, 1, static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
            stop |= SocketFailPost(m_flashapi_p, s, text);
            continue;
        }
        PairWalk(s, l, p, N, true);
    }
    return stop;
}

int BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    const int stop = MapBlocks();
    const uint32_t T = m_dwDevPartitionSt[1];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const BadBlkTable* list = m_bad_blk_list[s];
        uint32_t pairs = 0;
        for (uint32_t k = 0; k < m_bad_blk_count[s]; ++k) {
            const uint32_t b = list[k].bad_blk_num;
            if (b < T) continue;
            pairs += 2;
            if ((b & 1) == 0 && k + 1 < m_bad_blk_count[s] && list[k + 1].bad_blk_num == b + 1) ++k;
        }
        m_dwBadPairBlocks[s] = pairs;
        m_dwGoodBlocks[s] = m_dev_blocks - T - pairs;
    }
    return stop != 0 ? 1 : 0;
}

void BBMgr_Skip_Partition_Table::PagePatch(int s, uint8_t* page, uint32_t blk, uint32_t pg, bool freeList) const {
    const uint32_t T = m_dwDevPartitionSt[1], N = m_dev_blocks;
    const uint32_t q = pg / 2, u = (blk - T) / 2;
    const uint32_t e = m_dwDataPartStart + 16 * ((u * m_pages_per_blk) / 2 + q);
    if ((pg & 1) != 0) {
        for (uint32_t j = 0; j < kDataFields; ++j) UpdateInfo(page + 16 + 4 * j, MapEntry(s, e + 2 * j));
        SectorCodePut(page, 0);
        return;
    }
    for (uint32_t j = 0; j < kFixedFields; ++j) UpdateInfo(page + 12 + 4 * j, MapEntry(s, kFixedFirst + 2 * j));
    for (uint32_t j = 0; j < kDataFields; ++j) UpdateInfo(page + 1208 + 4 * j, MapEntry(s, e + 2 * j));
    UpdateInfo(page + 1804, MapEntry(s, blk & ~1u));
    UpdateInfo(page + kCountsAt, m_dwGoodBlocks[s]);
    UpdateInfo(page + kCountsAt + 4, m_dwBadPairBlocks[s]);
    if (freeList) {
        const uint32_t pairs = m_dwFreePairs[s] < kFreeListMax ? m_dwFreePairs[s] : kFreeListMax;
        UpdateInfo(page + kFreeListAt, m_dwFreePairs[s]);
        for (uint32_t j = 0; j < pairs; ++j)
            UpdateInfo(page + kFreeListAt + 4 + 4 * j, MapEntry(s, N - m_dwFreeBlockNum + 2 * j));
        for (uint32_t k = 0; k < kSectors; ++k) SectorCodePut(page, k);
        return;
    }
    for (uint32_t k : {0u, 2u, 3u, 6u}) SectorCodePut(page, k);
}

void BBMgr_Skip_Partition_Table::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                             ImagePageInfo& ipi) {
    const uint32_t T = m_dwDevPartitionSt[1];
    // The image page, with the base's range checks.
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    if (blk < T || blk >= T + kTableBlocks) return;
    const uint32_t limit = 236u - 3u * (m_pages_per_blk / 2);  // unsigned, as the target computes it
    const bool last = blk >= T + 6;
    if (last && page / 2 >= limit) return;
    const bool freeList = last && (page & 1) == 0 && page / 2 == limit - 1;
    const uint8_t* image = data_pp[0];
    if (image == nullptr) return;
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memcpy(m_pPageBuf[s], image, m_page_bytes);
        PagePatch(s, m_pPageBuf[s], blk, page, freeList);
        data_pp[s] = m_pPageBuf[s];
    }
}

BB_REGISTER_SCHEME("Skip in Partitions with Table", 183, BBMgr_Skip_Partition_Table);
