// "MTK File Trans format" (99) and "MTK NAND FDM 4.5" (157): parameters,
// program selection, the code and FS maps on sockets with different bad
// blocks, and the generated pages byte by byte. Expected values are worked
// out by hand from the layout rules.
#include <gtest/gtest.h>

#include <set>

#include "bbm/mtk/mtk_support.h"
#include "mtk_image.h"
#include "raised.h"

using namespace mtktest;
using bbmtest::Geometry;
using bbmtest::SchemeKit;

namespace {

constexpr uint32_t kFdm = 99, kFdm45 = 157;

// 600 blocks of 4 pages of 512 + 16 bytes.
Geometry Small() {
    Geometry g;
    g.dev_blocks = 600;
    g.image_blocks = 600;
    g.pages_per_blk = 4;
    g.blk_bad_max = 12;
    g.page_size = 512;
    g.spare_words = 16;
    return g;
}

// 2,048-byte pages: 1,100 blocks, a window of the first `image` blocks.
Geometry Large(uint32_t image, uint32_t pages) {
    Geometry g;
    g.dev_blocks = 1100;
    g.image_blocks = image;
    g.pages_per_blk = pages;
    g.blk_bad_max = 8;
    g.page_size = 2048;
    g.spare_words = 64;
    return g;
}

mtkimage::Geometry ImageGeo(const Geometry& g) {
    return mtkimage::Geometry{g.page_size, g.spare_words, g.pages_per_blk};
}

void Fdm45Settings(bbmtest::TestHost& h, uint32_t version, uint32_t features) {
    h.values["Version"] = version;
    h.values["Feature set"] = features;
}

// The kit's image as it is, also read through the host.
void ImageAsIs(SchemeKit& kit) { UseImage(kit, kit.Image()); }

// Each socket's physical blocks of the selected logical blocks are distinct.
void ExpectNoSharedBlocks(SchemeKit& kit, const std::vector<uint8_t>& info) {
    const bbmtest::Layout layout = kit.Program();
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, kit.Geo().dev_blocks, true), "");
}

}  // namespace

TEST(MtkFdm, InitializeRefusals) {
    struct Row {
        const char* what;
        uint32_t id;
        std::vector<FdmPart> parts;
        std::vector<std::string> absent;
        const char* text;
    };
    // clang-format off
    const Row rows[] = {
        {"first missing parameter", kFdm, {{0, 2}, {2, 2}}, {"MTK Partition 2 MFlag", "MTK Partition 3 Size"},
         "Missing parameter: MTK Partition 2 MFlag"},
        {"no Version", kFdm45, {{0, 2}, {2, 2}}, {"Version"}, "Missing parameter: Version"},
        {"start past the device", kFdm, {{0, 2}, {2049, 2}}, {}, "Partition Address exceeds device size."},
        {"start at the device end", kFdm, {{0, 2}, {2048, 2}}, {}, "Partition Address exceeds device size."},
        {"map lists a block past the device", kFdm, {{0, 2}, {2040, 8, 1, 1}}, {},
         "Partition Size exceeds device size."},
        {"FS regions past the device", kFdm, {{0, 2}, {1900, 512, 0, 10}}, {}, "FS area exceeds device size."},
        {"more FS blocks than the regions hold", kFdm, {{0, 2}, {100, 256, 0, 245}}, {},
         "Too many FS logical blocks for the FS regions."},
        {"FS first, list page below it", kFdm, {{100, 256, 0, 10}, {0, 2}}, {},
         "Too few code partitions for the partition pages."},
        {"FOTA pages without two code partitions", kFdm45, {{100, 256, 0, 0, 10}, {0, 2}}, {},
         "Too few code partitions for the partition pages."},
        {"a window chain through an empty partition", kFdm45,
         {{0, 2}, {2, 2}, {20, 0, 1, 0, 100}, {130, 5}, {FdmPart{}.start, 0, 0}}, {},
         "Partition 3 has no blocks for its window."},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Geometry g = Small();
        g.dev_blocks = 2048;
        g.image_blocks = 4;
        SchemeKit kit(g);
        SetFdmParts(kit.Host(), r.parts, r.id == kFdm45);
        if (r.id == kFdm45) Fdm45Settings(kit.Host(), 1, 0);
        for (const std::string& a : r.absent) kit.Host().values.erase(a);
        const FlashProgError e = testsupport::Raised([&] { kit.Build(r.id); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), r.text);
    }
}

TEST(MtkFdm, ProgramSelection) {
    // Two FS regions from block 40 holding 400 FS blocks: pattern blocks 440
    // and 441; the gap after the code (from 8: partition 2's map lists block
    // 7) and everything after the FS map block 442 are not programmed.
    {
        SchemeKit kit(Small());
        kit.Host().deselected[SECTOR_OP_PROGRAM] = {0, 3, 440, 441};
        SetFdmParts(kit.Host(), {{0, 3}, {3, 4, 1, 1}, {40, 512, 0, 400}}, false);
        kit.Build(kFdm);
        std::set<uint32_t> off;
        for (uint32_t b = 8; b < 40; ++b) off.insert(b);
        for (uint32_t b = 442; b < 600; ++b) off.insert(b);
        EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM], off);
        EXPECT_EQ(kit.Host().sectorUpdates, 1u);
    }
    // The FS partition unused: the code starts are selected, nothing is
    // deselected, one update closes the run.
    {
        SchemeKit kit(Small());
        kit.Host().deselected[SECTOR_OP_PROGRAM] = {0, 3};
        SetFdmParts(kit.Host(), {{0, 3}, {3, 4, 1, 1}, {kNone, 0, 0}}, false);
        kit.Build(kFdm);
        EXPECT_TRUE(kit.Host().deselected[SECTOR_OP_PROGRAM].empty());
        EXPECT_EQ(kit.Host().sectorUpdates, 1u);
    }
}

TEST(MtkFdm, FsBlocksGoToTheirRegions) {
    // Regions from 40 and 296; FS map values 0, 0, 250, 2. Socket 0: region 0
    // holds 4 bad blocks, block 40 among them (U(0) = 240): the pattern block
    // is 41, FS blocks 0 and 1 take the 1st and 2nd good blocks after it (44,
    // 45), block 2 the 1st good block after region 1's pattern block (297),
    // block 3 the 3rd one of region 0 (46), never a block already taken.
    SchemeKit kit(Small());
    std::vector<uint8_t> img = kit.Image();
    mtkimage::PutFsMap(img, ImageGeo(kit.Geo()), 46, {0, 0, 250, 2});
    UseImage(kit, img);
    SetFdmParts(kit.Host(), {{0, 3}, {3, 4}, {40, 512, 0, 4}}, false);
    kit.Build(kFdm);
    const auto info = Info(600, {{40, 42, 43, 50}, {297}, {}, {5}});
    ASSERT_EQ(kit.PowerUp(info), bbmtest::PowerUpResult::Passed);
    struct Want {
        uint32_t logical;
        uint32_t phys[4];
    };
    // clang-format off
    const Want want[] = {
        {44, {41, 40, 40, 40}},       // pattern block of region 0
        {45, {296, 296, 296, 296}},   // pattern block of region 1
        {40, {44, 41, 41, 41}},
        {41, {45, 42, 42, 42}},
        {42, {297, 298, 297, 297}},
        {43, {46, 43, 43, 43}},
        {4, {4, 4, 4, 4}},            // the code area skips bad block 5 of socket 3
        {6, {6, 6, 6, 7}},
    };
    // clang-format on
    for (const Want& w : want)
        for (int s = 0; s < 4; ++s) EXPECT_EQ(Phys(kit, w.logical, s), w.phys[s]) << w.logical << " on " << s;
    ExpectNoSharedBlocks(kit, info);
}

TEST(MtkFdm, SocketFailures) {
    struct Row {
        const char* what;
        std::vector<FdmPart> parts;
        std::vector<uint32_t> values;  // the FS map (empty: past the image end)
        std::vector<std::vector<uint32_t>> bad;
        const char* text;
        uint8_t firstMask;
        size_t reports;
    };
    // clang-format off
    const Row rows[] = {
        {"too many bad blocks in the FS area", {{0, 3}, {3, 4}, {40, 256, 0, 240}}, {0},
         {{41, 42, 43, 44, 45}}, "Found too many bad blocks in FS area: 5, on DUT4, max allowed is 4 \n", 0x1, 1},
        {"code running into the FS area", {{0, 3}, {3, 4}, {10, 256, 0, 4}}, {0, 1, 2, 3},
         {{}, {1, 2, 3}, {1, 2, 3, 4}}, "FS Image start after 10, on DUT2, currently 10 \n", 0x4, 1},
        {"an FS map value past the FS area", {{0, 3}, {3, 4}, {40, 256, 0, 3}}, {0, 244, 1}, {},
         "FS map value 244 of FS block 1 is past the FS area on DUT4 \n", 0x1, 4},
        // Past the image end the FS map reads 0: all 488 blocks go to region
        // 0, whose 255 good blocks after the pattern block run out.
        {"a region out of good blocks", {{0, 3}, {3, 4}, {40, 512, 0, 488}}, {}, {},
         "Not enough good blocks in FS region 0 on DUT4 \n", 0x1, 4},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SchemeKit kit(Small());
        std::vector<uint8_t> img = kit.Image();
        const uint32_t fs = r.parts[2].start, mapBlock = fs + r.parts[2].mflag + (r.parts[2].size >> 8);
        if (r.values.empty()) {
            img.resize(static_cast<size_t>(mapBlock) * ImageGeo(kit.Geo()).BlockBytes());
        } else {
            std::vector<uint32_t> values = r.values;
            values.resize(r.parts[2].mflag, 0);
            mtkimage::PutFsMap(img, ImageGeo(kit.Geo()), mapBlock, values);
        }
        UseImage(kit, img);
        SetFdmParts(kit.Host(), r.parts, false);
        kit.Build(kFdm);
        ASSERT_EQ(kit.PowerUp(Info(600, r.bad)), bbmtest::PowerUpResult::Passed);
        EXPECT_TRUE(Logged(kit, r.text));
        ASSERT_EQ(kit.Host().failReports.size(), r.reports);
        EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{6, r.firstMask, 0, 1}));
    }
}

TEST(MtkFdm, PagesOfTheCodeArea) {
    // Partition 1: blocks 0..2; partition 2 (block 1) maps nothing; partition
    // 3 (block 2) maps 1,000 blocks, partition 4 (block 3) 512 = E.
    SchemeKit kit(Large(4, 4));
    ImageAsIs(kit);
    SetFdmParts(kit.Host(), {{0, 3}, {1, 0, 1, 1}, {2, 1000, 1, 1}, {3, 512, 1, 1}, {kNone, 0, 0}}, false);
    kit.Build(kFdm);
    ASSERT_EQ(kit.PowerUp(Info(1100, {{}, {10}, {1}, {600}})), bbmtest::PowerUpResult::Passed);
    BadBlockMgr::DATA_MODE_E mode;

    // Boot header: logical blocks 1 and 2 (below Size 3) carry their physical
    // blocks, 3 to 6 carry 0, in all eight records.
    for (int s = 0; s < 4; ++s) {
        const auto p = PageOf(kit, 0, 0, s, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        const uint32_t one = s == 2 ? 2 : 1, two = s == 2 ? 3 : 2;
        for (size_t r = 0; r < 8; ++r) {
            EXPECT_EQ(LE16(p, 64 * r + 50), one);
            EXPECT_EQ(LE16(p, 64 * r + 52), two);
            for (size_t k = 2; k < 6; ++k) EXPECT_EQ(LE16(p, 64 * r + 50 + 2 * k), 0u);
        }
    }
    // Partition 3's map: page 0 lists logical blocks 3..514, page 1 515..1002,
    // page 2 is the image page. Socket 1 skips bad block 10.
    {
        const auto p0 = PageOf(kit, 2, 0, 1, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(LE32(p0, 0), 3u);
        EXPECT_EQ(LE32(p0, 4 * 6), 9u);
        EXPECT_EQ(LE32(p0, 4 * 7), 11u);
        EXPECT_EQ(LE32(p0, 4 * 511), 515u);
        const auto p1 = PageOf(kit, 2, 1, 1);
        EXPECT_EQ(LE32(p1, 0), 516u);
        EXPECT_EQ(LE32(p1, 4 * 487), 1003u);
        const auto img1 = ImagePage(kit, 2, 1);
        EXPECT_TRUE(std::equal(p1.begin() + 4 * 488, p1.begin() + 2048, img1.begin() + 4 * 488));
        EXPECT_EQ(PageOf(kit, 2, 2, 1, &mode), ImagePage(kit, 2, 2));
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    }
    // Size = E: page 0 holds 512 entries, page 1 is generated without one.
    {
        const auto p0 = PageOf(kit, 3, 0, 0);
        EXPECT_EQ(LE32(p0, 4 * 511), 515u);
        const auto p1 = PageOf(kit, 3, 1, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        const auto img = ImagePage(kit, 3, 1);
        EXPECT_TRUE(std::equal(p1.begin(), p1.begin() + 2048, img.begin()));
        PageOf(kit, 3, 2, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    }
    // Size 0: page 0 generated with no entry, page 1 the image page.
    {
        const auto p0 = PageOf(kit, 1, 0, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        const auto img = ImagePage(kit, 1, 0);
        EXPECT_TRUE(std::equal(p0.begin(), p0.begin() + 2048, img.begin()));
        PageOf(kit, 1, 1, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    }
    // List page (last page of partition 2's block): records 1..3 carry the
    // physical starts of partitions 2..4 with "ENFB", records 4..10 carry 0;
    // the count 3 at 160..161.
    {
        const auto p = PageOf(kit, 1, 3, 2);
        EXPECT_EQ(LE32(p, 8), 2u);  // partition 2 at block 1: block 1 is bad on socket 2
        EXPECT_EQ(LE32(p, 24), 3u);
        EXPECT_EQ(LE32(p, 40), 4u);
        for (size_t r = 3; r < 10; ++r) EXPECT_EQ(LE32(p, 16 * r + 8), 0u) << r;
        EXPECT_EQ(std::string(p.begin() + 12, p.begin() + 16), "ENFB");
        EXPECT_EQ(std::string(p.begin() + 44, p.begin() + 48), "ENFB");
        EXPECT_EQ(Hex(p, 160, 2), "03 00");
        const auto img = ImagePage(kit, 1, 3);
        EXPECT_EQ(Hex(p, 162, 2), Hex(img, 162, 2));
        EXPECT_EQ(Hex(p, 60, 4), Hex(img, 60, 4));  // record 4's tag: its MFlag is 0
    }
}

TEST(MtkFdm, SparesOfAnErasedPage) {
    // Every byte of the image 0xFF: the map page of an empty partition has
    // an erased main area; the region header page of a region with one bad
    // block carries V = 13. Worked out by hand: GetECCVal of 512 0xFF bytes
    // is 00 00 00 00; the checksum of 23 units 0xFFFF and 8 units 0 is 0xFFE9;
    // the two copies of V differ only in address bit 11, so sector 0's
    // code is N11 = P11 = 1 (00 08 00 08).
    for (uint32_t id : {kFdm, kFdm45}) {
        for (uint32_t version : {1u, 2u}) {
            if (id == kFdm && version == 2) continue;
            SCOPED_TRACE(testing::Message() << "id " << id << " version " << version);
            SchemeKit kit(Large(610, 1));
            std::fill(kit.Image().begin(), kit.Image().end(), 0xFF);
            ImageAsIs(kit);
            SetFdmParts(kit.Host(), {{0, 1}, {1, 1}, {2, 0, 1, 1}, {600, 256, 0, 0}}, id == kFdm45);
            if (id == kFdm45) Fdm45Settings(kit.Host(), version, 1);
            kit.Build(id);
            ASSERT_EQ(kit.PowerUp(Info(1100, {{605}})), bbmtest::PowerUpResult::Passed);
            const auto normal = PageOf(kit, 2, 0, 0);
            const auto region = PageOf(kit, 600, 0, 0);
            EXPECT_EQ(Hex(region, 64, 4), "0D 00 00 00");
            EXPECT_EQ(Hex(region, 320, 4), "0D 00 00 00");
            if (version == 1) {
                EXPECT_EQ(Hex(normal, 2048 + 44, 16), Hex(std::vector<uint8_t>(16, 0), 0, 16));
                EXPECT_EQ(Hex(normal, 2048 + 62, 2), "E9 FF");
                EXPECT_EQ(Hex(normal, 2048, 44), Hex(std::vector<uint8_t>(44, 0xFF), 0, 44));
                EXPECT_EQ(Hex(region, 2048 + 4, 8), "0D 00 00 00 00 08 00 08");
                EXPECT_EQ(Hex(region, 2048 + 24, 4), "00 00 00 00");
                std::vector<uint8_t> rest(region.begin() + 2048, region.end());
                for (size_t i : {4, 5, 6, 7, 8, 9, 10, 11, 24, 25, 26, 27}) rest[i] = 0xFF;
                EXPECT_EQ(rest, std::vector<uint8_t>(64, 0xFF));
            } else {
                for (size_t f : {8, 24, 40, 56}) EXPECT_EQ(Hex(normal, 2048 + f, 6), "7F F7 FF 7F F7 FF") << f;
                EXPECT_EQ(Hex(region, 2048 + 14, 2), "7F 7F");
                EXPECT_EQ(Hex(region, 2048 + 30, 2), "7F 7F");
                EXPECT_EQ(Hex(region, 2048 + 4, 4), "FF FF FF FF");  // the value only in the main area
                EXPECT_EQ(Hex(region, 2048 + 40, 24), Hex(std::vector<uint8_t>(24, 0xFF), 0, 24));
            }
        }
    }
}

TEST(MtkFdm45, FotaWindows) {
    // Partition 3 (Max blocks 100) starts at physical block 20 on sockets 0
    // to 2: partition 4 starts at the first good block from 120, whatever
    // partition 3's bad blocks; the blocks between the windows are unmapped.
    SchemeKit kit(Small());
    ImageAsIs(kit);
    SetFdmParts(kit.Host(), {{0, 4}, {4, 16}, {20, 10, 1, 2, 100}, {130, 5, 1, 1}, {kNone, 0, 0}}, true);
    Fdm45Settings(kit.Host(), 1, 0);
    kit.Build(kFdm45);
    const auto info = Info(600, {{}, {22, 25}, {120}, {3}});
    ASSERT_EQ(kit.PowerUp(info), bbmtest::PowerUpResult::Passed);
    EXPECT_TRUE(kit.Host().failReports.empty());
    const uint32_t p3[4] = {20, 20, 20, 21}, p3last[4] = {29, 31, 29, 30}, p4[4] = {120, 120, 121, 121};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(Phys(kit, 20, s), p3[s]) << s;
        EXPECT_EQ(Phys(kit, 29, s), p3last[s]) << s;
        EXPECT_EQ(Phys(kit, 130, s), p4[s]) << s;
        EXPECT_EQ(Phys(kit, 50, s), kNone) << s;
    }
    // The job programs the partitions only.
    for (uint32_t b = 30; b < 600; ++b)
        if (b < 130 || b >= 135) kit.Host().deselected[SECTOR_OP_PROGRAM].insert(b);
    ExpectNoSharedBlocks(kit, info);

    // The FOTA pages of partition 2's first block (block 4), socket 1.
    const auto header = PageOf(kit, 4, 0, 1);
    const auto img0 = ImagePage(kit, 4, 0);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
    EXPECT_TRUE(std::equal(header.begin() + 31, header.end(), img0.begin() + 31));  // spare kept

    const auto part = PageOf(kit, 4, 1, 1);
    const auto img1 = ImagePage(kit, 4, 1);
    EXPECT_EQ(Hex(part, 0, 4), Hex(img1, 0, 4));
    EXPECT_EQ(LE32(part, 4), 2u);
    const uint32_t slots[6] = {20, 31, 119, 120, 124, 124};
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(LE32(part, 8 + 4 * k), slots[k]) << k;
    EXPECT_EQ(part, [&] {
        std::vector<uint8_t> want = part;
        std::fill(want.begin() + 32, want.begin() + 128, 0);
        std::fill(want.begin() + 128, want.begin() + 144, 0xFF);
        std::fill(want.begin() + 144, want.begin() + 268, 0);
        return want;
    }());
    uint32_t sum = LE32(img1, 0) + 2 + 20 + 31 + 119 + 120 + 124 + 124 + 4 * 0xFFFFFFFFu;
    EXPECT_EQ(LE32(part, 268), sum);

    const auto list = PageOf(kit, 4, 2, 1);
    EXPECT_EQ(LE32(list, 8), 20u);
    EXPECT_EQ(std::string(list.begin() + 12, list.begin() + 16), "RESB");
    EXPECT_EQ(LE32(list, 24), 120u);
    EXPECT_EQ(std::string(list.begin() + 28, list.begin() + 32), "ENFB");
    for (size_t r = 2; r < 10; ++r) EXPECT_EQ(LE32(list, 16 * r + 8), 0u);
    EXPECT_EQ(Hex(list, 160, 4), "02 00 00 00");
}

TEST(MtkFdm45, WindowsOffOrOverrun) {
    // Max blocks 0 everywhere: the code area is skip-mapped as by 99.
    {
        SchemeKit kit(Small());
        ImageAsIs(kit);
        SetFdmParts(kit.Host(), {{0, 4}, {4, 16}, {20, 10, 1, 0, 0}, {130, 5, 1, 1}, {kNone, 0, 0}}, true);
        Fdm45Settings(kit.Host(), 1, 0);
        kit.Build(kFdm45);
        ASSERT_EQ(kit.PowerUp(Info(600, {{}, {22, 25}})), bbmtest::PowerUpResult::Passed);
        EXPECT_EQ(Phys(kit, 29, 1), 31u);
        EXPECT_EQ(Phys(kit, 50, 1), 52u);
        EXPECT_EQ(Phys(kit, 130, 1), 132u);
    }
    // Partition 3 needs 13 blocks in a window of 12 on socket 1.
    {
        SchemeKit kit(Small());
        ImageAsIs(kit);
        SetFdmParts(kit.Host(), {{0, 4}, {4, 16}, {20, 10, 1, 0, 12}, {130, 5, 1, 1}, {kNone, 0, 0}}, true);
        Fdm45Settings(kit.Host(), 1, 0);
        kit.Build(kFdm45);
        ASSERT_EQ(kit.PowerUp(Info(600, {{}, {22, 25, 27}})), bbmtest::PowerUpResult::Passed);
        EXPECT_TRUE(Logged(kit, "Not enough blocks in partition 3 on DUT3 \n"));
        ASSERT_EQ(kit.Host().failReports.size(), 1u);
        EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{6, 0x2, 0, 1}));
    }
}

TEST(MtkFdm45, ListPageOfTheFdmLayout) {
    // Feature set 1: the list page as 99 builds it, the count n - 1 = 2 a
    // little-endian 32-bit value.
    SchemeKit kit(Small());
    ImageAsIs(kit);
    SetFdmParts(kit.Host(), {{0, 2}, {2, 2, 1, 2}, {4, 2}, {kNone, 0, 0}}, true);
    Fdm45Settings(kit.Host(), 1, 1);
    kit.Build(kFdm45);
    ASSERT_EQ(kit.PowerUp(Info(600, {})), bbmtest::PowerUpResult::Passed);
    const auto list = PageOf(kit, 2, 3, 0);
    EXPECT_EQ(Hex(list, 160, 4), "02 00 00 00");
    EXPECT_EQ(LE32(list, 8), 2u);
    EXPECT_EQ(LE32(list, 24), 4u);
    EXPECT_EQ(std::string(list.begin() + 12, list.begin() + 16), "RESB");
}
