// "Skip with Partition style" (id 149): up to 16 SMP partitions; partition
// 1 keeps the program flags of its reserve and the blocks outside the
// partitions keep theirs. A block of partition 1 past its data whose map
// entry lies past partition 1's end gets no page data on that socket: it
// would land on the next partition's blocks.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/SMPPartition.h"
#include "platform/ose.h"

class BBMgr_SkipMPF_No_OMAP : public SMPPartitionScheme {
public:
    explicit BBMgr_SkipMPF_No_OMAP(BB_SCHEME_CTOR_PARAMS)
        : SMPPartitionScheme(BB_SCHEME_CTOR_ARGS, {16, true, false}) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_SkipMPF_No_OMAP>(p); }
    ~BBMgr_SkipMPF_No_OMAP() override { dbgprintf("BBMgr_SkipMPF_No_OMAP: dtor\n"); }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        if (m_part_count == 0 || blk < m_part_start[0] + m_part_length[0] || blk > m_part_end[0]) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint32_t* map = m_block_map.As<uint32_t>(s);
            if (map != nullptr && map[blk] <= m_part_end[0]) continue;
            mode = DATA_MODE_SET;
            data_pp[s] = nullptr;
        }
    }
};

BB_REGISTER_SCHEME("Skip with Partition style", 149, BBMgr_SkipMPF_No_OMAP);
