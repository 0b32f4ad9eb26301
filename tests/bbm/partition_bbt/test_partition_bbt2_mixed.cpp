// "Mixed style Multiple Partition" (id 156): styles and limits from the
// job, the reverse skip, the Reed-Solomon table pages byte by byte, the
// swap of block 0 while programming, the table read back from the chips,
// and the mended refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "bbm/partition_bbt/partition_bbt2_support.h"
#include "bbm/skip_test_util.h"
#include "ecc/ecc_test_util.h"
#include "platform/ose.h"

namespace {

using bbmtest::PowerUpResult;
using bbmtest::SchemeKit;
using bbt2test::MixedParts;
using bbt2test::Raises;
using bbt2test::SetParams;
using skiptest::Info;
using skiptest::PageGet;
using skiptest::Translate;

constexpr uint32_t kPage = 2112;

std::string Log(SchemeKit& kit) {
    return std::accumulate(kit.Host().evtlog.begin(), kit.Host().evtlog.end(), std::string());
}

bbmtest::Geometry Device(uint32_t image = 2048, uint32_t pages = 2) {
    return skiptest::K9Geometry(2048, image, pages, 40);
}

TEST(Mixed, StylesAndLimitsFromTheJob) {
    SchemeKit kit(Device(300));
    bbt2test::Params p = MixedParts({{0, 99, 100, 2}});
    // Partition 2: no Style, Attribute 0x00050081 (style 1, no padding, maxBB 5).
    p.insert(p.end(), {{"QMP Partition 2 Start", 100},
                       {"QMP Partition 2 End", 199},
                       {"QMP Partition 2 Length", 90},
                       {"QMP Partition 2 Attribute", 0x00050081}});
    // Partition 3: neither: style 1, maxBB End - Start - Length + 1 = 10.
    p.insert(p.end(), {{"QMP Partition 3 Start", 200}, {"QMP Partition 3 End", 299}, {"QMP Partition 3 Length", 90}});
    SetParams(kit, p);
    BadBlockMgr& s = kit.Build(156);
    const std::string log = Log(kit);
    EXPECT_NE(log.find("Partition#0: start = 0x0, end = 0x63, length = 0x64, (datafile start = #0) style = 0x2, maxBB "
                       "= #0 [IN BLOCK]\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Partition#1: start = 0x64, end = 0xC7, length = 0x5A, (datafile start = #100) NO PADDING style "
                       "= 0x1, maxBB = #5 [IN BLOCK]\n"),
              std::string::npos)
        << log;
    // The no-padding partition moves the next one's data start down by 10.
    EXPECT_NE(log.find("(datafile start = #190) style = 0x1, maxBB = #10 [IN BLOCK]\n"), std::string::npos) << log;
    EXPECT_NE(
        log.find("style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n"),
        std::string::npos);
    EXPECT_NE(log.find("BB Mark Location = #49, m_bbmarkmask = 0xFF00\n"), std::string::npos);
    for (const std::string& line : kit.Host().evtlog) EXPECT_LE(line.size(), 85u) << line;
    EXPECT_TRUE(kit.Host().evtlogOverlong.empty());
    EXPECT_EQ(s.BB_QueryStyle(), BBMARK_TABLE);
    EXPECT_EQ(s.BBMDisturbBlankCheck(), 0);
    EXPECT_EQ(s.BB_TableGetNumPages(), 100);  // one page per block, the first BB map partition's Length
    // The moved data start is followed: logical 190 is partition 3's first block 200.
    ASSERT_EQ(kit.PowerUp(Info(2048, {})), PowerUpResult::Passed);
    EXPECT_EQ(Translate(s, 190), (std::vector<uint32_t>(4, 200)));
    EXPECT_EQ(Translate(s, 279), (std::vector<uint32_t>(4, 289)));
    EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM].count(190), 0u);
    EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM].count(280), 1u);
}

TEST(Mixed, ReverseSkipFromTheEnd) {
    SchemeKit kit(Device(1));
    SetParams(kit, MixedParts({{0, 99, 10, 2}}));
    BadBlockMgr& s = kit.Build(156);
    ASSERT_EQ(kit.PowerUp(Info(2048, {{1, {95}}})), PowerUpResult::Passed);
    for (uint32_t l = 96; l <= 99; ++l) EXPECT_EQ(Translate(s, l), (std::vector<uint32_t>(4, l))) << l;
    EXPECT_EQ(Translate(s, 95), (std::vector<uint32_t>{95, 94, 95, 95}));
    EXPECT_EQ(Translate(s, 90), (std::vector<uint32_t>{90, 89, 90, 90}));
    EXPECT_TRUE(skiptest::RaisesCode([&] { Translate(s, 89); }, ALGERR_BLOCK_RANGE,
                                     "bbm/partition_bbt/BBMgr_MixedStyleMPF.cpp", ""));
}

// The expected table page: the image page with four chunks of 0xFF maps
// (bad blocks cleared in chunk 0), the pattern in chunk 0, version 1 in
// chunk 1 and each chunk's parity (all-0xFF chunks and the F3 chunk by hand).
std::vector<uint8_t> TablePage(std::vector<uint8_t> page, bool main, bool block1Bad) {
    const std::vector<uint8_t> ff = ecctest::Hex("3F 27 56 F5 29 D8 61 D9 9D 14");
    const std::vector<uint8_t> f3 = ecctest::Hex("AF 6C 49 AA 05 28 53 15 04 42");
    for (int c = 0; c < 4; ++c) {
        std::fill(page.begin() + 528 * c, page.begin() + 528 * c + 512, 0xFF);
        const std::vector<uint8_t>& par = (c == 0 && block1Bad) ? f3 : ff;
        std::copy(par.begin(), par.end(), page.begin() + 528 * c + 518);
    }
    if (block1Bad) page[0] = 0xF3;
    std::memcpy(page.data() + 514, main ? "Bbt0" : "1tbB", 4);
    page[528 + 512] = 0x01;
    return page;
}

TEST(Mixed, TablePagesByteByByte) {
    SchemeKit kit(Device());
    SetParams(kit, MixedParts({{0, 9, 8, 1}, {2040, 2047, 8, 3}}));
    BadBlockMgr& s = kit.Build(156);
    EXPECT_EQ(s.BBMDisturbBlankCheck(), 1);
    // Socket 1: block 1 bad (map byte 0 = F3); socket 2: block 2045 bad.
    ASSERT_EQ(kit.PowerUp(Info(2048, {{1, {1}}, {2, {2045}}})), PowerUpResult::Passed);
    for (uint32_t blk : {2047u, 2040u}) {
        SCOPED_TRACE(blk);
        const skiptest::PageOut o = PageGet(kit, blk, 0);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_SET);
        const std::vector<uint8_t> img = skiptest::ImagePage(kit, blk, 0);
        EXPECT_EQ(skiptest::Bytes(o.For(0), kPage), TablePage(img, blk == 2047, false));
        EXPECT_EQ(skiptest::Bytes(o.For(1), kPage), TablePage(img, blk == 2047, true));
        // Page 1 is no table page on a 2,048-block device.
        EXPECT_EQ(skiptest::Bytes(PageGet(kit, blk, 1).For(0), kPage), skiptest::ImagePage(kit, blk, 1));
    }
    // Socket 2's chunk 0 marks 2045 -- beyond chunk 0's 2,048 blocks? no:
    // byte 511 bits 2..3.
    EXPECT_EQ(PageGet(kit, 2047, 0).For(2)[511], 0xF3);
    // A style-3 block that is bad on socket 2 only goes out without it.
    const skiptest::PageOut bad = PageGet(kit, 2045, 1);
    EXPECT_EQ(bad.mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(bad.For(2), nullptr);
    EXPECT_NE(bad.For(3), nullptr);
}

TEST(Mixed, BlockZeroTradesPlacesWhileProgramming) {
    {
        SchemeKit kit(Device());
        SetParams(kit, MixedParts({{0, 9, 8, 1}, {2040, 2047, 8, 2}}));
        BadBlockMgr& s = kit.Build(156);
        ASSERT_EQ(kit.PowerUp(Info(2048, {{3, {2047, 0}}})), PowerUpResult::Passed);
        kit.Host().curDevOp = AlgorithmTypes::DEV_OP_PROGRAM;
        EXPECT_EQ(Translate(s, 0), (std::vector<uint32_t>{2047, 2047, 2047, 2046}));
        EXPECT_EQ(Translate(s, 2047), (std::vector<uint32_t>{0, 0, 0, 1}));
        // Block 0's turn gets block 2047's data (its page 1), and the other way round.
        EXPECT_EQ(skiptest::Bytes(PageGet(kit, 0, 1).For(0), kPage), skiptest::ImagePage(kit, 2047, 1));
        EXPECT_EQ(skiptest::Bytes(PageGet(kit, 2047, 1).For(0), kPage), skiptest::ImagePage(kit, 0, 1));
        // A verify or a read sees no swap.
        kit.Host().curDevOp = AlgorithmTypes::DEV_OP_VERIFY;
        EXPECT_EQ(Translate(s, 0), (std::vector<uint32_t>{0, 0, 0, 1}));
        EXPECT_EQ(skiptest::Bytes(PageGet(kit, 0, 1).For(0), kPage), skiptest::ImagePage(kit, 0, 1));
    }
    // An image that does not reach the swapped block.
    SchemeKit small(Device());
    SetParams(small, MixedParts({{0, 9, 8, 1}, {2040, 2047, 8, 2}}));
    small.Build(156);
    small.Image().resize(1000u * 2 * kPage);
    ASSERT_EQ(small.PowerUp(Info(2048, {})), PowerUpResult::Passed);
    small.Host().curDevOp = AlgorithmTypes::DEV_OP_PROGRAM;
    EXPECT_TRUE(Raises([&] { PageGet(small, 0, 1); }, ALGERR_BLOCK_RANGE, ""));
}

TEST(Mixed, TooManyBadBlocksInAPartition) {
    for (int answer : {1, 0}) {
        SchemeKit kit(Device(1));
        SetParams(kit, MixedParts({{0, 9, 7, 1}, {10, 19, 8, 1}}));  // maxBB 3 and 2
        kit.Build(156);
        kit.Host().failAnswer = answer;
        const PowerUpResult r = kit.PowerUp(Info(2048, {{2, {1, 2, 3, 4}}, {0, {11, 12, 13}}}));
        EXPECT_EQ(r, answer == 0 ? PowerUpResult::BadBlocksReadFailed : PowerUpResult::Passed);
        const auto& log = kit.Host().evtlog;
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "There are too many bad blocks(3) in partition#1 on DUT0, only #2 BB allowed\n"),
                  log.end());
        ASSERT_GE(kit.Host().failReports.size(), 1u);
        EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{AlgorithmTypes::DEV_OP_BADBLOCK, 1, 0, 1}));
        // A stop answer ends the checks at once.
        EXPECT_EQ(kit.Host().failReports.size(), answer == 0 ? 1u : 2u);
    }
}

// Tables programmed on the chips, then the engine's table scan.
TEST(Mixed, ReadBackFromTheChips) {
    struct Case {
        const char* what;
        bool damage;  // socket 2's copies: one pattern, one parity byte wrong
        bool fromTables;
    };
    for (const Case& c : {Case{"intact", false, true}, Case{"damaged on socket 2", true, false}}) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(Device());
        SetParams(kit, MixedParts({{0, 9, 8, 1}, {2046, 2047, 2, 3}}));
        kit.Host().values["bad block detection"] = 2;
        kit.Build(156);
        // The tables say block 5 is bad on socket 1 (the chip carries no mark).
        ASSERT_EQ(kit.PowerUp(Info(2048, {{1, {5}}})), PowerUpResult::Passed);
        kit.ProgramChips();
        if (c.damage) {
            kit.Chips().Page(2, 2046, 0)[514] = 0x00;   // pattern
            kit.Chips().Page(2, 2047, 0)[518] ^= 0x01;  // parity (bits only go down: 0x3F -> 0x3E)
        }
        (void)ose::DebugConsoleTake();
        const std::vector<uint8_t> scanned = kit.Scan();
        const std::string dbg = ose::DebugConsoleTake();
        // Chunk 1 (F = 2048) is examined too and ends each page's reading.
        EXPECT_NE(dbg.find("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n"), std::string::npos);
        EXPECT_EQ(dbg.find("ECC check error") != std::string::npos, c.damage);
        // A socket without an intact copy: no table information (the
        // engine's mark scan decides).
        std::vector<uint8_t> info(2048, 0);
        EXPECT_EQ(kit.Scheme()->BB_GetBadBlockInfo(info.data()), c.fromTables);
        if (c.fromTables) {
            EXPECT_EQ(scanned[5], 0x02);
            EXPECT_EQ(std::count(scanned.begin(), scanned.end(), 0), 2047);
            EXPECT_EQ(kit.PowerUp(scanned), PowerUpResult::Passed);
        }
    }
}

TEST(Mixed, MendedRefusals) {
    {
        SchemeKit kit(Device(20));
        SetParams(kit, MixedParts({{1, 9, 8, 1}, {10, 19, 8, 3}}));
        EXPECT_TRUE(Raises([&] { kit.Build(156); }, ALGERR_GENERAL, "Block 0 is outside every partition."));
    }
    {
        SchemeKit kit(Device(1));
        SetParams(kit, MixedParts({{0, 9, 8, 1}}));
        kit.Host().memAllocRefuseAt = kit.Host().MemAllocCalls() + 1;
        EXPECT_TRUE(Raises([&] { kit.Build(156); }, ALGERR_GENERAL, "Malloc is not successful."));
    }
    {
        SchemeKit kit(Device(1));
        SetParams(kit, MixedParts({{0, 2049, 8, 1}}));
        EXPECT_TRUE(Raises([&] { kit.Build(156); }, ALGERR_GENERAL, "Partition End Address exceeds device size."));
    }
    {
        SchemeKit kit(Device(20));
        SetParams(kit, MixedParts({{0, 9, 8, 1}}));
        BadBlockMgr& s = kit.Build(156);
        EXPECT_EQ(s.BB_QueryStyle(), BBMARK_DEFAULT);
        ASSERT_EQ(kit.PowerUp(Info(2048, {})), PowerUpResult::Passed);
        EXPECT_TRUE(Raises([&] { PageGet(kit, 12, 0); }, ALGERR_BLOCK_RANGE, ""));  // outside every partition
    }
    // A page that is no multiple of 528 bytes: only whole chunks are written.
    bbmtest::Geometry g = Device(32);
    g.dev_blocks = 32;
    g.spare_words = 40;  // 2,088 bytes: three chunks
    SchemeKit kit(g);
    SetParams(kit, MixedParts({{0, 29, 28, 1}, {30, 31, 2, 3}}));
    kit.Build(156);
    ASSERT_EQ(kit.PowerUp(Info(32, {})), PowerUpResult::Passed);
    const skiptest::PageOut o = PageGet(kit, 31, 0);
    const std::vector<uint8_t> img = skiptest::ImagePage(kit, 31, 0);
    const uint8_t* p = o.For(0);
    EXPECT_EQ(std::vector<uint8_t>(p + 1584, p + 2088), std::vector<uint8_t>(img.begin() + 1584, img.end()));
    EXPECT_EQ(p[1056 + 518], 0x3F);
}

}  // namespace
