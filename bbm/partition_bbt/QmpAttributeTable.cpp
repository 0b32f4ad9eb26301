// The QMP partition table with attributes.
#include "bbm/partition_bbt/QmpAttributeTable.h"

#include <cstdio>

namespace qmp {

void ReadTableWithAttributes(QMPPartitionScheme& s, uint32_t* attribute) {
    for (uint32_t j = 0; j < kMaxPartitions; ++j) {
        ReadPartitionTable(s, "QMP Partition %u", j + 1, 1, &s.m_part_start[j], &s.m_part_end[j], &s.m_part_length[j],
                           &s.m_part_size[j]);
        char name[48];
        std::snprintf(name, sizeof name, "QMP Partition %u Attribute", static_cast<unsigned>(j + 1));
        s.SFValueGetPrivate(name, &attribute[j], __LINE__, __FILE__);
    }
}

}  // namespace qmp
