// The partition schemes' bad-block mark tables, the main-area mark scan of
// "QMP with Special BB Mark", and the pages the MLC and Harman V2 schemes
// leave unprogrammed.
#include <gtest/gtest.h>

#include <map>

#include "platform/ose.h"
#include "qmp_test_support.h"

namespace {

using namespace qmptest;
using testsupport::Raised;

const std::vector<Part> kTwoParts = {{0, 99, 90}, {100, 299, 180}};

Geometry Pages(uint8_t bits, uint32_t mainWords, uint32_t spareWords) {
    Geometry g = Device2048();
    g.word_bits = bits;
    g.page_size = mainWords;
    g.spare_words = spareWords;
    return g;
}

// ---------------------------------------------------------------- mark tables

struct MarkCase {
    const char* what;
    uint32_t id;
    Geometry geo;
    std::map<std::string, uint32_t> params;
    uint32_t endAt;                       // index of the end code
    std::map<uint32_t, uint16_t> marked;  // non-zero entries before it
    int has;                              // HasSpecialBBmark
};

TEST(QmpMarks, EachSchemesTableEntryByEntry) {
    const Geometry x8 = Pages(8, 2048, 64);
    const Geometry x8small = Pages(8, 512, 16);
    const Geometry x16 = Pages(16, 1024, 32);
    // clang-format off
    const MarkCase cases[] = {
        // One entry per spare byte.
        {"QMPF x8", 26, x8, {}, 63, {{0, 3}}, 1},
        {"QMPF x8, special mark at 5", 26, x8, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 5}}, 63,
         {{0, 3}, {5, 3}}, 1},
        {"QMPF x16: twice the spare words", 26, x16, {}, 63, {{0, 1}}, 1},
        {"OMAP 2048-byte main area", 217, x8, {}, 63, {{0, 3}}, 1},
        {"OMAP 512-byte main area", 217, x8small, {}, 15, {{0, 3}, {5, 3}}, 1},
        {"OMAP 4096-byte main area", 217, Pages(8, 4096, 128), {}, 223, {{0, 3}}, 1},
        {"Harman: 64 on 512-byte pages", 190, x8small, {}, 63, {{0, 3}, {5, 3}}, 1},
        {"SkipMPF_MLC", 153, x8small, {}, 63, {{0, 3}, {5, 3}}, 1},
        {"Harman V2", 221, x8, {}, 63, {{0, 3}}, 1},
        {"BRCM", 231, x8, {}, 63, {{0, 3}}, 1},
        // Fixed tables.
        {"GenericMPF x8, 2048-byte pages: not handed out", 116, x8, {}, 6, {{0, 3}, {5, 3}}, 0},
        {"GenericMPF x8, 512-byte pages", 116, x8small, {}, 6, {{0, 3}, {5, 3}}, 1},
        {"GenericMPF x16, 256-word pages", 116, Pages(16, 256, 8), {}, 6, {{0, 1}, {5, 1}}, 1},
        {"Marvell", 105, x8, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}}, 6, {{0, 3}, {5, 3}}, 1},
        {"Infinion x8", 136, x8, {}, 54, {{0, 3}, {52, 3}, {53, 3}}, 1},
        {"Infinion x16", 136, x16, {}, 28, {{0, 1}, {26, 1}, {27, 1}}, 1},
        {"Infinion on 512-byte pages: not handed out", 136, x8small, {}, 54, {{0, 3}, {52, 3}, {53, 3}}, 0},
        {"NFC MPF x8", 129, x8, {}, 54, {{0, 3}, {53, 3}}, 1},
        {"NFC MPF x16", 129, x16, {}, 6, {{0, 1}, {5, 1}}, 1},
        // v2.1 and L300: 64 entries, the default position and "BB Mark position".
        {"v2.1 x8, position 5", 115, x8, {{"BB Mark position", 5}}, 63, {{0, 3}, {5, 3}}, 1},
        {"v2.1 x8, no position", 115, x8, {}, 63, {{0, 3}}, 1},
        {"v2.1 x8 512-byte pages: default 5", 115, x8small, {}, 63, {{5, 3}}, 1},
        {"v2.1 x16, position 6 in bytes", 115, x16, {{"BB Mark position", 6}}, 63, {{0, 1}, {3, 1}}, 1},
        {"L300 x16, position 6 in words", 182, x16, {{"BB Mark position", 6}}, 63, {{0, 1}, {6, 1}}, 1},
    };
    // clang-format on
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        SetTableFor(kit, c.id, kTwoParts);
        for (const auto& kv : c.params) kit.Host().values[kv.first] = kv.second;
        BadBlockMgr& s = kit.Build(c.id);
        EXPECT_EQ(s.HasSpecialBBmark(), c.has);
        const uint16_t* t = s.GetSpecialBBmark();
        ASSERT_NE(t, nullptr);
        for (uint32_t i = 0; i < c.endAt; ++i) {
            const auto it = c.marked.find(i);
            EXPECT_EQ(t[i], it == c.marked.end() ? 0 : it->second) << "entry " << i;
        }
        EXPECT_EQ(t[c.endAt], SPECIAL_BBMARK_END);
    }
}

TEST(QmpMarks, RefusedMarkPositions) {
    struct Case {
        uint32_t id;
        Geometry geo;
        uint32_t position;
    };
    // Entry 63 is the end code: position 63 (x8) or byte 126 (x16, entry 63).
    const Case cases[] = {
        {115, Pages(8, 2048, 64), 63}, {182, Pages(8, 2048, 64), 1000}, {115, Pages(16, 1024, 32), 126}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        SchemeKit kit(c.geo);
        SetOffsetParts(kit.Host(), c.geo, kTwoParts, 2, 0);
        kit.Host().values["BB Mark position"] = c.position;
        const FlashProgError e = Raised([&] { kit.Build(c.id); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), "Invalid setting for \"BB Mark position\"");
        EXPECT_EQ(kit.Scheme()->HasSpecialBBmark(), 0);
    }
}

TEST(QmpMarks, AMarkerOffsetOutsideTheTableIsRefused) {
    // 64 entries on this device: offsets 0 .. 62 fit, 63 is the end code.
    for (uint32_t id : {26u, 190u}) {
        SCOPED_TRACE(id);
        SchemeKit kit(Device2048());
        SetParts(kit.Host(), kTwoParts);
        kit.Host().values["Special BB Mark Valid"] = 1;
        kit.Host().values["Bad Block Marker Offset"] = 63;
        EXPECT_EQ(Raised([&] { kit.Build(id); }).Text(), "Invalid setting for \"Bad Block Marker Offset\"");
        EXPECT_EQ(kit.Scheme()->HasSpecialBBmark(), 0);
    }
}

TEST(QmpMarks, ABusNeitherEightNorSixteenBitsWide) {
    for (uint32_t id : {26u, 116u, 136u, 115u}) {
        SCOPED_TRACE(id);
        Geometry g = Pages(32, 512, 16);
        SchemeKit kit(g);
        SetTableFor(kit, id, kTwoParts);
        const FlashProgError e = Raised([&] { kit.Build(id); });
        EXPECT_EQ(e.Text(), "device data width specified niether 16 nor 8!?");
        EXPECT_EQ(kit.Scheme()->HasSpecialBBmark(), 0);
    }
    // NFC MPF refuses it when it is built.
    SchemeKit kit(Pages(32, 512, 16));
    SetParts(kit.Host(), kTwoParts);
    EXPECT_EQ(Raised([&] { kit.Build(129); }).Text(), "device data width specified niether 16 nor 8!?");
    EXPECT_EQ(kit.Scheme(), nullptr);
}

// ---------------------------------------------------------------- the main-area mark

// Builds "QMP with Special BB Mark" with the given parameters.
BadBlockMgr& BuildSpBbm(SchemeKit& kit, const std::map<std::string, uint32_t>& params) {
    SetParts(kit.Host(), kTwoParts);
    for (const auto& kv : params) kit.Host().values[kv.first] = kv.second;
    return kit.Build(219);
}

TEST(QmpSpecialMark, PagesMasksAndEventLog) {
    struct Case {
        const char* what;
        Geometry geo;
        std::map<std::string, uint32_t> params;
        int pages;
        int firstPage;
        std::map<uint32_t, uint16_t> masks;  // compared words (every other one 0xFFFF)
        const char* where;                   // the event-log lines
        const char* which;
    };
    const Geometry x8 = Device2048();
    const Geometry x16 = Pages(16, 1024, 32);
    // clang-format off
    const Case cases[] = {
        {"defaults", x8, {}, 2, 0, {{0, 0xFF00}}, "BB location in Main Area: #0(byte or word, depends on device, 0 based),",
         "In page #0 to #1, (0 based) of each block\n"},
        {"70 pages ignored", x8, {{"BBM location Pages", 70}}, 2, 0, {{0, 0xFF00}}, nullptr, nullptr},
        {"0 pages and 0 bytes keep the defaults", x8, {{"BBM location Pages", 0}, {"BBM bytes in Main Area", 0}}, 2, 0,
         {{0, 0xFF00}}, " takes #1 bytes\n", nullptr},
        {"last page of the block: one page", x8, {{"BBM location Page within Block", 63}}, 1, 63, {{0, 0xFF00}},
         nullptr, "In page #63 to #63, (0 based) of each block\n"},
        {"x8, 2 bytes at 7, pages 4 .. 6", x8,
         {{"BBM location Page within Block", 4}, {"BBM location Pages", 3}, {"BBM location in Main Area", 7},
          {"BBM bytes in Main Area", 2}},
         3, 4, {{7, 0xFF00}, {8, 0xFF00}}, nullptr, "In page #4 to #6, (0 based) of each block\n"},
        {"x16, 3 bytes at word 10", x16, {{"BBM location in Main Area", 10}, {"BBM bytes in Main Area", 3}}, 2, 0,
         {{10, 0x0000}, {11, 0xFF00}}, nullptr, nullptr},
        {"x16 default: the whole word 0", x16, {}, 2, 0, {{0, 0x0000}}, " takes #2 bytes\n", nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        BadBlockMgr& s = BuildSpBbm(kit, c.params);
        EXPECT_EQ(s.BB_QueryStyle(), BBMARK_PAGECHECK);
        EXPECT_EQ(s.BB_MarkGetNumPages(5), c.pages);
        const uint32_t words = c.geo.page_size + c.geo.spare_words;
        for (int j = 0; j < c.pages; ++j) {
            std::vector<uint16_t> data(words, 0x1234), masks(words, 0x1234);
            int page = -1;
            EXPECT_EQ(s.BB_MarkQueryPage(j, 5, page, data.data(), masks.data()), 1);
            EXPECT_EQ(page, c.firstPage + j);
            for (uint32_t w = 0; w < c.geo.page_size; ++w) {
                ASSERT_EQ(data[w], 0xFFFF) << "word " << w;
                const auto it = c.masks.find(w);
                ASSERT_EQ(masks[w], it == c.masks.end() ? 0xFFFF : it->second) << "word " << w;
            }
            // The spare-area entries stay as the engine supplied them.
            EXPECT_EQ(masks[c.geo.page_size], 0x1234);
        }
        const std::vector<std::string>& log = kit.Host().evtlog;
        auto logged = [&log](const char* t) {
            for (const std::string& l : log)
                if (l == t) return true;
            return false;
        };
        EXPECT_TRUE(logged("If use the BBM specified BBM detection, then:\n"));
        EXPECT_TRUE(logged("----------------------------------------------\n"));
        if (c.where) {
            EXPECT_TRUE(logged(c.where)) << c.where;
        }
        if (c.which) {
            EXPECT_TRUE(logged(c.which)) << c.which;
        }
    }
}

// ---------------------------------------------------------------- pages left unprogrammed

// A small device with 64 pages of 32 + 4 bytes and an image of `blocks` blocks.
Geometry SmallPages(uint32_t blocks) {
    Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_blk = 64;
    g.blk_bad_max = 4;
    g.page_size = 32;
    g.spare_words = 4;
    return g;
}

TEST(QmpPages, SkipMpfMlcLeavesAllBlankPagesOutWhileProgramming) {
    const Geometry g = SmallPages(16);
    SchemeKit kit(g);
    SetParts(kit.Host(), {{0, 7, 6}, {8, 15, 6}});
    kit.Build(153);
    kit.PowerUp({});
    const uint32_t page = g.PageBytes();
    auto at = [&](uint32_t blk, uint32_t p) { return kit.Image().begin() + (blk * 64 + p) * page; };
    std::fill(at(2, 3), at(2, 4), 0xFF);  // blank in main and spare
    std::fill(at(2, 5), at(2, 6), 0xFF);
    *(at(2, 6) - 1) = 0x00;  // its last spare byte 0x00
    ose::DebugConsoleTake();
    kit.Host().curDevOp = AlgorithmTypes::DEV_OP_PROGRAM;
    bbmtest::Layout programmed = kit.Program();
    kit.Host().curDevOp = AlgorithmTypes::DEV_OP_VERIFY;
    bbmtest::Layout verified = kit.Program();
    const bbmtest::BlockPlacement* p = nullptr;
    const bbmtest::BlockPlacement* v = nullptr;
    for (const auto& b : programmed.blocks) p = b.logical == 2 ? &b : p;
    for (const auto& b : verified.blocks) v = b.logical == 2 ? &b : v;
    ASSERT_NE(p, nullptr);
    ASSERT_NE(v, nullptr);
    for (int s = 0; s < 4; ++s) {
        EXPECT_TRUE(p->pages[s][3].empty());
        EXPECT_EQ(p->pages[s][5].size(), page);
        EXPECT_EQ(p->pages[s][4].size(), page);
        EXPECT_EQ(v->pages[s][3], std::vector<uint8_t>(page, 0xFF));  // verified against the erased page
    }
    EXPECT_NE(ose::DebugConsoleTake().find("Page Skip on Blk = 2, Page = 3\n"), std::string::npos);
}

TEST(QmpPages, HarmanV2LeavesThePagesPastTheValidCountOut) {
    // Partitions 1 .. 6 in use, 7 .. 16 not: the counts of partitions 5 and 6
    // are read. Partition 5: start 100, length 10, 586 valid pages: in its
    // last data block 109, pages 0 .. 10 are written (v = 586 - 9 * 64 = 10),
    // 11 .. 63 are not; blocks 100 .. 108 are written whole. Partition 6
    // counts 640 pages in 10 blocks (v = 64): its last block is written whole.
    const Geometry g = SmallPages(128);
    SchemeKit kit(g);
    SetParts(kit.Host(), {{0, 24, 20}, {25, 49, 20}, {50, 74, 20}, {75, 99, 20}, {100, 111, 10}, {112, 127, 10}});
    kit.Host().values["QMP Partition 5 validpagecnt"] = 586;
    kit.Host().values["QMP Partition 6 validpagecnt"] = 640;
    kit.Build(221);
    kit.PowerUp({});
    const bbmtest::Layout layout = kit.Program();
    std::map<uint32_t, const bbmtest::BlockPlacement*> by;
    for (const auto& b : layout.blocks) by[b.logical] = &b;
    ASSERT_TRUE(by.count(109) && by.count(108) && by.count(121) && by.count(94));
    for (uint32_t p = 0; p < 64; ++p) {
        EXPECT_EQ(by[109]->pages[0][p].empty(), p > 10) << "page " << p;
        EXPECT_FALSE(by[108]->pages[0][p].empty());
        EXPECT_FALSE(by[121]->pages[0][p].empty());
        EXPECT_FALSE(by[94]->pages[0][p].empty());
    }
    // Reading takes every page of block 109 back into the image.
    uint8_t* data = nullptr;
    ImagePageInfo ipi{};
    ipi.beg_data_p = kit.Image().data();
    ipi.end_data_p = kit.Image().data() + kit.Image().size() - 1;
    kit.Scheme()->PageDataGetRead(109, 40, data, ipi);
    EXPECT_EQ(data, kit.Image().data() + (109 * 64 + 40) * g.PageBytes());
}

}  // namespace
