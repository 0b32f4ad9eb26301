// The SMP partition schemes (66, 120, 149, 215) and Phoenix's mixed style
// (203): page units to blocks, the program flags, the maps, the boot copy,
// the pair range and the refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "bbm/partition/qmp_scheme_cases.h"
#include "multipart_test_support.h"

namespace {

using namespace mptest;

// 64 pages per block, as the examples count pages.
Geometry Smp(uint32_t blocks = 64, uint32_t image = 0) {
    Geometry g = SmallDevice(blocks, 8, image);
    // Overrides the 4 pages of the small device, so a page value divided by 64 gives its block:
    // page 639 is the last page of block 9. It has to be set before a SchemeKit takes the
    // geometry.
    g.pages_per_blk = 64;
    return g;
}

using SmpPart = qmptest::RowPart;  // pages

// "SMP Partition Number" and the three page values of each partition.
Params SmpTable(const std::vector<SmpPart>& parts) {
    const unsigned n = static_cast<unsigned>(parts.size());
    // The partitions are numbered from 1 and exactly n of them are written, so no entry marked as
    // not in use appears. An empty list leaves the number 0 alone.
    return Plus({{"SMP Partition Number", n}}, qmptest::PartitionParams(parts, "SMP Partition %u", 1, n));
}

std::vector<uint32_t> Range(uint32_t from, uint32_t to) {  // inclusive, either direction
    std::vector<uint32_t> r;
    // The downward loop starts one above from and tests before it decrements, so it can reach
    // block 0 without an endless loop on an unsigned counter. From 9 to 8: 10 > 8 adds 9, 9 > 8
    // adds 8, 8 > 8 ends it. Equal ends give one block.
    if (from <= to)
        for (uint32_t b = from; b <= to; ++b) r.push_back(b);
    else
        for (uint32_t b = from + 1; b-- > to;) r.push_back(b);
    return r;
}

std::vector<uint32_t> Concat(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    // The first list is a copy, so the caller's stays unchanged; the order of the arguments is the
    // order of the expected calls.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// No power-up takes place: the flags depend on the partition table alone, not on bad blocks.
TEST(SmpFlags, PagesToBlocksAndTheFlagsCleared) {
    struct FlagCase {
        const char* what;
        uint32_t id;
        Params params;
        std::vector<uint32_t> cleared;  // in call order
    };
    // Lengths round up to blocks: 600 / 64 is 9.4, so 10 blocks fill partition 0 .. 9; 512 / 64 is
    // 8 and leaves 8 and 9. Start and end pages round down: 100 is in block 1, 163 in block 2.
    // With two partitions, 192 pages use 3 of blocks 0 .. 3 and 128 pages 2 of blocks 8 .. 11. The
    // reserves go first, last partition first and highest block first (11, 10, 3), then the blocks
    // in no partition, upwards (4 .. 7, 12 .. 63).
    const FlagCase cases[] = {
        {"600 pages need 10 blocks: no reserve", 66, SmpTable({{0, 639, 600}}), Range(10, 63)},
        {"512 pages: reserve 9, 8", 66, SmpTable({{0, 639, 512}}), Concat({9, 8}, Range(10, 63))},
        {"pages 100 .. 163 are blocks 1 .. 2", 66, SmpTable({{100, 163, 128}}), Concat({0}, Range(3, 63))},
        {"two partitions with a gap", 66, SmpTable({{0, 255, 192}, {512, 767, 128}}),
         Concat(Concat({11, 10, 3}, Range(4, 7)), Range(12, 63))},
        {"no partition", 66, SmpTable({}), Range(0, 63)},
        {"V21, no partition", 215, SmpTable({}), Range(0, 63)},
        {"no-OMAP: reserves of partitions 2 .. n only", 149, SmpTable({{0, 255, 192}, {512, 767, 128}}), {11, 10}},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(Smp());
        SetParams(kit, c.params);
        kit.Build(c.id);
        EXPECT_EQ(Cleared(kit.Host()), c.cleared);
        // However many flags were cleared, 2 or all 64, they are followed up by a single update
        // call.
        EXPECT_EQ(kit.Host().sectorUpdates, 1u);
    }
}

TEST(SmpFlags, OmapBootPartitionFlagsComeFirst) {
    // Partition 1 = blocks 0 .. 3: 0, 1, 2 on, 3 off, then partition 2's
    // reserve (blocks 10 .. 11 of 8 .. 11 with 2 data blocks).
    SchemeKit kit(Smp());
    // Partition 1 has 64 pages of data, one block, yet three of its four blocks are expected on:
    // this scheme puts image block 0 into each of them.
    SetParams(kit, SmpTable({{0, 255, 64}, {512, 767, 128}}));
    kit.Build(120);
    std::vector<TestHost::SectorCall> expected;
    for (uint32_t b : {0u, 1u, 2u}) expected.push_back({false, SECTOR_OP_PROGRAM, b, 1});
    for (uint32_t b : {3u, 11u, 10u}) expected.push_back({false, SECTOR_OP_PROGRAM, b, 0});
    // The update has to be the last entry; a flag changed after it would make the logs differ.
    expected.push_back({true, 0, 0, 0});
    EXPECT_EQ(kit.Host().sectorLog, expected);
}

// Both ends belong to the range, so it is two pairs, 10/11 and 12/13. A bad block costs its whole
// pair: with 11 bad, logical 10 and 11 land on 12 and 13. With 11, 12, 13 and 17 bad, logical 10
// and 11 go to 14 and 15, and 12 and 13 pass over 16/17 to 18 and 19. One bad block therefore
// shifts the later data by 2, which overfills a reserve of 1: logical 19 lands on 21 in a
// partition that ends at block 20.
const Params kRange10to13 = {{"SWP: Special Range Start Block", 10}, {"SWP: Special Range End Block", 13}};

// clang-format off
const MapCase kMapCases[] = {
    {"SMP: bad 5 and 6 in partition [0, 9]", 66, Smp(), SmpTable({{0, 639, 512}}), {{0, 5}, {0, 6}},
     {{4, 0, 4}, {5, 0, 7}, {6, 0, 8}, {7, 0, 9}, {8, 0, 10}, {9, 0, 11}, {5, 1, 5}, {9, 3, 9}, {10, -1, kNone},
      {63, -1, kNone}},
     {}, nullptr},
    {"SMP: two bad blocks against a reserve of 1", 66, Smp(), SmpTable({{0, 639, 576}}), {{2, 3}, {2, 4}},
     {{3, 2, 5}, {8, 2, 10}}, FailedReports(0x4), "Not enough blocks in partition 0 on DUT2 \n"},
    {"SMP: no partition", 66, Smp(), SmpTable({}), {}, {{0, -1, kNone}, {63, -1, kNone}}, {}, nullptr},
    {"V21: a bad block in the pair range", 215, Smp(), Plus(SmpTable({{0, 1343, 1088}}), kRange10to13), {{1, 11}},
     {{9, 1, 9}, {10, 1, 12}, {11, 1, 13}, {12, 1, 14}, {13, 1, 15}, {14, 1, 16}, {10, 0, 10}, {13, 0, 13}}, {},
     nullptr},
    {"V21: bad pairs passed, later bad blocks still skipped", 215, Smp(),
     Plus(SmpTable({{0, 1599, 1088}}), kRange10to13), {{1, 11}, {1, 12}, {1, 13}, {1, 17}},
     {{10, 1, 14}, {11, 1, 15}, {12, 1, 18}, {13, 1, 19}, {14, 1, 20}, {16, 1, 22}}, {}, nullptr},
    {"V21: the pair walk pushes the data past the partition", 215, Smp(),
     Plus(SmpTable({{0, 1343, 1280}}), kRange10to13), {{0, 11}}, {{19, 0, 21}}, FailedReports(0x1),
     "Not enough blocks in partition 0 on DUT4 \n"},
    {"V21: the default range lies in no partition", 215, Smp(2048), SmpTable({{0, 639, 512}}), {{0, 5}},
     {{5, 0, 6}, {9, 0, 10}}, {}, nullptr},
    {"Phoenix: block 2 bad", 203, Device2048(), {{"Phoenix FileSystem Partition Length", 2000}}, {{0, 2}},
     {{0, 0, 0}, {1, 0, 1}, {2, 0, 3}, {3, 0, 4}, {4, 0, 8}, {2, 1, 2}}, {}, nullptr},
    {"Phoenix: block 8 bad on socket 1", 203, Device2048(), {{"Phoenix FileSystem Partition Length", 2000}},
     {{1, 8}}, {{4, 1, 9}, {4, 0, 8}, {5, 1, 10}}, {}, nullptr},
    {"Phoenix: five bad blocks in the boot partition", 203, Device2048(),
     {{"Phoenix FileSystem Partition Length", 2000}}, {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}}, {},
     FailedReports(0x8), "Not enough blocks in partition 0 on skt 1 \n"},
};
// clang-format on

TEST(SmpMaps, BlocksLandAndSocketsFail) {
    // A failed socket still has a map: with 9 data blocks in partition 0 .. 9 and two bad, logical
    // 8 lands on 10 and only socket 2 fails. For Phoenix logical 0 .. 3 live in physical 0 .. 7
    // and logical 4 starts at 8, so a bad block 2 moves logical 2 and 3 but not 4. Five bad blocks
    // leave 3 good ones of those 8 for 4 blocks of data, one too few.
    for (const MapCase& c : kMapCases) RunMapCase(c);
}

TEST(SmpMaps, PhoenixFileSystemLimitIsItsReserve) {
    // L = 2015 leaves 2048 - 8 - 2015 = 25 blocks after the data: 26 bad
    // blocks there fail the socket though m_blk_bad_max (40) allows them;
    // 25 fit. L = 2030 leaves 10.
    struct Case {
        uint32_t length, bad;
        bool fails;
    };
    // Each of the first two lengths is tried on both sides of its limit. With L = 2000 the reserve
    // is 2048 - 8 - 2000 = 40, as large as the bad blocks the device allows, so the full 40 still
    // fit.
    for (const Case& c : {Case{2015, 26, true}, Case{2015, 25, false}, Case{2030, 11, true}, Case{2030, 10, false},
                          Case{2000, 40, false}}) {
        SCOPED_TRACE(testing::Message() << "L " << c.length << ", bad " << c.bad);
        SchemeKit kit(Device2048());
        kit.Host().values["Phoenix FileSystem Partition Length"] = c.length;
        kit.Build(203);
        std::vector<Bad> bad;
        // The first bad block is 8, where the file system starts, and the steps of 37 keep them
        // distinct and inside the data: the 40th is 8 + 37 * 39 = 1451. None falls into the boot
        // partition, so partition 0 cannot be the one that fails.
        for (uint32_t i = 0; i < c.bad; ++i) bad.push_back({0, 8 + 37 * i});
        kit.PowerUp(Info(kit.Geo(), bad));
        EXPECT_EQ(kit.Host().failReports, FailedReports(c.fails ? 0x1 : 0));
        if (c.fails) {
            // Partitions count from 0 here, so the file system is partition 1, and socket 0 is
            // written as skt 4.
            EXPECT_TRUE(Logged(kit.Host(), "Not enough blocks in partition 1 on skt 4 \n"));
        }
    }
}

TEST(SmpMaps, PhoenixFlags) {
    // L = 2000, given or taken from 2048 - 40 - 8 when absent: on for 0 ..
    // 2003, off for 2004 .. 2047.
    for (bool given : {true, false}) {
        SchemeKit kit(Device2048());
        // Both rounds must give the same flags, because the length used for the absent parameter
        // works out to the same 2000.
        if (given) kit.Host().values["Phoenix FileSystem Partition Length"] = 2000;
        kit.Build(203);
        // 4 boot blocks and 2000 of the file system make 2004 logical blocks in use, numbered 0 ..
        // 2003.
        EXPECT_EQ(Cleared(kit.Host()), Range(2004, 2047));
        std::vector<uint32_t> set;
        for (const TestHost::SectorCall& c : kit.Host().sectorLog)
            if (!c.update && c.on == 1) set.push_back(c.sector);
        // The list is built in call order, so a block set twice or out of turn fails the
        // comparison as well.
        EXPECT_EQ(set, Range(0, 2003));
    }
}

TEST(SmpMaps, EndPageInTheBlockPastTheDevice) {
    // Pages 131072 .. 131135 are block 2048 of 2048: Initialize passes, the
    // power-up stops; block 2049 is refused at once.
    {
        SchemeKit kit(Smp(2048));
        SetParams(kit, SmpTable({{0, 131072, 640}}));
        // Runs without an expected exception: a partition ending in block 2048 must get through
        // Build, so that the assertion below can only come from the power-up.
        kit.Build(66);
        EXPECT_TRUE(RaisesText([&] { kit.PowerUp(Info(kit.Geo(), {})); }, ALGERR_ASSERT,
                               "assert failed: endPart<m_dev_blocks"));
    }
    SchemeKit kit(Smp(2048));
    // 131136 / 64 is block 2049, one further than in the case above; this time the error is the
    // general one and comes from Build, before any bad block is known.
    SetParams(kit, SmpTable({{0, 131136, 640}}));
    EXPECT_TRUE(RaisesText([&] { kit.Build(66); }, ALGERR_GENERAL, "Partition End Address exceeds device size."));
}

// Programs a device and compares every page of every placed block on each socket with the part of
// the image it should come from.
TEST(SmpPages, OmapCopiesImageBlock0IntoPartition1) {
    Geometry g = Smp();
    SchemeKit kit(g);
    SetParams(kit, SmpTable({{0, 255, 64}, {512, 767, 128}}));
    kit.Build(120);
    // The bad block lies inside the boot partition of socket 1 only, so the blocks land
    // differently there while the contents expected for a logical block stay the same on all
    // sockets.
    kit.PowerUp(Info(g, {{1, 2}}));
    const bbmtest::Layout layout = kit.Program();
    const uint32_t pageBytes = g.PageBytes();
    for (const bbmtest::BlockPlacement& bp : layout.blocks) {
        SCOPED_TRACE(bp.logical);
        for (uint32_t p = 0; p < g.pages_per_blk; ++p)
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                // Blocks 0 .. 2 carry image block 0; the others their own data.
                const uint32_t from = (bp.logical <= 3 ? 0 : bp.logical) * g.pages_per_blk + p;
                // from counts pages from the start of the image. Logical block 8, page 5 is page 8
                // * 64 + 5 = 517 of it, while logical block 2, page 5 is page 5, since the boot
                // copies read image block 0.
                const std::vector<uint8_t> want(kit.Image().begin() + from * pageBytes,
                                                kit.Image().begin() + (from + 1) * pageBytes);
                // ASSERT ends the test at the first page that differs.
                ASSERT_EQ(bp.pages[s][p], want) << "page " << p << " socket " << s;
            }
    }
    // Blocks 0 .. 2 programmed (3 is off), 8 and 9 of partition 2.
    std::vector<uint32_t> programmed;
    for (const auto& bp : layout.blocks) programmed.push_back(bp.logical);
    EXPECT_EQ(std::vector<uint32_t>(programmed.begin(), programmed.begin() + 3), Range(0, 2));
    // Socket 1 skips its bad block 2 inside the boot partition.
    ExpectLands(*kit.Scheme(), {{2, 1, 3}, {2, 0, 2}});
}

TEST(SmpPages, OmapNeedsAWholeBlockOfWorkSpaceAndImage) {
    // The device's own pages: 64 x (2048 + 64) = 135,168 bytes per block.
    Geometry g = Smp(64, 1);
    // The sizes are changed before the kit is built, because the limits tested below are the bytes
    // of one block of this geometry, spare bytes included.
    g.page_size = 2048;
    g.spare_words = 64;
    struct Case {
        uint32_t workspace, image;
        int code;
    };
    // The first case has exactly one block of each and must raise nothing, which is code 0. The
    // other two fall one byte short, one in the work space and one in the image, and each has its
    // own error code.
    for (const Case& c :
         {Case{135168, 135168, 0}, Case{135167, 135168, ALGERR_WORKSPACE}, Case{135168, 135167, ALGERR_GENERAL}}) {
        SCOPED_TRACE(testing::Message() << c.workspace << " " << c.image);
        SchemeKit kit(g);
        SetParams(kit, SmpTable({{0, 255, 64}}));
        // Work space and image are cut to size before Build, since that is where both are checked.
        kit.Host().SetWorkspaceSize(c.workspace);
        kit.Image().resize(c.image);
        const FlashProgError e = testsupport::Raised([&] { kit.Build(120); });
        EXPECT_EQ(e.Code(), c.code);
        if (c.code == ALGERR_WORKSPACE) {
            EXPECT_EQ(e.Text(), "Work Space not large enough, check Database !!!");
        }
    }
}

// The flags of partition 1's reserve stay on in this scheme, so logical 8 and 9 are programmed
// too, and a bad block can push them out of the partition.
TEST(SmpPages, NoOmapLeavesOutPartition1TailPastItsEnd) {
    // Partition 1 = blocks 0 .. 9 with 8 data blocks, block 5 bad on socket
    // 0: logical 8 -> 9 stays inside, logical 9 -> 10 lies past the
    // partition: no page data there on socket 0 only.
    Geometry g = Smp();
    SchemeKit kit(g);
    // Partition 2 starts at page 640, block 10, which is exactly where logical 9 lands on socket
    // 0. Page data there would end up in the first block of partition 2.
    SetParams(kit, SmpTable({{0, 639, 512}, {640, 1023, 256}}));
    kit.Build(149);
    kit.PowerUp(Info(g, {{0, 5}}));
    const bbmtest::Layout layout = kit.Program();
    for (const bbmtest::BlockPlacement& bp : layout.blocks) {
        if (bp.logical != 8 && bp.logical != 9) continue;
        // For socket 0 the expected value is true for logical 8 and false for 9; the sockets
        // without a bad block carry data in both.
        EXPECT_EQ(bp.carries[0], bp.logical == 8) << bp.logical;
        for (int s = 1; s < MAX_SOCKET_NUM; ++s) EXPECT_TRUE(bp.carries[s]) << bp.logical << " socket " << s;
    }
    // Leaving out the data does not change the map: logical 9 still translates to 10 on socket 0.
    ExpectLands(*kit.Scheme(), {{9, 0, 10}, {9, 1, 9}});
}

// The limits differ by scheme: 17 partitions are too many for 120 and 149, while 66 and 215 are
// tried with 29. Zero is refused for 120, but 66 and 215 accept it, as the flag cases show.
TEST(SmpInitialize, Refusals) {
    struct RefuseCase {
        uint32_t id;
        Params params;
        const char* text;
    };
    // clang-format off
    const RefuseCase cases[] = {
        {66, {{"SMP Partition Number", 29}}, "Invalid setting for \"SMP Partition Number\""},
        {215, {{"SMP Partition Number", 29}}, "Invalid setting for \"SMP Partition Number\""},
        {120, {{"SMP Partition Number", 17}}, "Invalid setting for \"SMP Partition Number\""},
        {149, {{"SMP Partition Number", 17}}, "Invalid setting for \"SMP Partition Number\""},
        {120, {{"SMP Partition Number", 0}}, "Invalid setting for \"SMP Partition Number\""},
        {66, {}, "Missing parameter: SMP Partition Number"},
        {66, {{"SMP Partition Number", 1}, {"SMP Partition 1 Start", 0}, {"SMP Partition 1 End", 639}},
         "Missing parameter: SMP Partition 1 Length"},
        {66, SmpTable({{0, 639, 641}}), "Partition length exceeds partition size."},
        {149, SmpTable({{0, 639, 512}, {640, 1023, 512}}), "Partition length exceeds partition size."},
        {66, SmpTable({{0, 639, 512}, {576, 1023, 64}}), "Partition overlap."},
        {149, SmpTable({{640, 1023, 64}, {0, 639, 512}}), "Partition overlap."},
        {215, SmpTable({{640, 1023, 64}, {0, 639, 512}}), "Partition overlap."},
        {66, SmpTable({{640, 0, 64}}), "Partition Start address exceeds end address."},
        {215, {{"SWP: Special Range Start Block", 10}, {"SWP: Special Range End Block", 14}},
         "The special Range must have even number of blocks!"},
        {203, {{"Phoenix FileSystem Partition Length", 2041}}, "Phoenix FileSystem Partition Length exceeds device size."},
    };
    // clang-format on
    for (const RefuseCase& c : cases) {
        // Overlap is judged in blocks and in table order: page 576 is in block 9, which the first
        // partition still uses, and a table listed from high to low is refused as an overlap even
        // though its ranges are apart. The range 10 .. 14 has 5 blocks; that row gives no
        // partition number, so the range must be checked before it.
        SCOPED_TRACE(testing::Message() << c.id << ": " << c.text);
        // The Phoenix length counts blocks and needs the large device: 8 + 2041 = 2049 is one
        // block more than its 2048.
        SchemeKit kit(c.id == 203 ? Device2048() : Smp());
        SetParams(kit, c.params);
        EXPECT_TRUE(RaisesText([&] { kit.Build(c.id); }, ALGERR_GENERAL, c.text));
        EXPECT_TRUE(kit.Host().sectorLog.empty());  // before any flag
    }
}

}  // namespace
