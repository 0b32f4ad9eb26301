// "Multi-Partition w NFC an BBT": the QMP partitions laid out as "Generic
// Multiple Partition" does (every block's program flag cleared, then the
// data blocks of the partitions in use set; blocks outside the partitions
// have no physical block), and a Linux-style two-bit table page for an i.MX
// NFC target served as page 0 of every logical block from T, the start of
// the last used partition, on (T = N when that is partition 1's start).
// Bad blocks are programmed with zeros at the first program.
//
// The table page of a socket, built once per power-up:
//   0..511    two-bit map (FlashBBT)
//   512..518  "Bbt0" 01 FF FF (16-bit bus: "bB0t" FF 01, then FF)
//   519..527  the controller's Reed-Solomon parity of bytes 0..518
//   the rest  0xFF
// Its marks are read at spare bytes 0 and 53 (16-bit bus: words 0 and 5).
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/FlashBBT.h"
#include "bbm/partition_bbt/ImxBbtScheme.h"
#include "platform/ose.h"

class BBMgr_NFC_GMPF_LinBBT : public ImxBbtScheme {
public:
    explicit BBMgr_NFC_GMPF_LinBBT(BB_SCHEME_CTOR_PARAMS) : ImxBbtScheme(BB_SCHEME_CTOR_ARGS, kTexts) {
        AdoptFixedMarks(kMarks);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_NFC_GMPF_LinBBT>(p); }
    ~BBMgr_NFC_GMPF_LinBBT() override { dbgprintf("BBMgr_NFC_GMPF_LinBBT: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override { return BlockNumTranslate(logical, phys, 0); }
    // The maps; an entry past the device (a block outside every partition,
    // or a skip that ran past the end) raises 40.
    int BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t lowest) override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    int FillBadBlocksWithZeros() override { return 1; }
    // The engine's own scan, no blocks programmed ahead, no table read back.
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_DEFAULT; }
    uint32_t GetNumBlocksPreProg() override { return 0; }
    uint32_t GetPreProgBlock(uint32_t, uint32_t*) override { return kNoBlock; }
    int BB_TableGetNumPages() override { return 0; }
    bool BB_GetBadBlockInfo(uint8_t*) override { return false; }

    uint32_t m_bbt_block = 0;  // T

    static const Texts kTexts;
    static const FixedMarks kMarks;

protected:
    // Every used partition skipped forward, from maps of no blocks.
    int MapBlocks() override;

private:
    void BuildTablePage(int s);
};

const ImxBbtScheme::Texts BBMgr_NFC_GMPF_LinBBT::kTexts = {"", "", nullptr, ""};
// x8: spare bytes 0 and 53, the end code at 54; x16: words 0 and 5, end at 6.
const QMPPartitionScheme::FixedMarks BBMgr_NFC_GMPF_LinBBT::kMarks = {64, {0, 53, 0xFF}, 54, {0, 5, 0xFF}, 6};

namespace {
const char kNoMemory[] = "No Enough memory allocated\n";
}

int BBMgr_NFC_GMPF_LinBBT::Initialize() {
    BBMgr_Qualcomm::Initialize();
    qmp::ReadPartitionTable(*this, "QMP Partition %u", 1, qmp::kMaxPartitions, m_part_start, m_part_end, m_part_length,
                            m_part_size);
    // The used partitions in block order: the table pages start at the last
    // one, so no partition's data may lie at or above it.
    uint32_t last = qmp::kMaxPartitions;
    for (uint32_t j = 0; j < qmp::kMaxPartitions; ++j) {
        if (!IsPartitionUsed(j)) continue;
        if (last != qmp::kMaxPartitions && m_part_start[j] <= m_part_end[last])
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition overlap.");
        last = j;
    }
    if (last == qmp::kMaxPartitions)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                 "No partition in use: at least one partition needs a Start.");
    if (m_page_sz_bytes < kSector)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Page too small for the bad block table layout.");
    qmp::DataOnlyFlags(*this, View());
    m_bbt_block = m_part_start[last] == m_part_start[0] ? m_dev_blocks : m_part_start[last];
    if (!m_block_map.Held())
        m_block_map.Alloc(m_flashapi_p, 4u * m_dev_blocks, __LINE__, __FILE__, kNoMemory, HostBuffer::Fill::FF);
    if (!m_table_page.Held())
        m_table_page.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, __FILE__, kNoMemory, HostBuffer::Fill::FF);
    return 0;
}

int BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t lowest) {
    (void)lowest;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t* map = m_block_map.As<uint32_t>(s);
        phys[s] = (map != nullptr && logical < m_dev_blocks) ? map[logical] : kNoBlock;
        if (phys[s] >= m_dev_blocks) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, __FILE__, nullptr);
    }
    return 0;
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                        ImagePageInfo& ipi) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, __FILE__, nullptr);
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    if (blk < m_bbt_block || page != 0) return;
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_table_page[s];
}

void BBMgr_NFC_GMPF_LinBBT::BuildTablePage(int s) {
    uint8_t* p = m_table_page[s];
    std::memset(p, 0xFF, m_page_sz_bytes);
    std::memcpy(p + kRecordAt, FlashBBT::table1, 7);  // "Bbt0" 01 FF FF
    if (m_dev_word_bits == 16) SwapEndianBuff(p + kRecordAt, 6);
    const BadBlkTable* list = m_bad_blk_list[s];
    for (uint32_t e = 0; list != nullptr && e < m_bad_blk_count[s]; ++e)
        FlashBBT::MarkBad(p, kRecordAt, list[e].bad_blk_num);
    ComputeNFC_ECC_IMX35(p, p + kParityAt, 0);
    dbgprintf("\n ECC for Socket# %d: ", s);
    for (uint32_t k = 0; k < kParityBytes; ++k) dbgprintf("%02X ", p[kParityAt + k]);
}

int BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
    const int r = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (r != 0) return r;
    int stop = BadBlockLimitCheck(m_blk_bad_max);
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_bad_blk_count[s] > m_blk_bad_max) {
            std::memset(m_table_page[s], 0xFF, m_page_sz_bytes);  // no table for that socket
            continue;
        }
        BuildTablePage(s);
    }
    dbgprintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    stop |= MapBlocks();
    dbgprintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(m_bbt_block), 0);
    return stop;
}

int BBMgr_NFC_GMPF_LinBBT::MapBlocks() {
    dbgprintf("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    uint32_t* maps[MAX_SOCKET_NUM];
    MapPointers(maps);
    uint32_t* bad[MAX_SOCKET_NUM];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) bad[s] = m_part_bad_count[s];
    return qmp::MapBlocks(*this, View(), maps, bad, qmp::MapOptions());
}

BB_REGISTER_SCHEME("Multi-Partition w NFC an BBT", 160, BBMgr_NFC_GMPF_LinBBT);
