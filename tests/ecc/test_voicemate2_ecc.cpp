// The Voicemate2 address code against its known values.
#include <gtest/gtest.h>

#include <vector>

#include "ecc/voicemate2_ecc.h"

namespace {

struct Vector {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t code;
};

// The first three are the target's worked values; the others are worked by
// hand from the parity definitions.
TEST(Voicemate2Ecc, KnownValues) {
    std::vector<uint8_t> first01(128, 0);
    first01[0] = 0x01;
    std::vector<uint8_t> last80(128, 0);
    last80[127] = 0x80;  // index 127: every line bit set; column bits 1, 3, 5
    const Vector cases[] = {
        {"00 00 00 01", {0x00, 0x00, 0x00, 0x01}, 0x0015000Au},
        {"128 bytes, first 01", first01, 0x00151555u},
        {"61 62 63 00", {0x61, 0x62, 0x63, 0x00}, 0x000F0003u},
        {"four zero bytes", {0, 0, 0, 0}, 0},
        {"128 bytes, last 80", last80, 0x002A2AAAu},
        // Two odd bytes at 0 and 1 of a word: the line parities of bit 0
        // cancel in neither half, those of bit 1 cancel in the clear half.
        {"01 01 00 00", {0x01, 0x01, 0x00, 0x00}, 0x00000003u},
        // 4-byte codes use two line bits only: FF FF FF FF has even parity
        // everywhere.
        {"FF FF FF FF", {0xFF, 0xFF, 0xFF, 0xFF}, 0},
    };
    for (const Vector& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools_calculate_ecc(c.data.data(), static_cast<uint32_t>(c.data.size())), c.code);
    }
}

}  // namespace
