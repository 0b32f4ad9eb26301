// The skip-style schemes with one difference from "Skip Bad Blocks" each:
// their mark tables, where their blocks land and how many there are, how
// they fail sockets at power-up, the pages they leave unprogrammed and their
// refusals. Expected values are worked out by hand from the bad-block lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bbm/scheme_kit.h"
#include "bbm/skip/SkipErasedPages.h"
#include "bbm/skip/SkipProtectedArea.h"
#include "bbm/skip/SkipStyle.h"
#include "platform/ose.h"
#include "raised.h"
#include "vtable_index.h"

namespace {

using bbmtest::Geometry;
using bbmtest::PowerUpResult;
using bbmtest::SchemeKit;
using bbmtest::TestHost;
using Params = std::vector<std::pair<std::string, uint32_t>>;
using BadLists = std::vector<std::vector<uint32_t>>;  // per socket

const char kRGBStart[] = "Required good block area: Start block";
const char kRGBCount[] = "Required good block area: Number of blocks";
const char kOffset[] = "Bad Block Marker Offset";
const char kMasks[] = "Bad Block Mark Masks";
const char kPRA[] = "Blocks of Private Area";

// A device of 64 blocks; the spare area of 64 bus words that schemes for
// large-page devices require.
Geometry Large(uint8_t bits = 8) {
    Geometry g;
    g.spare_words = 64;
    g.word_bits = bits;
    return g;
}
Geometry Small(uint8_t bits = 8) {
    Geometry g;
    g.word_bits = bits;
    return g;
}
// A device of `blocks` blocks (2 allowed bad) for an image of `image` blocks.
Geometry Tiny(uint32_t blocks, uint32_t image) {
    Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = image;
    g.blk_bad_max = 2;
    return g;
}

std::vector<uint8_t> InfoOf(const BadLists& bad, uint32_t blocks) {
    std::vector<uint8_t> info(blocks, 0);
    for (size_t s = 0; s < bad.size(); ++s)
        for (uint32_t b : bad[s]) info[b] |= static_cast<uint8_t>(1u << s);
    return info;
}

void SetParams(SchemeKit& kit, const Params& params) {
    for (const auto& kv : params) kit.Host().values[kv.first] = kv.second;
}

// The error fn raised: its code, file and text (the line is the source's own).
::testing::AssertionResult RaisedError(const std::function<void()>& fn, int code, const std::string& file,
                                       const std::string& text) {
    const FlashProgError e = testsupport::Raised(fn);
    if (e.Code() == code && e.File() == file && e.Text() == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised (" << e.Code() << ", \"" << e.File() << "\", \"" << e.Text()
                                         << "\"), expected (" << code << ", \"" << file << "\", \"" << text << "\")";
}

std::string SourceOf(const char* cls) { return std::string("bbm/skip/") + cls + ".cpp"; }

// ---------------------------------------------------------------- mark tables

struct TableCase {
    const char* what;
    uint32_t id;
    Geometry geo;
    Params params;
    int has;                             // HasSpecialBBmark
    uint32_t length;                     // entries compared
    std::map<uint32_t, uint16_t> marks;  // entries other than 0 (the end code included)
};

TEST(SkipMarkTables, WholeTablePerCase) {
    // clang-format off
    const TableCase cases[] = {
        {"60, x8, offset 3: bytes 0, 5 and 3", 60, Small(), {{kOffset, 3}}, 1, 32, {{0, 3}, {3, 3}, {5, 3}, {31, 15}}},
        {"60, x8, offset 30: the last entry before the end code", 60, Small(), {{kOffset, 30}}, 1, 32,
         {{0, 3}, {5, 3}, {30, 3}, {31, 15}}},
        {"60, x8, offset 0 with masks 2: masks unused on x8", 60, Small(), {{kOffset, 0}, {kMasks, 2}}, 1, 32,
         {{0, 3}, {5, 3}, {31, 15}}},
        {"60, x16, offset 3, masks 0: whole words", 60, Small(16), {{kOffset, 3}, {kMasks, 0}}, 1, 32,
         {{0, 1}, {3, 1}, {5, 1}, {31, 15}}},
        {"60, x16, offset 2, masks 1: bits 0-7", 60, Small(16), {{kOffset, 2}, {kMasks, 1}}, 1, 32,
         {{0, 3}, {2, 3}, {5, 3}, {31, 15}}},
        {"60, x16, offset 1, masks 2: bits 8-15", 60, Small(16), {{kOffset, 1}, {kMasks, 2}}, 1, 32,
         {{0, 5}, {1, 5}, {5, 5}, {31, 15}}},
        {"150, x8: byte 5 alone", 150, Small(), {}, 1, 64, {{5, 3}, {63, 15}}},
        {"146, x8: bytes 0, 1 and 5", 146, Small(), {}, 1, 7, {{0, 3}, {1, 3}, {5, 3}, {6, 15}}},
        {"146, x16: the same entries", 146, Small(16), {}, 1, 7, {{0, 3}, {1, 3}, {5, 3}, {6, 15}}},
        {"88, x8: bytes 5, 21, 37, 53 OR, not declared", 88, Large(), {}, 0, 64,
         {{5, 4}, {21, 4}, {37, 4}, {53, 4}, {63, 15}}},
        {"88, x16: word 0, not declared", 88, Large(16), {}, 0, 64, {{0, 1}, {63, 15}}},
        {"94, x8: byte 5, not declared", 94, Large(), {{kRGBStart, 0}, {kRGBCount, 0}}, 0, 64, {{5, 3}, {63, 15}}},
        {"94, x16: word 0, not declared", 94, Large(16), {{kRGBStart, 0}, {kRGBCount, 0}}, 0, 64, {{0, 1}, {63, 15}}},
    };
    // clang-format on
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        SetParams(kit, c.params);
        BadBlockMgr& s = kit.Build(c.id);
        EXPECT_EQ(s.HasSpecialBBmark(), c.has);
        const uint16_t* t = s.GetSpecialBBmark();
        ASSERT_NE(t, nullptr);
        std::vector<uint16_t> want(c.length, 0), got(t, t + c.length);
        for (const auto& kv : c.marks) want[kv.first] = kv.second;
        EXPECT_EQ(got, want);
        // The table is built once: a second Initialize with other parameters
        // keeps it.
        kit.Host().values[kOffset] = 7;
        kit.Host().values[kMasks] = 1;
        s.Initialize();
        EXPECT_EQ(s.GetSpecialBBmark(), t);
        EXPECT_EQ(std::vector<uint16_t>(t, t + c.length), want);
        ose::DebugConsoleTake();
    }
}

struct RefusalCase {
    const char* what;
    uint32_t id;
    Geometry geo;
    Params params;
    bool refuseMemory;  // the host refuses the scheme's first MemAlloc
    const char* cls;    // the raising source
    const char* text;
    bool raisesAgain;  // a second Initialize raises the same (no table left behind)
};

TEST(SkipMarkTables, RefusalsKeepNoTable) {
    const char* kWidth = "device data width specified niether 16 nor 8!?";
    // clang-format off
    const RefusalCase cases[] = {
        {"60 without its offset", 60, Small(), {}, false, "BBMgr_Skip_BBMark", "Missing parameter: Bad Block Marker Offset",
         true},
        {"60, offset 31: the end code's entry", 60, Small(), {{kOffset, 31}}, false, "BBMgr_Skip_BBMark",
         "Invalid setting for \"Bad Block Marker Offset\"", true},
        {"60, x16, masks 7: would mark nothing", 60, Small(16), {{kOffset, 3}, {kMasks, 7}}, false,
         "BBMgr_Skip_BBMark", "Invalid setting for \"Bad Block Mark Masks\"", true},
        {"60, x16, masks 3", 60, Small(16), {{kOffset, 3}, {kMasks, 3}}, false, "BBMgr_Skip_BBMark",
         "Invalid setting for \"Bad Block Mark Masks\"", true},
        {"60, 32-bit bus", 60, Small(32), {{kOffset, 3}}, false, "BBMgr_Skip_BBMark", kWidth, true},
        {"60, no host memory", 60, Small(), {{kOffset, 3}}, true, "BBMgr_Skip_BBMark",
         "No enough memory for the special bad block mark table", false},
        {"150, x16", 150, Small(16), {}, false, "BBMgr_Magellan_Nav_Skip", kWidth, true},
        {"150, no host memory", 150, Small(), {}, true, "BBMgr_Magellan_Nav_Skip",
         "No enough memory for the special bad block mark table", false},
        {"146, 32-bit bus: three tabs", 146, Small(32), {}, false, "BBMgr_EMP_SDKR2A",
         "device\tdata width specified niether 16\tnor\t8!?", true},
        {"146, no host memory", 146, Small(), {}, true, "BBMgr_EMP_SDKR2A",
         "No enough memory for the special bad block mark table", false},
    };
    // clang-format on
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        SetParams(kit, c.params);
        if (c.refuseMemory) kit.Host().memAllocRefuseAt = kit.Host().MemAllocCalls() + 1;
        EXPECT_TRUE(RaisedError([&] { kit.Build(c.id); }, ALGERR_GENERAL, SourceOf(c.cls), c.text));
        BadBlockMgr* s = kit.Scheme();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->HasSpecialBBmark(), 0);
        EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
        if (c.raisesAgain) {
            EXPECT_TRUE(RaisedError([&] { s->Initialize(); }, ALGERR_GENERAL, SourceOf(c.cls), c.text));
            EXPECT_EQ(s->HasSpecialBBmark(), 0);
        } else {
            s->Initialize();  // the host has memory again: a complete table
            EXPECT_EQ(s->HasSpecialBBmark(), 1);
            EXPECT_NE(s->GetSpecialBBmark(), nullptr);
        }
        EXPECT_EQ(kit.Host().LiveHostBuffers(), c.raisesAgain ? 0 : 1);
        ose::DebugConsoleTake();
    }
}

TEST(SkipMarkTables, ProtectedAreaSchemesGoOnWithoutMemory) {
    for (uint32_t id : {88u, 94u}) {
        SCOPED_TRACE(id);
        SchemeKit kit(Large());
        SetParams(kit, {{kRGBStart, 0}, {kRGBCount, 0}});
        kit.Host().memAllocRefuseAt = kit.Host().MemAllocCalls() + 1;
        BadBlockMgr& s = kit.Build(id);
        EXPECT_EQ(s.HasSpecialBBmark(), 0);
        EXPECT_EQ(s.GetSpecialBBmark(), nullptr);
        EXPECT_EQ(kit.Host().LiveHostBuffers(), 0);
        ose::DebugConsoleTake();
    }
}

// ---------------------------------------------------------------- errors

struct ErrorCase {
    const char* what;
    uint32_t id;
    Geometry geo;
    Params params;
    const char* cls;
    const char* text;
};

TEST(SkipSchemeErrors, InitializeRefusals) {
    const char* kLarge = "Only Large page devices supportted by this BBM now";
    // 64 blocks, 8 allowed bad: a private area of up to 56 blocks.
    // clang-format off
    const ErrorCase cases[] = {
        {"88, 16-word spare", 88, Small(), {}, "BBMgr_Skip_Inventec", kLarge},
        {"94, 16-word spare", 94, Small(), {{kRGBStart, 0}, {kRGBCount, 0}}, "BBMgr_Skip_RGB", kLarge},
        {"107, 16-word spare", 107, Small(), {{kPRA, 10}}, "BBMgr_Skip_PRA", kLarge},
        {"94 without its start", 94, Large(), {{kRGBCount, 2}}, "BBMgr_Skip_RGB",
         "Missed Special Feature 'Required good block area: Start block'"},
        {"94 without its count", 94, Large(), {{kRGBStart, 2}}, "BBMgr_Skip_RGB",
         "Missed Special Feature 'Required good block area: Number of blocks'"},
        {"107 without its count", 107, Large(), {}, "BBMgr_Skip_PRA", "Missed Special Feature 'Blocks of Private Area'"},
        {"107, one block more than 64 - 8", 107, Large(), {{kPRA, 57}}, "BBMgr_Skip_PRA",
         "the value of 'Blocks of Private Area' is over range!"},
        {"107, a count that would wrap", 107, Large(), {{kPRA, 0xFFFFFFF9u}}, "BBMgr_Skip_PRA",
         "the value of 'Blocks of Private Area' is over range!"},
        {"88, 32-bit bus", 88, Large(32), {}, "BBMgr_Skip_Inventec", "device data width specified niether 16 nor 8!?"},
        {"94, 32-bit bus", 94, Large(32), {{kRGBStart, 0}, {kRGBCount, 0}}, "BBMgr_Skip_RGB",
         "device data width specified niether 16 nor 8!?"},
    };
    // clang-format on
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        SetParams(kit, c.params);
        EXPECT_TRUE(RaisedError([&] { kit.Build(c.id); }, ALGERR_GENERAL, SourceOf(c.cls), c.text));
        ose::DebugConsoleTake();
    }
    // The largest private area is accepted.
    SchemeKit kit(Large());
    SetParams(kit, {{kPRA, 56}});
    kit.Build(107);
    EXPECT_NE(ose::DebugConsoleTake().find("Blocks of Private Area=#56\n"), std::string::npos);
}

TEST(SkipSchemeErrors, ReportBadBlockBeforeInitialize) {
    for (uint32_t id : {88u, 94u}) {
        SCOPED_TRACE(id);
        SchemeKit kit(Large());
        kit.Host().values["Bad block handling type"] = id;
        BadBlockMgr::BB_SCHEME_PARAMS p = kit.Geo().Params(&kit.Host());
        BadBlockMgr* s = BadBlockMgr::Construct(&p);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(RaisedError([&] { s->ReportBadBlock(1, 3); }, ALGERR_ASSERT,
                                SourceOf(id == 88 ? "BBMgr_Skip_Inventec" : "BBMgr_Skip_RGB"), "not intialized"));
        s->DeleteObj();
        ose::DebugConsoleTake();
    }
}

TEST(SkipSchemeErrors, TranslationPastTheDeviceEndNamesTheScheme) {
    // Socket 3 is inactive and has a bad block: the last logical block runs
    // past the device there, and every one of these schemes raises 40.
    // clang-format off
    const std::pair<uint32_t, const char*> cases[] = {
        {23, "BBMgr_Thales_Nav_Skip"}, {60, "BBMgr_Skip_BBMark"}, {88, "BBMgr_Skip_Inventec"},
        {94, "BBMgr_Skip_RGB"},        {98, "BBMgr_Skip_MLC"},     {107, "BBMgr_Skip_PRA"},
        {139, "BBMgr_Skip_MLC3"},      {146, "BBMgr_EMP_SDKR2A"},  {150, "BBMgr_Magellan_Nav_Skip"},
        {254, "BBMgr_Skip_with_Check_image_ECC"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SchemeKit kit(Large(), 0x7);
        SetParams(kit, {{kOffset, 3}, {kRGBStart, 0}, {kRGBCount, 0}, {kPRA, 56}});
        BadBlockMgr& s = kit.Build(c.first);
        ASSERT_EQ(kit.PowerUp(InfoOf({{}, {}, {}, {12}}, 64)), PowerUpResult::Passed);
        uint32_t phys[4];
        EXPECT_TRUE(RaisedError([&] { s.BlockNumTranslate(63, phys); }, ALGERR_BLOCK_RANGE, SourceOf(c.second), ""));
        ose::DebugConsoleTake();
    }
}

// ---------------------------------------------------------------- placement and counts

struct PlaceCase {
    const char* what;
    uint32_t id;
    Geometry geo;
    Params params;
    BadLists bad;
    uint32_t first;                           // first logical block checked
    std::vector<std::vector<uint32_t>> phys;  // per socket, from `first` on
    uint32_t numProg;                         // NumBlocksProgGet (= NumBlocksReadGet)
};

TEST(SkipPlacement, MapsAndCountsForGivenBadBlocks) {
    // Bad blocks 2 on socket 0, 3 and 4 on socket 1, none on socket 2, 6
    // and 7 on socket 3: logical blocks 0..7 by the skip rule, worked out
    // by hand.
    const BadLists kBad = {{2}, {3, 4}, {}, {6, 7}};
    // clang-format off
    const std::vector<std::vector<uint32_t>> kSkip = {
        {0, 1, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 8, 9}};
    Geometry g200 = Large();
    g200.dev_blocks = 256;
    g200.image_blocks = 200;
    Geometry gAll = Large();
    gAll.image_blocks = 64;
    const PlaceCase cases[] = {
        {"1 itself", 1, Large(), {}, kBad, 0, kSkip, 56},
        {"23 as 1", 23, Large(), {}, kBad, 0, kSkip, 56},
        {"60 as 1", 60, Large(), {{kOffset, 3}}, kBad, 0, kSkip, 56},
        {"94 as 1 outside its area", 94, Large(), {{kRGBStart, 20}, {kRGBCount, 4}}, kBad, 0, kSkip, 56},
        {"98 as 1", 98, Large(), {}, kBad, 0, kSkip, 56},
        {"138 as 1", 138, Large(), {}, kBad, 0, kSkip, 56},
        {"176 as 1", 176, Large(), {}, kBad, 0, kSkip, 56},
        {"186 as 1", 186, Large(), {}, kBad, 0, kSkip, 56},
        {"139 as 1", 139, Large(), {}, kBad, 0, kSkip, 56},
        {"146 as 1", 146, Large(), {}, kBad, 0, kSkip, 56},
        {"150 as 1", 150, Large(), {}, kBad, 0, kSkip, 56},
        {"181 as 1", 181, Large(), {}, kBad, 0, kSkip, 56},
        {"251 as 1", 251, Large(), {}, kBad, 0, kSkip, 56},
        {"107: the private area limits the count", 107, Large(), {{kPRA, 30}}, kBad, 0, kSkip, 30},
        {"107: 100 of an image of 200", 107, g200, {{kPRA, 100}}, {}, 0, {{0}, {0}, {0}, {0}}, 100},
        {"88: block 10 bad everywhere, logical 10 on 11", 88, Large(), {}, {{10}, {10}, {10}, {10}}, 9,
         {{9, 11, 12}, {9, 11, 12}, {9, 11, 12}, {9, 11, 12}}, 56},
        {"146: block 2 bad, logical 2 on 3", 146, Large(), {}, {{2}, {2}, {2}, {2}}, 2,
         {{3}, {3}, {3}, {3}}, 56},
        {"209: counts cover the device", 209, gAll, {}, kBad, 0, kSkip, 64},
        {"254: only block 0 bad on socket 2, logical 0 on it, logical 1 on 2", 254, Large(), {}, {{}, {}, {0}, {}},
         0, {{0, 1, 2}, {0, 1, 2}, {0, 2, 3}, {0, 1, 2}}, 56},
        {"254: block 0 bad counts for the walk", 254, Large(), {}, {{0, 2}, {3}, {}, {}}, 0,
         {{0, 3, 4, 5}, {0, 1, 2, 4}, {0, 1, 2, 3}, {0, 1, 2, 3}}, 56},
    };
    // clang-format on
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        SetParams(kit, c.params);
        BadBlockMgr& s = kit.Build(c.id);
        ASSERT_EQ(kit.PowerUp(InfoOf(c.bad, c.geo.dev_blocks)), PowerUpResult::Passed);
        EXPECT_TRUE(kit.Host().failReports.empty());
        EXPECT_EQ(s.NumBlocksProgGet(), c.numProg);
        EXPECT_EQ(s.NumBlocksReadGet(), c.numProg);
        for (size_t i = 0; i < c.phys[0].size(); ++i) {
            uint32_t phys[4];
            s.BlockNumTranslate(c.first + static_cast<uint32_t>(i), phys);
            for (int sk = 0; sk < 4; ++sk)
                EXPECT_EQ(phys[sk], c.phys[static_cast<size_t>(sk)][i])
                    << "logical " << c.first + i << " socket " << sk;
        }
        ose::DebugConsoleTake();
    }
}

TEST(SkipPlacement, Block0OnlySelectsBlock0AndLeavesTheEraseFlags) {
    const Geometry g = Tiny(16, 16);
    SchemeKit kit(g);
    kit.Build(209);
    std::vector<TestHost::SectorCall> want = {{false, SECTOR_OP_PROGRAM, 0, 1}};
    for (uint32_t b = 1; b < 16; ++b) want.push_back({false, SECTOR_OP_PROGRAM, b, 0});
    want.push_back({true, 0, 0, 0});
    EXPECT_EQ(kit.Host().sectorLog, want);
    // With a bad block on every socket, the program walk reaches only
    // logical block 0 and never the device end.
    ASSERT_EQ(kit.PowerUp(InfoOf({{3}, {15}, {1}, {7}}, 16)), PowerUpResult::Passed);
    const bbmtest::Layout layout = kit.Program();
    ASSERT_EQ(layout.blocks.size(), 1u);
    EXPECT_EQ(layout.blocks[0].logical, 0u);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(layout.blocks[0].phys[s], 0u);
    ose::DebugConsoleTake();
}

// ---------------------------------------------------------------- power-up failures

struct FailCase {
    const char* what;
    uint32_t id;
    Geometry geo;
    Params params;
    BadLists bad;
    int answer;                      // the host's answer to a failure report
    std::vector<std::string> lines;  // event-log lines, the bad-block report left out
    std::vector<std::string> debug;  // texts the debug console must hold
    std::vector<TestHost::FailReport> reports;
    PowerUpResult result;
    std::vector<uint32_t> listed;  // bad blocks listed per socket
    std::vector<uint32_t> found;   // bad blocks found per socket
};

std::vector<std::string> SchemeLines(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& l : log) {
        if (l.rfind("Bad blocking scheme = ", 0) == 0) continue;
        if (l.size() > 4 && l.compare(0, 3, "Skt") == 0 && l.find(" bad blocks= ") == 4) continue;
        out.push_back(l);
    }
    return out;
}

TEST(SkipPowerUp, FailuresLinesAndReports) {
    const char* kInv =
        "BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the block#0~#9 is not allowed\n";
    const char* kRgb103 =
        "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#103 found within the block#100~#103 is not allowed\n";
    Geometry g128 = Large();
    g128.dev_blocks = 128;
    g128.image_blocks = 128;
    Geometry gTight = Large();
    gTight.blk_bad_max = 2;
    const Params kArea100 = {{kRGBStart, 100}, {kRGBCount, 4}};
    // clang-format off
    const FailCase cases[] = {
        {"88: block 9 bad on socket 0", 88, Large(), {}, {{9}, {}, {}, {}}, 1, {}, {kInv},
         {{6, 0x1, 9 * 4096 + 2048, 0}}, PowerUpResult::Passed, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"88: the host stops", 88, Large(), {}, {{9}, {}, {}, {}}, 0, {}, {kInv}, {{6, 0x1, 9 * 4096 + 2048, 0}},
         PowerUpResult::ReportBadBlockFailed, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"88: block 10 bad everywhere", 88, Large(), {}, {{10}, {10}, {10}, {10}}, 1, {}, {}, {},
         PowerUpResult::Passed, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"94: 103 fails sockets 0 and 1, 104 is skipped", 94, g128, kArea100, {{103}, {103}, {104}, {}}, 1, {},
         {kRgb103}, {{6, 0x1, 103 * 4096 + 2048, 0}, {6, 0x2, 103 * 4096 + 2048, 0}}, PowerUpResult::Passed,
         {0, 0, 1, 0}, {1, 1, 1, 0}},
        {"94: a bad block 0 is listed, then fails in the base rule", 94, g128, kArea100, {{}, {}, {}, {0}}, 1,
         {"Block 0 is bad on Skt1"}, {}, {{6, 0x8, 0, 1}}, PowerUpResult::Passed, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"94: an area of 0 blocks protects nothing", 94, Large(), {{kRGBStart, 5}, {kRGBCount, 0}},
         {{}, {5}, {}, {}}, 1, {}, {}, {}, PowerUpResult::Passed, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {"146: block 1 bad on socket 0", 146, Large(), {}, {{1}, {}, {}, {}}, 1, {"\tIFBS block of DUT4\tis bad\n"},
         {}, {{6, 0x1, 0, 0}}, PowerUpResult::Passed, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"146: blocks 0 and 1 bad on socket 3", 146, Large(), {}, {{}, {}, {}, {0, 1}}, 1,
         {"Block 0 is bad on Skt1", "\tMBBS block of DUT1\tis bad\n", "\tIFBS block of DUT1\tis bad\n"}, {},
         {{6, 0x8, 0, 1}, {6, 0x8, 0, 0}, {6, 0x8, 0, 0}}, PowerUpResult::Passed, {0, 0, 0, 2}, {0, 0, 0, 2}},
        {"146: the host stops at the base's block-0 failure", 146, Large(), {}, {{}, {}, {}, {0, 1}}, 0,
         {"Block 0 is bad on Skt1"}, {}, {{6, 0x8, 0, 1}}, PowerUpResult::BadBlocksReadFailed, {0, 0, 0, 2},
         {0, 0, 0, 2}},
        {"254: a bad block 0 is accepted", 254, Large(), {}, {{}, {}, {0}, {}}, 1, {}, {}, {}, PowerUpResult::Passed,
         {0, 0, 1, 0}, {0, 0, 1, 0}},
        {"254: too many bad blocks", 254, gTight, {}, {{}, {0, 4, 9}, {}, {}}, 1,
         {"To many bad blocks on Skt3, need:3 blocks"}, {}, {{6, 0x2, 0, 1}}, PowerUpResult::Passed, {0, 2, 0, 0},
         {0, 3, 0, 0}},
        {"254: block 0 in the area passes, block 2 fails", 254, Large(), {{kRGBStart, 0}, {kRGBCount, 4}},
         {{0, 2}, {0}, {}, {}}, 1, {"Bad block in Required good block area on Skt4"}, {}, {{6, 0x1, 0, 1}},
         PowerUpResult::Passed, {2, 1, 0, 0}, {2, 1, 0, 0}},
    };
    // clang-format on
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        SetParams(kit, c.params);
        kit.Host().failAnswer = c.answer;
        BadBlockMgr& s = kit.Build(c.id);
        ose::DebugConsoleTake();
        EXPECT_EQ(kit.PowerUp(InfoOf(c.bad, c.geo.dev_blocks)), c.result);
        EXPECT_EQ(SchemeLines(kit.Host().evtlog), c.lines);
        const std::string debug = ose::DebugConsoleTake();
        for (const std::string& d : c.debug) EXPECT_NE(debug.find(d), std::string::npos) << d << " in\n" << debug;
        EXPECT_EQ(kit.Host().failReports, c.reports);
        for (uint32_t sk = 0; sk < 4; ++sk) {
            uint32_t* list = nullptr;
            EXPECT_EQ(s.GetBadBlockTable(sk, &list), c.listed[sk]) << "socket " << sk;
            EXPECT_EQ(s.m_bad_blk_found[sk], c.found[sk]) << "socket " << sk;
        }
    }
}

TEST(SkipPowerUp, ReportCountsProtectedBlocksAsFound) {
    // Block 9 bad on socket 0 under 88: not listed, but found.
    SchemeKit kit(Large());
    kit.Build(88);
    kit.PowerUp(InfoOf({{9, 20}, {}, {}, {}}, 64));
    bool seen = false;
    for (const std::string& l : kit.Host().evtlog)
        seen = seen || l == "Skt4 bad blocks= < 2> found(only  1 listed) 20,";
    EXPECT_TRUE(seen);
    ose::DebugConsoleTake();
}

TEST(SkipPowerUp, RequiredGoodBlocksDebugLine) {
    SchemeKit kit(Large());
    SetParams(kit, {{kRGBStart, 12}, {kRGBCount, 3}});
    ose::DebugConsoleTake();
    kit.Build(94);
    EXPECT_NE(ose::DebugConsoleTake().find("RequiredGood Block start=#12, Number of Required good block=#3\n"),
              std::string::npos);
}

// ---------------------------------------------------------------- page rules

// Pages of logical block 0 that a scheme leaves unprogrammed.
struct PageCase {
    uint32_t id;
    std::vector<uint32_t> erased;
};

TEST(SkipPages, ListedPagesOfBlock0StayUnprogrammed) {
    const PageCase cases[] = {
        {98, {2, 3, 4, 5, 126, 127}},
        {138, {4, 5, 6, 7, 8, 9, 126, 127}},
        {176, {4, 5, 6, 7, 8, 9, 126, 127}},
        {186, {4, 5, 6, 7, 8, 9, 126, 127}},
    };
    for (uint32_t pages : {128u, 64u}) {
        Geometry g = Tiny(8, 2);
        g.pages_per_blk = pages;
        g.page_size = 8;
        for (const PageCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "id " << c.id << ", " << pages << " pages per block");
            SchemeKit kit(g);
            kit.Build(c.id);
            kit.PowerUp(InfoOf({{1}, {}, {}, {}}, 8));
            const bbmtest::Layout layout = kit.Program();
            ASSERT_EQ(layout.blocks.size(), 2u);
            for (const bbmtest::BlockPlacement& bp : layout.blocks) {
                for (uint32_t p = 0; p < pages; ++p) {
                    bool listed = false;
                    for (uint32_t e : c.erased) listed = listed || (bp.logical == 0 && e == p);
                    EXPECT_EQ(bp.modes[p], BadBlockMgr::DATA_MODE_GANG);
                    for (int s = 0; s < 4; ++s)
                        EXPECT_EQ(bp.pages[s][p].empty(), listed) << "block " << bp.logical << " page " << p;
                }
            }
            ose::DebugConsoleTake();
        }
    }
}

TEST(SkipPages, Mlc3LeavesBlankPagesOnlyWhileProgramming) {
    const Geometry g = Tiny(8, 2);
    const uint32_t pb = g.PageBytes();
    for (AlgorithmTypes::DEV_OP_E op : {AlgorithmTypes::DEV_OP_PROGRAM, AlgorithmTypes::DEV_OP_VERIFY,
                                        AlgorithmTypes::DEV_OP_PROG_VERIFY, AlgorithmTypes::DEV_OP_READ}) {
        SCOPED_TRACE(static_cast<int>(op));
        SchemeKit kit(g);
        // Page 1 of block 0 all 0xFF; page 2 all 0xFF but its last spare
        // byte; page 3 of block 1 all 0xFF.
        std::vector<uint8_t>& img = kit.Image();
        std::fill(img.begin() + pb, img.begin() + 3 * pb, 0xFF);
        img[3 * pb - 1] = 0x00;
        std::fill(img.begin() + 7 * pb, img.begin() + 8 * pb, 0xFF);
        kit.Build(139);
        kit.PowerUp(InfoOf({}, 8));
        kit.Host().curDevOp = op;
        ose::DebugConsoleTake();
        const bbmtest::Layout layout = kit.Program();
        const bool programming = op == AlgorithmTypes::DEV_OP_PROGRAM;
        ASSERT_EQ(layout.blocks.size(), 2u);
        for (const bbmtest::BlockPlacement& bp : layout.blocks)
            for (uint32_t p = 0; p < g.pages_per_blk; ++p) {
                const bool blank = (bp.logical == 0 && p == 1) || (bp.logical == 1 && p == 3);
                for (int s = 0; s < 4; ++s)
                    EXPECT_EQ(bp.pages[s][p].empty(), programming && blank) << "block " << bp.logical << " page " << p;
            }
        const std::string debug = ose::DebugConsoleTake();
        EXPECT_EQ(debug.find("Page Skip on Blk = 0, Page = 1\n") != std::string::npos, programming);
        EXPECT_EQ(debug.find("Page Skip on Blk = 1, Page = 3\n") != std::string::npos, programming);
        EXPECT_EQ(debug.find("Page = 2\n"), std::string::npos);
    }
}

TEST(SkipPages, APageOutsideTheWindowRaisesBeforeAnyPageRule) {
    for (uint32_t id : {98u, 139u}) {
        SCOPED_TRACE(id);
        SchemeKit kit(Small());
        kit.Build(id);
        kit.PowerUp(InfoOf({}, 64));
        kit.Host().curDevOp = AlgorithmTypes::DEV_OP_PROGRAM;
        // A window of logical block 1 alone; page 2 of block 0 lies before it.
        std::vector<uint8_t> window(kit.Geo().pages_per_blk * kit.Geo().PageBytes(), 0xFF);
        ImagePageInfo ipi{};
        ipi.beg_data_p = window.data();
        ipi.end_data_p = window.data() + window.size() - 1;
        ipi.data_offset = static_cast<uint32_t>(window.size());
        ipi.first_blk = 1;
        ipi.num_blks = 1;
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        EXPECT_TRUE(testsupport::RaisesError([&] { kit.Scheme()->PageDataGet(0, 2, mode, data, ipi); },
                                             ALGERR_BLOCK_RANGE, 1003, "bbm/BadBlockMgr.cpp", ""));
        ose::DebugConsoleTake();
    }
}

// ---------------------------------------------------------------- destructors

TEST(SkipSchemes, DestructorsNameTheirClass) {
    const std::pair<uint32_t, const char*> cases[] = {
        {60, "BBMgr_Skip_BBMark: dtor\nBadBlockMgr: dtor\n"},
        {88, "BBMgr_Skip_Inventec: dtor\nBadBlockMgr: dtor\n"},
        {94, "BBMgr_Skip_RGB: dtor\nBadBlockMgr: dtor\n"},
        {98, "BBMgr_Skip_MLC: dtor\nBadBlockMgr: dtor\n"},
        {107, "BBMgr_Skip_PRA: dtor\nBadBlockMgr: dtor\n"},
        {23, "BBMgr_Thales_Nav_Skip: dtor\nBadBlockMgr: dtor\n"},
        {138, "BBMgr_Skip_MLC2: dtor\nBadBlockMgr: dtor\n"},
        {176, "BBMgr_Skip_MLC4: dtor\nBadBlockMgr: dtor\n"},
        {186, "BBMgr_Skip_MLC5: dtor\nBadBlockMgr: dtor\n"},
        {150, "BBMgr_Magellan_Nav_Skip: dtor\nBadBlockMgr: dtor\n"},
        {139, "BBMgr_Skip_MLC3: dtor\nBadBlockMgr: dtor\n"},
        {146, "BBMgr_EMP_SDKR2A: dtor\nBadBlockMgr: dtor\n"},
        {209, "BBMgr_Block0OnlyType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {251, "BBMgr_Skip_BCH24EC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {254, "BBMgr_Skip_with_Check_image_ECC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SchemeKit kit(Large());
        SetParams(kit, {{kOffset, 3}, {kRGBStart, 0}, {kRGBCount, 0}, {kPRA, 56}});
        kit.Build(c.first);
        ose::DebugConsoleTake();
        kit.Destroy();
        EXPECT_EQ(ose::DebugConsoleTake(), c.second);
        // Every table went back to the host.
        EXPECT_EQ(kit.Host().LiveHostBuffers(), 0);
    }
}

// The start-block translation is the first virtual operation after the
// destructor (slot 43 in this ABI: the destructor takes two entries), also in
// the family bodies built on it; the classes without it add no operation.
const char kSlotFile[] = "slot test";
const char kSlotClass[] = "slot test";
TEST(SkipSchemes, StartBlockTranslationFollowsTheDestructor) {
    using Start = SkipFromStart<kSlotFile>;
    using Pages = SkipErasedPages<kSlotFile, kSkipMlcPages>;
    using Area = SkipProtectedArea<kSlotFile, kSlotClass>;
    using T3 = int (Start::*)(uint32_t, uint32_t*, uint32_t);
    if (VtableIndex(static_cast<T3>(&Start::BlockNumTranslate)) < 0) GTEST_SKIP() << "another C++ ABI";
    EXPECT_EQ(VtableIndex(static_cast<T3>(&Start::BlockNumTranslate)), 43);
    EXPECT_EQ(VtableIndex(static_cast<int (Pages::*)(uint32_t, uint32_t*, uint32_t)>(&Pages::BlockNumTranslate)), 43);
    EXPECT_EQ(VtableIndex(static_cast<int (Area::*)(uint32_t, uint32_t*, uint32_t)>(&Area::BlockNumTranslate)), 43);
    EXPECT_EQ(sizeof(SkipFromZero<kSlotFile>), sizeof(BadBlockMgr));
    EXPECT_EQ(sizeof(Start), sizeof(BadBlockMgr));
}

}  // namespace
