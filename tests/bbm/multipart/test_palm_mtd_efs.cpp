// Palm MultiPartition, MTK MTD partitions and the three EFS schemes: where
// the blocks land, which sockets fail at power-up, the program flags, the
// refusals of Initialize.
#include <gtest/gtest.h>

#include "multipart_test_support.h"

namespace {

using namespace mptest;

// Runs schemes 93 (Palm), 213 (MTD) and 9, 43 and 56 (EFS) on small devices and compares block
// maps, failed sockets, program flags and event texts with values worked out by hand. The order is
// fixed: SetParams, then Build, which reads the parameters and raises the refusals, then PowerUp
// with the bad blocks of each socket, and only then the translation of logical blocks. The flag
// table and the refusals stop after Build, so they see the scheme before it knows of a bad block.
// The test host's logs carry the results back.
const Params kPalm = {{"PMP: BootCode Parition MaxBB", 2},
                      {"PMP: Tokens Parition MaxBB", 3},
                      {"PMP: Tokens Parition Physical Block starts", 10},
                      {"PMP: OS Image Parition Physical Block starts", 30}};

// 128-byte blocks (32 main bytes x 4 pages): partition 0 at block 0 with 2
// data blocks, partition 1 at block 10 with 3.
const Params kMtd = {{"Partition 0 Physical Start", 0},
                     {"Partition 0 Data Size", 256},
                     {"Partition 1 Physical Start", 1280},
                     {"Partition 1 Data Size", 384}};

// Code partition 10 blocks, EFS from image block 12 to device block 15.
const Params kEfs = {
    {"EFS: Boot/Code Partition Size", 10}, {"EFS: Image Start block", 12}, {"EFS: Device Start block", 15}};
// Padding 2: the EFS at block 12 in the image and on the device.
const Params kEfsPadding2 = {
    {"EFS: Boot/Code Partition Size", 10}, {"EFS: Image Start block", 12}, {"EFS: Device Start block", 12}};

// clang-format off
const MapCase kMapCases[] = {
    {"Palm: block 3 bad on socket 0", 93, SmallDevice(), kPalm, {{0, 3}},
     {{0, -1, 0}, {2, -1, 2}, {3, 0, 4}, {7, 0, 8}, {3, 1, 3}, {7, 2, 7}}, {}, nullptr},
    {"Palm: block 10 counts for the tokens partition", 93, SmallDevice(), kPalm, {{1, 10}},
     {{10, 1, 11}, {10, 0, 10}, {9, 1, 63}}, {}, nullptr},
    {"Palm: reserve blocks on the top block no socket has bad", 93, Device2048(1), kPalm, {{2, 2047}},
     {{8, -1, 2046}, {28, -1, 2046}}, {}, nullptr},
    {"Palm: three bad blocks in the boot partition", 93, SmallDevice(), kPalm, {{0, 1}, {0, 4}, {0, 9}}, {}, FailedReports(0x1), "There are too many bad blocks#3 in bootcode partition on DUT4 \n"},
    {"Palm: four bad blocks in the tokens partition", 93, SmallDevice(), kPalm, {{3, 10}, {3, 12}, {3, 20}, {3, 29}}, {}, FailedReports(0x8), "There are too many bad blocks#4 in tokens partition on DUT1 \n"},
    {"MTD: partitions at blocks 0 and 10", 213, SmallDevice(), kMtd, {},
     {{0, -1, 0}, {1, -1, 1}, {2, -1, 10}, {3, -1, 11}, {4, -1, 12}, {5, -1, kNone}}, {}, nullptr},
    // (block 0 bad fails the socket by the base rule; the map is the scheme's)
    {"MTD: a bad block below a partition moves it too", 213, SmallDevice(), kMtd, {{1, 0}},
     {{0, 1, 1}, {1, 1, 2}, {2, 1, 11}, {2, 0, 10}}, FailedReports(0x2), "Block 0 is bad on Skt3"},
    {"MTD: a walk past the device end on one socket", 213, SmallDevice(),
     {{"Partition 0 Physical Start", 61 * 128}, {"Partition 0 Data Size", 384}}, {{2, 5}},
     {{2, 2, kNone}, {2, 0, 63}, {1, 2, 63}}, {}, nullptr},
    {"MTD: a data size without a physical start shifts the later data", 213, SmallDevice(),
     {{"Partition 0 Data Size", 256}, {"Partition 1 Physical Start", 1280}, {"Partition 1 Data Size", 384}}, {},
     {{0, -1, kNone}, {1, -1, kNone}, {2, -1, 10}, {4, -1, 12}}, {}, nullptr},
    {"EFS: block 3 bad", 9, SmallDevice(40, 4), kEfs, {{0, 3}},
     {{0, 0, 0}, {2, 0, 2}, {3, 0, 4}, {9, 0, 10}, {10, -1, kNone}, {11, -1, kNone}, {12, -1, 15}, {35, -1, 38},
      {9, 1, 9}},
     {}, nullptr},
    {"EFS: a bad block inside the EFS data", 9, SmallDevice(40, 4), kEfs, {{0, 16}},
     {{12, 0, 15}, {13, 0, 17}, {35, 0, 39}}, {}, nullptr},
    {"EFS: two bad blocks in the EFS data push its end past the device", 9, SmallDevice(40, 4), kEfs,
     {{0, 16}, {0, 17}}, {}, FailedReports(0x1), "Found too many bad blocks: 2, on DUT4, max allowed is 1 \n"},
    {"EFS: a bad device FS start block", 9, SmallDevice(40, 4), kEfs, {{1, 15}}, {}, FailedReports(0x2), "Device FS Start block is bad on DUT 3."},
    {"EFS 6280: a bad device FS start block is passed over", 56, SmallDevice(40, 4), kEfs, {{1, 15}},
     {{12, 1, 16}, {12, 0, 15}}, {}, nullptr},
    {"EFS skip: a bad device FS start block is passed over", 43, SmallDevice(40, 4), kEfs, {{1, 15}},
     {{12, 1, 16}, {12, 0, 15}}, {}, nullptr},
    {"EFS: three bad blocks before the FS start, padding 2", 9, SmallDevice(40, 4), kEfsPadding2,
     {{2, 2}, {2, 5}, {2, 8}}, {}, FailedReports(0x4), "There are too many bad blocks before the FS start on the device need:2 blocks of padding on DUT2 \n"},
    {"EFS 6280: three bad blocks anywhere, padding 2", 56, SmallDevice(40, 4), kEfsPadding2,
     {{3, 20}, {3, 25}, {3, 30}}, {}, FailedReports(0x8), "Reserved block array too small, need:3 blocks on DUT1 \n"},
    {"EFS skip: the gap continues the code partition's skip", 43, SmallDevice(40, 4), kEfs,
     {{0, 1}, {0, 2}, {0, 9}, {0, 10}},
     {{0, 0, 0}, {1, 0, 3}, {6, 0, 8}, {7, 0, 11}, {9, 0, 13}, {10, 0, 14}, {11, 0, kNone}, {12, 0, 15},
      {10, 1, 10}, {11, 1, 11}},
     {}, nullptr},
    {"EFS: no parameters", 9, Device2048(), {}, {},
     {{899, -1, 899}, {900, -1, kNone}, {1022, -1, kNone}, {1023, -1, 1023}, {2007, -1, 2007}}, {}, nullptr},
};
// clang-format on

TEST(MultiPartitionMaps, BlocksLandAndSocketsFail) {
    // A bad block is {socket, block} and an expected landing {logical, socket, physical}, with
    // socket -1 where the sockets agree. Texts count sockets the other way round from the mask:
    // socket 0 is bit 0x1 but DUT4, socket 3 is bit 0x8 but DUT1. Example of a limit: on the
    // 40-block EFS device logical block 35 lands on 38 with no bad block and on 39, the last
    // block, with one; a second would need block 40, hence "max allowed is 1".
    for (const MapCase& c : kMapCases) RunMapCase(c);
}

// In the OS partition, which starts at block 30, a block lands on its logical number plus the bad
// blocks passed on the way, so the last logical block decides whether the socket fits.
TEST(MultiPartitionMaps, PalmSocketWhoseOsImageRunsPastTheDevice) {
    // 2013 blocks to program (2048 - 40 + 3 + 2); 36 bad blocks in the OS
    // partition of socket 1 push its last block to 2012 + 36 = 2048. One bad
    // block fewer and the socket fits, its last block on 2047.
    for (uint32_t last : {135u, 134u}) {
        SCOPED_TRACE(last);
        SchemeKit kit(Device2048());
        SetParams(kit, kPalm);
        kit.Build(93);
        // The 2 and 3 reserve blocks keep their logical numbers (8, 9 and 27 .. 29) although their
        // program flags are off, so the count is 5 above the 2008 blocks left after the 40 bad
        // blocks allowed for.
        EXPECT_EQ(kit.Scheme()->NumBlocksProgGet(), 2013u);
        std::vector<Bad> bad;
        // Both ends count: 100 .. 135 is 36 blocks, 100 .. 134 is 35. They all lie between the
        // partition's start and its last data block, so each one shifts that last block by one.
        for (uint32_t b = 100; b <= last; ++b) bad.push_back({1, b});
        // The power-up passes in both rounds: a socket that runs out of blocks shows up in
        // failReports, not in this result, and the other sockets go on.
        EXPECT_EQ(kit.PowerUp(Info(kit.Geo(), bad)), bbmtest::PowerUpResult::Passed);
        if (last == 135) {
            EXPECT_EQ(kit.Host().failReports, FailedReports(0x2));
            EXPECT_TRUE(Logged(kit.Host(), "There are too many bad blocks#36 in OS image partition on DUT3 \n"));
        } else {
            EXPECT_TRUE(kit.Host().failReports.empty());
            // 2012 + 35 = 2047 on socket 1; socket 0 has no bad block and keeps 2012, so the shift
            // is counted per socket.
            ExpectLands(*kit.Scheme(), {{2012, 1, 2047}, {2012, 0, 2012}});
        }
    }
}

// The error comes out of the translation of a reserve block, not out of Build or PowerUp, which
// run here without an expected exception.
TEST(MultiPartitionMaps, PalmReserveWithoutAGoodTopBlockIsRefused) {
    // 61 blocks to program (64 - 8 + 5): the top good block must be 61 or more.
    SchemeKit kit(SmallDevice());
    SetParams(kit, kPalm);
    kit.Build(93);
    // Each bad block sits on another socket, so no socket has more than one. The reserve needs one
    // block that is good on all of them, though, and with 63, 62 and 61 ruled out the highest is
    // 60, one too low.
    kit.PowerUp(Info(kit.Geo(), {{0, 63}, {1, 62}, {2, 61}}));
    uint32_t phys[MAX_SOCKET_NUM];
    // Logical block 8 is the first of the boot partition's reserve: 10 blocks less 2 leave 0 .. 7
    // for data.
    EXPECT_TRUE(RaisesText([&] { kit.Scheme()->BlockNumTranslate(8, phys); }, ALGERR_GENERAL,
                           "Too many BadBlocks ERROR: Please use another chip to load!"));
}

// Blocks from .. to, ascending.
std::vector<uint32_t> Blocks(uint32_t from, uint32_t to) {
    std::vector<uint32_t> r;
    // An empty list results when from is above to. The bound is inclusive, so to has to stay below
    // 0xFFFFFFFF or the condition would hold for every uint32_t.
    for (uint32_t b = from; b <= to; ++b) r.push_back(b);
    return r;
}

TEST(MultiPartitionFlags, ReservesGapsAndBlocksOutsideThePartitions) {
    struct FlagCase {
        const char* what;
        uint32_t id;
        Geometry geo;
        Params params;
        std::vector<uint32_t> cleared;  // program flags cleared, in call order
        unsigned updates;
    };
    // Palm: the boot partition is blocks 0 .. 9 with 2 in reserve (8, 9), the tokens partition 10
    // .. 29 with 3 (27 .. 29). MTD: 2 + 3 data blocks use logical 0 .. 4 of an 8-block image,
    // which leaves 5 .. 7. EFS: the gap runs from the code size 10 up to the block before the
    // image start 12.
    const FlagCase cases[] = {
        {"Palm: the two reserves", 93, SmallDevice(), kPalm, {8, 9, 27, 28, 29}, 1},
        {"MTD: logical blocks past the partitions' data", 213, SmallDevice(64, 8, 8), kMtd, {5, 6, 7}, 1},
        {"EFS: the gap, no update", 9, SmallDevice(40, 4), kEfs, {10, 11}, 0},
        {"EFS skip: the gap, no update", 43, SmallDevice(40, 4), kEfs, {10, 11}, 0},
        {"EFS: without parameters the gap is 900 .. 1022", 9, Device2048(), {}, Blocks(900, 1022), 0},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        SetParams(kit, c.params);
        kit.Build(c.id);
        // The vectors are compared element by element, so a change in the order of the calls fails
        // the test as much as a wrong block does.
        EXPECT_EQ(Cleared(kit.Host()), c.cleared);
        EXPECT_EQ(kit.Host().sectorUpdates, c.updates);
        // Only program flags may be cleared; the erase selection has to stay as it was for all of
        // these schemes.
        EXPECT_TRUE(Cleared(kit.Host(), SECTOR_OP_ERASE).empty());
    }
}

// Unlike the table above, this looks at the erase selection after a power-up, when the scheme has
// seen the bad blocks and walked the gap.
TEST(MultiPartitionFlags, EfsSkipLeavesTheEraseSelectionOfTheGap) {
    SchemeKit kit(SmallDevice(40, 4));
    SetParams(kit, kEfs);
    kit.Build(43);
    // On socket 0 these push the last code block, 9, to 13 and gap block 10 to 14. Gap block 11
    // then has no place left before the EFS at 15, and even so no erase flag may go off.
    kit.PowerUp(Info(kit.Geo(), {{0, 1}, {0, 2}, {0, 9}, {0, 10}}));
    EXPECT_TRUE(kit.Host().deselected[SECTOR_OP_ERASE].empty());
}

// The parameters are bytes, the posted values blocks of 128 bytes: 1280 is block 10 and 384 is 3
// blocks. DataStartBlock of partition 1 is 2 because its data follows the 2 blocks of partition 0
// in the image.
TEST(MultiPartitionFlags, MtdPostsItsPartitions) {
    SchemeKit kit(SmallDevice());
    SetParams(kit, kMtd);
    kit.Build(213);
    const std::vector<std::string> expected = {
        "Bad blocking scheme = MTK_MTD_MP", "Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#2\n",
        "Partition #1: PhyStartBlock#10, DataStartBlock#2, DataBlocks#3\n",
        "Please note data blocks should be continuously allocated, NO padding data!!!!\n",
        "Please note FW >= 5.35.00 required!!!!\n"};
    // The whole log is compared, so an extra event, a missing one or another order fails here too.
    EXPECT_EQ(kit.Host().evtlog, expected);
}

TEST(MultiPartitionInitialize, Refusals) {
    struct RefuseCase {
        uint32_t id;
        Geometry geo;
        Params params;
        const char* text;
    };
    // Gives a copy of the list without the named entry, the others in their order, so that exactly
    // one parameter is missing. The name has to match to the letter, "Parition" included.
    auto without = [](const Params& p, const char* name) {
        Params r;
        for (const auto& kv : p)
            if (kv.first != name) r.push_back(kv);
        return r;
    };
    // Takes the list by value, so the shared constants stay as they are. Only an entry already in
    // the list is changed; with a name that is not there the parameters come back unaltered and
    // Build would have nothing to refuse.
    auto with = [](Params p, const char* name, uint32_t v) {
        for (auto& kv : p)
            if (kv.first == name) kv.second = v;
        return p;
    };
    // clang-format off
    const RefuseCase cases[] = {
        {93, SmallDevice(), without(kPalm, "PMP: BootCode Parition MaxBB"),
         "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
        {93, SmallDevice(), without(kPalm, "PMP: Tokens Parition MaxBB"),
         "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
        {93, SmallDevice(), without(kPalm, "PMP: Tokens Parition Physical Block starts"),
         "Missed PMP: Tokens Parition Physical Block starts'"},
        {93, SmallDevice(), without(kPalm, "PMP: OS Image Parition Physical Block starts"),
         "Missed PMP: OS Image Parition Physical Block starts'"},
        {93, SmallDevice(),
         with(with(kPalm, "PMP: BootCode Parition MaxBB", 10), "PMP: Tokens Parition Physical Block starts", 8),
         "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
        {93, SmallDevice(), with(kPalm, "PMP: Tokens Parition MaxBB", 20),
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {93, SmallDevice(), with(kPalm, "PMP: OS Image Parition Physical Block starts", 10),
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {93, SmallDevice(), with(kPalm, "PMP: OS Image Parition Physical Block starts", 5),
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {93, SmallDevice(), with(kPalm, "PMP: OS Image Parition Physical Block starts", 64),
         "ERROR: m_dwOSImagePhyStartBlock>=m_dev_blocks"},
        {213, SmallDevice(), with(kMtd, "Partition 1 Data Size", 200),
         "Partition 1 Data Size is not a multiple of the block size."},
        {213, SmallDevice(), with(kMtd, "Partition 1 Physical Start", 128),
         "Partition overlap."},
        {213, SmallDevice(), with(kMtd, "Partition 1 Physical Start", 62 * 128),
         "Partition End Address exceeds device size."},
        {9, SmallDevice(40, 4), with(kEfs, "EFS: Image Start block", 16),
         "Device FS start is less than the Image FS start."},
        {43, SmallDevice(40, 4), with(kEfs, "EFS: Boot/Code Partition Size", 13),
         "Image FS start is less than the Boot/Code Partition Size."},
        {56, SmallDevice(40, 4), with(kEfs, "EFS: Boot/Code Partition Size", 13),
         "Image FS start is less than the Boot/Code Partition Size."},
    };
    // clang-format on
    for (const RefuseCase& c : cases) {
        // Some rows sit right on a limit. Tokens MaxBB 20 equals 30 - 10 and is refused, so
        // equality is too much. OS start 5 lies below the tokens start 10 and must not slip
        // through as a huge unsigned difference. MTD start 128 is block 1, inside partition 0's
        // blocks 0 .. 1, and a start at block 62 with 3 data blocks would end on 64 of 0 .. 63.
        SCOPED_TRACE(c.text);
        SchemeKit kit(c.geo);
        SetParams(kit, c.params);
        // The parameters are judged in Build, so no PowerUp is needed to get the refusal.
        EXPECT_TRUE(RaisesText([&] { kit.Build(c.id); }, ALGERR_GENERAL, c.text));
        // Refused before any program flag is touched.
        EXPECT_TRUE(kit.Host().sectorLog.empty());
    }
}

}  // namespace
