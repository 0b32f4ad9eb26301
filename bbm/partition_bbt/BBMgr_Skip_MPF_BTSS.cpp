// "Skip MPF BTSS": the QMP partitions with the per-socket skip inside each
// partition, and the first four pages of logical block 0 replaced per socket
// by generated pages: pages 0 to 2 the socket's bad-block list (magic, count,
// the blocks, CRC-16), page 3 a "STAT" page with the same count; each page
// with the 13-byte BCH code of every 512-byte sector in its spare area.
//
// The pages are laid out for 2,048 main bytes and at least 60 spare bytes,
// and the list holds at most (2,048 - 8) / 2 = 1,020 blocks: other set-ups
// are refused at Initialize, as is a table without a used partition that
// starts at block 0 (the generated pages would have no block).
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/partition/QMPPartition.h"
#include "bbm/partition_bbt/QmpAttributeTable.h"
#include "ecc/bch.h"
#include "ecc/crc.h"
#include "platform/ose.h"

namespace {

constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kSpareBytesNeeded = 60;   // the last code ends at spare byte 59
constexpr uint32_t kWorkspaceBytes = 16896;  // eight pages of 2,112 bytes
constexpr uint32_t kStatCrcAt = 2020;

// The 13-byte code of each 512-byte sector of the main area at spare
// offset 4 + 14i.
void SectorCodesPut(uint8_t* page) {
    static codeparams cp;
    static const bool ready = [] {
        decparams dp;
        initialize_BCH(&cp, &dp);
        return true;
    }();
    (void)ready;
    for (uint32_t i = 0; i < kMainBytes / 512; ++i)
        bch_compute_checks(&cp, page + 512 * i, page + kMainBytes + 4 + 14 * i);
}

// CRC-16 of data[0 .. len - 1] stored low byte first at `at`.
void CrcPut(uint8_t* page, uint32_t len, uint32_t at) { PutLE16(page, at, crc::Crc16Btss().Compute(page, len)); }

}  // namespace

class BBMgr_MPF_BTTS : public QMPPartitionScheme {
public:
    explicit BBMgr_MPF_BTTS(BB_SCHEME_CTOR_PARAMS)
        : QMPPartitionScheme(BB_SCHEME_CTOR_ARGS),
          m_main_bytes(m_dev_word_size * m_page_size),
          m_spare_bytes(m_dev_word_size * m_spare_sz_words),
          m_page_total_bytes(m_main_bytes + m_spare_bytes),
          m_block_bytes(m_page_total_bytes * m_pages_per_blk) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MPF_BTTS>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_MPF_BTTS() override { dbgprintf("BBMgr_MPF_BTTS: dtor\n"); }

    uint32_t m_main_bytes;
    uint32_t m_spare_bytes;
    uint32_t m_page_total_bytes;
    uint32_t m_block_bytes;
    uint32_t m_part_attribute[qmp::kMaxPartitions] = {};
    uint32_t m_workspace_size = 0;
    uint8_t* m_workspace_p = nullptr;

private:
    uint8_t* ListPage(int s) const { return m_workspace_p + 2u * static_cast<uint32_t>(s) * m_page_total_bytes; }
    uint8_t* StatPage(int s) const { return ListPage(s) + m_page_total_bytes; }
    void PagesBuild();
};

int BBMgr_MPF_BTTS::Initialize() {
    BBMgr_Qualcomm::Initialize();
    if (m_main_bytes != kMainBytes || m_spare_bytes < kSpareBytesNeeded)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Not supported NAND GEOMETRY ");
    qmp::ReadTableWithAttributes(*this, m_part_attribute);
    qmp::DataOnlyFlags(*this, View());
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, 0, 1);  // block 0 always carries the generated pages
    m_flashapi_p->SectorEnableUpdate();
    bool block0 = false;
    for (uint32_t j = 0; j < qmp::kMaxPartitions; ++j) block0 = block0 || (IsPartitionUsed(j) && m_part_start[j] == 0);
    if (!block0) m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "No partition starts at block 0.");
    if (m_blk_bad_max > (kMainBytes - 8) / 2)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                 "Too many bad blocks allowed for the block 0 list.");
    void* ws = nullptr;
    m_workspace_size = m_flashapi_p->WorkspaceGet(&ws);
    if (ws == nullptr || m_workspace_size < kWorkspaceBytes || m_workspace_size < 8u * m_page_total_bytes)
        m_flashapi_p->ErrorRaise(ALGERR_WORKSPACE, __LINE__, __FILE__,
                                 "Work Space not large enough, check Database !!!");
    m_workspace_p = static_cast<uint8_t*>(ws);
    AllocMaps();
    return 0;
}

int BBMgr_MPF_BTTS::BadBlocksReadNotify() {
    int r = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (r == 0) r = MapBlocks();
    PagesBuild();
    return r;
}

void BBMgr_MPF_BTTS::PagesBuild() {
    std::memset(m_workspace_p, 0xFF, m_workspace_size);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t c = m_bad_blk_count[s];
        uint8_t* list = ListPage(s);
        static const uint8_t kMagic[4] = {0xBA, 0xDD, 0xB1, 0x0C};
        std::memcpy(list, kMagic, 4);
        PutBE16(list, 4, c);
        for (uint32_t k = 0; k < c; ++k) PutBE16(list, 6 + 2 * k, m_bad_blk_list[s][k].bad_blk_num);
        CrcPut(list, 2 * c + 6, 2 * c + 6);

        uint8_t* stat = StatPage(s);
        std::memcpy(stat, "STAT", 4);
        PutBE16(stat, 4, c);
        PutBE16(stat, 6, 1);
        PutBE16(stat, 8, 1);
        std::memset(stat + 10, 0, 6);
        std::memset(stat + 1266, 0, 4);
        CrcPut(stat, kStatCrcAt, kStatCrcAt);

        SectorCodesPut(list);
        SectorCodesPut(stat);
    }
}

void BBMgr_MPF_BTTS::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                 ImagePageInfo& ipi) {
    if (blk == 0 && page < 4) {
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = page < 3 ? ListPage(s) : StatPage(s);
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
}

BB_REGISTER_SCHEME("Skip MPF BTSS", 237, BBMgr_MPF_BTTS);
