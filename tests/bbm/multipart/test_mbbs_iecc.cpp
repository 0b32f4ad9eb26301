// The multi-style partitions (243) and the on-chip ECC partitions (257):
// maps, nulled pages, program flags, reports, scan answers and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "bbm/partition/qmp_scheme_cases.h"
#include "multipart_test_support.h"

namespace {

using namespace mptest;

struct MbbsPart {
    uint32_t start, length, size;
};

Params MbbsTable(const std::vector<MbbsPart>& parts, const Params& more = {}) {
    Params p;
    for (size_t j = 0; j < parts.size(); ++j) {
        const std::string n = "ALG_MBBS: Partition " + std::to_string(j);
        p.push_back({n + " Start", parts[j].start});
        p.push_back({n + " Length", parts[j].length});
        p.push_back({n + " Size", parts[j].size});
    }
    p.insert(p.end(), more.begin(), more.end());
    return p;
}

// Partitions 0 = blocks 0 .. 3 (identity), 1 = 4 .. 11 (pairs), 2 = 12 .. 99
// (skip, 80 data blocks).
const Params kMbbs = MbbsTable({{0, 4, 4}, {4, 8, 8}, {12, 80, 88}});

// The sixteen QMP entries, those past `parts` not in use.
Params QmpTable(const std::vector<qmptest::RowPart>& parts) {
    return qmptest::PartitionParams(parts, "QMP Partition %u", 1, 16);
}

// Partitions 1 = 0 .. 99 (90 data blocks), 2 = 100 .. 299 (150).
const Params kIecc = QmpTable({{0, 99, 90}, {100, 299, 150}});

// clang-format off
const MapCase kMapCases[] = {
    {"MBBS: a bad block of the identity partition", 243, SmallDevice(128), kMbbs, {{0, 2}},
     {{2, 0, kNone}, {0, 0, 0}, {1, 0, 1}, {3, 0, 3}, {2, 1, 2}}, {}, nullptr},
    {"MBBS: a bad block takes its pair out", 243, SmallDevice(128), kMbbs, {{1, 6}},
     {{6, 1, kNone}, {7, 1, kNone}, {4, 1, 4}, {5, 1, 5}, {8, 1, 8}, {11, 1, 11}, {7, 0, 7}}, {}, nullptr},
    {"MBBS: a bad block of the skip partition", 243, SmallDevice(128), kMbbs, {{2, 20}},
     {{12, 2, 12}, {19, 2, 19}, {20, 2, 21}, {99, 2, 100}, {20, 3, 20}, {100, -1, kNone}}, {}, nullptr},
    {"MBBS: an odd last block of a pair partition stays unmapped", 243, SmallDevice(128),
     MbbsTable({{0, 4, 4}, {4, 6, 7}, {11, 80, 88}}), {},
     {{9, -1, 9}, {10, -1, kNone}, {11, -1, 11}}, {}, nullptr},
    {"MBBS: no good pair", 243, SmallDevice(128), MbbsTable({{0, 4, 4}, {4, 2, 2}, {12, 80, 88}}), {{1, 5}},
     {{4, 1, kNone}, {12, 1, 12}}, FailedReports(0x2), "Not enough blocks in partition 1 on SKT 3 \n"},
    {"MBBS: the skip partition short of blocks", 243, SmallDevice(128), MbbsTable({{0, 4, 4}, {4, 8, 8}, {12, 8, 8}}),
     {{0, 13}}, {{13, 0, 14}}, FailedReports(0x1), "Not enough blocks in partition 2 on SKT 4 \n"},
    {"MBBS: only partition 0", 243, SmallDevice(128), MbbsTable({{0, 8, 10}}), {{3, 4}},
     {{4, 3, kNone}, {4, 0, 4}, {10, -1, kNone}}, {}, nullptr},
    {"IECC: outside the partitions blocks keep their numbers", 257, Device2048(), kIecc, {{0, 5}},
     {{1500, -1, 1500}, {5, 0, 6}, {89, 0, 90}, {5, 1, 5}, {300, 0, 300}}, {}, nullptr},
    {"IECC: a partition without reserve", 257, Device2048(), QmpTable({{0, 9, 10}}), {{2, 3}}, {{3, 2, 4}},
     FailedReports(0x4), "Not enough blocks in partition 0 on DUT2 \n"},
};
// clang-format on

TEST(MbbsIeccMaps, BlocksLandAndSocketsFail) {
    for (const MapCase& c : kMapCases) RunMapCase(c);
}

TEST(MbbsIeccMaps, MbbsEveryBlockOfTheIdentityPartitionBad) {
    // Block 0 is among them: the base reports it too.
    SchemeKit kit(SmallDevice(128));
    SetParams(kit, kMbbs);
    kit.Build(243);
    kit.PowerUp(Info(kit.Geo(), {{3, 0}, {3, 1}, {3, 2}, {3, 3}}));
    const TestHost::FailReport r{AlgorithmTypes::DEV_OP_READ, 0x08, 0, 1};
    EXPECT_EQ(kit.Host().failReports, (std::vector<TestHost::FailReport>{r, r}));
    EXPECT_TRUE(Logged(kit.Host(), "Not enough blocks in partition 0 on SKT 1 \n"));
}

TEST(MbbsIeccPages, MbbsNullsTheSocketsWithoutABlock) {
    // Block 2 bad on socket 0, block 6 on socket 1: those sockets get no page
    // of logical 2 (socket 0) and 6, 7 (socket 1); every other socket does.
    SchemeKit kit(SmallDevice(128));
    SetParams(kit, kMbbs);
    kit.Build(243);
    EXPECT_EQ(kit.Scheme()->BBMDisturbBlankCheck(), 1);
    kit.PowerUp(Info(kit.Geo(), {{0, 2}, {1, 6}}));
    const bbmtest::Layout layout = kit.Program();
    for (const bbmtest::BlockPlacement& bp : layout.blocks) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const bool none = (s == 0 && bp.logical == 2) || (s == 1 && (bp.logical == 6 || bp.logical == 7));
            EXPECT_EQ(bp.carries[s], !none) << "logical " << bp.logical << " socket " << s;
        }
    }
}

TEST(MbbsIeccFlags, DataBlocksOnly) {
    {
        // MBBS: the gap rule, from the device end down to partition 2's data end.
        SchemeKit kit(SmallDevice(128));
        SetParams(kit, kMbbs);
        kit.Build(243);
        std::vector<uint32_t> tail;
        for (uint32_t b = 128; b-- > 92;) tail.push_back(b);
        EXPECT_EQ(Cleared(kit.Host()), tail);
    }
    // IECC: every block off, then 0 .. 89 and 100 .. 249 on.
    SchemeKit kit(Device2048());
    SetParams(kit, kIecc);
    kit.Build(257);
    std::set<uint32_t> expected;
    for (uint32_t b = 90; b < 100; ++b) expected.insert(b);
    for (uint32_t b = 250; b < 2048; ++b) expected.insert(b);
    EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM], expected);
    EXPECT_EQ(kit.Host().sectorUpdates, 1u);
}

TEST(MbbsIeccAnswers, OnChipEccTableStyleAndMarkTable) {
    {
        SchemeKit kit(Device2048());
        SetParams(kit, kIecc);
        kit.Host().values["Internal ECC Starting Block #"] = 1000;
        BadBlockMgr& s = kit.Build(257);
        EXPECT_EQ(s.QueryExpOnChipECCState(999), 0);
        EXPECT_EQ(s.QueryExpOnChipECCState(1000), 0x0F);
        EXPECT_EQ(s.QueryExpOnChipECCState(2047), 0x0F);
    }
    SchemeKit kit(Device2048());
    SetParams(kit, kIecc);
    BadBlockMgr& s = kit.Build(257);
    EXPECT_EQ(s.QueryExpOnChipECCState(0), 0x0F);  // without the parameter
    EXPECT_EQ(s.BB_QueryStyle(), BBMARK_TABLE);
    for (int i = 0; i < 5; ++i) {
        int blk = -1, page = -1;
        EXPECT_EQ(s.BB_TableQueryPage(i, blk, page), i < 4 ? 1 : 0) << i;
        if (i < 4) {
            EXPECT_EQ(blk, 2044 + i);
            EXPECT_EQ(page, 0);
        }
    }
    // x8, 2048-byte pages... here 32-byte main areas: entry 0 alone checks.
    ASSERT_EQ(s.HasSpecialBBmark(), 1);
    const uint16_t* t = s.GetSpecialBBmark();
    EXPECT_EQ(t[0], SPECIAL_BBMARK_LOW_AND);
    for (int i = 1; i < 63; ++i) EXPECT_EQ(t[i], SPECIAL_BBMARK_SKIP) << i;
    EXPECT_EQ(t[63], SPECIAL_BBMARK_END);
    uint32_t phys[MAX_SOCKET_NUM];
    EXPECT_TRUE(RaisesText([&] { s.BlockNumTranslate(2048, phys); }, ALGERR_INCOMPATIBLE, "Wrong Block # Passed In"));
}

TEST(MbbsIeccAnswers, IeccTableScanFailsOrFallsBack) {
    // The table style reads no table: "bad block detection" 1 fails every
    // active socket, 2 falls back to the mark scan.
    for (uint32_t detection : {1u, 2u}) {
        SchemeKit kit(SmallDevice(), 0x5);
        SetParams(kit, QmpTable({{0, 9, 8}}));
        kit.Host().values["bad block detection"] = detection;
        kit.Build(257);
        kit.Chips().MarkBad(2, 4);
        const std::vector<uint8_t> info = kit.Scan();
        if (detection == 1) {
            EXPECT_EQ(kit.Host().failReports,
                      (std::vector<TestHost::FailReport>{{AlgorithmTypes::DEV_OP_BADBLOCK, 0x5, 0, 0}}));
            EXPECT_EQ(info[4], 0);
        } else {
            EXPECT_TRUE(kit.Host().failReports.empty());
            EXPECT_EQ(info[4], 0x4);
        }
    }
}

TEST(MbbsIeccReports, IeccTableAndMappedBadBlocks) {
    SchemeKit kit(Device2048(), 0x3);
    SetParams(kit, kIecc);
    kit.Build(257);
    kit.PowerUp(Info(kit.Geo(), {{0, 5}, {1, 120}}));
    // After the base's bad-block lines: the scheme's report.
    const std::vector<std::string>& log = kit.Host().evtlog;
    const auto from = std::find(log.begin(), log.end(), std::string("Skt P StartB EndB Size BB"));
    const std::vector<std::string> expected = {// active sockets, index 1 (number 3) first
                                               "Skt P StartB EndB Size BB", "  3 0    0   99   90    0",
                                               "  3 1  100  299  150    1", "Skt P StartB EndB Size BB",
                                               "  4 0    0   99   90    1", "  4 1  100  299  150    0",
                                               // every socket's bad blocks, index 3 down to 0
                                               "SKT:3, Blocks mapped 120 --> 121", "SKT:4, Blocks mapped 5 --> 6"};
    EXPECT_EQ(std::vector<std::string>(from, log.end()), expected);
}

TEST(MbbsIeccInitialize, Refusals) {
    struct RefuseCase {
        uint32_t id;
        Geometry geo;
        Params params;
        const char* text;
    };
    // clang-format off
    const RefuseCase cases[] = {
        {243, SmallDevice(128), MbbsTable({{0, 10, 8}}), "Partition size too small for data."},
        {243, SmallDevice(128),
         Plus(MbbsTable({{0, 4, 4}, {4, 8, 8}, {12, 8, 8}}), {{"ALG_MBBS: Partition 4 Start", 40},
                                                            {"ALG_MBBS: Partition 4 Length", 4},
                                                            {"ALG_MBBS: Partition 4 Size", 4}}),
         "Partition overlap."},
        {243, SmallDevice(128), MbbsTable({{0, 8, 8}, {4, 4, 8}}), "Partition overlap."},
        {243, SmallDevice(128), {{"ALG_MBBS: Partition 0 Start", 0}}, "Missing parameter: ALG_MBBS: Partition 0 Length"},
        {243, SmallDevice(128), {{"ALG_MBBS: Partition 0 Start", 0}, {"ALG_MBBS: Partition 0 Length", 4}},
         "Missing parameter: ALG_MBBS: Partition 0 Size"},
        {243, SmallDevice(128), MbbsTable({{0, 4, 4}}, {{"ALG_MBBS: BBS 0 partition", 16}}),
         "Invalid setting for \"ALG_MBBS: BBS 0 partition\""},
        {243, SmallDevice(128), MbbsTable({{0, 4, 4}}, {{"ALG_MBBS: BBS 0 partition", 3}, {"ALG_MBBS: BBS 1 partition", 2}}),
         "Invalid setting for \"ALG_MBBS: BBS 1 partition\""},
        {243, SmallDevice(128), MbbsTable({{120, 4, 10}}), "Partition End Address exceeds device size."},
        {257, Device2048(), QmpTable({{0, 99, 90}, {99, 299, 150}}), "Partition overlap."},
        {257, Device2048(), QmpTable({{kNone, kNone, kNone}, {100, 299, 150}}), "Partition overlap."},
        {257, Device2048(), QmpTable({{0, kNone, 90}}), "Partition End Address exceeds device size."},
        {257, Device2048(), QmpTable({{0, 2049, 90}}), "Partition End Address exceeds device size."},
        {257, Device2048(), QmpTable({{100, 99, 0}}), "Partition Start address exceeds end address."},
        {257, Device2048(), QmpTable({{0, 99, 101}}), "Partition length exceeds partition size."},
    };
    // clang-format on
    for (const RefuseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << ": " << c.text);
        SchemeKit kit(c.geo);
        SetParams(kit, c.params);
        EXPECT_TRUE(RaisesText([&] { kit.Build(c.id); }, ALGERR_GENERAL, c.text));
        EXPECT_TRUE(kit.Host().sectorLog.empty());  // before any flag
    }
}

TEST(MbbsIeccInitialize, MbbsOverlappingFirstTwoPartitionsPass) {
    // Partitions 0 and 1 may overlap as long as 0's data end before 1's start.
    SchemeKit kit(SmallDevice(128));
    SetParams(kit, MbbsTable({{0, 4, 8}, {4, 8, 8}}));
    EXPECT_NO_THROW(kit.Build(243));
}

}  // namespace
