// The partition schemes' program flags, maps, capacity reports and table
// refusals, on the 2048-block device of the examples.
#include <gtest/gtest.h>

#include "platform/ose.h"
#include "qmp_test_support.h"

namespace {

using namespace qmptest;
using testsupport::Raised;

// Partition 1: blocks 0 .. 99 with 90 data blocks; partition 2: 100 .. 299
// with 180; the rest not in use.
const std::vector<Part> kTwoParts = {{0, 99, 90}, {100, 299, 180}};

// Sixteen partitions of 128 blocks each; the last one's data end at block
// `lastDataEnd` (exclusive).
std::vector<Part> SixteenParts(uint32_t lastDataEnd) {
    std::vector<Part> p;
    for (uint32_t n = 0; n < 16; ++n) p.push_back(Part{128 * n, 128 * n + 127, 128});
    p[15].length = lastDataEnd - p[15].start;
    return p;
}

// ---------------------------------------------------------------- program flags

struct FlagCase {
    const char* what;
    uint32_t id;
    const char* prefix;  // parameter names
    std::vector<Part> parts;
    Calls want;
};

TEST(QmpFlags, CallsInTheirOrderForEachRule) {
    // The gap rule from partition 16 down: 13 entries without a gap, the tail
    // after partition 2's data (2047 .. 280), the gap after partition 1's
    // data (99 .. 90), nothing before partition 1; one update per entry.
    const Calls gapRule = Calls().Update(13).ClearDown(2047, 280).Update().ClearDown(99, 90).Update().Update();
    const Calls gapRuleNoUpdates = Calls().ClearDown(2047, 280).ClearDown(99, 90);
    // Every block cleared, then the data blocks set; no update.
    const Calls dataOnly = Calls().Up(0, 2047, 0).Up(0, 89, 1).Up(100, 279, 1);
    const FlagCase cases[] = {
        {"QualcommMPF", 26, "QMP Partition %u", kTwoParts, gapRule},
        {"OMAP", 217, "QMP Partition %u", kTwoParts, gapRule},
        {"BRCM", 231, "QMP Partition %u", kTwoParts, gapRule},
        {"Infinion", 136, "IMP Partition %u", kTwoParts, gapRule},
        {"Harman", 190, "QMP Partition %u", kTwoParts, gapRule},
        {"SkipMPF_MLC", 153, "QMP Partition %u", kTwoParts, gapRule},
        {"Harman V2", 221, "QMP Partition %u", kTwoParts, gapRule},
        {"Broadcom", 86, "QMP Partition %u", kTwoParts, gapRule},
        {"spBBM", 219, "QMP Partition %u", kTwoParts, gapRule},
        {"Marvell", 105, "QMP Partition %u", kTwoParts, gapRuleNoUpdates},
        {"GenericMPF", 116, "QMP Partition %u", kTwoParts, dataOnly},
        {"X-Loader", 114, "QMP Partition %u", kTwoParts, dataOnly},
        {"NFC MPF", 129, "QMP Partition %u", kTwoParts, dataOnly},
        // Partition 16's data up to the device end: no tail; ending at 1999:
        // 2047 .. 2000 cleared first (Marvell keeps them).
        {"16 in use, data to the end", 26, "QMP Partition %u", SixteenParts(2048), Calls().Update(16)},
        {"16 in use, data to 1999", 26, "QMP Partition %u", SixteenParts(2000),
         Calls().ClearDown(2047, 2000).Update(16)},
        {"Marvell, 16 in use, data to 1999", 105, "QMP Partition %u", SixteenParts(2000), Calls()},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(Device2048());
        SetParts(kit.Host(), c.parts, c.prefix);
        kit.Build(c.id);
        EXPECT_EQ(FirstDifference(kit.Host().sectorLog, c.want.Get()), "");
    }
}

struct OffsetFlagCase {
    const char* what;
    uint32_t id;
    std::vector<Part> parts;
    unsigned count;
    uint32_t d;
    Calls want;
};

TEST(QmpFlags, OffsetSchemesKeepOnlyTheShiftedDataOfEntriesInUse) {
    // clang-format off
    const OffsetFlagCase cases[] = {
        // D = 0, P = 2: 0 .. 89 and 100 .. 279 keep their flags; one update.
        {"v2.1, D = 0", 115, kTwoParts, 2, 0, Calls().Up(90, 99, 0).Up(280, 2047, 0).Update()},
        {"L300, D = 0", 182, kTwoParts, 2, 0, Calls().Up(90, 99, 0).Up(280, 2047, 0).Update()},
        // D = 2: blocks 0 and 1 cleared first, then 12 .. 91 keep theirs.
        {"v2.1, D = 2", 115, {{10, 99, 80}}, 1, 2, Calls().Up(0, 1, 0).Up(0, 11, 0).Up(92, 2047, 0).Update()},
        // An entry not in use keeps nothing, whatever its length says.
        {"v2.1, unused entry", 115, {{10, 99, 80}, {kNone, kNone, 500}}, 2, 0,
         Calls().Up(0, 9, 0).Up(90, 2047, 0).Update()},
    };
    // clang-format on
    for (const OffsetFlagCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(Device2048());
        SetOffsetParts(kit.Host(), kit.Geo(), c.parts, c.count, c.d);
        kit.Build(c.id);
        EXPECT_EQ(FirstDifference(kit.Host().sectorLog, c.want.Get()), "");
    }
}

// ---------------------------------------------------------------- refusals at Initialize

struct RefusalCase {
    const char* what;
    uint32_t id;
    std::vector<Part> parts;
    const char* text;
    bool flagsBefore;  // the refusal comes after some program flags were set
};

TEST(QmpTable, RefusalsOfTheTable) {
    const char* kOverlap = "Partition overlap.";
    const char* kTooLong = "Partition length exceeds partition size.";
    // clang-format off
    const RefusalCase cases[] = {
        {"end past the device", 26, {{0, 2049, 10}}, "Partition End Address exceeds device size.", false},
        {"end past the device, entry not in use", 26, {{0, 99, 90}, {kNone, 2049, 0}},
         "Partition End Address exceeds device size.", false},
        {"length above size", 26, {{0, 9, 11}}, kTooLong, false},
        {"length above size, GenericMPF", 116, {{0, 9, 11}}, kTooLong, false},
        {"entry in use after one not in use", 26, {{0, 99, 90}, kUnusedPart, {200, 299, 10}}, kOverlap, false},
        {"partition 1 not in use", 190, {kUnusedPart, {200, 299, 10}}, kOverlap, false},
        {"data past the next start", 105, {{0, 99, 90}, {80, 199, 10}}, kOverlap, false},
        {"starts out of order", 136, {{100, 199, 90}, {0, 99, 10}}, kOverlap, false},
        {"data past the device end", 86, {{2000, 2048, 49}}, kOverlap, false},
    };
    // clang-format on
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(Device2048());
        SetTableFor(kit, c.id, c.parts);
        const FlashProgError e = Raised([&] { kit.Build(c.id); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_EQ(kit.Host().sectorLog.empty(), !c.flagsBefore);
    }
}

TEST(QmpTable, GenericMpfStartAndLengthRefusalsComeAfterTheEarlierEntriesFlags) {
    // Partition 2 starts at 100 with 2000 data blocks (its end all ones, so
    // the length fits the size): 2100 > 2048 is refused once partition 1's
    // data blocks are set. A start with its top bit set, or past 2048, is
    // refused the same way.
    struct Case {
        Part second;
        const char* text;
    };
    const Case cases[] = {
        {{100, kNone, 2000}, "Partition Length is invalid value."},
        {{2048, kNone, 0}, nullptr},  // start 2048 and start + length 2048 pass
        {{2049, kNone, 0}, "Partition Start Address is invalid value."},
        {{0x80000000u, kNone, 1}, "Partition Start Address is invalid value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second.start);
        SchemeKit kit(Device2048());
        SetParts(kit.Host(), {{0, 99, 90}, c.second});
        if (c.text == nullptr) {
            kit.Build(116);
            EXPECT_EQ(FirstDifference(kit.Host().sectorLog, Calls().Up(0, 2047, 0).Up(0, 89, 1).Get()), "");
            continue;
        }
        EXPECT_EQ(Raised([&] { kit.Build(116); }).Text(), c.text);
        EXPECT_EQ(FirstDifference(kit.Host().sectorLog, Calls().Up(0, 2047, 0).Up(0, 89, 1).Get()), "");
    }
}

TEST(QmpTable, MissingParametersAreNamedAsTheSchemeNamesThem) {
    struct Case {
        uint32_t id;
        const char* missing;
    };
    const Case cases[] = {
        {26, "QMP Partition 3 End"},
        {136, "IMP Partition 3 End"},
        {115, "QMP Partition 1 Length"},
        {221, "QMP Partition 6 validpagecnt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        SchemeKit kit(Device2048());
        if (c.id == 221) {
            std::vector<Part> six;
            for (uint32_t n = 0; n < 6; ++n) six.push_back(Part{100 * n, 100 * n + 99, 90});
            SetParts(kit.Host(), six);
            kit.Host().values["QMP Partition 5 validpagecnt"] = 1;
        } else {
            SetTableFor(kit, c.id, kTwoParts);
        }
        kit.Host().values.erase(c.missing);
        const FlashProgError e = Raised([&] { kit.Build(c.id); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), std::string("Missing parameter: ") + c.missing);
    }
}

TEST(QmpTable, OffsetSchemeRefusals) {
    struct Case {
        const char* what;
        uint32_t id;
        uint32_t count;
        uint32_t offset;  // "QMP Data Offset" in bus words
        const char* text;
        bool flagsBefore;
    };
    const uint32_t w = 135168;  // words per block on this device
    const Case cases[] = {
        {"no partitions", 115, 0, 0, "Image Error: Number of Partitions set to 0.", false},
        {"more partitions than blocks", 182, 2049, 0, "Invalid setting for \"QMP Max Partitions\"", false},
        {"offset not a whole block", 115, 2, 135000, "This algorithm only supports data beginning at a block offset.",
         false},
        // L300 refuses a length above the size; v2.1 reports it at power-up.
        {"length above size", 182, 2, 2 * w, "Partition length exceeds partition size.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(Device2048());
        SetParts(kit.Host(), {{0, 99, 90}, {100, 109, 11}}, "QMP Partition %u", 0, c.count < 16 ? c.count : 16);
        kit.Host().values["QMP Max Partitions"] = c.count;
        kit.Host().values["QMP Data Offset"] = c.offset;
        const FlashProgError e = Raised([&] { kit.Build(c.id); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_EQ(kit.Host().sectorLog.empty(), !c.flagsBefore);
    }
}

// ---------------------------------------------------------------- maps

TEST(QmpMaps, SkipInsideEachPartitionIntoItsReserve) {
    // Socket 0's bad blocks 5, 6 and 120: partition 1 maps 0 .. 4 -> 0 .. 4
    // and 5 .. 99 -> 7 .. 101; partition 2 maps 100 .. 119 -> 100 .. 119 and
    // 120 .. 299 -> 121 .. 300. Logical 300 and up: no block.
    for (uint32_t id : {26u, 217u, 231u, 116u, 114u, 129u, 105u, 190u, 153u, 221u, 219u}) {
        SCOPED_TRACE(testing::Message() << "scheme " << id);
        SchemeKit kit(Device2048());
        SetParts(kit.Host(), kTwoParts);
        BadBlockMgr& s = kit.Build(id);
        ASSERT_EQ(kit.PowerUp(BadOn(kit.Geo(), 0, {5, 6, 120})), bbmtest::PowerUpResult::Passed);
        EXPECT_TRUE(kit.Host().failReports.empty());
        for (uint32_t l = 0; l < 300; ++l) {
            const uint32_t want = l < 5 ? l : l < 100 ? l + 2 : l < 120 ? l : l + 1;
            ASSERT_EQ(Translate(s, l), (std::vector<uint32_t>{want, l, l, l})) << "logical " << l;
        }
        for (uint32_t l : {300u, 1000u, 2047u}) EXPECT_EQ(Translate(s, l), std::vector<uint32_t>(4, kNone));
    }
}

TEST(QmpMaps, OffsetSchemesCountPhysicalBlocksFromStartMinusD) {
    // D = 2, entry 0: 10 .. 99 with 80 data blocks, no bad block: logical
    // 10 -> 8, 12 -> 10, 99 -> 97.
    SchemeKit kit(Device2048());
    SetOffsetParts(kit.Host(), kit.Geo(), {{10, 99, 80}}, 1, 2);
    BadBlockMgr& s = kit.Build(115);
    kit.PowerUp({});
    EXPECT_EQ(Translate(s, 10)[0], 8u);
    EXPECT_EQ(Translate(s, 12)[0], 10u);
    EXPECT_EQ(Translate(s, 99)[0], 97u);
    EXPECT_EQ(Translate(s, 100)[0], kNone);
}

TEST(QmpMaps, L300PartitionZeroIsOneToOneAndItsWalkNeverLandsOnABadBlock) {
    {
        // D = 0, entry 0: 0 .. 9; socket 1 has bad block 4: logical 4 has no
        // block there, the rest map to themselves; no report.
        SchemeKit kit(Device2048());
        SetOffsetParts(kit.Host(), kit.Geo(), {{0, 9, 10}}, 1, 0);
        BadBlockMgr& s = kit.Build(182);
        kit.PowerUp(BadOn(kit.Geo(), 1, {4}));
        for (uint32_t l = 0; l < 10; ++l)
            EXPECT_EQ(Translate(s, l), (std::vector<uint32_t>{l, l == 4 ? kNone : l, l, l})) << "logical " << l;
        EXPECT_TRUE(kit.Host().failReports.empty());
    }
    {
        // D = 5, socket 0's list {95, 150}, entry 1 = 100 .. 199: the walk
        // starts at 95 (bad) and passes 150 as well: logical 100 -> 96,
        // 153 -> 149, 154 -> 151.
        SchemeKit kit(Device2048());
        SetOffsetParts(kit.Host(), kit.Geo(), {kUnusedPart, {100, 199, 90}}, 2, 5);
        BadBlockMgr& s = kit.Build(182);
        kit.PowerUp(BadOn(kit.Geo(), 0, {95, 150}));
        EXPECT_EQ(Translate(s, 100)[0], 96u);
        EXPECT_EQ(Translate(s, 153)[0], 149u);
        EXPECT_EQ(Translate(s, 154)[0], 151u);
        EXPECT_EQ(Translate(s, 100)[1], 95u);  // a socket without bad blocks
    }
}

TEST(QmpMaps, PartitionZeroEndAtTheDeviceEndStopsThePowerUp) {
    // L300's one-to-one partition 0 gets the end assertion too: an end of
    // m_dev_blocks never writes past the map.
    SchemeKit kit(Device2048());
    SetOffsetParts(kit.Host(), kit.Geo(), {{2000, 2048, 10}}, 1, 0);
    kit.Build(182);
    const FlashProgError e = Raised([&] { kit.PowerUp({}); });
    EXPECT_EQ(e.Code(), ALGERR_ASSERT);
    EXPECT_EQ(e.Text(), "assert failed: endPart<m_dev_blocks");
}

TEST(QmpMaps, BroadcomMapsThroughTheXorWindow) {
    struct Case {
        const char* what;
        uint32_t blocks;
        std::vector<uint32_t> badOnSocket1;
        std::vector<std::pair<uint32_t, uint32_t>> logicalToPhys;  // socket 1
    };
    const Case cases[] = {
        {"no bad block", 2048, {}, {{0, 2016}, {31, 2047}, {32, 1984}, {96, 1920}, {99, 1923}}},
        {"physical 2017 bad (view 1)", 2048, {2017}, {{0, 2016}, {1, 2018}, {30, 2047}, {31, 1984}}},
        {"128 MiB device", 1024, {}, {{0, 992}, {32, 960}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry g = Device2048();
        g.dev_blocks = c.blocks;
        SchemeKit kit(g);
        SetParts(kit.Host(), {{0, 99, 98}});
        BadBlockMgr& s = kit.Build(86);
        ASSERT_EQ(kit.PowerUp(BadOn(g, 1, c.badOnSocket1)), bbmtest::PowerUpResult::Passed);
        for (const auto& lp : c.logicalToPhys) EXPECT_EQ(Translate(s, lp.first)[1], lp.second) << lp.first;
        EXPECT_TRUE(kit.Host().failReports.empty());
    }
}

TEST(QmpMaps, BroadcomCountsBadBlocksInTheTargetsView) {
    // Partition [0, 99] without reserve: physical 2017 (view 1) is inside it
    // and fails socket 1; physical 0 (view 2016) is not (the base still
    // reports a bad block 0).
    struct Case {
        uint32_t bad;
        bool fails;
    };
    for (const Case& c : {Case{2017, true}, Case{0, false}}) {
        SCOPED_TRACE(c.bad);
        SchemeKit kit(Device2048());
        SetParts(kit.Host(), {{0, 99, 100}});
        kit.Build(86);
        kit.PowerUp(BadOn(kit.Geo(), 1, {c.bad}));
        unsigned shortLines = 0;
        for (const std::string& l : kit.Host().evtlog) shortLines += l == "Not enough blocks in partition 0 on DUT3 \n";
        EXPECT_EQ(shortLines, c.fails ? 1u : 0u);
        ASSERT_EQ(kit.Host().failReports.size(), 1u);
        EXPECT_EQ(kit.Host().failReports[0], (TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 0x02, 0, 1}));
    }
}

TEST(QmpMaps, BroadcomStartOffsetAndItsWindow) {
    {
        SchemeKit kit(Device2048());
        SetParts(kit.Host(), kTwoParts);
        ose::DebugConsoleTake();
        kit.Build(86);
        EXPECT_NE(ose::DebugConsoleTake().find("m_dev_blocks = 2048, m_dwStartOffset = 0x10000000\n"),
                  std::string::npos);
        EXPECT_EQ(kit.Scheme()->HasSpecialBBmark(), 0);
        EXPECT_EQ(kit.Scheme()->GetSpecialBBmark(), nullptr);
    }
    {
        // 1 GiB of main area: a partition from block 4096 (0x20000000 / B) on
        // lies outside the window.
        Geometry g = Device2048();
        g.dev_blocks = 8192;
        SchemeKit kit(g);
        SetParts(kit.Host(), {{0, 4095, 4000}, {4096, 4199, 100}});
        EXPECT_EQ(Raised([&] { kit.Build(86); }).Text(), "Partition Start Address is invalid value.");
        EXPECT_TRUE(kit.Host().sectorLog.empty());
    }
}

// ---------------------------------------------------------------- reports at power-up

TEST(QmpReports, AnOverfilledPartitionFailsItsSocketAndTheMapIsBuiltAllTheSame) {
    struct Case {
        uint32_t id;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {26, "Not enough blocks in partition 1 on SKT 2 \n"},
        {217, "Not enough blocks in partition 1 on SKT 2 \n"},
        {116, "Not enough blocks in partition 1 on DUT2 \n"},
        {105, "Not enough blocks in partition 1 on DUT2 \n"},
        {136, "Not enough blocks in partition 1 on DUT2 \n"},
        {190, "Not enough blocks in partition 1 on DUT2 \n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << c.id);
        // Partition 2 (index 1): 100 .. 109, size 10 and length 10; one bad
        // block on socket index 2 (socket number 2).
        SchemeKit kit(Device2048());
        SetTableFor(kit, c.id, {{0, 99, 90}, {100, 109, 10}});
        BadBlockMgr& s = kit.Build(c.id);
        EXPECT_EQ(kit.PowerUp(BadOn(kit.Geo(), 2, {103})), bbmtest::PowerUpResult::Passed);
        ASSERT_EQ(kit.Host().failReports.size(), 1u);
        EXPECT_EQ(kit.Host().failReports[0], (TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 0x04, 0, 1}));
        EXPECT_EQ(kit.Host().evtlog.back(), c.text);
        EXPECT_EQ(Translate(s, 103)[2], 104u);
        EXPECT_EQ(Translate(s, 109)[2], 110u);
    }
}

TEST(QmpReports, AStopAnswerEndsThePowerUpOnceEveryMapIsBuilt) {
    // Sockets 0 and 3 overfill partition 2; the host answers 0 (stop):
    // both are reported and socket 3's map is built before the power-up ends.
    for (uint32_t id : {26u, 116u, 115u, 182u, 86u}) {
        SCOPED_TRACE(testing::Message() << "scheme " << id);
        SchemeKit kit(Device2048());
        SetTableFor(kit, id, {{0, 99, 90}, {100, 109, 10}});
        BadBlockMgr& s = kit.Build(id);
        kit.Host().failAnswer = 0;
        std::vector<uint8_t> info = BadOn(kit.Geo(), 0, {105});
        info = BadOn(kit.Geo(), 3, {5, 105}, info);
        // Broadcom: views 5 and 105 are the physical blocks 2016 + 5 and
        // (63 - 105 / 32) * 32 + 105 % 32 = 1929; logical 50 passes view 5
        // and lands on view 51 = physical 62 * 32 + 19 = 2003.
        if (id == 86) info = BadOn(kit.Geo(), 3, {2021, 1929}, BadOn(kit.Geo(), 0, {1929}));
        EXPECT_EQ(kit.PowerUp(info), bbmtest::PowerUpResult::BadBlocksReadFailed);
        EXPECT_EQ(kit.Host().failReports.size(), 2u);
        // (L300's partition 0 is mapped one to one.)
        EXPECT_EQ(Translate(s, 50)[3], id == 86 ? 2003u : id == 182 ? 50u : 51u);
    }
}

TEST(QmpReports, V21ReportsALengthAboveItsSizeBySignedCount) {
    // No bad block at all: 0 - (10 - 11) = 1 > 0 reports every socket.
    SchemeKit kit(Device2048());
    SetOffsetParts(kit.Host(), kit.Geo(), {{0, 99, 90}, {100, 109, 11}}, 2, 0);
    kit.Build(115);
    EXPECT_EQ(kit.PowerUp({}), bbmtest::PowerUpResult::Passed);
    ASSERT_EQ(kit.Host().failReports.size(), 4u);
    EXPECT_EQ(kit.Host().evtlog.back(), "Not enough blocks in partition 1 on DUT1 \n");
}

TEST(QmpReports, L300ReportsBadBlock7ForEveryEntryAfterPartitionZero) {
    SchemeKit kit(Device2048());
    SetOffsetParts(kit.Host(), kit.Geo(), {kUnusedPart, {100, 199, 90}, {200, 299, 90}, {300, 399, 90}}, 4, 0);
    kit.Build(182);
    kit.PowerUp(BadOn(kit.Geo(), 0, {7}));
    unsigned lines = 0;
    for (const std::string& l : kit.Host().evtlog) lines += l == "Block#7 is bad on DUT4 \n";
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(kit.Host().failReports.size(), 3u);
    for (const auto& f : kit.Host().failReports)
        EXPECT_EQ(f, (TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 0x01, 0, 1}));
}

TEST(QmpReports, AnEndAtTheDeviceEndPassesInitializeAndStopsThePowerUp) {
    for (uint32_t id : {26u, 116u, 115u}) {
        SCOPED_TRACE(testing::Message() << "scheme " << id);
        SchemeKit kit(Device2048());
        SetTableFor(kit, id, {{0, 99, 90}, {100, 2048, 180}});
        kit.Build(id);
        const FlashProgError e = Raised([&] { kit.PowerUp({}); });
        EXPECT_EQ(e.Code(), ALGERR_ASSERT);
        EXPECT_EQ(e.Text(), "assert failed: endPart<m_dev_blocks");
    }
}

// ---------------------------------------------------------------- host memory

TEST(QmpMemory, ARefusedMapOrTableRaisesAndLeavesNoMarkTableAnswer) {
    // The n-th MemAlloc of Initialize refused: the four maps come first, the
    // mark table last.
    for (unsigned refuse : {1u, 4u, 5u}) {
        SCOPED_TRACE(refuse);
        SchemeKit kit(Device2048());
        SetParts(kit.Host(), kTwoParts);
        kit.Host().memAllocRefuseAt = kit.Host().MemAllocCalls() + refuse;
        const FlashProgError e = Raised([&] { kit.Build(26); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), "Malloc is not successful.");
        ASSERT_NE(kit.Scheme(), nullptr);
        EXPECT_EQ(kit.Scheme()->HasSpecialBBmark(), 0);
        uint32_t phys[4] = {};
        kit.Scheme()->BlockNumTranslate(0, phys);  // never through a null map
        EXPECT_EQ(phys[0], kNone);
    }
}

}  // namespace
