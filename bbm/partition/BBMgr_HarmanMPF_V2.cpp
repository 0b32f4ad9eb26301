// "Harman Multiple Partition V2 style": the Harman layout for a target that
// stores how many pages of each partition from the fifth on hold data: the
// pages of such a partition's last data block past that count stay
// unprogrammed (and unverified).
#include <cstdio>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/QMPPartition.h"
#include "platform/ose.h"

class BBMgr_HarmanMPF_V2 : public QMPPartitionScheme {
public:
    explicit BBMgr_HarmanMPF_V2(BB_SCHEME_CTOR_PARAMS) : QMPPartitionScheme(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_HarmanMPF_V2>(p); }

    int Initialize() override { return InitializeGapRule(WithRuleTable(64)); }

    // In the last data block of a partition from the fifth on, the pages
    // after page v = validpagecnt - (length - 1) * pages per block are not
    // programmed; everything else is the linear page.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override {
        mode = DATA_MODE_GANG;
        for (uint32_t n = kFirstCounted; n < m_used_part_count; ++n) {
            if (m_part_start[n] + m_part_length[n] - 1u != blk) continue;
            const uint32_t v = m_valid_page_count[n] - (m_part_length[n] - 1u) * m_pages_per_blk;
            if (page > v && page < m_pages_per_blk) {
                for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = nullptr;
                return;
            }
        }
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    }
    ~BBMgr_HarmanMPF_V2() override { dbgprintf("BBMgr_HarmanMPF_V2: dtor\n"); }

    // Partitions counted from 1 up to the first unused one; the valid-page
    // counts of partitions 5 and up among them.
    uint32_t m_valid_page_count[qmp::kMaxPartitions] = {};
    uint32_t m_used_part_count = 0;
    char m_valid_page_name[qmp::kMaxPartitions][40] = {};

protected:
    static constexpr uint32_t kFirstCounted = 4;  // partition 5, from 0

    void PartitionTableRead() override {
        m_used_part_count = 0;
        while (m_used_part_count < qmp::kMaxPartitions && IsPartitionUsed(m_used_part_count)) ++m_used_part_count;
        for (uint32_t n = 0; n < qmp::kMaxPartitions; ++n)
            std::snprintf(m_valid_page_name[n], sizeof m_valid_page_name[n], "QMP Partition %u validpagecnt",
                          static_cast<unsigned>(n + 1));
        for (uint32_t n = kFirstCounted; n < m_used_part_count; ++n)
            SFValueGetPrivate(m_valid_page_name[n], &m_valid_page_count[n], __LINE__, __FILE__);
    }
};

BB_REGISTER_SCHEME("Harman Multiple Partition V2 style", 221, BBMgr_HarmanMPF_V2);
