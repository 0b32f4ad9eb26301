// "Multi bad block scheme multi partition style" with the BCH-4 table
// (id 249): the table page byte by byte, its interleave, the group and skip
// maps, the table read back from the chips (all sockets, some, damaged
// codes), the version, and the refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "bbm/SchemeHelpers.h"
#include "bbm/partition_bbt/partition_bbt2_support.h"
#include "bbm/skip_test_util.h"
#include "ecc/bch.h"
#include "platform/ose.h"

namespace {

using bbmtest::PowerUpResult;
using bbmtest::SchemeKit;
using bbt2test::MbbsParts;
using bbt2test::Raises;
using bbt2test::SetParams;
using skiptest::Info;
using skiptest::PageGet;
using skiptest::Translate;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kPage = 2112;

// The physical offset of logical byte i: sectors of 512 main bytes and 8
// code bytes, then the rest of the spare (worked out from the layout table).
uint32_t Phys(uint32_t i) {
    if (i < 2048) return (i / 512) * 520 + i % 512;
    const uint32_t sp = i - 2048;
    return sp < 32 ? (sp / 8) * 520 + 512 + sp % 8 : 2048 + sp;
}

// A logical table page: map with `bad` cleared, codes, pattern, version.
std::vector<uint8_t> LogicalTable(const std::vector<uint32_t>& bad, const char* magic, uint8_t version) {
    std::vector<uint8_t> p(kPage, 0xFF);
    for (uint32_t b : bad) p[b / 4] = static_cast<uint8_t>(p[b / 4] & ~(3u << (2 * (b % 4))));
    for (int i = 0; i < 4; ++i) BCH_4bits_m13(p.data() + 512 * i, p.data() + 2048 + 8 * i, 512, 8);
    std::memcpy(p.data() + 2048 + 56, magic, 4);
    p[2048 + 60] = version;
    return p;
}
std::vector<uint8_t> Physical(const std::vector<uint8_t>& logical) {
    std::vector<uint8_t> p(kPage, 0);
    for (uint32_t i = 0; i < kPage; ++i) p[Phys(i)] = logical[i];
    return p;
}

bbmtest::Geometry Device(uint32_t blocks = 2048) { return skiptest::K9Geometry(blocks, blocks, 2, 40); }

TEST(Bch4, InterleaveIndexMapsAndTheirInverse) {
    // Pattern at 2104, version at 2108: the same offsets as in the spare.
    EXPECT_EQ(SectorToPage(2048, 8, 2104), 2104u);
    EXPECT_EQ(SectorToPage(2048, 8, 512), 2048u);  // sector 0's first code byte
    EXPECT_EQ(SectorToPage(2048, 8, 520), 512u);   // sector 1's first main byte
    EXPECT_EQ(SectorToPage(2048, 8, 2079), 2048u + 31);
    for (uint32_t i = 0; i < kPage; ++i) {
        EXPECT_EQ(PageToSector(2048, 8, i), Phys(i)) << i;
        EXPECT_EQ(SectorToPage(2048, 8, PageToSector(2048, 8, i)), i) << i;
    }
}

TEST(Bch4, FreshTablePagesByteByByte) {
    SchemeKit kit(Device());
    SetParams(kit, MbbsParts({{0, 6, 9}, {9, 100, 120}}));
    BadBlockMgr& s = kit.Build(249);
    // Socket 1: block 2047 bad, so "Bbt0" goes to 2046 and "1tbB" to 2045.
    ASSERT_EQ(kit.PowerUp(Info(2048, {{1, {7, 2047}}, {2, {20}}})), PowerUpResult::Passed);
    EXPECT_EQ(Translate(s, 2047), (std::vector<uint32_t>{2047, 2046, 2047, 2047}));
    EXPECT_EQ(Translate(s, 2046), (std::vector<uint32_t>{2046, 2045, 2046, 2046}));
    const std::vector<std::vector<uint32_t>> bad = {{}, {7, 2047}, {20}, {}};
    for (uint32_t blk : {2047u, 2046u}) {
        const skiptest::PageOut o = PageGet(kit, blk, 0);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_SET);
        for (int sk = 0; sk < 4; ++sk) {
            SCOPED_TRACE(std::to_string(blk) + " socket " + std::to_string(sk));
            const std::vector<uint8_t> want = Physical(LogicalTable(bad[sk], blk == 2047 ? "Bbt0" : "1tbB", 0));
            const std::vector<uint8_t> got = skiptest::Bytes(o.For(sk), kPage);
            EXPECT_EQ(got, want);
            EXPECT_EQ(std::string(got.begin() + 2104, got.begin() + 2108), blk == 2047 ? "Bbt0" : "1tbB");
            EXPECT_EQ(got[2108], 0);  // version 0 on a fresh device
        }
        // The other pages of the table blocks are not programmed.
        const skiptest::PageOut other = PageGet(kit, blk, 1);
        for (int sk = 0; sk < 4; ++sk) EXPECT_EQ(other.For(sk), nullptr);
    }
    // A block the socket leaves out gets no page there.
    const skiptest::PageOut boot = PageGet(kit, 7, 0);
    EXPECT_EQ(boot.mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(boot.For(1), nullptr);
    EXPECT_NE(boot.For(0), nullptr);
}

TEST(Bch4, InitVersionAndTheWarningLines) {
    SchemeKit kit(Device());
    // The skip partition reaches the device end: the job selects 2047 and 2046.
    SetParams(kit, MbbsParts({{0, 3, 3}, {3, 2045, 2045}}));
    kit.Host().values["MBBS BCH4: BB-Table Init Version"] = 0x1F5;
    kit.Build(249);
    const auto& log = kit.Host().evtlog;
    EXPECT_NE(
        std::find(log.begin(), log.end(), "Warning: BBT reserved block 2047 may be replaced with BBT information!\n"),
        log.end());
    EXPECT_NE(
        std::find(log.begin(), log.end(), "Warning: BBT reserved block 2046 may be replaced with BBT information!\n"),
        log.end());
    ASSERT_EQ(kit.PowerUp(Info(2048, {})), PowerUpResult::Passed);
    EXPECT_EQ(PageGet(kit, 2047, 0).For(0)[2108], 0xF5);
}

TEST(Bch4, GroupsOfTheBootPartition) {
    struct Case {
        std::vector<uint32_t> bad;
        bool fails;
        std::vector<uint32_t> none, placed;
    };
    const Case cases[] = {
        {{3, 4, 5}, true, {3, 4, 5, 6, 9}, {0, 2, 20}},  // the second group has no good block
        {{3, 4}, false, {3, 4}, {0, 5, 6, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad.size());
        SchemeKit kit(Device(64));
        // Boot 0..11 in groups of 3 (data 0..8), skip partition 12..39; BBS 0 = 1
        // with partition 1 unused (passed over).
        bbt2test::Params p = MbbsParts({{0, 9, 12}, {12, 20, 28}});
        p.emplace_back("ALG_MBBS: BBS 0 partition", 0);
        SetParams(kit, p);
        BadBlockMgr& s = kit.Build(249);
        ASSERT_EQ(kit.PowerUp(Info(64, {{2, c.bad}})), PowerUpResult::Passed);
        const auto& log = kit.Host().evtlog;
        const bool line =
            std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on SKT 2 \n") != log.end();
        EXPECT_EQ(line, c.fails);
        EXPECT_EQ(kit.Host().failReports.size(), c.fails ? 1u : 0u);
        for (uint32_t b : c.none) EXPECT_EQ(Translate(s, b)[2], kNone) << b;
        for (uint32_t b : c.placed) EXPECT_EQ(Translate(s, b)[2], b) << b;
        EXPECT_EQ(Translate(s, 12)[2], 12u);  // the skip partition is mapped all the same
    }
}

TEST(Bch4, UnusedPartitionsInTheGroupRangeAndNoMirror) {
    SchemeKit kit(Device(64));
    bbt2test::Params p = MbbsParts({{0, 3, 3}, {3, 6, 6}});
    p.emplace_back("ALG_MBBS: BBS 0 partition", 5);  // partitions 2 .. 5 unused
    p.emplace_back("BB-Table reserved block number", 2);
    SetParams(kit, p);
    BadBlockMgr& s = kit.Build(249);
    // Socket 3: block 62 bad, the only other candidate is 63.
    ASSERT_EQ(kit.PowerUp(Info(64, {{3, {62, 4}}})), PowerUpResult::Passed);
    EXPECT_EQ(Translate(s, 63), (std::vector<uint32_t>{63, 63, 63, 63}));
    EXPECT_EQ(Translate(s, 62), (std::vector<uint32_t>{62, 62, 62, kNone}));  // no mirror on socket 3
    EXPECT_EQ(Translate(s, 4)[3], kNone);
    EXPECT_EQ(Translate(s, 5)[3], 5u);
    EXPECT_TRUE(kit.Host().failReports.empty());
}

// Tables written on the chips, then the engine's table scan.
struct ScanCase {
    const char* what;
    std::vector<int> withTable;  // sockets whose candidate block carries a table
    bool damaged;                // socket 0's copy has a wrong code byte
    uint32_t detection;
    bool fromTables;
};

TEST(Bch4, ReadBackFromTheChips) {
    const ScanCase cases[] = {
        {"tables on all sockets", {0, 1, 2, 3}, false, 1, true},
        {"a table on some sockets: the engine's mark scan", {0, 2}, false, 2, false},
        {"a damaged code: the mark scan", {0, 1, 2, 3}, true, 2, false},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(Device(64));
        SetParams(kit, bbt2test::Bch4Row());
        kit.Host().values["bad block detection"] = c.detection;
        kit.Host().curDevOp = AlgorithmTypes::DEV_OP_PROGRAM;
        kit.Build(249);
        // The tables say block 20 is bad on every socket (version 7); the
        // factory marks say block 30 on socket 1. Socket 2's table is in the
        // second candidate (62).
        for (int sk : c.withTable) {
            std::vector<uint8_t> logical = LogicalTable({20}, sk == 2 ? "1tbB" : "Bbt0", 7);
            std::vector<uint8_t> phys = Physical(logical);
            if (c.damaged && sk == 0) phys[512] ^= 0x01;
            kit.Chips().Program(sk, sk == 2 ? 62 : 63, 0, phys);
        }
        kit.Chips().MarkBad(1, 30);
        ASSERT_EQ(kit.ScanPowerUp(), PowerUpResult::Passed);
        const std::vector<uint8_t>& info = kit.Info();
        if (c.fromTables) {
            EXPECT_EQ(info[20], 0x0F);
            EXPECT_EQ(info[30], 0x00);
            // Rewritten with the chip's map and version 8, plus the listed blocks.
            const uint8_t* p = PageGet(kit, 63, 0).For(0);
            EXPECT_EQ(p[2108], 8);
            EXPECT_EQ(skiptest::Bytes(p, kPage), Physical(LogicalTable({20}, "Bbt0", 8)));
        } else {
            EXPECT_EQ(info[20], 0x00);
            EXPECT_EQ(info[30], 0x02);
            // A socket whose copy did not count (none, or a damaged one) gets
            // a fresh table of its listed blocks, version 0; a socket whose
            // copy counted keeps its map and version, raised by one.
            const int fresh = c.damaged ? 0 : 1, kept = c.damaged ? 1 : 0;
            const std::vector<uint32_t> listed = fresh == 1 ? std::vector<uint32_t>{30} : std::vector<uint32_t>{};
            const skiptest::PageOut o = PageGet(kit, 63, 0);
            EXPECT_EQ(skiptest::Bytes(o.For(fresh), kPage), Physical(LogicalTable(listed, "Bbt0", 0)));
            const std::vector<uint32_t> keptBad = kept == 1 ? std::vector<uint32_t>{20, 30} : std::vector<uint32_t>{20};
            EXPECT_EQ(skiptest::Bytes(o.For(kept), kPage), Physical(LogicalTable(keptBad, "Bbt0", 8)));
        }
    }
}

// A power-up for anything but programming keeps the version of a table
// found on the chips (a separate verify compares against what is there);
// a programming pass raises it.
TEST(Bch4, VersionGrowsOnlyForAProgrammingPass) {
    const AlgorithmTypes::DEV_OP_E ops[] = {AlgorithmTypes::DEV_OP_VERIFY, AlgorithmTypes::DEV_OP_READ,
                                            AlgorithmTypes::DEV_OP_PROG_VERIFY};
    for (AlgorithmTypes::DEV_OP_E op : ops) {
        SCOPED_TRACE(static_cast<int>(op));
        SchemeKit kit(Device(64));
        SetParams(kit, bbt2test::Bch4Row());
        kit.Host().values["bad block detection"] = 1;
        kit.Host().curDevOp = op;
        kit.Build(249);
        for (int sk = 0; sk < 4; ++sk) kit.Chips().Program(sk, 63, 0, Physical(LogicalTable({20}, "Bbt0", 7)));
        ASSERT_EQ(kit.ScanPowerUp(), PowerUpResult::Passed);
        EXPECT_EQ(PageGet(kit, 63, 0).For(3)[2108], op == AlgorithmTypes::DEV_OP_PROG_VERIFY ? 8 : 7);
    }
}

TEST(Bch4, Refusals) {
    struct Refusal {
        const char* what;
        bbmtest::Geometry geo;
        bbt2test::Params params;
        unsigned refuseAlloc;
        const char* text;
    };
    auto with = [](bbt2test::Params p, const char* name, uint32_t v) {
        p.emplace_back(name, v);
        return p;
    };
    bbmtest::Geometry small = Device(64);
    small.page_size = 512;
    small.spare_words = 16;
    const bbt2test::Params row = bbt2test::Bch4Row();
    // clang-format off
    const Refusal cases[] = {
        {"small pages", small, row, 0, "This BBM only support large page device."},
        {"blocks group 0", Device(64), with(row, "MBBS BCH4: Blocks Group for U-Boot", 0), 0,
         "Invalid setting for \"MBBS BCH4: Blocks Group for U-Boot\""},
        {"boot length not a multiple", Device(64), with(row, "MBBS BCH4: Blocks Group for U-Boot", 4), 0,
         "U-Boot Size must be multiple of Blocks Group."},
        {"BBS index 16", Device(64), with(row, "ALG_MBBS: BBS 0 partition", 16), 0,
         "Invalid setting for \"ALG_MBBS: BBS 0 partition\""},
        {"data running into the next partition", Device(64), MbbsParts({{0, 9, 9}, {6, 4, 6}}), 0, "Partition overlap."},
        {"group partition past the device", Device(64), MbbsParts({{60, 3, 6}}), 0,
         "Partition End Address exceeds device size."},
        {"size below length", Device(64), MbbsParts({{0, 6, 3}}), 0, "Partition size too small for data."},
        {"table location", Device(64), with(row, "BB-Table location", 64), 0,
         "BB-Table location or reserved block number error."},
        {"one reserved block", Device(64), with(row, "BB-Table reserved block number", 1), 0,
         "BB-Table location or reserved block number error."},
        {"a map refused", Device(64), row, 1, "Malloc is not successful."},
    };
    // clang-format on
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        SetParams(kit, c.params);
        if (c.refuseAlloc != 0) kit.Host().memAllocRefuseAt = kit.Host().MemAllocCalls() + c.refuseAlloc;
        EXPECT_TRUE(Raises([&] { kit.Build(249); }, ALGERR_GENERAL, c.text));
    }
}

TEST(Bch4, StopAnswerAfterTheMaps) {
    SchemeKit kit(Device(64));
    SetParams(kit, bbt2test::Bch4Row());
    BadBlockMgr& s = kit.Build(249);
    kit.Host().failAnswer = 0;
    EXPECT_EQ(kit.PowerUp(Info(64, {{0, {3, 4, 5}}})), PowerUpResult::BadBlocksReadFailed);
    EXPECT_EQ(Translate(s, 9)[0], 9u);    // the skip partition was mapped
    EXPECT_EQ(Translate(s, 63)[0], 63u);  // and the table blocks
    (void)ose::DebugConsoleTake();
    kit.Destroy();
    EXPECT_NE(ose::DebugConsoleTake().find("BBMgr_MBBS_MPF_BCH4: dtor\n"), std::string::npos);
    EXPECT_EQ(kit.Host().LiveHostBuffers(), 0);
}

}  // namespace
