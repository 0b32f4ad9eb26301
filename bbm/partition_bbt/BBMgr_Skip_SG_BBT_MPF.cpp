// "Skip_SG_BBT_MPF": "Skip_SG_BBT" with the image in QMP partitions. The
// data blocks skip bad blocks inside their partition; the last two logical
// blocks carry the "BBT" table pair (SG_BBTPages): BBT0 on the highest good
// block of each socket, BBT1 on the next good block below it. A data block
// whose translation meets a table block has no block on that socket (the
// socket fails when the job programs that block), so no physical block
// carries two logical blocks.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/SG_BBTPages.h"
#include "bbm/SocketBlockMap.h"
#include "bbm/partition/QMPPartition.h"
#include "bbm/partition_bbt/QmpAttributeTable.h"
#include "platform/ose.h"

class BBMgr_SG_BBT_MPF : public QMPPartitionScheme {
public:
    explicit BBMgr_SG_BBT_MPF(BB_SCHEME_CTOR_PARAMS)
        : QMPPartitionScheme(BB_SCHEME_CTOR_ARGS),
          m_main_bytes(m_dev_word_size * m_page_size),
          m_spare_bytes(m_dev_word_size * m_spare_sz_words),
          m_page_total_bytes(m_main_bytes + m_spare_bytes),
          m_block_bytes(m_page_total_bytes * m_pages_per_blk) {
        // The table pages are laid out for 2,048-word pages with at least the
        // 16 spare bytes of their codes.
        if (m_page_size != 2048 || m_spare_bytes < 16)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Not supported NAND GEOMETRY ");
        m_bbmark_offset = 48;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_SG_BBT_MPF>(p); }

    int Initialize() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    ~BBMgr_SG_BBT_MPF() override { dbgprintf("BBMgr_SG_BBT_MPF: dtor\n"); }

    uint32_t m_main_bytes;
    uint32_t m_spare_bytes;
    uint32_t m_page_total_bytes;
    uint32_t m_block_bytes;
    uint32_t m_part_attribute[qmp::kMaxPartitions] = {};
    uint8_t* m_workspace_p = nullptr;

private:
    // Page `index` (SG_BBTPages order) of socket s.
    uint8_t* TablePage(int s, uint32_t index) const {
        return m_workspace_p + (4u * static_cast<uint32_t>(s) + index) * m_page_total_bytes;
    }
};

int BBMgr_SG_BBT_MPF::Initialize() {
    BBMgr_Qualcomm::Initialize();
    qmp::ReadTableWithAttributes(*this, m_part_attribute);
    AllocMaps();
    qmp::DataOnlyFlags(*this, View());
    if (m_dev_blocks >= 2) {
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_dev_blocks - 1, 1);
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_dev_blocks - 2, 1);
    }
    m_flashapi_p->SectorEnableUpdate();
    m_workspace_p = SG_BBTPages::WorkspaceTake(m_flashapi_p, m_page_total_bytes, __LINE__, __FILE__);
    return 0;
}

void BBMgr_SG_BBT_MPF::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    SG_BBTPages::PresetAll(m_workspace_p, m_page_total_bytes);
}

int BBMgr_SG_BBT_MPF::BadBlocksReadNotify() {
    if (BBMgr_Qualcomm::BadBlocksReadNotify() != 0) return 1;
    const uint32_t N = m_dev_blocks;
    bool stop = MapBlocks() != 0;
    if (N >= 2) {
        uint32_t* maps[MAX_SOCKET_NUM];
        MapPointers(maps);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            maps[s][N - 1] = GoodBlockDown(s, N - 1, 0);
            maps[s][N - 2] = GoodBlockDown(s, N - 1, 1);
        }
        if (GuardMapCollisions(*this, maps, N, N - 2, N - 2, N - 1)) stop = true;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        SG_BBTPages::Build(TablePage(s, 0), m_page_total_bytes, m_main_bytes, m_bad_blk_list[s], m_bad_blk_count[s]);
    return stop ? 1 : 0;
}

void BBMgr_SG_BBT_MPF::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                   ImagePageInfo& ipi) {
    if (SG_BBTPages::Serve(m_workspace_p, m_page_total_bytes, m_dev_blocks, blk, page, mode, data_pp)) return;
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
}

BB_REGISTER_SCHEME("Skip_SG_BBT_MPF", 244, BBMgr_SG_BBT_MPF);
