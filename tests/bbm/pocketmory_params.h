// The job parameters of "Samsung PocketMory Filesystem" for a layout of
// seven partitions: "PocketMory N Start", "End", "Length" and "Option" for
// N = 1 .. 7 (only partition 1's option carries bits).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bbmtest {

struct PocketMoryLayout {
    uint32_t start[7], end[7], length[7];
    uint32_t option1;
};

inline std::vector<std::pair<std::string, uint32_t>> PocketMoryParams(const PocketMoryLayout& l) {
    std::vector<std::pair<std::string, uint32_t>> v;
    for (int i = 0; i < 7; ++i) {
        const std::string n = "PocketMory " + std::to_string(i + 1);
        v.emplace_back(n + " Start", l.start[i]);
        v.emplace_back(n + " End", l.end[i]);
        v.emplace_back(n + " Length", l.length[i]);
        v.emplace_back(n + " Option", i == 0 ? l.option1 : 0);
    }
    return v;
}

}  // namespace bbmtest
