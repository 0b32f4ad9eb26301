// What the partition schemes with on-device tables share on top of the QMP
// machinery: the partition table whose entries carry a fourth mandatory
// value, "QMP Partition N Attribute", read right after the entry's Start,
// End and Length (and after the entry's End check).
#pragma once
#include <cstdint>

#include "bbm/partition/QMPPartition.h"

namespace qmp {

// For N = 1 .. 16: "QMP Partition N Start", "... End", "... Length" into the
// scheme's table (ReadPartitionTable, one entry at a time), then "QMP
// Partition N Attribute" into attribute[N - 1]; every value mandatory (553
// "Missing parameter: %s").
void ReadTableWithAttributes(QMPPartitionScheme& s, uint32_t* attribute);

}  // namespace qmp
