// "Pantech Bad Block Management" (118): the partition walks, the system
// block's pages as they reach the device, and the sockets it fails.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bbm/scheme_kit.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using bbmtest::SchemeKit;

constexpr uint32_t kId = 118;
constexpr uint32_t kNo = 0xFFFFFFFFu;
const char kBoot[] = "Pantech_Skip: Boot and DMSS Size (in blocks)";
const char kData1[] = "Pantech_Skip: Data 1 Size (in blocks)";
const char kData2[] = "Pantech_Skip: Data 2 Size (in blocks)";

// The whole device with small pages, for the walks.
const Geometry kWalkGeo{2048, 2048, 8, 40, 32, 4, 8};
// Full 2,112-byte pages and a 16-block image, for the system block's bytes.
const Geometry kPageGeo{2048, 16, 8, 40, 2048, 64, 8};

void Sizes(SchemeKit& kit, uint32_t boot, uint32_t d1, uint32_t d2) {
    kit.Host().values[kBoot] = boot;
    kit.Host().values[kData1] = d1;
    kit.Host().values[kData2] = d2;
}

std::vector<uint8_t> Info(const Geometry& g, const std::vector<std::pair<uint32_t, uint8_t>>& bad) {
    return bbmtest::BadInfo(g, bad);
}

struct Expect {
    uint32_t logical;
    uint32_t phys[4];
};

struct WalkCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> bad;  // block, socket mask
    std::vector<Expect> expect;
};

TEST(PantechH9, PartitionWalks) {
    // clang-format off
    const WalkCase cases[] = {
        {"no bad blocks",
         {},
         {{0, {0, 0, 0, 0}}, {9, {9, 9, 9, 9}}, {10, {kNo, kNo, kNo, kNo}}, {383, {kNo, kNo, kNo, kNo}},
          {384, {384, 384, 384, 384}}, {483, {483, 483, 483, 483}}, {484, {kNo, kNo, kNo, kNo}},
          {1023, {kNo, kNo, kNo, kNo}}, {1024, {1024, 1024, 1024, 1024}}, {2007, {2007, 2007, 2007, 2007}}}},
        {"bad 3 and 400 on socket 0",
         {{3, 0x1}, {400, 0x1}},
         {{2, {2, 2, 2, 2}}, {3, {4, 3, 3, 3}}, {9, {10, 9, 9, 9}}, {399, {399, 399, 399, 399}},
          {400, {401, 400, 400, 400}}, {483, {484, 483, 483, 483}}, {1024, {1024, 1024, 1024, 1024}}}},
        {"bad 200 unused, bad 400 skipped",
         {{200, 0x2}, {400, 0x2}},
         {{9, {9, 9, 9, 9}}, {400, {400, 401, 400, 400}}}},
        {"bad 1030 on socket 3", {{1030, 0x8}}, {{1029, {1029, 1029, 1029, 1029}}, {1030, {1030, 1030, 1030, 1031}}}},
    };
    // clang-format on
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeKit kit(kWalkGeo);
        Sizes(kit, 10, 100, 500);
        BadBlockMgr& m = kit.Build(kId);
        ASSERT_EQ(kit.PowerUp(Info(kWalkGeo, c.bad)), bbmtest::PowerUpResult::Passed);
        EXPECT_EQ(m.NumBlocksProgGet(), 2008u);
        EXPECT_EQ(m.NumBlocksReadGet(), 2008u);
        for (const Expect& e : c.expect) {
            uint32_t phys[4] = {};
            m.BlockNumTranslate(e.logical, phys);
            for (int s = 0; s < 4; ++s) EXPECT_EQ(phys[s], e.phys[s]) << "logical " << e.logical << " socket " << s;
        }
    }
}

TEST(PantechH9, SelectsOnlyThePartitions) {
    SchemeKit kit(kWalkGeo);
    Sizes(kit, 10, 100, 500);
    kit.Build(kId);
    std::set<uint32_t> expected;
    for (uint32_t b = 10; b < 384; ++b) expected.insert(b);
    for (uint32_t b = 484; b < 1024; ++b) expected.insert(b);
    for (uint32_t b = 1524; b <= 2046; ++b) expected.insert(b);
    EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM], expected);
}

const uint8_t* PageOf(const bbmtest::Layout& l, int s, uint32_t logical, uint32_t page) {
    for (const auto& b : l.blocks)
        if (b.logical == logical && page < b.pages[s].size() && !b.pages[s][page].empty())
            return b.pages[s][page].data();
    return nullptr;
}

TEST(PantechH9, SystemPageZeroIsFixed) {
    SchemeKit kit(kPageGeo);
    Sizes(kit, 10, 100, 500);
    kit.Build(kId);
    ASSERT_EQ(kit.PowerUp(Info(kPageGeo, {{3, 0x1}, {5, 0x4}})), bbmtest::PowerUpResult::Passed);
    const bbmtest::Layout l = kit.Program();
    const uint8_t head[20] = {0x46, 0x4E, 0x4B, 0x4F, 0x59, 0x53, 0x5F, 0x53, 0x41, 0x46,
                              0x5F, 0x53, 0x30, 0x31, 0x5F, 0x54, 0xFF, 0x00, 0x53, 0x30};
    const uint8_t tail[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0x03, 0xBF, 0xB9, 0xD0, 0x61, 0xD9, 0x44, 0xCC};
    const uint8_t second[16] = {0, 0, 0, 3, 0, 0, 0, 0x0D, 0, 0, 0, 0x0B, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const uint8_t* p = PageOf(l, s, 0, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(0, std::memcmp(p, head, 20));
        EXPECT_EQ(0, std::memcmp(p + 512, tail, 16));
        EXPECT_EQ(0, std::memcmp(p + 528, second, 16));
    }
}

// Bytes 8 .. 15 of sector 1 of a list page: the count and the first entry,
// each 4-byte group reversed on the device.
struct ListCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> bad;
    uint32_t page;
    uint8_t bytes[8];
};

TEST(PantechH9, BadBlockListPages) {
    const ListCase cases[] = {
        {"bad 3 in partition 0", {{3, 0x1}, {400, 0x1}}, 1, {0, 0, 0, 1, 0, 0, 0, 0x30}},
        {"bad 400 in partition 1", {{3, 0x1}, {400, 0x1}}, 2, {0, 0, 0, 1, 0, 0, 0x19, 0}},
        {"bad 384 met by partition 1", {{384, 0x1}}, 2, {0, 0, 0, 1, 0, 0, 0x18, 0}},
        {"bad 200 not met", {{200, 0x1}}, 1, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"partition 2 list empty", {{3, 0x1}}, 3, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    const uint8_t id[8] = {'F', 'N', 'K', 'O', '0', 'S', '1', 'S'};
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeKit kit(kPageGeo);
        Sizes(kit, 10, 100, 500);
        kit.Build(kId);
        ASSERT_EQ(kit.PowerUp(Info(kPageGeo, c.bad)), bbmtest::PowerUpResult::Passed);
        const bbmtest::Layout l = kit.Program();
        const uint8_t* p = PageOf(l, 0, 0, c.page);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(0, std::memcmp(p + 528, id, 8));
        EXPECT_EQ(0, std::memcmp(p + 528 + 8, c.bytes, 8));
        // Socket 1 has no bad blocks: every count is 0.
        const uint8_t* q = PageOf(l, 1, 0, c.page);
        ASSERT_NE(q, nullptr);
        const uint8_t zero[4] = {0, 0, 0, 0};
        EXPECT_EQ(0, std::memcmp(q + 528 + 8, zero, 4));
    }
}

struct ErrorCase {
    const char* name;
    Geometry geo;
    uint32_t boot, d1, d2;
    const char* text;
};

TEST(PantechH9, InitializeRefuses) {
    const ErrorCase cases[] = {
        {"boot 385", kWalkGeo, 385, 0, 0, "Too many bytes in Boot and DMSS Code"},
        {"data 1 641", kWalkGeo, 1, 641, 0, "Data 1 Size too large"},
        {"data 2 1024", kWalkGeo, 1, 1, 1024, "Data 2 Size too large"},
        {"small device", Geometry{}, 1, 1, 1, "Pantech layout needs a device of at least 2048 blocks"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeKit kit(c.geo);
        Sizes(kit, c.boot, c.d1, c.d2);
        const FlashProgError e = testsupport::Raised([&] { kit.Build(kId); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), c.text);
    }
}

TEST(PantechH9, RefusedMemoryEndsWithText) {
    SchemeKit kit(kWalkGeo);
    Sizes(kit, 10, 100, 500);
    kit.Host().memAllocRefuseAt = 1;
    const FlashProgError e = testsupport::Raised([&] { kit.Build(kId); });
    EXPECT_EQ(e.Code(), ALGERR_GENERAL);
    EXPECT_EQ(e.Text(), "Unable to allocate block map memory");
}

struct FailCase {
    const char* name;
    Geometry geo;
    uint32_t boot, d1;
    std::vector<std::pair<uint32_t, uint8_t>> bad;
    const char* text;
};

// A walk past its partition or a list past its page fails that socket only.
TEST(PantechH9, OverflowFailsOneSocket) {
    std::vector<std::pair<uint32_t, uint8_t>> many;
    for (uint32_t b = 1030; b < 1030 + 382; ++b) many.push_back({b, 0x2});
    // clang-format off
    const FailCase cases[] = {
        {"boot fills partition 0", kWalkGeo, 384, 0, {{5, 0x2}},
         "Device Block in block map exceeds device FS start."},
        {"data 1 fills partition 1", kWalkGeo, 10, 640, {{500, 0x2}},
         "Device Block in block map exceeds device FS start."},
        {"list past its page", Geometry{2048, 2048, 8, 1000, 32, 4, 8}, 10, 100, many,
         "Too many bad blocks for the partition's bad block list."},
    };
    // clang-format on
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int answer : {1, 0}) {
            SchemeKit kit(c.geo);
            Sizes(kit, c.boot, c.d1, 0);
            kit.Host().failAnswer = answer;
            BadBlockMgr& m = kit.Build(kId);
            const auto r = kit.PowerUp(Info(c.geo, c.bad));
            bool logged = false;
            for (const std::string& line : kit.Host().evtlog) logged = logged || line.find(c.text) != std::string::npos;
            EXPECT_TRUE(logged);
            ASSERT_FALSE(kit.Host().failReports.empty());
            EXPECT_EQ(kit.Host().failReports.back().mask, 0x2);
            if (answer == 0) {
                EXPECT_EQ(r, bbmtest::PowerUpResult::BadBlocksReadFailed);
                continue;
            }
            ASSERT_EQ(r, bbmtest::PowerUpResult::Passed);
            uint32_t phys[4] = {};
            m.BlockNumTranslate(1, phys);
            EXPECT_EQ(phys[0], 1u);
            EXPECT_EQ(phys[1], kNo);
        }
    }
}

TEST(PantechH9, UnusedBlocksReadNotProgrammed) {
    {
        // Read passes the unused blocks 10 .. 15.
        SchemeKit kit(kPageGeo);
        Sizes(kit, 10, 100, 500);
        kit.Build(kId);
        ASSERT_EQ(kit.PowerUp(Info(kPageGeo, {})), bbmtest::PowerUpResult::Passed);
        const bbmtest::Layout l = kit.Read();
        for (const auto& b : l.blocks) {
            if (b.logical < 10) continue;
            EXPECT_EQ(b.phys[0], kNo) << b.logical;
        }
    }
    // Without a boot partition block 0 is still programmed, and has no block.
    SchemeKit kit(kPageGeo);
    Sizes(kit, 0, 100, 500);
    kit.Build(kId);
    ASSERT_EQ(kit.PowerUp(Info(kPageGeo, {})), bbmtest::PowerUpResult::Passed);
    const FlashProgError e = testsupport::Raised([&] { kit.Program(); });
    EXPECT_EQ(e.Code(), ALGERR_GENERAL);
    EXPECT_EQ(e.Text(), "A bad block (unused) padding sector is being translated.");
}

}  // namespace
