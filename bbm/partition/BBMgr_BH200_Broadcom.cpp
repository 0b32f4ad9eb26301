// "BroadCom XOR Remapping": a QMP partition scheme for a target that sees
// the device through an address window in which its 4 MiB regions appear in
// reverse order. Partitions, program flags and the image are in the
// target's view; bad blocks are skipped in that view, and each logical
// position is stored as the device block the XOR gives.
#include <algorithm>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/QMPPartition.h"
#include "platform/ose.h"

class BBMgr_BH200_Broadcom : public QMPPartitionScheme, private qmp::WalkView {
public:
    explicit BBMgr_BH200_Broadcom(BB_SCHEME_CTOR_PARAMS) : QMPPartitionScheme(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_BH200_Broadcom>(p); }

    int Initialize() override {
        GapRuleOptions o;  // no mark table, no mark parameter read
        InitializeGapRule(o);
        if (!m_remap_bad_list.Held())
            m_remap_bad_list.Alloc(m_flashapi_p, 4u * m_blk_bad_max, __LINE__, __FILE__, qmp::kNoMemoryText);
        return 0;
    }

    ~BBMgr_BH200_Broadcom() override { dbgprintf("BBMgr_BH200_Broadcom: dtor\n"); }

    // Per socket: the listed bad blocks in the target's view, ascending.
    SocketBuffers m_remap_bad_list;
    // The address of logical block 0 in the target's view.
    uint32_t m_dwStartOffset = 0;

protected:
    static constexpr uint32_t kXor = 0x1FC00000u;
    static constexpr uint32_t kWindow = 0x20000000u;

    // B: the main-area bytes of a block.
    uint32_t BlockBytes() const { return m_page_size * m_dev_word_size * m_pages_per_blk; }
    // Target view to device block, and back (32-bit arithmetic).
    uint32_t Phys(uint32_t q) const override { return ((q * BlockBytes() + m_dwStartOffset) ^ kXor) / BlockBytes(); }
    uint32_t View(uint32_t b) const { return (((b * BlockBytes()) ^ kXor) - m_dwStartOffset) / BlockBytes(); }

    void StartOffsetSet() {
        const uint32_t d = BlockBytes() * m_dev_blocks;
        m_dwStartOffset = d <= 0x08000000u ? 0x18000000u : (d <= 0x10000000u ? 0x10000000u : 0u);
    }

    // The window covers the partitions whose start lies below 0x20000000 / B;
    // a used partition at or above it has no place in the target's view.
    void PartitionTableRead() override {
        StartOffsetSet();
        dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks),
                  static_cast<unsigned>(m_dwStartOffset));
        const uint32_t limit = BlockBytes() != 0 ? kWindow / BlockBytes() : 0;
        for (uint32_t n = 0; n < qmp::kMaxPartitions; ++n)
            if (IsPartitionUsed(n) && m_part_start[n] >= limit)
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                         "Partition Start Address is invalid value.");
    }
    qmp::MapOptions MapBlocksOptions() const override {
        qmp::MapOptions o;
        o.view = this;
        o.lists = m_lists;
        return o;
    }
    // At every power-up (after the base checks passed): the offset again,
    // each socket's list converted into the target's view and sorted, then
    // the skip in that view.
    int MapBlocks() override {
        StartOffsetSet();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint32_t* list = m_remap_bad_list.As<uint32_t>(s);
            m_lists[s] = list;
            if (list == nullptr) return 0;  // Initialize never got that far
            for (uint32_t t = 0; t < m_bad_blk_count[s]; ++t) list[t] = View(m_bad_blk_list[s][t].bad_blk_num);
            std::sort(list, list + m_bad_blk_count[s]);
        }
        return QMPPartitionScheme::MapBlocks();
    }

private:
    const uint32_t* m_lists[MAX_SOCKET_NUM] = {};
};

BB_REGISTER_SCHEME("BroadCom XOR Remapping", 86, BBMgr_BH200_Broadcom);
