// What the tests of the partition schemes with block-0 lists, BBT0/BBT1
// tables, Reed-Solomon maps, BCH-4 tables and patched table pages share:
// their job parameters and the rows they join the invariant test with.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bbm/partition/qmp_scheme_cases.h"
#include "bbm/scheme_kit.h"
#include "platform/FlashProgAPI.h"

namespace bbt2test {

using Params = std::vector<std::pair<std::string, uint32_t>>;
using qmptest::RowPart;

// The QMP table of "QMP Partition 1 .. 16" with an Attribute of 0 for each
// entry (entries past `parts` unused: all three values 0xFFFFFFFF).
inline Params QmpWithAttributes(const std::vector<RowPart>& parts) {
    Params p = qmptest::PartitionParams(parts, "QMP Partition %u", 1, 16);
    for (unsigned n = 1; n <= 16; ++n) p.emplace_back("QMP Partition " + std::to_string(n) + " Attribute", 0);
    return p;
}

// 32 blocks of two pages of 2,048 + 64 bytes, 4 bad blocks allowed.
inline bbmtest::Geometry Small2112(uint32_t pages = 2) {
    bbmtest::Geometry g;
    g.dev_blocks = 32;
    g.image_blocks = 32;
    g.pages_per_blk = pages;
    g.blk_bad_max = 4;
    g.page_size = 2048;
    g.spare_words = 64;
    return g;
}

// The rows of the invariant test: the list scheme with two partitions from
// block 0; the BBT0/BBT1 scheme with two partitions below its table blocks.
inline Params BtssRow() { return QmpWithAttributes({{0, 15, 11}, {16, 31, 12}}); }
inline Params SgBbtMpfRow() { return QmpWithAttributes({{0, 13, 10}, {14, 29, 12}}); }

}  // namespace bbt2test

namespace bbt2test {

// The block-pair table layout on pages of 4,096 + 128 bytes: 256 blocks of
// four pages, the table partition from 64 (the default) with 140 blocks
// that need good pairs, data fields from 112 (the default), a free area of
// 32 blocks at the top.
inline bbmtest::Geometry PairGeometry(uint32_t blocks = 256, uint32_t pages = 4, uint32_t image = 224) {
    bbmtest::Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = image;
    g.pages_per_blk = pages;
    g.blk_bad_max = 8;
    g.page_size = 4096;
    g.spare_words = 128;
    return g;
}
inline Params PairRow() { return {{"SPWT:Table Partition Block Number", 140}, {"SPWT:Free Block Numer", 32}}; }

}  // namespace bbt2test

namespace bbt2test {

inline void SetParams(bbmtest::SchemeKit& kit, const Params& p) {
    for (const auto& kv : p) kit.Host().values[kv.first] = kv.second;
}

// fn raises `code` with `text` (any file and line).
template <class F>
::testing::AssertionResult Raises(F&& f, int code, const std::string& text) {
    try {
        f();
    } catch (const FlashProgError& e) {
        if (e.Code() == code && e.Text() == text) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "raised (" << e.Code() << ", \"" << e.Text() << "\")";
    }
    return ::testing::AssertionFailure() << "nothing raised";
}

}  // namespace bbt2test

namespace bbt2test {

// The "ALG_MBBS" table as (start, length, size) entries from partition 0.
inline Params MbbsParts(const std::vector<std::vector<uint32_t>>& parts) {
    Params p;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string n = "ALG_MBBS: Partition " + std::to_string(i);
        p.emplace_back(n + " Start", parts[i][0]);
        p.emplace_back(n + " Length", parts[i][1]);
        p.emplace_back(n + " Size", parts[i][2]);
    }
    return p;
}

// The BCH-4 table scheme on 32 blocks: a boot partition 0..8 in groups of
// three, a skip partition 9..25; the table candidates 31 down to 28.
inline Params Bch4Row() { return MbbsParts({{0, 6, 9}, {9, 12, 17}}); }

}  // namespace bbt2test

namespace bbt2test {

// A mixed-style partition: "QMP Partition N Start/End/Length" and its Style.
struct MixedPart {
    uint32_t start, end, length, style;
};
inline Params MixedParts(const std::vector<MixedPart>& parts) {
    Params p;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string n = "QMP Partition " + std::to_string(i + 1);
        p.emplace_back(n + " Start", parts[i].start);
        p.emplace_back(n + " End", parts[i].end);
        p.emplace_back(n + " Length", parts[i].length);
        p.emplace_back(n + " Style", parts[i].style);
    }
    return p;
}
// 32 blocks: a skip partition 0..9, a reverse-skip BB map partition 10..21,
// an identity BB map partition 22..31 (the map block 31).
inline Params MixedRow() { return MixedParts({{0, 9, 8, 1}, {10, 21, 8, 2}, {22, 31, 10, 3}}); }

}  // namespace bbt2test
