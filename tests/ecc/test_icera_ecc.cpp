// The ICERA codes against their known values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ecc/icera_ecc.h"

namespace {

// 528 bytes of `fill`, with `head` over the first bytes.
std::vector<uint8_t> Chunk(uint8_t fill, const char* head = "", uint32_t len = 528) {
    std::vector<uint8_t> d(len, fill);
    std::memcpy(d.data(), head, std::strlen(head));
    return d;
}

TEST(IceraEcc, ChunkCode) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint16_t code;
    };
    std::vector<uint8_t> bit0 = Chunk(0);
    bit0[0] = 0x01;
    // One byte 0x80 at index 300: a = 0x80 (bits 0 and 1 of the code), b = 300.
    std::vector<uint8_t> high = Chunk(0);
    high[300] = 0x80;
    const Case cases[] = {
        {"zeros", Chunk(0), 0x0000},
        {"erased", Chunk(0xFF), 0x0000},
        {"bit 0 of byte 0", bit0, 0x000D},
        {"abc", Chunk(0, "abc"), 0x001C},
        {"0x80 at 300", high, static_cast<uint16_t>(300u << 4 | 0x3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mphalnand_ECCCalculate(c.data.data(), 528), c.code);
    }
}

TEST(IceraEcc, HeaderChecksum) {
    EXPECT_EQ(CalculateChecksumI4(Chunk(0, "abc", 56).data(), 56), 0xFFFF9E9Cu);
    EXPECT_EQ(CalculateChecksumI4(Chunk(0, "", 56).data(), 56), 0xFFFFFFFFu);
    // 0x01FFFF folds by OR to 0xFFFF (an addition would give 0x0000 and a
    // carry); d3 is not used.
    const uint8_t fold[4] = {0xFF, 0x01, 0xFF, 0x77};
    EXPECT_EQ(CalculateChecksumI4(fold, 4), 0xFFFF0000u);
}

TEST(IceraEcc, Parity52) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint8_t code[8];  // least significant byte first
    };
    const Case cases[] = {
        {"zeros", Chunk(0), {0, 0, 0, 0, 0, 0, 0, 0}},
        {"erased", Chunk(0xFF), {0xF8, 0x1F, 0x48, 0x9E, 0xF8, 0x77, 0x0C, 0x00}},
        {"abc", Chunk(0, "abc"), {0xE0, 0x9F, 0xF4, 0x9D, 0xC8, 0x8F, 0x0D, 0x00}},
        // The last chunk of an erased page: its first 520 bytes.
        {"520 erased", Chunk(0xFF, "", 520), {0xB5, 0x1F, 0x3D, 0x12, 0x0A, 0x4C, 0x05, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t r = CalculateParity(c.data.data(), static_cast<uint32_t>(c.data.size()));
        for (int k = 0; k < 8; ++k) EXPECT_EQ(static_cast<uint8_t>(r >> (8 * k)), c.code[k]) << "byte " << k;
    }
    // One set bit: the register's first step, the polynomial shifted down by
    // the seven zero bits that follow it in its byte.
    const uint8_t one = 0x01;
    uint64_t r = 0x974798D860000ull;
    for (int k = 0; k < 7; ++k) r = (r >> 1) ^ ((r & 1u) != 0 ? 0x974798D860000ull : 0);
    EXPECT_EQ(CalculateParity(&one, 1), r);
}

// Against the register stepped bit by bit as defined, on random buffers
// whose lengths end anywhere within an eight-byte step.
TEST(IceraEcc, Parity52MatchesTheBitSerialRegister) {
    uint32_t x = 7;
    for (uint32_t len : {1u, 5u, 8u, 13u, 64u, 527u, 528u}) {
        std::vector<uint8_t> d(len);
        for (auto& v : d) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            v = static_cast<uint8_t>(x >> 24);
        }
        uint64_t r = 0;
        for (uint8_t byte : d) {
            for (int j = 0; j < 8; ++j) {
                const bool f = (((byte >> j) ^ r) & 1u) != 0;
                r = (r >> 1) ^ (f ? 0x974798D860000ull : 0);
            }
        }
        EXPECT_EQ(CalculateParity(d.data(), len), r) << "length " << len;
    }
}

}  // namespace
