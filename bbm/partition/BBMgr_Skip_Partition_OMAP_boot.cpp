// "Skip with Partition style" (id 120): up to 16 SMP partitions; partition 1
// is the OMAP boot partition: every page of its blocks carries image block 0
// (the copy in the host's work space, spare bytes included), all its blocks
// but the last are programmed, and it may hold one bad block. The blocks
// outside the partitions keep the program flags the host gave them.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/SMPPartition.h"
#include "platform/ose.h"

class BBMgr_SkipMPF_OMAP : public SMPPartitionScheme {
public:
    explicit BBMgr_SkipMPF_OMAP(BB_SCHEME_CTOR_PARAMS) : SMPPartitionScheme(BB_SCHEME_CTOR_ARGS, {16, true, false}) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_SkipMPF_OMAP>(p); }
    ~BBMgr_SkipMPF_OMAP() override { dbgprintf("BBMgr_SkipMPF_OMAP: dtor\n"); }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override {
        if (blk > m_part_end[0] || m_workspace_p == nullptr) {
            BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
            return;
        }
        if (page >= m_pages_per_blk) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, __FILE__, nullptr);
        // The same page for every socket: one gang buffer, so the page
        // engine can send it to all sockets at once.
        mode = DATA_MODE_GANG;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_workspace_p + page * m_page_sz_bytes;
    }

    uint8_t* m_workspace_p = nullptr;

protected:
    void AfterPartitions() override {
        for (uint32_t b = m_part_start[0]; b < m_part_end[0]; ++b)
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 1);
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_part_end[0], 0);
        m_part_length[0] = m_part_size[0] - 1;
    }
    void InitializeEnd() override {
        // Image block 0, every page with its spare bytes, into the work space.
        const uint32_t bytes = m_pages_per_blk * m_page_sz_bytes;
        void* ws = nullptr;
        const uint32_t room = m_flashapi_p->WorkspaceGet(&ws);
        if (ws == nullptr || room < bytes)
            m_flashapi_p->ErrorRaise(ALGERR_WORKSPACE, __LINE__, __FILE__,
                                     "Work Space not large enough, check Database !!!");
        void* dst = ws;
        if (m_flashapi_p->ImageBufGet(0, &dst, bytes) < bytes)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                     "Image too short: the boot partition needs one whole block of the image.");
        m_workspace_p = static_cast<uint8_t*>(ws);
    }
};

BB_REGISTER_SCHEME("Skip with Partition style", 120, BBMgr_SkipMPF_OMAP);
