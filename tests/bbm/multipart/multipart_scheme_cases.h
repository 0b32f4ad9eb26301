// The job parameters of the multiple-partition schemes' rows in the
// invariant test over random bad-block patterns (the kit's 64-block device
// of 4-page blocks): partitions whose reserves the patterns sometimes
// overfill (that socket then fails).
#pragma once
#include "bbm/partition/qmp_scheme_cases.h"

namespace mptest {

using qmptest::Params;

// "SMP Partition Number" and the SMP entries, given in blocks (4 pages each).
inline Params SmpBlocks(const std::vector<qmptest::RowPart>& blocks) {
    std::vector<qmptest::RowPart> pages;
    for (const qmptest::RowPart& b : blocks) pages.push_back({4 * b.start, 4 * b.end + 3, 4 * b.length});
    Params p = {{"SMP Partition Number", static_cast<uint32_t>(blocks.size())}};
    const Params t = qmptest::PartitionParams(pages, "SMP Partition %u", 1, static_cast<unsigned>(blocks.size()));
    p.insert(p.end(), t.begin(), t.end());
    return p;
}

// Two partitions with reserves of 8.
inline Params SmpRow() { return SmpBlocks({{0, 15, 8}, {16, 39, 16}}); }
inline Params SmpV21Row() {
    Params p = SmpRow();
    p.push_back({"SWP: Special Range Start Block", 20});
    p.push_back({"SWP: Special Range End Block", 23});
    return p;
}
// OMAP: the boot partition of 4 blocks, then the rest of the device (the
// blocks outside the partitions keep the host's flags).
inline Params SmpOmapRow() { return SmpBlocks({{0, 3, 4}, {4, 63, 40}}); }
inline Params SmpNoOmapRow() { return SmpBlocks({{0, 15, 8}, {16, 63, 32}}); }

inline Params PhoenixRow() { return {{"Phoenix FileSystem Partition Length", 40}}; }

inline Params MbbsRow() {
    return {
        {"ALG_MBBS: Partition 0 Start", 0},  {"ALG_MBBS: Partition 0 Length", 4},  {"ALG_MBBS: Partition 0 Size", 4},
        {"ALG_MBBS: Partition 1 Start", 4},  {"ALG_MBBS: Partition 1 Length", 8},  {"ALG_MBBS: Partition 1 Size", 8},
        {"ALG_MBBS: Partition 2 Start", 12}, {"ALG_MBBS: Partition 2 Length", 40}, {"ALG_MBBS: Partition 2 Size", 52}};
}

inline Params IeccRow() { return qmptest::PartitionParams({{0, 31, 24}, {32, 63, 24}}, "QMP Partition %u", 1, 16); }

inline Params EfsRow() {
    return {{"EFS: Boot/Code Partition Size", 10}, {"EFS: Image Start block", 12}, {"EFS: Device Start block", 15}};
}

inline Params PalmRow() {
    return {{"PMP: BootCode Parition MaxBB", 2},
            {"PMP: Tokens Parition MaxBB", 3},
            {"PMP: Tokens Parition Physical Block starts", 10},
            {"PMP: OS Image Parition Physical Block starts", 30}};
}

// 128-byte blocks: partitions at blocks 0 (2 data blocks) and 10 (3).
inline Params MtdRow() {
    return {{"Partition 0 Physical Start", 0},
            {"Partition 0 Data Size", 256},
            {"Partition 1 Physical Start", 1280},
            {"Partition 1 Data Size", 384}};
}

}  // namespace mptest
