// The Pantech sector code against its known sectors.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ecc/pantech_rs.h"

namespace {

struct Vector {
    const char* name;
    uint8_t fill;
    uint8_t code[8];
};

TEST(PantechRs, UniformSectors) {
    const Vector cases[] = {
        {"zeros", 0x00, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"erased", 0xFF, {0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB}},
    };
    for (const Vector& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> src(520, c.fill), dst(528, 0x5A);
        ecc_gen_ecc(src.data(), dst.data());
        for (int i = 0; i < 520; ++i) ASSERT_EQ(dst[i], c.fill) << i;
        EXPECT_EQ(0, std::memcmp(dst.data() + 520, c.code, 8));
    }
}

// The first sector of the system block's page 0: the version text with its
// 0, 0xFF up to byte 512, then eight 0xFF spare bytes.
TEST(PantechRs, SystemPageFirstSector) {
    std::vector<uint8_t> src(520, 0xFF), dst(528);
    const char text[] = "OKNFS_SYS_FAT_100S";
    std::memcpy(src.data(), text, sizeof text);
    ecc_gen_ecc(src.data(), dst.data());
    const uint8_t head[20] = {0x46, 0x4E, 0x4B, 0x4F, 0x59, 0x53, 0x5F, 0x53, 0x41, 0x46,
                              0x5F, 0x53, 0x30, 0x31, 0x5F, 0x54, 0xFF, 0x00, 0x53, 0x30};
    EXPECT_EQ(0, std::memcmp(dst.data(), head, 20));
    const uint8_t code[8] = {0x03, 0xBF, 0xB9, 0xD0, 0x61, 0xD9, 0x44, 0xCC};
    EXPECT_EQ(0, std::memcmp(dst.data() + 520, code, 8));
}

}  // namespace
