// The "ALG_MBBS" partition table shared by the multi-style partition
// schemes: for i = 0 .. 15 "ALG_MBBS: Partition %d Start", "... Length" and
// "... Size" (%d = i). A partition without its Start is unused (Start, End,
// Length and Size all 0xFFFFFFFF).
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/partition/QMPPartition.h"

namespace mbbs {

constexpr uint32_t kParts = 16;

// Reads the table. With `wholeRequired`, a partition whose Start is given
// must give its Length and Size too (553 "Missing parameter: %s");
// without it, Length is read only when Start was found and Size only when
// Length was, and a partition lacking any of them is unused. For a used
// partition: Size below Length raises 553 "Partition size too small for
// data."; from i = 2 on, a Start below the previous entry's Start + Size
// (32-bit) "Partition overlap."; End = Start + Size - 1; a Size of 0 or a
// partition past the device "Partition End Address exceeds device size."
// (every map and flag array holds the device's blocks only).
void ReadPartitions(BadBlockMgr& s, uint32_t* start, uint32_t* end, uint32_t* length, uint32_t* size,
                    bool wholeRequired);

// The skip style of the entries after `lastOther` (the earlier entries
// have other styles): the QMP walk (qmp::MapBlocks with the "on SKT" text)
// over those entries alone into the four maps, which it presets to none.
// Answers 1 when a report was answered stop.
int MapSkipEntries(BadBlockMgr& s, const uint32_t* start, const uint32_t* end, const uint32_t* length,
                   const uint32_t* size, uint32_t lastOther, uint32_t* const maps[MAX_SOCKET_NUM]);

}  // namespace mbbs
