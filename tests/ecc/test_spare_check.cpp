// Spare-area check word: known answers and the weighted sum from its
// definition.
#include <gtest/gtest.h>

#include "ecc/spare_check.h"
#include "ecc_test_util.h"

using namespace ecctest;

namespace {

// The exclusive-or of 0xFFFF * (n + 1) over the set bits, bit by bit.
std::string Reference(const Bytes& d, uint32_t len) {
    uint32_t w = 0;
    for (uint32_t i = 0; i < (len / 4) * 4; ++i) {
        for (uint32_t j = 0; j < 8; ++j) {
            if ((d[i] >> j) & 1) {
                w ^= 0xFFFFu * (8 * i + j + 1);
            }
        }
    }
    const unsigned char b[4] = {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                                static_cast<unsigned char>(w >> 16), static_cast<unsigned char>(w >> 24)};
    return ToHex(b, 4);
}

std::string Check(const Bytes& d, uint32_t len) {
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    CalculateECC_SpareArea(out, d.data(), len);
    return ToHex(out, 4);
}

}  // namespace

TEST(SpareCheck, KnownAnswers) {
    struct Case {
        Bytes data;
        uint32_t len;
        std::string want;
    };
    const std::vector<Case> table = {
        {Filled(2048, 0x00), 2048, "00 00 00 00"},
        {Filled(3, 0xFF), 3, "00 00 00 00"},  // below one word
        {OneBit(2048, 0, 0), 2048, "FF FF 00 00"},
        {OneBit(2048, 0, 1), 2048, "FE FF 01 00"},
        {Filled(4, 0xFF), 4, "00 00 00 00"},
        {Hex("61 62 63 00"), 4, "0B 00 0B 00"},
        {Hex("61 62 63 00 FF FF FF"), 7, "0B 00 0B 00"},  // trailing bytes ignored
    };
    for (const Case& c : table) {
        EXPECT_EQ(Check(c.data, c.len), c.want);
    }
}

TEST(SpareCheck, MatchesTheWeightedSum) {
    // Every single bit of a 256-byte block, a few bits across a page.
    for (uint32_t i = 0; i < 256; ++i) {
        for (int j = 0; j < 8; ++j) {
            const Bytes d = OneBit(256, i, j);
            ASSERT_EQ(Check(d, 256), Reference(d, 256)) << i << " " << j;
        }
    }
    for (uint32_t i : {1000u, 2047u}) {
        const Bytes d = OneBit(2048, i, 7);
        EXPECT_EQ(Check(d, 2048), Reference(d, 2048));
    }
    for (uint32_t seed : {1u, 2u, 3u}) {
        const Bytes d = Random(2048, seed);
        EXPECT_EQ(Check(d, 2048), Reference(d, 2048));
        EXPECT_EQ(Check(d, 2047), Reference(d, 2047));
    }
    // Beyond 8 KB the weights wrap at 32 bits.
    const Bytes big = Random(8200, 9);
    EXPECT_EQ(Check(big, 8200), Reference(big, 8200));
}
