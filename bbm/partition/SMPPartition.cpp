// The SMP partition table, its program-flag rules and its map.
#include "bbm/partition/SMPPartition.h"

#include <string>

#include "bbm/SchemeHelpers.h"

namespace {

const char kCountName[] = "SMP Partition Number";

}  // namespace

void SMPPartitionScheme::ReadPartitions() {
    // The OMAP schemes read partition 1 for their boot block: they need one.
    const uint32_t least = m_smp.omap ? 1 : 0;
    m_part_count = SFValueGetRequired(kCountName, least, m_smp.capacity, __LINE__, __FILE__);
    const uint32_t ppb = m_pages_per_blk;
    for (uint32_t j = 0; j < m_part_count; ++j) {
        const unsigned n = static_cast<unsigned>(j + 1);
        uint32_t start = 0, end = 0, length = 0;
        SFValueGetPrivate(FormatText("SMP Partition %u Start", n).c_str(), &start, __LINE__, __FILE__);
        SFValueGetPrivate(FormatText("SMP Partition %u End", n).c_str(), &end, __LINE__, __FILE__);
        SFValueGetPrivate(FormatText("SMP Partition %u Length", n).c_str(), &length, __LINE__, __FILE__);
        m_part_start[j] = start / ppb;
        m_part_end[j] = end / ppb;
        const uint32_t q = length / ppb;
        m_part_length[j] = q * ppb == length ? q : q + 1;
        m_part_size[j] = m_part_end[j] - m_part_start[j] + 1;
        if (m_part_end[j] > m_dev_blocks)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition End Address exceeds device size.");
    }
    // The flag rules count a partition's reserve and walk the partitions in
    // order: a table they would misread is refused before any flag.
    for (uint32_t j = 0; j < m_part_count; ++j) {
        if (m_part_start[j] > m_part_end[j])
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                     "Partition Start address exceeds end address.");
        // OMAP's partition 1 takes its length from its size.
        if (!(m_smp.omap && j == 0) && m_part_length[j] > m_part_size[j])
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition length exceeds partition size.");
        if (j > 0 && m_part_start[j] <= m_part_end[j - 1])
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition overlap.");
    }
}

int SMPPartitionScheme::Initialize() {
    BadBlockMgr::Initialize();
    BeforePartitions();
    ReadPartitions();
    AfterPartitions();

    // The reserve of each partition, from the last partition down, each
    // from its last block downwards.
    const uint32_t first = m_smp.omap ? 1 : 0;
    for (uint32_t j = m_part_count; j-- > 0;) {
        m_part_reserve[j] = m_part_end[j] - (m_part_start[j] + m_part_length[j] - 1);
        if (j < first) continue;
        for (uint32_t i = 1; i <= m_part_reserve[j]; ++i)
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_part_end[j] - i + 1, 0);
    }
    // Every block before, between and after the partitions.
    if (!m_smp.omap) {
        uint32_t j = 0;
        for (uint32_t k = 0; k < m_dev_blocks; ++k) {
            if (j == m_part_count || k < m_part_start[j]) {
                m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, k, 0);
            } else {
                k = m_part_end[j];
                ++j;
            }
        }
    }
    m_flashapi_p->SectorEnableUpdate();
    AllocMaps();
    if (m_smp.markTable) {
        SpecialMarkTable::Rule rule;
        rule.length = 64;
        m_bbmark_table.Build(*this, rule, __LINE__, __FILE__);
    }
    InitializeEnd();
    return 0;
}

int SMPPartitionScheme::MapBlocks() {
    uint32_t* maps[MAX_SOCKET_NUM];
    uint32_t* counts[MAX_SOCKET_NUM];
    MapPointers(maps);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) counts[s] = m_part_bad_count[s];
    qmp::MapOptions o = MapBlocksOptions();
    o.shortText = qmp::kShortTextDut;
    return qmp::MapBlocks(*this, View(), maps, counts, o);
}
