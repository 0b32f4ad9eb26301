// The job parameters of the partition schemes' rows in the invariant test
// over random bad-block patterns: three partitions whose small reserves the
// patterns sometimes overfill (that socket then fails).
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bbm/scheme_kit.h"

namespace qmptest {

using Params = std::vector<std::pair<std::string, uint32_t>>;

struct RowPart {
    uint32_t start, end, length;
};

// The entries as "<prefix> Start/End/Length", numbered from `first`;
// `count` entries, those past `parts` not in use.
inline Params PartitionParams(const std::vector<RowPart>& parts, const char* format, unsigned first, unsigned count) {
    Params p;
    for (unsigned n = 0; n < count; ++n) {
        const RowPart r = n < parts.size() ? parts[n] : RowPart{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        char prefix[40];
        std::snprintf(prefix, sizeof prefix, format, first + n);
        p.emplace_back(std::string(prefix) + " Start", r.start);
        p.emplace_back(std::string(prefix) + " End", r.end);
        p.emplace_back(std::string(prefix) + " Length", r.length);
    }
    return p;
}

// The kit's 64-block device in three partitions with reserves of 4, 3 and 2.
inline Params ThreePartitions(const char* format = "QMP Partition %u") {
    return PartitionParams({{0, 20, 17}, {21, 41, 18}, {42, 63, 20}}, format, 1, 16);
}

// The offset schemes: entries from 0 (the first one unused when
// `skipFirst`), the data `d` blocks into the image.
inline Params ThreeOffsetPartitions(const bbmtest::Geometry& g, bool skipFirst, uint32_t d) {
    std::vector<RowPart> parts = {{1, 20, 15}, {21, 41, 16}, {42, 62, 18}};
    if (skipFirst) parts.insert(parts.begin(), RowPart{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
    Params p = PartitionParams(parts, "QMP Partition %u", 0, static_cast<unsigned>(parts.size()));
    p.emplace_back("QMP Max Partitions", static_cast<uint32_t>(parts.size()));
    p.emplace_back("QMP Data Offset", d * (g.page_size + g.spare_words) * g.pages_per_blk);
    return p;
}

// The XOR window maps the target's view into the device only on 128 and
// 256 MiB devices: 1024 blocks of 128 KiB, the partitions in the first 24
// blocks of the view (physical 992 .. 1015), with reserves of 0, 1 and 2 so
// that the few bad blocks landing there overfill them now and then.
inline bbmtest::Geometry XorWindowDevice() {
    bbmtest::Geometry g;
    g.dev_blocks = 1024;
    g.image_blocks = 24;
    g.pages_per_blk = 64;
    g.blk_bad_max = 8;
    g.page_size = 2048;
    g.spare_words = 64;
    return g;
}
inline Params ThreeViewPartitions() {
    return PartitionParams({{0, 7, 8}, {8, 15, 7}, {16, 23, 6}}, "QMP Partition %u", 1, 16);
}

}  // namespace qmptest
