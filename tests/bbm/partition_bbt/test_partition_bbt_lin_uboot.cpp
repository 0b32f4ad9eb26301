// "Multi-Partition w NFC an BBT" (160): the Linux-style table page served
// from the last used partition on; "Multiple Partition Uboot" (184): the
// U-Boot main and mirror tables in the controller's sector order, and its
// own three-byte mark scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/partition_bbt/partition_bbt_cases.h"
#include "bbm/scheme_kit.h"
#include "ecc/reed_solomon.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using bbttest::Params;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPage = 2112;

Geometry Dev(uint32_t blocks = 32, uint32_t pages = 2) {
    Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_blk = pages;
    g.blk_bad_max = 4;
    g.page_size = 2048;
    g.spare_words = 64;
    return g;
}

void Configure(SchemeKit& kit, const std::vector<qmptest::RowPart>& parts, const Params& more = {}) {
    for (const auto& kv : bbttest::With(bbttest::Partitions(parts), more)) kit.Host().values[kv.first] = kv.second;
}

std::vector<uint8_t> Info(uint32_t n, std::initializer_list<std::pair<uint32_t, uint8_t>> bad) {
    std::vector<uint8_t> info(n, 0);
    for (const auto& b : bad) info[b.first] |= b.second;
    return info;
}

const bbmtest::BlockPlacement* Block(const bbmtest::Layout& l, uint32_t logical) {
    for (const auto& bp : l.blocks)
        if (bp.logical == logical) return &bp;
    return nullptr;
}

Bytes Slice(const Bytes& v, size_t from, size_t n) { return Bytes(v.begin() + from, v.begin() + from + n); }
bool Logged(SchemeKit& kit, const std::string& line) {
    return std::find(kit.Host().evtlog.begin(), kit.Host().evtlog.end(), line) != kit.Host().evtlog.end();
}

const Bytes kEmptyMainParity = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const Bytes kEmptyMirrorParity = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

// ---- 160 ----

const std::vector<qmptest::RowPart> kLin = {{0, 11, 8}, {12, 23, 8}, {24, 31, 4}};

TEST(LinBbt, TablePageServedFromTheLastPartitionOn) {
    SchemeKit kit(Dev());
    Configure(kit, kLin);
    kit.Build(160);
    ASSERT_EQ(kit.PowerUp(Info(32, {{5, 0x2}, {6, 0x2}, {10, 0x2}, {15, 0x2}})), bbmtest::PowerUpResult::Passed);
    const bbmtest::Layout l = kit.Program();
    Bytes empty(kPage, 0xFF);
    std::memcpy(empty.data() + 512, "Bbt0\x01\xFF\xFF", 7);
    std::copy(kEmptyMainParity.begin(), kEmptyMainParity.end(), empty.begin() + 519);
    for (uint32_t logical = 24; logical < 28; ++logical) {
        const auto* b = Block(l, logical);
        ASSERT_TRUE(b != nullptr) << logical;
        EXPECT_EQ(b->modes[0], BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(b->pages[0][0], empty) << logical;
        // Blocks 5, 6, 10 and 15: bits 2-3 and 4-5 of byte 1, 4-5 of byte 2, 6-7 of byte 3.
        EXPECT_EQ(Slice(b->pages[1][0], 0, 4), (Bytes{0xFF, 0xC3, 0xCF, 0x3F}));
        EXPECT_EQ(Slice(b->pages[1][0], 4, 508), Bytes(508, 0xFF));
        EXPECT_EQ(Slice(b->pages[1][0], 528, kPage - 528), Bytes(kPage - 528, 0xFF));
        // Pages 1.. are the image's.
        EXPECT_EQ(b->pages[0][1], Slice(kit.Image(), (size_t{logical} * 2 + 1) * kPage, kPage));
    }
    // Below the last partition: image pages; a data block skips its bad blocks.
    ASSERT_TRUE(Block(l, 12) != nullptr);
    EXPECT_EQ(Block(l, 12)->pages[1][0], Slice(kit.Image(), size_t{12} * 2 * kPage, kPage));
    EXPECT_EQ(Block(l, 5)->phys[1], 7u);
    EXPECT_EQ(Block(l, 15)->phys[1], 16u);
    // The first program fills the bad blocks with zeros; the mark table is
    // spare bytes 0 and 53.
    EXPECT_EQ(kit.Scheme()->FillBadBlocksWithZeros(), 1);
    const uint16_t* marks = kit.Scheme()->GetSpecialBBmark();
    ASSERT_TRUE(marks != nullptr);
    EXPECT_EQ(marks[0], SPECIAL_BBMARK_LOW_AND);
    EXPECT_EQ(marks[53], SPECIAL_BBMARK_LOW_AND);
    EXPECT_EQ(marks[54], SPECIAL_BBMARK_END);
    EXPECT_EQ(std::count(marks, marks + 54, SPECIAL_BBMARK_SKIP), 52);
}

TEST(LinBbt, OnlyPartitionOneUsedServesNoTable) {
    SchemeKit kit(Dev());
    Configure(kit, {{0, 31, 26}});
    kit.Build(160);
    kit.PowerUp(Info(32, {}));
    for (const auto& b : kit.Program().blocks) EXPECT_EQ(b.modes[0], BadBlockMgr::DATA_MODE_GANG) << b.logical;
}

TEST(LinBbt, ReadOfATablePageLandsInTheWindow) {
    SchemeKit kit(Dev());
    Configure(kit, kLin);
    kit.Build(160);
    kit.PowerUp(Info(32, {}));
    ImagePageInfo w{};
    w.beg_data_p = kit.Image().data();
    w.end_data_p = kit.Image().data() + kit.Image().size() - 1;
    w.num_blks = 32;
    uint8_t* data = nullptr;
    kit.Scheme()->PageDataGetRead(24, 0, data, w);
    EXPECT_EQ(data, w.beg_data_p + size_t{24} * 2 * kPage);
}

TEST(LinBbt, RefusalsAndBlocksOutsideThePartitions) {
    const qmptest::RowPart unused{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    struct Case {
        std::vector<qmptest::RowPart> parts;
        const char* text;
    };
    const Case cases[] = {
        // Out of block order: partition 1's data page 0 would be a table page.
        {{{12, 23, 8}, {0, 11, 8}}, "Partition overlap."},
        {{{0, 11, 8}, unused, {8, 15, 4}}, "Partition overlap."},
        {{}, "No partition in use: at least one partition needs a Start."},
        {{{0, 33, 8}}, "Partition End Address exceeds device size."},
        {{{0, 11, 8}, {12, 31, 21}}, "Partition Length is invalid value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeKit kit(Dev());
        Configure(kit, c.parts);
        const FlashProgError e = testsupport::Raised([&] { kit.Build(160); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), c.text);
    }
    // A logical block outside every partition has no physical block: 40.
    SchemeKit kit(Dev());
    Configure(kit, {{0, 11, 8}, {24, 31, 4}});
    kit.Build(160);
    kit.PowerUp(Info(32, {}));
    uint32_t phys[4];
    EXPECT_EQ(testsupport::Raised([&] { kit.Scheme()->BlockNumTranslate(15, phys); }).Code(), ALGERR_BLOCK_RANGE);
    kit.Scheme()->BlockNumTranslate(24, phys);
    EXPECT_EQ(phys[0], 24u);
}

// ---- 184 ----

const std::vector<qmptest::RowPart> kUboot = {{0, 11, 9}, {12, 23, 9}, {24, 29, 4}};

TEST(UbootBbt, TablePagesInSectorOrder) {
    SchemeKit kit(Dev());
    Configure(kit, kUboot);
    kit.Build(184);
    ASSERT_EQ(kit.PowerUp(Info(32, {})), bbmtest::PowerUpResult::Passed);
    const bbmtest::Layout l = kit.Program();
    struct Case {
        uint32_t logical;
        const char* record;
        const Bytes& parity;
    };
    const Case cases[] = {{31, "Bbt0\x01\xFF\xFF", kEmptyMainParity}, {30, "1tbB\x01\xFF\xFF", kEmptyMirrorParity}};
    for (const Case& c : cases) {
        const auto* b = Block(l, c.logical);
        ASSERT_TRUE(b != nullptr);
        EXPECT_EQ(b->phys[0], c.logical);
        Bytes want(kPage, 0xFF);  // sectors 1..3: 0xFF with nine 0xFF parity bytes
        std::memcpy(want.data() + 512, c.record, 7);
        std::copy(c.parity.begin(), c.parity.end(), want.begin() + 519);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(b->pages[s][0], want) << c.logical << " socket " << s;
        EXPECT_EQ(b->pages[0][1], Bytes(kPage, 0xFF));  // page 1: 0xFF, not the image
        EXPECT_EQ(b->modes[1], BadBlockMgr::DATA_MODE_GANG);
    }
}

TEST(UbootBbt, SectorOneCarriesMainBytes512On) {
    // 2,560 blocks: block 2049 is in main byte 512, which the sector order
    // puts at byte 528 with sector 1's own parity.
    const uint32_t n = 2560;
    SchemeKit kit(Dev(n, 1));
    Configure(kit, {{0, 3, 2}});
    kit.Build(184);
    ASSERT_EQ(kit.PowerUp(Info(n, {{2049, 0x2}})), bbmtest::PowerUpResult::Passed);
    const bbmtest::Layout l = kit.Program();
    const auto* b = Block(l, n - 1);
    ASSERT_TRUE(b != nullptr);
    const Bytes& p = b->pages[1][0];
    EXPECT_EQ(Slice(p, 0, 512), Bytes(512, 0xFF));
    EXPECT_EQ(Slice(p, 519, 9), kEmptyMainParity);
    Bytes sector1(519, 0xFF);  // main 512..1023, then spare bytes 16..22
    sector1[0] = 0xF3;
    EXPECT_EQ(Slice(p, 528, 519), sector1);
    uint8_t spare[16];
    std::memset(spare, 0xFF, sizeof spare);
    calc_ecc(sector1.data(), spare);
    EXPECT_EQ(Slice(p, 528 + 519, 9), Bytes(spare + 7, spare + 16));
    EXPECT_EQ(Slice(b->pages[0][0], 528, 528), Bytes(528, 0xFF));  // socket 0: no bad block there
}

TEST(UbootBbt, MarkScanNeedsAllThreeBytes) {
    SchemeKit kit(Dev());
    Configure(kit, kUboot, {{"bad block detection", 1}});
    kit.Build(184);
    auto marked = [](std::initializer_list<uint32_t> at) {
        Bytes p(kPage, 0xFF);
        for (uint32_t a : at) p[a] = 0x00;
        return p;
    };
    kit.Chips().Program(0, 5, 0, marked({512, 517, 2048}));
    kit.Chips().Program(0, 6, 0, marked({2048}));
    kit.Chips().Program(1, 7, 0, marked({512, 517}));
    kit.Chips().Program(2, 8, 1, marked({512, 517, 2048}));  // page 1 is not examined
    kit.Chips().MarkBad(3, 9);                               // the factory mark at spare byte 0
    const auto info = kit.Scan();
    std::vector<uint8_t> want(32, 0);
    want[5] = 0x1;
    // Erased blocks are good: the 8-bit bus's idle high bits are not compared.
    EXPECT_EQ(info, want);
}

TEST(UbootBbt, BadBlockInTheTableAreaFailsItsSocket) {
    SchemeKit kit(Dev());
    Configure(kit, kUboot);
    kit.Build(184);
    kit.PowerUp(Info(32, {{29, 0x1}, {30, 0x4}, {31, 0x4}}));
    const std::vector<bbmtest::TestHost::FailReport> want = {{AlgorithmTypes::DEV_OP_BADBLOCK, 0x1, 0, 0},
                                                             {AlgorithmTypes::DEV_OP_BADBLOCK, 0x4, 0, 0}};
    EXPECT_EQ(kit.Host().failReports, want);
    EXPECT_TRUE(Logged(kit, "Device failed due to bad block in table area: skt:0 blkNum:29"));
    EXPECT_TRUE(Logged(kit, "Device failed due to bad block in table area: skt:2 blkNum:30"));
    // The tables go to N-2 and N-1 untranslated all the same.
    uint32_t phys[4];
    kit.Scheme()->BlockNumTranslate(31, phys);
    EXPECT_EQ(phys[2], 31u);
}

TEST(UbootBbt, PartitionsStayBelowTheTableBlocks) {
    for (uint32_t end : {30u, 31u}) {
        SchemeKit kit(Dev());
        Configure(kit, {{0, 11, 9}, {12, end, 9}});
        const FlashProgError e = testsupport::Raised([&] { kit.Build(184); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL) << end;
        EXPECT_EQ(e.Text(), "Partition reaches the bad block table blocks (the last two blocks).");
    }
    SchemeKit kit(Dev());
    Configure(kit, {{0, 11, 9}, {12, 29, 9}});
    kit.Build(184);
    EXPECT_NE(kit.Host().SectorEnableGet(SECTOR_OP_PROGRAM, 30), 0);
    EXPECT_NE(kit.Host().SectorEnableGet(SECTOR_OP_PROGRAM, 31), 0);
}

}  // namespace

namespace {

// A partition overfilled on one socket: that socket fails with the usual
// line and report, the others pass (every scheme of the family).
TEST(PartitionBbt, ShortageLineAndReportPerScheme) {
    struct Case {
        uint32_t id;
        std::vector<qmptest::RowPart> parts;
        Params more;
    };
    const Case cases[] = {
        {220, {{0, 11, 9}, {12, 23, 9}, {24, 31, 2}}, {}},
        {234, {{0, 11, 9}, {12, 23, 9}, {24, 31, 2}}, {{"BBT Enabled", 1}}},
        {173, {{0, 11, 9}, {12, 27, 13}, {28, 31, 4}}, {}},
        {160, {{0, 11, 8}, {12, 23, 9}, {24, 31, 4}}, {}},
        {184, {{0, 11, 9}, {12, 23, 9}, {24, 29, 4}}, {}},
    };  // partition 2 keeps a reserve of 3
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeKit kit(Dev());
        Configure(kit, c.parts, c.more);
        kit.Build(c.id);
        // Socket index 2: blocks 13 .. 16 bad, more than partition 2's reserve.
        ASSERT_EQ(kit.PowerUp(Info(32, {{13, 0x4}, {14, 0x4}, {15, 0x4}, {16, 0x4}})), bbmtest::PowerUpResult::Passed);
        EXPECT_TRUE(Logged(kit, "Not enough blocks in partition 1 on DUT2 \n"));
        EXPECT_EQ(kit.Host().failReports,
                  (std::vector<bbmtest::TestHost::FailReport>{{AlgorithmTypes::DEV_OP_READ, 0x4, 0, 1}}));
    }
}

}  // namespace
