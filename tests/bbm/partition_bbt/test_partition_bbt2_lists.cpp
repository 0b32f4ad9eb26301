// "Skip MPF BTSS" (the bad-block list and STAT pages of block 0) and
// "Skip_SG_BBT_MPF" (BBT0/BBT1 tables over QMP partitions): generated pages
// byte by byte, maps, reports and refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "bbm/partition_bbt/partition_bbt2_support.h"
#include "bbm/skip_test_util.h"
#include "ecc/bch.h"
#include "ecc/crc.h"
#include "platform/ose.h"

namespace {

using bbmtest::Geometry;
using bbmtest::PowerUpResult;
using bbmtest::SchemeKit;
using bbt2test::QmpWithAttributes;
using bbt2test::Small2112;
using qmptest::RowPart;
using skiptest::Info;
using skiptest::PageGet;
using skiptest::Translate;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kPage = 2112;

using bbt2test::Raises;
using bbt2test::SetParams;

// ------------------------------------------------------------ Skip MPF BTSS

// A list or STAT page as the tables describe it: main bytes from `head`
// (the rest 0xFF, or the STAT fields), spare 0xFF but for the four sector
// codes at 4 + 14i, computed with the codec over the stated bytes.
std::vector<uint8_t> ExpectedPage(const std::vector<uint8_t>& head, bool stat) {
    std::vector<uint8_t> p(kPage, 0xFF);
    std::copy(head.begin(), head.end(), p.begin());
    if (stat) {
        std::fill(p.begin() + 10, p.begin() + 16, 0);
        std::fill(p.begin() + 1266, p.begin() + 1270, 0);
        const uint32_t crc = crc::Crc16Btss().Compute(p.data(), 2020);
        p[2020] = static_cast<uint8_t>(crc);
        p[2021] = static_cast<uint8_t>(crc >> 8);
    }
    codeparams cp;
    decparams dp;
    initialize_BCH(&cp, &dp);
    for (int i = 0; i < 4; ++i) bch_compute_checks(&cp, p.data() + 512 * i, p.data() + 2048 + 4 + 14 * i);
    return p;
}

std::vector<uint8_t> PageBytes(const skiptest::PageOut& o, int s) { return skiptest::Bytes(o.For(s), kPage); }

TEST(Btss, ListAndStatPagesByteByByte) {
    SchemeKit kit(skiptest::K9Geometry(2048, 1, 8, 40));
    SetParams(kit, QmpWithAttributes({{0, 2047, 1}}));
    kit.Build(237);
    ASSERT_EQ(kit.PowerUp(Info(2048, {{1, {5, 0x123, 0x7FF}}})), PowerUpResult::Passed);

    // Socket 0 has no bad block: CRC of BA DD B1 0C 00 00 is F734.
    const std::vector<uint8_t> clean = ExpectedPage({0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7}, false);
    // Socket 1: count 3, the three blocks, CRC 658F of the first 12 bytes.
    const std::vector<uint8_t> three =
        ExpectedPage({0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x03, 0x00, 0x05, 0x01, 0x23, 0x07, 0xFF, 0x8F, 0x65}, false);
    for (uint32_t page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const skiptest::PageOut o = PageGet(kit, 0, page);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(PageBytes(o, 0), clean);
        EXPECT_EQ(PageBytes(o, 1), three);
        EXPECT_EQ(PageBytes(o, 3), clean);
    }
    const skiptest::PageOut st = PageGet(kit, 0, 3);
    EXPECT_EQ(st.mode, BadBlockMgr::DATA_MODE_SET);
    const std::vector<uint8_t> stat0 = PageBytes(st, 0);
    EXPECT_EQ(stat0, ExpectedPage({'S', 'T', 'A', 'T', 0, 0, 0, 1, 0, 1}, true));
    EXPECT_EQ(stat0[2020], 0xB8);  // hand computed over the STAT page of count 0
    EXPECT_EQ(stat0[2021], 0x1F);
    EXPECT_EQ(PageBytes(st, 1), ExpectedPage({'S', 'T', 'A', 'T', 0, 3, 0, 1, 0, 1}, true));
    // Later pages of block 0 come from the image.
    const skiptest::PageOut img = PageGet(kit, 0, 3 + 1);
    EXPECT_EQ(img.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(PageBytes(img, 0), skiptest::ImagePage(kit, 0, 4));
}

TEST(Btss, MapsFlagsAndReports) {
    SchemeKit kit(Small2112());
    // Partition 2 is unused: only its End is looked at (here an odd one).
    SetParams(kit, QmpWithAttributes({{0, 9, 7}, {kNone, 31, 3}, {20, 29, 8}}));
    BadBlockMgr& s = kit.Build(237);
    // Program flags: the data blocks and block 0 only.
    for (uint32_t b = 0; b < 32; ++b) {
        const bool on = b < 7 || (b >= 20 && b < 28);
        EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM].count(b) == 0, on) << b;
    }
    // Socket 2: four bad blocks in partition 0, one more than its reserve.
    ASSERT_EQ(kit.PowerUp(Info(32, {{2, {1, 2, 3, 6}}, {0, {21}}})), PowerUpResult::Passed);
    EXPECT_NE(
        std::find(kit.Host().evtlog.begin(), kit.Host().evtlog.end(), "Not enough blocks in partition 0 on DUT2 \n"),
        kit.Host().evtlog.end());
    ASSERT_EQ(kit.Host().failReports.size(), 1u);
    EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 4, 0, 1}));
    // Every logical block of the partition is still mapped.
    EXPECT_EQ(Translate(s, 0), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(Translate(s, 1), (std::vector<uint32_t>{1, 1, 4, 1}));
    EXPECT_EQ(Translate(s, 3), (std::vector<uint32_t>{3, 3, 7, 3}));
    EXPECT_EQ(Translate(s, 9), (std::vector<uint32_t>{9, 9, 13, 9}));
    EXPECT_EQ(Translate(s, 20), (std::vector<uint32_t>{20, 20, 20, 20}));
    EXPECT_EQ(Translate(s, 21), (std::vector<uint32_t>{22, 21, 21, 21}));
    // Outside every used partition: no block.
    for (uint32_t l : {10u, 19u, 30u, 31u}) EXPECT_EQ(Translate(s, l), (std::vector<uint32_t>(4, kNone))) << l;
}

TEST(Btss, StopAnswerAfterTheMapsAndEndAtTheDeviceEnd) {
    {
        SchemeKit kit(Small2112());
        SetParams(kit, QmpWithAttributes({{0, 3, 3}, {4, 15, 10}}));
        BadBlockMgr& s = kit.Build(237);
        kit.Host().failAnswer = 0;
        EXPECT_EQ(kit.PowerUp(Info(32, {{0, {1, 2}}})), PowerUpResult::BadBlocksReadFailed);
        EXPECT_EQ(Translate(s, 4)[0], 4u);  // the later partition was mapped all the same
        EXPECT_EQ(Translate(s, 0)[0], 0u);
    }
    SchemeKit kit(Small2112());
    SetParams(kit, QmpWithAttributes({{0, 32, 20}}));
    kit.Build(237);  // an End equal to the block count passes here
    EXPECT_TRUE(Raises([&] { kit.PowerUp(Info(32, {})); }, ALGERR_ASSERT, "assert failed: endPart<m_dev_blocks"));
}

struct Refusal {
    const char* what;
    Geometry geo;
    bbt2test::Params params;
    uint32_t workspace;
    unsigned refuseAlloc;
    int code;
    const char* text;
};

TEST(Btss, Refusals) {
    const bbt2test::Params good = bbt2test::BtssRow();
    bbt2test::Params noAttr = good;
    noAttr.erase(std::remove_if(noAttr.begin(), noAttr.end(),
                                [](const std::pair<std::string, uint32_t>& kv) {
                                    return kv.first == "QMP Partition 2 Attribute";
                                }),
                 noAttr.end());
    Geometry bigList = Small2112();
    bigList.blk_bad_max = 1021;
    Geometry smallPage = Small2112();
    smallPage.page_size = 512;
    smallPage.spare_words = 16;
    // clang-format off
    const Refusal cases[] = {
        {"work space one byte short", Small2112(), good, 16895, 0, ALGERR_WORKSPACE,
         "Work Space not large enough, check Database !!!"},
        {"no partition at block 0", Small2112(), QmpWithAttributes({{1, 15, 10}}), 0, 0, ALGERR_GENERAL,
         "No partition starts at block 0."},
        {"more bad blocks allowed than the list holds", bigList, good, 0, 0, ALGERR_GENERAL,
         "Too many bad blocks allowed for the block 0 list."},
        {"pages of 512 + 16 bytes", smallPage, good, 0, 0, ALGERR_GENERAL, "Not supported NAND GEOMETRY "},
        {"missing attribute", Small2112(), noAttr, 0, 0, ALGERR_GENERAL, "Missing parameter: QMP Partition 2 Attribute"},
        {"a map refused", Small2112(), good, 0, 1, ALGERR_GENERAL, "Malloc is not successful."},
    };
    // clang-format on
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        SetParams(kit, c.params);
        if (c.workspace != 0) kit.Host().SetWorkspaceSize(c.workspace);
        if (c.refuseAlloc != 0) {
            kit.Host().memAllocRefuseAt = kit.Host().MemAllocCalls() + c.refuseAlloc;
            // the base Initialize takes its lists from the heap, not the host
        }
        EXPECT_TRUE(Raises([&] { kit.Build(237); }, c.code, c.text));
    }
    // The limits themselves pass.
    Geometry maxList = Small2112();
    maxList.blk_bad_max = 1020;
    SchemeKit kit(maxList);
    SetParams(kit, good);
    kit.Host().SetWorkspaceSize(16896);
    EXPECT_NO_THROW(kit.Build(237));
}

// ------------------------------------------------------------ Skip_SG_BBT_MPF

TEST(SgBbtMpf, TablesOnTheTwoHighestGoodBlocks) {
    SchemeKit kit(skiptest::K9Geometry(2048, 1, 2, 40));
    SetParams(kit, QmpWithAttributes({{0, 1999, 1990}}));
    BadBlockMgr& s = kit.Build(244);
    EXPECT_EQ(kit.MarkOffset(), 48u);
    ASSERT_EQ(kit.PowerUp(Info(2048, {{2, {5, 2047}}})), PowerUpResult::Passed);
    EXPECT_EQ(Translate(s, 2047), (std::vector<uint32_t>{2047, 2047, 2046, 2047}));
    EXPECT_EQ(Translate(s, 2046), (std::vector<uint32_t>{2046, 2046, 2045, 2046}));
    EXPECT_EQ(Translate(s, 2045), (std::vector<uint32_t>(4, kNone)));  // outside every partition
    EXPECT_EQ(Translate(s, 5), (std::vector<uint32_t>{5, 5, 6, 5}));
    for (uint32_t blk : {2047u, 2046u}) {
        SCOPED_TRACE(blk);
        const skiptest::PageOut h = PageGet(kit, blk, 0), m = PageGet(kit, blk, 1);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_SET);
        const uint8_t* p = h.For(2);
        EXPECT_EQ(
            skiptest::Bytes(p, 20),
            (std::vector<uint8_t>{'B', 'B', 'T', 0, 0, 0, 0, 0, blk == 2047 ? 0 : 1, 0, 0, 0, 0, 2, 0, 0, 2, 0, 0, 0}));
        if (blk == 2047) {
            EXPECT_EQ(p[2048], 0xF8);
            EXPECT_EQ(p[2049], 0x30);
        }
        const uint8_t* q = m.For(2);
        EXPECT_EQ(q[0], 0xFF);
        EXPECT_EQ(q[1], 0xF3);
        EXPECT_EQ(q[511], 0x3F);
        EXPECT_EQ(q[2048], 0x01);
        EXPECT_EQ(q[2049], 0x10);
        EXPECT_EQ(m.For(0)[1], 0xFF);
    }
    EXPECT_EQ(PageGet(kit, 0, 1).mode, BadBlockMgr::DATA_MODE_GANG);  // data pages from the image
}

TEST(SgBbtMpf, TableBlocksReplaceAndGuardTheData) {
    SchemeKit kit(Small2112());
    SetParams(kit, QmpWithAttributes({{0, 9, 8}, {12, 31, 18}}));
    BadBlockMgr& s = kit.Build(244);
    for (uint32_t b = 0; b < 32; ++b) {
        const bool on = b < 8 || (b >= 12 && b < 30) || b >= 30;
        EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM].count(b) == 0, on) << b;
    }
    // Socket 1: block 31 bad and block 20 bad; socket 3: block 13 bad.
    ASSERT_EQ(kit.PowerUp(Info(32, {{1, {20, 31}}, {3, {13}}})), PowerUpResult::Passed);
    // The last two logical blocks are the table blocks, not the partition's walk.
    EXPECT_EQ(Translate(s, 31), (std::vector<uint32_t>{31, 30, 31, 31}));
    EXPECT_EQ(Translate(s, 30), (std::vector<uint32_t>{30, 29, 30, 30}));
    // Socket 1's walk puts logical 28 on 29 and 29 on 30: both meet its table
    // blocks and have none; logical 29 is a data block, so socket 1 fails.
    EXPECT_EQ(Translate(s, 28)[1], kNone);
    EXPECT_EQ(Translate(s, 27)[1], 28u);
    EXPECT_EQ(Translate(s, 29)[1], kNone);
    // Socket 3's walk puts logical 29 on 30, its BBT1 block: none, and the
    // socket fails too.
    EXPECT_EQ(Translate(s, 29)[3], kNone);
    EXPECT_EQ(Translate(s, 28)[3], 29u);
    ASSERT_EQ(kit.Host().failReports.size(), 2u);
    EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 2, 0, 1}));
    EXPECT_EQ(kit.Host().failReports[1], (bbmtest::TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 8, 0, 1}));
    const auto& log = kit.Host().evtlog;
    EXPECT_NE(std::find(log.begin(), log.end(), "Skt3: no good block left for logical block 28"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Skt1: no good block left for logical block 29"), log.end());
    // Outside every partition and not a table block: no block.
    EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM].count(8), 1u);  // mapped, not programmed
    for (uint32_t l : {10u, 11u}) {
        EXPECT_EQ(Translate(s, l), (std::vector<uint32_t>(4, kNone))) << l;
        EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM].count(l), 1u);
    }
}

TEST(SgBbtMpf, RefusalsAndStop) {
    Geometry smallPage = Small2112();
    smallPage.page_size = 512;
    smallPage.spare_words = 16;
    {
        SchemeKit kit(smallPage);
        SetParams(kit, bbt2test::SgBbtMpfRow());
        EXPECT_TRUE(Raises([&] { kit.Build(244); }, ALGERR_GENERAL, "Not supported NAND GEOMETRY "));
    }
    {
        SchemeKit kit(Small2112());
        SetParams(kit, bbt2test::SgBbtMpfRow());
        kit.Host().SetWorkspaceSize(33791);
        EXPECT_TRUE(
            Raises([&] { kit.Build(244); }, ALGERR_WORKSPACE, "Work Space not large enough, check Database !!!"));
    }
    {
        SchemeKit kit(Small2112());
        SetParams(kit, bbt2test::SgBbtMpfRow());
        kit.Host().memAllocRefuseAt = kit.Host().MemAllocCalls() + 1;
        EXPECT_TRUE(Raises([&] { kit.Build(244); }, ALGERR_GENERAL, "Malloc is not successful."));
    }
    {
        SchemeKit kit(Small2112());
        SetParams(kit, QmpWithAttributes({{0, 5, 4}, {6, 29, 20}}));
        kit.Host().SetWorkspaceSize(33792);
        BadBlockMgr& s = kit.Build(244);
        kit.Host().failAnswer = 0;
        EXPECT_EQ(kit.PowerUp(Info(32, {{0, {1, 2, 3}}})), PowerUpResult::BadBlocksReadFailed);
        EXPECT_EQ(Translate(s, 14)[0], 14u);  // the later partition mapped all the same
        EXPECT_EQ(Translate(s, 31)[0], 31u);
        (void)ose::DebugConsoleTake();
        kit.Destroy();
        EXPECT_NE(ose::DebugConsoleTake().find("BBMgr_SG_BBT_MPF: dtor\n"), std::string::npos);
        EXPECT_EQ(kit.Host().LiveHostBuffers(), 0);
    }
}

}  // namespace
