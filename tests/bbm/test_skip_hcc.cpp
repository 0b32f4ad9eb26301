// "Skip HCC EFFS" (166): the bad-block page in the last page of logical
// block 0, and its CRC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/ByteFields.h"
#include "bbm/raises.h"
#include "bbm/skip/BBMgr_Skip_HCC_EFFS.h"
#include "bbm/skip_test_util.h"
#include "ecc/crc_hcc.h"
#include "ecc/spare_check.h"

namespace {

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using skiptest::Info;
using skiptest::PageGet;

const char kHccFile[] = "bbm/skip/BBMgr_Skip_HCC_EFFS.cpp";

// The page's CRC as its description gives it, bit by bit: from 1, each byte
// least significant bit first, shift right, 0x84088000 where the lowest bit
// and the data bit differ.
uint32_t CrcByHand(const uint8_t* d, size_t n) {
    uint32_t crc = 1;
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b) {
            const uint32_t bit = (d[i] >> b) & 1u;
            crc = ((crc ^ bit) & 1u) != 0 ? (crc >> 1) ^ 0x84088000u : crc >> 1;
        }
    return crc;
}

TEST(HccCrc, KnownAnswers) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc::CrcHccEffs().Compute(abc, 3), 0x03794644u);
    EXPECT_EQ(crc::CrcHccEffs().Compute(digits, 9), 0x04FC6C0Au);
    EXPECT_EQ(CrcByHand(digits, 9), 0x04FC6C0Au);
    // One byte at a time, and the stored form.
    uint32_t c = 1;
    for (uint8_t b : abc) c = BBMgr_Skip_HCC_EFFS::CRC32Helper(c, b);
    EXPECT_EQ(c, 0x03794644u);
    uint8_t out[4];
    BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(out, abc, 3);
    EXPECT_EQ(GetLE32(out, 0), 0x03794644u);
    BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(out, abc, 0);
    EXPECT_EQ(GetLE32(out, 0), 1u);
    BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(out, nullptr, 5);
    EXPECT_EQ(GetLE32(out, 0), 1u);
}

// The page of a socket whose list is `bad`.
std::vector<uint8_t> HccPage(const std::vector<uint16_t>& bad) {
    std::vector<uint8_t> p(2112, 0xFF);
    const uint8_t magic[4] = {0x42, 0x23, 0x1A, 0xBB}, trailer[4] = {0x53, 0x74, 0x98, 0x78};
    std::memcpy(p.data(), magic, 4);
    PutLE16(p.data(), 8, static_cast<uint32_t>(bad.size()));
    for (size_t i = 0; i < bad.size(); ++i) PutLE16(p.data(), 10 + 2 * i, bad[i]);
    PutLE32(p.data(), 4, CrcByHand(p.data() + 8, 2040));
    CalculateECC_SpareArea(p.data() + 2052, p.data(), 2048);
    std::memcpy(p.data() + 2056, trailer, 4);
    return p;
}

// 64 blocks of 4 pages of 2,048 + 64 bytes.
Geometry HccGeometry() { return skiptest::K9Geometry(64, 64, 4, 8); }

TEST(Hcc, BadBlockPagePerSocket) {
    SchemeKit kit(HccGeometry());
    kit.Build(166);
    ASSERT_EQ(kit.PowerUp(Info(64, {{2, {5, 44}}})), bbmtest::PowerUpResult::Passed);
    const skiptest::PageOut o = PageGet(kit, 0, 3);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(skiptest::Bytes(o.For(0), 2112), HccPage({}));
    EXPECT_EQ(skiptest::Bytes(o.For(2), 2112), HccPage({5, 44}));
    const uint8_t list[6] = {0x02, 0x00, 0x05, 0x00, 0x2C, 0x00};
    EXPECT_EQ(std::memcmp(o.For(2) + 8, list, 6), 0);
    // The other pages of block 0 and the last page of block 1: the image.
    EXPECT_EQ(skiptest::Bytes(PageGet(kit, 0, 2).For(0), 2112), skiptest::ImagePage(kit, 0, 2));
    EXPECT_EQ(skiptest::Bytes(PageGet(kit, 1, 3).For(0), 2112), skiptest::ImagePage(kit, 1, 3));
}

TEST(Hcc, BlockNumbersAboveAByte) {
    // Bad blocks 5 and 300 on socket 2: 02 00, 05 00, 2C 01 from byte 8.
    SchemeKit kit(skiptest::K9Geometry(512, 2, 4, 8));
    kit.Build(166);
    kit.PowerUp(Info(512, {{2, {5, 300}}}));
    const uint8_t* p = PageGet(kit, 0, 3).For(2);
    const uint8_t want[6] = {0x02, 0x00, 0x05, 0x00, 0x2C, 0x01};
    EXPECT_EQ(std::memcmp(p + 8, want, 6), 0);
    EXPECT_EQ(skiptest::Bytes(p, 2112), HccPage({5, 300}));
    const uint8_t* q = PageGet(kit, 0, 3).For(1);
    EXPECT_EQ(q[8], 0x00);
    EXPECT_EQ(q[9], 0x00);
}

TEST(Hcc, BadBlockZeroMovesThePage) {
    SchemeKit kit(HccGeometry());
    BadBlockMgr& s = kit.Build(166);
    kit.PowerUp(Info(64, {{1, {0}}}));
    EXPECT_EQ(kit.FailedSockets(), 0x2);  // the base check
    EXPECT_EQ(skiptest::Translate(s, 0)[1], 1u);
    EXPECT_EQ(skiptest::Bytes(PageGet(kit, 0, 3).For(1), 2112), HccPage({0}));
}

TEST(Hcc, AListLongerThanThePageFails) {
    // 1,019 entries fit the page; one more fails the socket, and nothing is
    // written past the main area.
    Geometry g = skiptest::K9Geometry(1100, 1, 4, 1030);
    for (uint32_t n : {1019u, 1020u}) {
        SchemeKit kit(g);
        kit.Build(166);
        std::vector<uint32_t> bad;
        for (uint32_t b = 1; b <= n; ++b) bad.push_back(b);
        kit.PowerUp(Info(1100, {{3, bad}}));
        EXPECT_EQ(kit.FailedSockets(), n > 1019 ? 0x8 : 0x0) << n;
        const uint8_t* p = PageGet(kit, 0, 3).For(3);
        EXPECT_EQ(GetLE16(p, 2046), 1019u);  // the last entry that fits
        const uint8_t spare[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(std::memcmp(p + 2048, spare, 4), 0);
    }
}

TEST(Hcc, Refusals) {
    Geometry small = HccGeometry();
    small.page_size = 1024;
    {
        SchemeKit kit(small);
        EXPECT_TRUE(skiptest::RaisesCode([&] { kit.Build(166); }, ALGERR_GENERAL, kHccFile,
                                         "Skip HCC EFFS needs pages of 2048 bytes and 12 spare bytes or more"));
    }
    SchemeKit kit(HccGeometry());
    kit.Host().memAllocRefuseAt = 1;
    EXPECT_TRUE(
        skiptest::RaisesCode([&] { kit.Build(166); }, ALGERR_GENERAL, kHccFile, "No memory for the bad-block pages"));
    kit.Destroy();
    EXPECT_EQ(kit.Host().LiveHostBuffers(), 0);
}

}  // namespace
