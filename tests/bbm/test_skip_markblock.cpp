// "MTK Android Nand Writer 6516" (238), "Skip With ReedSolomonECC" (242) and
// "Skip BBT" (247): an extra block after the image, a mark block on the last
// block, a block-0 map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/raises.h"
#include "bbm/skip/BBMgr_MTK6516.h"
#include "bbm/skip/BBMgr_Skip_BBT.h"
#include "bbm/skip_test_util.h"
#include "platform/ose.h"

namespace {

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using skiptest::Info;
using skiptest::PageGet;
using skiptest::Translate;

const char kMtkFile[] = "bbm/skip/BBMgr_MTK_Android_NAND_6516.cpp";
const char kRsFile[] = "bbm/skip/BBMgr_Skip_With_ReedSolomonECC.cpp";
const char kBbtFile[] = "bbm/skip/BBMgr_Skip_BBT.cpp";
const std::vector<uint32_t> kAll(uint32_t b) { return {b, b, b, b}; }

// ---------------------------------------------------------------- 238 / 242

TEST(MarkBlock, TranslationOnTheFullDevice) {
    // 2,048 blocks, 40 allowed, no bad block (small pages: only the numbers matter).
    Geometry g;
    g.dev_blocks = 2048, g.image_blocks = 2048, g.blk_bad_max = 40, g.pages_per_blk = 1, g.page_size = 64;
    struct Case {
        uint32_t id, logical, phys;
    };
    const Case cases[] = {{238, 0, 0}, {238, 2007, 2007}, {238, 2008, 2047}, {242, 2008, 2008}};
    for (const Case& c : cases) {
        SchemeKit kit(g);
        kit.Host().values["BB: mark position"] = 0;
        BadBlockMgr& s = kit.Build(c.id);
        EXPECT_EQ(s.NumBlocksProgGet(), 2009u);
        EXPECT_EQ(s.NumBlocksReadGet(), 2009u);
        kit.PowerUp({});
        EXPECT_EQ(Translate(s, c.logical), kAll(c.phys)) << c.id << " " << c.logical;
    }
}

// 64 blocks of 8 pages of 2,048 + 64 bytes, 8 allowed: data blocks 0..55,
// the mark block logical 56 on block 63.
Geometry MtkGeometry() { return skiptest::K9Geometry(64, 64, 8, 8); }

std::vector<uint8_t> TextPage(uint32_t markByte) {
    std::vector<uint8_t> p(2112, 0xFF);
    const char text[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
    std::memcpy(p.data(), text, 41);  // with its zero byte
    p[markByte] = 0x00;
    return p;
}

TEST(Mtk6516, MarkBlockPages) {
    SchemeKit kit(MtkGeometry());
    BadBlockMgr& s = kit.Build(238);
    EXPECT_EQ(s.NeedBBMStyleErase(), 1);
    EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM].count(56), 0u);
    EXPECT_GE(kit.Host().sectorUpdates, 1u);
    // Before any power-up the list page is the image's page.
    skiptest::PageOut before = PageGet(kit, 56, 7);
    EXPECT_EQ(before.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(skiptest::Bytes(before.For(0), 2112), skiptest::ImagePage(kit, 56, 7));

    ASSERT_EQ(kit.PowerUp({}), bbmtest::PowerUpResult::Passed);
    EXPECT_EQ(Translate(s, 56), kAll(63));
    const std::vector<uint8_t> text = TextPage(2048 + 48), ff(2112, 0xFF), zero(2112, 0x00);
    for (uint32_t p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        skiptest::PageOut o = PageGet(kit, 56, p);
        const std::vector<uint8_t>& want = (p == 0 || p == 1 || p == 4 || p == 6) ? text : p == 7 ? zero : ff;
        EXPECT_EQ(o.mode, p == 7 ? BadBlockMgr::DATA_MODE_SET : BadBlockMgr::DATA_MODE_GANG);
        for (int sk = 0; sk < 4; ++sk) EXPECT_EQ(skiptest::Bytes(o.For(sk), 2112), want) << "socket " << sk;
    }
    // The other blocks carry the image.
    EXPECT_EQ(skiptest::Bytes(PageGet(kit, 55, 7).For(0), 2112), skiptest::ImagePage(kit, 55, 7));
}

TEST(Mtk6516, MarkPositions) {
    struct Case {
        bool present;
        uint32_t value;
        int markByte;  // -1: refused
    };
    const Case cases[] = {{false, 0, 2096}, {true, 0x0FFFFFFF, 2096}, {true, 0, 2048},
                          {true, 31, 2110}, {true, 32, -1},           {true, 0x80000000u, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SchemeKit kit(MtkGeometry());
        if (c.present) kit.Host().values["BB: mark position"] = c.value;
        if (c.markByte < 0) {
            EXPECT_TRUE(skiptest::RaisesCode([&] { kit.Build(238); }, ALGERR_GENERAL, kMtkFile,
                                             "BB: mark position lies outside the page"));
            continue;
        }
        kit.Build(238);
        kit.PowerUp({});
        EXPECT_EQ(skiptest::Bytes(PageGet(kit, 56, 0).For(0), 2112), TextPage(static_cast<uint32_t>(c.markByte)));
    }
}

TEST(Mtk6516, ListPagePerSocketAndPowerUp) {
    SchemeKit kit(MtkGeometry());
    kit.Host().values["BB: mark position"] = 0;
    BadBlockMgr& s = kit.Build(238);
    // Bad blocks 7 and 63 on socket 1: the mark block still goes to block 63
    // there ("whether bad or not" at mark position 0).
    ASSERT_EQ(kit.PowerUp(Info(64, {{1, {7, 63}}, {2, {9, 10, 11}}})), bbmtest::PowerUpResult::Passed);
    EXPECT_TRUE(kit.Host().failReports.empty());
    EXPECT_EQ(Translate(s, 56), kAll(63));
    skiptest::PageOut o = PageGet(kit, 56, 7);
    std::vector<uint8_t> want1(2112, 0x00);
    const uint8_t head1[8] = {0, 0, 0, 7, 0, 0, 0, 63};
    std::memcpy(want1.data(), head1, 8);
    std::vector<uint8_t> want2(2112, 0x00);
    const uint8_t head2[12] = {0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0, 11};
    std::memcpy(want2.data(), head2, 12);
    EXPECT_EQ(skiptest::Bytes(o.For(0), 2112), std::vector<uint8_t>(2112, 0x00));
    EXPECT_EQ(skiptest::Bytes(o.For(1), 2112), want1);
    EXPECT_EQ(skiptest::Bytes(o.For(2), 2112), want2);
    // A second power-up with fewer bad blocks: only the new list.
    ASSERT_EQ(kit.PowerUp(Info(64, {{2, {9}}})), bbmtest::PowerUpResult::Passed);
    o = PageGet(kit, 56, 7);
    std::vector<uint8_t> want3(2112, 0x00);
    want3[3] = 9;
    EXPECT_EQ(skiptest::Bytes(o.For(2), 2112), want3);
    EXPECT_EQ(skiptest::Bytes(o.For(1), 2112), std::vector<uint8_t>(2112, 0x00));
}

// Which sockets fail at power-up, and where the last data block and the
// mark block land.
TEST(Mtk6516, SocketsWithoutAPlace) {
    struct Case {
        const char* what;
        uint32_t id;
        bool pos0;
        std::vector<uint8_t> info;
        uint8_t failed;
        std::vector<uint32_t> last, extra;  // logical 55 and 56 per socket
    };
    const uint32_t none = 0xFFFFFFFFu;
    // clang-format off
    const Case cases[] = {
        {"8 bad below the last data block: it would take the mark block's block", 238, false,
         Info(64, {{2, {1, 2, 3, 4, 5, 6, 7, 8}}}), 0x4, {55, 55, none, 55}, {63, 63, 63, 63}},
        {"7 bad: the last data block lands just below", 238, false, Info(64, {{2, {1, 2, 3, 4, 5, 6, 7}}}), 0,
         {55, 55, 62, 55}, {63, 63, 63, 63}},
        {"a bad last block at mark position 24: no mark block there", 238, false, Info(64, {{3, {63}}}), 0x8,
         {55, 55, 55, 55}, {63, 63, 63, none}},
        {"a bad last block at mark position 0 serves", 238, true, Info(64, {{3, {63}}}), 0, {55, 55, 55, 55},
         {63, 63, 63, 63}},
        {"8 bad: the extra block would run past the device end", 242, false, Info(64, {{0, {1, 2, 3, 4, 5, 6, 7, 8}}}),
         0x1, {63, 55, 55, 55}, {none, 56, 56, 56}},
        {"7 bad: the extra block is the last block", 242, false, Info(64, {{0, {1, 2, 3, 4, 5, 6, 7}}}), 0,
         {62, 55, 55, 55}, {63, 56, 56, 56}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(MtkGeometry());
        if (c.pos0) kit.Host().values["BB: mark position"] = 0;
        BadBlockMgr& s = kit.Build(c.id);
        EXPECT_EQ(kit.PowerUp(c.info), bbmtest::PowerUpResult::Passed);
        EXPECT_EQ(kit.FailedSockets(), c.failed);
        for (const auto& r : kit.Host().failReports) {
            EXPECT_EQ(r.op, AlgorithmTypes::DEV_OP_READ);
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.expected, 1u);
        }
        EXPECT_EQ(Translate(s, 55), c.last);
        EXPECT_EQ(Translate(s, 56), c.extra);
    }
}

TEST(Mtk6516, AListLongerThanThePageFails) {
    // 64 + 4-byte pages hold 17 list entries.
    Geometry g;
    g.blk_bad_max = 18;
    g.pages_per_blk = 8;
    g.page_size = 64;
    for (uint32_t n : {17u, 18u}) {
        SchemeKit kit(g);
        kit.Host().values["BB: mark position"] = 0;
        kit.Build(238);
        std::vector<uint32_t> bad;
        for (uint32_t b = 1; b <= n; ++b) bad.push_back(b);
        kit.PowerUp(Info(64, {{0, bad}}));
        EXPECT_EQ(kit.FailedSockets(), n > 17 ? 0x1 : 0x0) << n;
        const std::vector<uint8_t> page = skiptest::Bytes(PageGet(kit, 46, 7).For(0), 68);
        for (uint32_t i = 0; i < 17; ++i) EXPECT_EQ(page[4 * i + 3], i + 1);  // nothing past the page
    }
}

// The extra block is programmed when the image reaches it (N - M + 1 = 57
// blocks here); a window that stops short of it makes the page an error.
TEST(MarkBlock, ProgrammedOnlyWhenTheImageReachesIt) {
    for (uint32_t id : {238u, 242u}) {
        for (uint32_t image : {57u, 56u}) {
            SCOPED_TRACE(testing::Message() << id << ", image " << image);
            Geometry g = MtkGeometry();
            g.image_blocks = image;
            SchemeKit kit(g);
            kit.Build(id);
            kit.PowerUp({});
            if (image == 56) {
                EXPECT_TRUE(
                    bbmtest::RaisesError([&] { kit.Program(); }, ALGERR_BLOCK_RANGE, 993, "bbm/BadBlockMgr.cpp", ""));
                continue;
            }
            bbmtest::Layout l = kit.Program();
            ASSERT_EQ(l.blocks.size(), 57u);
            EXPECT_EQ(l.blocks.back().phys[0], id == 238 ? 63u : 56u);
            EXPECT_EQ(l.blocks.back().pages[0][0], id == 238 ? TextPage(2096) : skiptest::ImagePage(kit, 56, 0));
        }
    }
}

TEST(SkipWithReedSolomon, ExtraImageBlockAndTexts) {
    Geometry g = MtkGeometry();
    SchemeKit kit(g);
    (void)ose::DebugConsoleTake();
    BadBlockMgr& s = kit.Build(242);
    EXPECT_NE(ose::DebugConsoleTake().find("BBMgr_Skip_With_Hamming_ECC::Initialize\n"), std::string::npos);
    EXPECT_EQ(s.NeedBBMStyleErase(), 0);
    EXPECT_EQ(kit.Host().sectorUpdates, 0u);
    kit.PowerUp({});
    bbmtest::Layout l = kit.Program();
    ASSERT_EQ(l.blocks.size(), 57u);
    EXPECT_EQ(l.blocks.back().phys[2], 56u);
    EXPECT_EQ(l.blocks.back().pages[2][7], skiptest::ImagePage(kit, 56, 7));
    // The walk past the device end, asked for directly.
    uint32_t phys[4];
    EXPECT_TRUE(bbmtest::RaisesError([&] { dynamic_cast<BBMgr_Skip&>(s).BlockNumTranslate(64, phys, 10); },
                                     ALGERR_BLOCK_RANGE, 354, kRsFile, ""));
    (void)ose::DebugConsoleTake();
    kit.Destroy();
    EXPECT_NE(ose::DebugConsoleTake().find("BBMgr_MTK6516: dtor\n"), std::string::npos);
}

TEST(Mtk6516, WalkPastTheDeviceEnd) {
    SchemeKit kit(MtkGeometry());
    BadBlockMgr& s = kit.Build(238);
    kit.PowerUp({});
    uint32_t phys[4];
    EXPECT_TRUE(bbmtest::RaisesError([&] { dynamic_cast<BBMgr_Skip&>(s).BlockNumTranslate(64, phys, 10); },
                                     ALGERR_BLOCK_RANGE, 365, kMtkFile, ""));
    uint8_t buf[5] = {1, 2, 3, 4, 5};
    dynamic_cast<BBMgr_MTK6516&>(s).SwapBuff(buf, 5);
    const uint8_t want[5] = {2, 1, 4, 3, 5};
    EXPECT_EQ(std::memcmp(buf, want, 5), 0);
}

// ---------------------------------------------------------------- 247

// Entry i of socket s's map as the map pages hand it out (E entries a page).
uint32_t MapEntry(SchemeKit& kit, int s, uint32_t i, uint32_t perPage) {
    const skiptest::PageOut o = PageGet(kit, 0, i / perPage);
    const uint8_t* p = o.For(s) + 2 * (i % perPage);
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

TEST(SkipBbt, MapOfTheFullDevice) {
    // 2,048 blocks, 40 allowed, pages of 2,048 + 64 bytes: 1,024 entries a page.
    SchemeKit kit(skiptest::K9Geometry(2048, 2, 2, 40));
    BadBlockMgr& s = kit.Build(247);
    EXPECT_EQ(s.NumBlocksProgGet(), 2u);
    ASSERT_EQ(kit.PowerUp(Info(2048, {{0, {3, 5}}})), bbmtest::PowerUpResult::Passed);
    // The map pages are built at each request, in one buffer per socket.
    const skiptest::PageOut o0 = PageGet(kit, 0, 0);
    EXPECT_EQ(o0.mode, BadBlockMgr::DATA_MODE_SET);
    const std::vector<uint8_t> p0 = skiptest::Bytes(o0.For(1), 2112);
    const std::vector<uint8_t> p1 = skiptest::Bytes(PageGet(kit, 0, 1).For(1), 2112);
    // Sockets without bad blocks: entry i = i up to 2007.
    const uint8_t head0[6] = {0, 0, 0, 1, 0, 2};
    EXPECT_EQ(std::memcmp(p0.data(), head0, 6), 0);
    EXPECT_EQ(p1[0], 0x04);
    EXPECT_EQ(p1[1], 0x00);
    EXPECT_EQ(p1[1966], 0x07);
    EXPECT_EQ(p1[1967], 0xD7);
    for (uint32_t b = 1968; b < 2112; ++b) ASSERT_EQ(p1[b], 0xFF) << b;
    for (uint32_t b = 2048; b < 2112; ++b) ASSERT_EQ(p0[b], 0xFF) << b;
    // Socket 0 with bad blocks 3 and 5 (c = 2).
    const uint32_t want[][2] = {{0, 0},       {2, 2},       {3, 4},         {4, 6},
                                {1000, 1002}, {2005, 2007}, {2006, 0xFFFF}, {2007, 0xFFFF}};
    for (const auto& w : want) EXPECT_EQ(MapEntry(kit, 0, w[0], 1024), w[1]) << w[0];
}

TEST(SkipBbt, BadBlockZeroMovesTheMapBlock) {
    SchemeKit kit;  // 64 blocks of 32 + 4 bytes: 16 entries a page, N = 56
    BadBlockMgr& s = kit.Build(247);
    kit.PowerUp(Info(64, {{2, {0}}}));
    EXPECT_EQ(kit.FailedSockets(), 0x4);  // the base check
    EXPECT_EQ(Translate(s, 0)[2], 1u);
    EXPECT_EQ(MapEntry(kit, 2, 0, 16), 1u);
}

TEST(SkipBbt, MapCutAtNMinusC) {
    // 64 blocks, 10 allowed: N = 54 entries, 16 a page, L = 3, N mod E = 6.
    Geometry g;
    g.blk_bad_max = 10;
    for (uint32_t c : {0u, 5u, 6u, 10u}) {
        SCOPED_TRACE(c);
        SchemeKit kit(g);
        kit.Build(247);
        std::vector<uint32_t> bad;
        for (uint32_t b = 0; b < c; ++b) bad.push_back(60 - b);
        kit.PowerUp(Info(64, {{1, bad}}));
        for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(MapEntry(kit, 1, i, 16), i < 54 - c ? i : 0xFFFFu) << i;
        // Page L holds nothing once c reaches N mod E.
        const uint8_t* page3 = PageGet(kit, 0, 3).For(1);
        bool allFF = true;
        for (uint32_t b = 0; b < 36; ++b) allFF = allFF && page3[b] == 0xFF;
        EXPECT_EQ(allFF, c >= 6);
    }
}

TEST(SkipBbt, SpecialPartitionEndBlock) {
    struct Case {
        bool present;
        uint32_t value;
        uint32_t firstOff;  // 64: nothing deselected
    };
    const Case cases[] = {{false, 0, 64}, {true, 40, 40}, {true, 64, 64}, {true, 0x10000u + 10, 64}, {true, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SchemeKit kit;
        kit.Host().deselected[SECTOR_OP_PROGRAM].insert(0);
        if (c.present) kit.Host().values["Special partition end block"] = c.value;
        kit.Build(247);
        std::set<uint32_t> want;
        for (uint32_t b = c.firstOff; b < 64; ++b) want.insert(b);
        EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM], want);  // block 0 selected always
    }
}

TEST(SkipBbt, BuffersGoBackAndTexts) {
    SchemeKit kit;
    kit.Build(247);
    EXPECT_EQ(kit.Host().LiveHostBuffers(), 8);
    (void)ose::DebugConsoleTake();
    kit.Destroy();
    EXPECT_EQ(kit.Host().LiveHostBuffers(), 0);
    const std::string out = ose::DebugConsoleTake();
    EXPECT_EQ(out.find("BBMgr_Skip: dtor\nBBMgr_Skip: dtor\n"), 0u) << out;
}

}  // namespace
