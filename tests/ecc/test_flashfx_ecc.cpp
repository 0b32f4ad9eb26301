// The FlashFX codes: the Datalight code with its 3-byte packing, and the
// 6-byte Monahans code, against their known answers.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ecc/flashfx_ecc.h"

namespace {

std::vector<uint8_t> Block(uint8_t fill, std::vector<uint8_t> head = {}) {
    std::vector<uint8_t> d(512, fill);
    for (size_t i = 0; i < head.size(); ++i) d[i] = head[i];
    return d;
}

TEST(DclEcc, KnownAnswers) {
    const struct {
        std::vector<uint8_t> data;
        uint32_t code;
    } rows[] = {
        {Block(0xFF), 0xFFFFFFFFu},
        {Block(0x00), 0xFFFFFFFFu},
        {Block(0x00, {0x01}), 0xAAAAAAAAu},
    };
    for (const auto& r : rows) EXPECT_EQ(DclEccGenerate(r.data.data(), 512), r.code);
}

TEST(DclEcc, ThreeBytePacking) {
    const struct {
        uint32_t code;
        std::array<uint8_t, 3> bytes;
    } rows[] = {
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF}},
        {0xAAAAAAAAu, {0xAA, 0xAA, 0xAB}},
        // Bits 22-31 are dropped, bits 0-5 move up by two.
        {0xFFC00000u, {0x00, 0x00, 0x03}},
        {0x0000003Fu, {0x00, 0x00, 0xFF}},
    };
    for (const auto& r : rows) {
        std::array<uint8_t, 3> out{};
        DclEccPack3(r.code, out.data());
        EXPECT_EQ(out, r.bytes) << std::hex << r.code;
    }
}

TEST(Monahans6Byte, KnownAnswers) {
    std::vector<uint8_t> abc = Block(0x00, {'a', 'b', 'c'});
    const struct {
        std::vector<uint8_t> data;
        std::array<uint8_t, 6> ecc;
    } rows[] = {
        {Block(0x00), {0, 0, 0, 0, 0, 0}},
        {Block(0xFF), {0, 0, 0, 0, 0, 0}},
        {Block(0x00, {0x01}), {0x55, 0x55, 0x15, 0x00, 0x00, 0x00}},
        {abc, {0xE2, 0xFF, 0x7F, 0x07, 0x00, 0x00}},
    };
    for (const auto& r : rows) {
        std::array<uint8_t, 6> out{};
        ECC_Monahans_6BYTE(r.data.data(), out.data(), 1);
        EXPECT_EQ(out, r.ecc);
    }
}

TEST(Monahans6Byte, WidthTwoReadsExchangedPairs) {
    // A 16-bit page buffer holds each bus word's bytes exchanged: width 2 on
    // it gives the code of the un-exchanged data.
    std::vector<std::vector<uint8_t>> inputs = {Block(0x00, {'a', 'b', 'c'}), Block(0x00, {0x01})};
    std::vector<uint8_t> noise(512);
    uint32_t x = 7;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    inputs.push_back(noise);
    for (const auto& d : inputs) {
        std::vector<uint8_t> swapped(d);
        for (size_t i = 0; i < 512; i += 2) std::swap(swapped[i], swapped[i + 1]);
        std::array<uint8_t, 6> a{}, b{};
        ECC_Monahans_6BYTE(d.data(), a.data(), 1);
        ECC_Monahans_6BYTE(swapped.data(), b.data(), 2);
        EXPECT_EQ(a, b);
    }
    // "abc" exchanged: E2 FF 7F 07 00 00 with width 2.
    std::vector<uint8_t> s = Block(0x00, {'b', 'a', 0x00, 'c'});
    std::array<uint8_t, 6> out{};
    ECC_Monahans_6BYTE(s.data(), out.data(), 2);
    EXPECT_EQ(out, (std::array<uint8_t, 6>{0xE2, 0xFF, 0x7F, 0x07, 0x00, 0x00}));
}

}  // namespace
