// Job parameters and images of the i.MX table schemes (ids 160, 173, 184,
// 220, 234) for their rows in the invariant test and their own tests.
#pragma once
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/partition/qmp_scheme_cases.h"
#include "bbm/scheme_kit.h"

namespace bbttest {

using Params = std::vector<std::pair<std::string, uint32_t>>;

// "QMP Partition 1 .." from the given entries, the rest not in use.
inline Params Partitions(const std::vector<qmptest::RowPart>& parts) {
    return qmptest::PartitionParams(parts, "QMP Partition %u", 1, 16);
}
inline Params With(Params a, const Params& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The image's placeholder table page: "Bbt0" 01 FF at page 0 of the last
// logical block.
inline void PlaceholderImage(std::vector<uint8_t>& image, const bbmtest::Geometry& g) {
    const size_t at = static_cast<size_t>(g.dev_blocks - 1) * g.pages_per_blk * g.PageBytes();
    const uint8_t record[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
    if (image.size() >= at + sizeof record) std::memcpy(image.data() + at, record, sizeof record);
}

}  // namespace bbttest
