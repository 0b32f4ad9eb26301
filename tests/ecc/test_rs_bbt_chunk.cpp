// The GF(2^10) parity of bad-block map chunks: hand-computed chunks, and the
// codeword property checked with the test's own field arithmetic.
#include <gtest/gtest.h>

#include <cstdint>

#include "ecc/ecc_test_util.h"
#include "ecc/rs_bbt_chunk.h"

namespace {

using ecctest::Bytes;
using ecctest::Hex;
using ecctest::TestField;
using ecctest::ToHex;

const TestField& Gf10() {
    static const TestField f(10, 0x409);  // x^10 + x^3 + 1
    return f;
}

// The eight 10-bit symbols unpacked from the ten bytes, least significant
// bit first, P0 first.
void Unpack(const uint8_t* parity, uint32_t* p) {
    for (int k = 0; k < 8; ++k) {
        p[k] = 0;
        for (int b = 0; b < 10; ++b) {
            const int bit = 10 * k + b;
            p[k] |= static_cast<uint32_t>((parity[bit / 8] >> (bit % 8)) & 1) << b;
        }
    }
}

// C(x) = d0 x^519 + ... + d511 x^8 + P7 x^7 + ... + P0 evaluated at a^r.
uint32_t Syndrome(const Bytes& data, const uint32_t* p, uint32_t r) {
    const TestField& f = Gf10();
    const uint32_t x = f.Pow(r);
    uint32_t acc = 0;
    for (uint8_t d : data) acc = f.Mul(acc, x) ^ d;
    for (int k = 7; k >= 0; --k) acc = f.Mul(acc, x) ^ p[k];
    return acc;
}

struct Vector {
    const char* name;
    Bytes data;
    const char* parity;
};

TEST(BbtChunkParity, HandComputedChunks) {
    Bytes firstF3 = ecctest::Filled(512, 0xFF);
    firstF3[0] = 0xF3;
    const Vector v[] = {
        {"all 0xFF", ecctest::Filled(512, 0xFF), "3F 27 56 F5 29 D8 61 D9 9D 14"},
        {"byte 0 = F3", firstF3, "AF 6C 49 AA 05 28 53 15 04 42"},
        {"all zero", ecctest::Filled(512, 0x00), "00 00 00 00 00 00 00 00 00 00"},
    };
    for (const Vector& c : v) {
        uint8_t parity[kBbtChunkParityBytes];
        BbtChunkParity(c.data.data(), parity);
        EXPECT_EQ(ToHex(parity, sizeof parity), c.parity) << c.name;
    }
}

TEST(BbtChunkParity, EveryChunkWithItsParityIsACodeword) {
    ecctest::Bytes chunks[4] = {ecctest::Filled(512, 0xFF), ecctest::Filled(512, 0x00), Bytes(512), Bytes(512)};
    for (size_t i = 0; i < 512; ++i) {
        chunks[2][i] = static_cast<uint8_t>(i * 37 + (i >> 3));
        chunks[3][i] = i % 97 == 0 ? 0x3F : 0xFF;  // a map with some bad blocks
    }
    for (const Bytes& c : chunks) {
        uint8_t parity[kBbtChunkParityBytes];
        BbtChunkParity(c.data(), parity);
        uint32_t p[8];
        Unpack(parity, p);
        for (uint32_t r = 1; r <= 8; ++r) EXPECT_EQ(Syndrome(c, p, r), 0u) << "alpha^" << r;
    }
}

TEST(BbtChunkParity, GeneratorHasRootsAlphaOneToEight) {
    const uint16_t* g = BbtChunkGenerator();
    const TestField& f = Gf10();
    EXPECT_EQ(g[8], 1u);
    EXPECT_EQ(g[0], f.Pow(36));  // the product of a^1..a^8
    for (uint32_t r = 1; r <= 8; ++r) {
        uint32_t acc = 0;
        for (int k = 8; k >= 0; --k) acc = f.Mul(acc, f.Pow(r)) ^ g[k];
        EXPECT_EQ(acc, 0u) << "alpha^" << r;
    }
}

}  // namespace
