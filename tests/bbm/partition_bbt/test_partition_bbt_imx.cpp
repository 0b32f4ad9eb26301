// The i.MX table schemes "Generic MPF NFC BBT ECC" (220), "MPF MECC" (234)
// and "Generic MPF NFC_IMX_ECC & BBT" (173): their codes, the table pages
// byte by byte, the table blocks of the last partition, the read-back of the
// last four blocks at power-up, and the refusals of Initialize.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/partition_bbt/partition_bbt_cases.h"
#include "bbm/scheme_kit.h"
#include "ecc/hamming.h"
#include "ecc/mecc_v1.h"
#include "ecc/reed_solomon.h"
#include "platform/ose.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using bbttest::Params;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPage = 2112;
constexpr uint32_t kN = 32;

// 32 blocks of two pages of 2,048 + 64 bytes, 4 bad blocks allowed.
Geometry Dev() {
    Geometry g;
    g.dev_blocks = kN;
    g.image_blocks = kN;
    g.pages_per_blk = 2;
    g.blk_bad_max = 4;
    g.page_size = 2048;
    g.spare_words = 64;
    return g;
}

const std::vector<qmptest::RowPart> kThree = {{0, 11, 9}, {12, 23, 9}, {24, 31, 2}};
// 173 programs the table with its last partition's data: that partition
// ends at N - 1 with every block carrying data.
const std::vector<qmptest::RowPart> kThree173 = {{0, 11, 9}, {12, 27, 9}, {28, 31, 4}};
const std::vector<qmptest::RowPart>& PartsFor(uint32_t id) { return id == 173 ? kThree173 : kThree; }

// The program walk written into the kit's chips (the engine programs the
// table block ahead with the same pages).
void WriteLayout(SchemeKit& kit) {
    const bbmtest::Layout l = kit.Program();
    for (const auto& bp : l.blocks)
        for (int s = 0; s < 4; ++s)
            for (uint32_t p = 0; p < 2; ++p)
                if ((l.liveSockets & (1u << s)) != 0 && bp.phys[s] < kN && !bp.pages[s][p].empty())
                    kit.Chips().Program(s, bp.phys[s], p, bp.pages[s][p]);
}

void Configure(SchemeKit& kit, const std::vector<qmptest::RowPart>& parts, const Params& more = {}) {
    for (const auto& kv : bbttest::With(bbttest::Partitions(parts), more)) kit.Host().values[kv.first] = kv.second;
    bbttest::PlaceholderImage(kit.Image(), kit.Geo());
}

std::vector<uint8_t> Info(std::initializer_list<std::pair<uint32_t, uint8_t>> bad) {
    std::vector<uint8_t> info(kN, 0);
    for (const auto& b : bad) info[b.first] |= b.second;
    return info;
}

const bbmtest::BlockPlacement* Block(const bbmtest::Layout& l, uint32_t logical) {
    for (const auto& bp : l.blocks)
        if (bp.logical == logical) return &bp;
    return nullptr;
}

Bytes Slice(const Bytes& v, size_t from, size_t n) { return Bytes(v.begin() + from, v.begin() + from + n); }
Bytes ImagePage(SchemeKit& kit, uint32_t blk, uint32_t page) {
    return Slice(kit.Image(), (size_t{blk} * 2 + page) * kPage, kPage);
}
bool Logged(const SchemeKit& kit, const std::string& line) {
    const auto& log = const_cast<SchemeKit&>(kit).Host().evtlog;
    return std::find(log.begin(), log.end(), line) != log.end();
}
uint32_t Phys(SchemeKit& kit, uint32_t logical, int s) {
    uint32_t phys[4];
    kit.Scheme()->BlockNumTranslate(logical, phys);
    return phys[s];
}

// ---- Codes ----

TEST(PartitionBbtCodes, MeccCodeOverTheFirst512Bytes) {
    struct Case {
        uint8_t fill;
        uint32_t at;
        uint8_t value;
        Bytes want;
    };
    const Case cases[] = {
        {0xFF, 0, 0xFF, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0xFF, 0, 0xFC, {0xFF, 0xFE, 0xFF, 0xFE}},
        // One set bit at address 40 (byte 5, bit 0): P = 0x028, N = 0xFD7.
        {0x00, 5, 0x01, {0xFF, 0xD7, 0xF0, 0x28}},
    };
    for (const Case& c : cases) {
        Bytes page(1056, c.fill);
        page[c.at] = c.value;
        page[600] = 0x00;  // sector 1 differs: the offset is not used
        for (uint32_t offset : {0u, 528u}) {
            Bytes parity(9, 0x5A);
            ComputeECC_V1(page.data(), parity.data(), offset);
            EXPECT_EQ(Slice(parity, 0, 4), c.want) << "offset " << offset;
            EXPECT_EQ(Slice(parity, 4, 5), Bytes(5, 0x5A));  // bytes 4..8 untouched
        }
    }
}

TEST(PartitionBbtCodes, NfcSectorParityKnownSectors) {
    struct Case {
        const char* record;  // bytes 512..518, or null: all 0xFF
        uint8_t byte0;
        Bytes want;
    };
    const Case cases[] = {
        {"Bbt0\x01\xFF\xFF", 0xFF, {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}},
        {"1tbB\x01\xFF\xFF", 0xFF, {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}},
        {nullptr, 0xFF, Bytes(9, 0xFF)},
        {"Bbt0\x01\xFF\xFF", 0xF3, {0x7E, 0x83, 0xCB, 0x4F, 0xEE, 0xA8, 0x60, 0x4D, 0xB7}},  // block 1 bad
    };
    for (const Case& c : cases) {
        Bytes page(1056, 0xFF);
        page[0] = c.byte0;
        if (c.record != nullptr) std::memcpy(page.data() + 512, c.record, 7);
        for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x00)}) {  // whatever 519.. hold
            std::fill(page.begin() + 519, page.begin() + 528, fill);
            uint8_t spare[16];
            std::memset(spare, 0xFF, 16);
            calc_ecc(page.data(), spare);
            EXPECT_EQ(Bytes(spare + 7, spare + 16), c.want);
        }
    }
}

// ---- 220: the generated pages ----

TEST(ImxBbt, GeneratedTablePagesByteByByte) {
    SchemeKit kit(Dev(), 0x7);  // socket 3 takes no part
    Configure(kit, kThree, {{"Debug Messages in Eventlog", 0}});
    kit.Build(220);
    ASSERT_EQ(kit.PowerUp(Info({{1, 0x2}})), bbmtest::PowerUpResult::Passed);
    const bbmtest::Layout l = kit.Program();
    const auto* mainB = Block(l, 31);
    const auto* mirrorB = Block(l, 30);
    ASSERT_TRUE(mainB != nullptr && mirrorB != nullptr);
    EXPECT_EQ(mainB->modes[0], BadBlockMgr::DATA_MODE_SET);

    auto expected = [](const char* record, const Bytes& parity, uint8_t byte0) {
        Bytes p(kPage, 0xFF);
        p[0] = byte0;
        std::memcpy(p.data() + 512, record, 7);
        std::copy(parity.begin(), parity.end(), p.begin() + 519);
        return p;
    };
    const Bytes emptyMain = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
    const Bytes emptyMirror = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};
    EXPECT_EQ(mainB->pages[0][0], expected("Bbt0\x01\xFF\xFF", emptyMain, 0xFF));
    EXPECT_EQ(mirrorB->pages[0][0], expected("1tbB\x01\xFF\xFF", emptyMirror, 0xFF));
    EXPECT_EQ(mainB->pages[2][0], expected("Bbt0\x01\xFF\xFF", emptyMain, 0xFF));
    // Block 1 bad on socket 1: byte 0 = F3 and its parity.
    EXPECT_EQ(mainB->pages[1][0],
              expected("Bbt0\x01\xFF\xFF", {0x7E, 0x83, 0xCB, 0x4F, 0xEE, 0xA8, 0x60, 0x4D, 0xB7}, 0xF3));
    // The inactive socket keeps the image page; page 1 is the image's.
    EXPECT_EQ(mainB->pages[3][0], ImagePage(kit, 31, 0));
    EXPECT_EQ(mainB->pages[0][1], ImagePage(kit, 31, 1));
    // The main table is programmed ahead of the others.
    const auto pre = kit.PreProgBlocks();
    ASSERT_EQ(pre.size(), 1u);
    EXPECT_EQ(pre[0].logical, 31u);
}

TEST(ImxBbt, ImageTablePagesWithBbtEnabled) {
    // 220 posts its page-0 line for both table blocks, 234 tests "BBT
    // Enabled" first; both program the image's pages and map every
    // partition forward.
    for (uint32_t id : {220u, 234u}) {
        SCOPED_TRACE(id);
        SchemeKit kit(Dev());
        Configure(kit, kThree, {{"BBT Enabled", 1}});
        kit.Build(id);
        ASSERT_EQ(kit.PowerUp(Info({{25, 0x1}})), bbmtest::PowerUpResult::Passed);
        const bbmtest::Layout l = kit.Program();
        ASSERT_TRUE(Block(l, 24) != nullptr && Block(l, 25) != nullptr);
        EXPECT_EQ(Block(l, 24)->pages[0][0], ImagePage(kit, 24, 0));
        EXPECT_EQ(Phys(kit, 25, 0), 26u);  // forward past the bad block
        EXPECT_EQ(Block(l, 31), nullptr);  // the last partition's data is blocks 24 and 25
        EXPECT_EQ(Logged(kit, "PageDataGet Blk:31 P:0 S:2112 BBT-enabled? 1"), false);
        // Page 0 of the table blocks, asked directly.
        ImagePageInfo w{};
        w.beg_data_p = kit.Image().data();
        w.end_data_p = kit.Image().data() + kit.Image().size() - 1;
        w.num_blks = kN;
        for (uint32_t b : {30u, 31u}) {
            BadBlockMgr::DATA_MODE_E mode;
            uint8_t* data[4] = {};
            kit.Scheme()->PageDataGet(b, 0, mode, data, w);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(data[0], w.beg_data_p + size_t{b} * 2 * kPage);
        }
        EXPECT_EQ(Logged(kit, "PageDataGet Blk:30 P:0 S:2112 BBT-enabled? 1"), id == 220);
        EXPECT_EQ(Logged(kit, "PageDataGet Blk:31 P:0 S:2112 BBT-enabled? 1"), id == 220);
    }
}

TEST(ImxBbt, MeccGeneratedTableStopsAtItsSelfCheck) {
    SchemeKit kit(Dev());
    Configure(kit, kThree);  // "BBT Enabled" 0
    kit.Build(234);
    ASSERT_EQ(kit.PowerUp(Info({})), bbmtest::PowerUpResult::Passed);
    const FlashProgError e = testsupport::Raised([&] { kit.Program(); });
    EXPECT_EQ(e.Code(), ALGERR_INCOMPATIBLE);
    EXPECT_EQ(e.Text(), "Bbt0 Signature has wrong ECC value.");
    // The four-byte code of the empty map, the other five bytes as preset.
    EXPECT_TRUE(Logged(kit, "ecc-SanityChk FF FF FF FF FF FF FF FF FF"));
    EXPECT_TRUE(Logged(kit, "BB-TABLE ECC Calculation Error! 0 C8 FF "));
}

// ---- 173: the image's placeholder page ----

TEST(ImxBbt, PlaceholderPageRewrittenPerSocket) {
    SchemeKit kit(Dev());
    Configure(kit, kThree173);
    kit.Build(173);
    ASSERT_EQ(kit.PowerUp(Info({{1, 0x2}})), bbmtest::PowerUpResult::Passed);
    const bbmtest::Layout l = kit.Program();
    const auto* t = Block(l, 31);
    ASSERT_TRUE(t != nullptr);
    const Bytes image = ImagePage(kit, 31, 0);
    const Bytes empty = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x01};
    for (int s = 0; s < 4; ++s) {
        const Bytes& p = t->pages[s][0];
        ASSERT_EQ(p.size(), kPage);
        Bytes map(512, 0xFF);
        if (s == 1) map[0] = 0xF3;
        EXPECT_EQ(Slice(p, 0, 512), map) << s;
        Bytes rec = empty;
        if (s == 1) rec[6] = 0xFF, rec[7] = 0xFF, rec[8] = 0xFC;  // make_ecc_512byte with block 1 bad
        EXPECT_EQ(Slice(p, 512, 11), rec) << s;
        EXPECT_EQ(Slice(p, 523, kPage - 523), Slice(image, 523, kPage - 523)) << s;
    }
    // No mirror: logical block 30 is image data.
    ASSERT_TRUE(Block(l, 30) != nullptr);
    EXPECT_EQ(Block(l, 30)->pages[0][0], ImagePage(kit, 30, 0));
}

TEST(ImxBbt, ImageWithoutPlaceholderStops) {
    SchemeKit kit(Dev());
    Configure(kit, kThree173);
    kit.Image()[size_t{31} * 2 * kPage + 4] = 0x02;  // version 2: not the placeholder
    kit.Build(173);
    ASSERT_EQ(kit.PowerUp(Info({})), bbmtest::PowerUpResult::Passed);
    const FlashProgError e = testsupport::Raised([&] { kit.Program(); });
    EXPECT_EQ(e.Code(), ALGERR_INCOMPATIBLE);
    EXPECT_EQ(e.Text(), "Bbt0 Signature not found in image.bin");
    EXPECT_TRUE(Logged(kit, "BB-TABLE not found in image.bin - 0"));
}

// ---- The last partition's table blocks ----

TEST(ImxBbt, TableBlocksOfTheLastPartition) {
    struct Case {
        uint32_t id;
        std::vector<qmptest::RowPart> parts;
        std::vector<uint32_t> bad;                       // socket 0
        std::vector<std::pair<uint32_t, uint32_t>> map;  // logical -> physical on socket 0
        std::vector<std::string> lines;
        std::vector<bbmtest::TestHost::FailReport> reports;
    };
    const bbmtest::TestHost::FailReport notEnough{AlgorithmTypes::DEV_OP_READ, 0x1, 0, 1};
    // clang-format off
    const Case cases[] = {
        // [N-4, N-1], Length 2, N-1 and N-2 bad: main on N-3, mirror on N-4.
        {220, {{0, 11, 9}, {12, 27, 9}, {28, 31, 2}}, {30, 31}, {{31, 29}, {30, 28}},
         {"Mapped socket: 4  BB/PP-table blocks to: 29 "}, {}},
        // One good block for the two tables: the socket fails.
        {220, {{0, 11, 9}, {12, 27, 9}, {28, 31, 2}}, {29, 30, 31}, {{31, 28}},
         {"Not enough blocks in partition 2 on DUT4 \n", "Too many bad (3) blocks in partition 2 on DUT4"},
         {notEnough, {AlgorithmTypes::DEV_OP_READ, 0x1, 3, 0x4444}}},
        // A bad block above End (outside the partitions) does not stop the
        // walk: the main table never lands on bad block 27; the two data
        // blocks take the good blocks below the tables.
        {220, {{0, 9, 7}, {10, 19, 7}, {20, 27, 4}}, {27, 30}, {{31, 26}, {30, 25}, {27, 24}, {26, 23}},
         {"Mapped socket: 4  BB/PP-table blocks to: 26 "}, {}},
        // 173 has no mirror: its data blocks follow the main table down.
        {173, {{0, 11, 9}, {12, 27, 9}, {28, 31, 2}}, {31}, {{31, 30}, {29, 29}, {28, 28}},
         {"Mapped socket: 4  BB/PP-table blocks to: 30 "}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " bad " << c.bad.size());
        SchemeKit kit(Dev());
        Configure(kit, c.parts);
        kit.Build(c.id);
        std::vector<uint8_t> info(kN, 0);
        for (uint32_t b : c.bad) info[b] = 0x1;
        kit.PowerUp(info);
        for (const auto& m : c.map) EXPECT_EQ(Phys(kit, m.first, 0), m.second) << "logical " << m.first;
        EXPECT_EQ(Phys(kit, 31, 1), c.parts.back().end);  // a socket without bad blocks: its End
        for (const std::string& line : c.lines) EXPECT_TRUE(Logged(kit, line)) << line;
        EXPECT_EQ(kit.Host().failReports, c.reports);
    }
}

TEST(ImxBbt, OneBlockLastPartitionFailsEverySocket) {
    SchemeKit kit(Dev());
    Configure(kit, {{0, 15, 12}, {16, 30, 12}, {31, 31, 1}});
    kit.Build(220);
    kit.PowerUp(Info({}));
    ASSERT_EQ(kit.Host().failReports.size(), 4u);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(kit.Host().failReports[s], (bbmtest::TestHost::FailReport{AlgorithmTypes::DEV_OP_READ,
                                                                            static_cast<uint8_t>(1u << s), 0, 0x4444}));
        EXPECT_TRUE(Logged(kit, "Too many bad (0) blocks in partition 2 on DUT" + std::to_string(4 - s)));
    }
}

TEST(ImxBbt, StopAnswerEndsThePowerUpOnceMapped) {
    SchemeKit kit(Dev());
    Configure(kit, kThree);
    kit.Build(220);
    kit.Host().failAnswer = 0;
    // Four bad blocks in partition 1 (reserve 3) on socket 2.
    EXPECT_EQ(kit.PowerUp(Info({{1, 0x4}, {2, 0x4}, {3, 0x4}, {4, 0x4}})), bbmtest::PowerUpResult::BadBlocksReadFailed);
    EXPECT_EQ(Phys(kit, 31, 0), 31u);  // the maps are built
}

// ---- The read-back at power-up ----

// A table page of 220 or 173 listing `bad` (the block numbers), with its
// codes computed by the codecs over the stated bytes.
Bytes TablePage(uint32_t id, const std::vector<uint32_t>& bad) {
    Bytes p(kPage, 0xFF);
    const uint8_t masks[4] = {0xFC, 0xF3, 0xCF, 0x3F};
    for (uint32_t b : bad) p[b / 4] &= masks[b % 4];
    std::memcpy(p.data() + 512, "Bbt0\x01\xFF\xFF", 7);
    if (id == 173) {
        const uint32_t e = make_ecc_512byte(p.data()), c = make_ecc_3byte(p.data() + 512);
        const uint8_t codes[5] = {uint8_t(e), uint8_t(e >> 8), uint8_t(e >> 16), uint8_t(c), uint8_t(c >> 8)};
        std::memcpy(p.data() + 518, codes, 5);
    } else {
        calc_ecc(p.data(), p.data() + 512);
    }
    return p;
}

struct ScanKit {
    explicit ScanKit(uint32_t id, uint32_t detection = 2, uint32_t debug = 0) : kit(Dev()) {
        Configure(kit, PartsFor(id), {{"bad block detection", detection}, {"Debug Messages in Eventlog", debug}});
        kit.Build(id);
        kit.Host().evtlog.clear();
    }
    void Table(int s, uint32_t blk, const Bytes& page) { kit.Chips().Program(s, blk, 0, page); }
    SchemeKit kit;
};

TEST(ImxBbtReadBack, ChipsWithATableAreJudgedByIt) {
    for (uint32_t id : {220u, 173u}) {
        SCOPED_TRACE(id);
        ScanKit k(id);
        SchemeKit& kit = k.kit;
        kit.Chips().MarkBad(1, 5);
        kit.Chips().MarkBad(2, 7);
        // Fresh chips: no table, the engine's own scan.
        ASSERT_EQ(kit.ScanPowerUp(), bbmtest::PowerUpResult::Passed);
        EXPECT_EQ(kit.Info()[5], 0x2);
        EXPECT_EQ(kit.Info()[7], 0x4);
        kit.Erase();
        WriteLayout(kit);
        // A mark the table does not list is not taken: the table decides.
        kit.Chips().MarkBad(0, 9);
        kit.Host().failReports.clear();
        ASSERT_EQ(kit.ScanPowerUp(), bbmtest::PowerUpResult::Passed);
        EXPECT_TRUE(kit.Host().failReports.empty());
        EXPECT_EQ(kit.Info()[5], 0x2);
        EXPECT_EQ(kit.Info()[7], 0x4);
        EXPECT_EQ(kit.Info()[9], 0x0);
        // A fresh chip in socket 3 next to programmed ones.
        kit.Chips().Erase(3, 31);
        const auto info = kit.Scan();
        ASSERT_EQ(kit.Host().failReports.size(), 1u);
        EXPECT_EQ(kit.Host().failReports[0],
                  (bbmtest::TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 0x8, 0x4242, 1}));
        EXPECT_TRUE(Logged(kit, "Fresh and Reprogram devices are mixed 3"));
        EXPECT_EQ(info[5], 0x2);
    }
}

TEST(ImxBbtReadBack, DamagedCodeLeavesTheCopyOut) {
    for (uint32_t id : {220u, 173u}) {
        for (uint32_t detection : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << id << " detection " << detection);
            ScanKit k(id, detection);
            SchemeKit& kit = k.kit;
            kit.Chips().MarkBad(1, 6);
            Bytes page = TablePage(id, {5});
            page[id == 173 ? 520 : 523] ^= 0x01;  // one code bit off
            for (int s = 0; s < 4; ++s) k.Table(s, 31, page);
            const auto info = kit.Scan();
            // No copy counts: the engine's fall-back (its own mark scan, or
            // with detection 1 every socket failed).
            EXPECT_EQ(info[5], 0x0);
            EXPECT_EQ(info[6], detection == 2 ? 0x2 : 0x0);
            if (detection == 1) {
                ASSERT_EQ(kit.Host().failReports.size(), 1u);
                EXPECT_EQ(kit.Host().failReports[0].op, AlgorithmTypes::DEV_OP_BADBLOCK);
            } else {
                EXPECT_TRUE(kit.Host().failReports.empty());
            }
        }
        // The same page with its codes intact is taken.
        ScanKit k(id);
        for (int s = 0; s < 4; ++s) k.Table(s, 31, TablePage(id, {5}));
        EXPECT_EQ(k.kit.Scan()[5], 0xF);
    }
}

TEST(ImxBbtReadBack, ABlockInTwoTablesIsReportedOnce) {
    ScanKit k(220);
    for (int s = 0; s < 4; ++s) {
        k.Table(s, 28, TablePage(220, {5}));
        k.Table(s, 31, TablePage(220, {5, 9}));
    }
    ASSERT_EQ(k.kit.ScanPowerUp(), bbmtest::PowerUpResult::Passed);
    EXPECT_EQ(k.kit.Info()[5], 0xF);
    EXPECT_EQ(k.kit.Info()[9], 0xF);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(k.kit.Scheme()->m_bad_blk_count[s], 2u) << s;
}

TEST(ImxBbtReadBack, TableListingItsOwnBlock) {
    struct Case {
        uint32_t id, debug;
        const char* line;  // posted for each socket (null: none)
        int on;            // the selection of block 31 it sets (-1: none)
    };
    const Case cases[] = {
        {220, 0, nullptr, -1},
        {220, 1, "BBmark found: s:4 b:31 i:3, Enabling Erase & Program for BBTABLE block.", 1},
        {173, 0, nullptr, -1},
        {173, 1, "BBmark found: s:4 b:31 i:3, Disabling Erase & Program for BBTABLE block.", 0},
        {173, 2, "BBmark found: s:4 b:31 i:3, Enabling Erase & Program for BBTABLE block.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " debug " << c.debug);
        ScanKit k(c.id, 2, c.debug);
        for (int s = 0; s < 4; ++s) k.Table(s, 31, TablePage(c.id, {4, 31}));
        k.kit.Host().sectorLog.clear();
        const auto info = k.kit.Scan();
        EXPECT_EQ(info[31], 0x0);  // never passed on as bad
        EXPECT_EQ(info[4], 0xF);
        std::vector<bbmtest::TestHost::SectorCall> want;
        for (int s = 0; s < 4 && c.on >= 0; ++s) {
            want.push_back({false, SECTOR_OP_ERASE, 31, c.on});
            want.push_back({false, SECTOR_OP_PROGRAM, 31, c.on});
            want.push_back({true, 0, 0, 0});
        }
        EXPECT_EQ(k.kit.Host().sectorLog, want);
        if (c.line != nullptr) EXPECT_TRUE(Logged(k.kit, c.line));
    }
}

// ---- Initialize ----

TEST(ImxBbt, InitializeRefusals) {
    const qmptest::RowPart unused{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    struct Case {
        std::vector<qmptest::RowPart> parts;
        Params more;
        int code;
        const char* text;
        bool on173;  // 173 refuses it too (it has no "BBT Enabled")
    };
    // clang-format off
    const Case cases[] = {
        {{{0, 11, 9}, unused, {24, 31, 2}}, {}, ALGERR_GENERAL, "Partition overlap.", true},
        {kThree, {{"BBT Enabled", 2}}, ALGERR_GENERAL, "Invalid setting for \"BBT Enabled\" (0 or 1)", false},
        {{}, {}, ALGERR_GENERAL, "No partition in use: at least one partition needs a Start.", true},
        {kThree, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}}, ALGERR_GENERAL,
         "Invalid setting for \"Bad Block Marker Offset\"", true},
        {{{0, 11, 9}, {12, 32, 9}}, {}, ALGERR_GENERAL, "Partition End Address exceeds device size.", true},
        {{{0, 11, 13}, {12, 31, 9}}, {}, ALGERR_GENERAL, "Partition length exceeds partition size.", true},
        {{{0, 11, 9}, {14, 12, 1}}, {}, ALGERR_GENERAL, "Partition Start address exceeds end address.", true},
    };
    // clang-format on
    for (uint32_t id : {220u, 234u, 173u}) {
        for (const Case& c : cases) {
            if (id == 173 && !c.on173) continue;
            SCOPED_TRACE(testing::Message() << id << ": " << c.text);
            SchemeKit kit(Dev());
            Configure(kit, c.parts, c.more);
            const FlashProgError e = testsupport::Raised([&] { kit.Build(id); });
            EXPECT_EQ(e.Code(), c.code);
            EXPECT_EQ(e.Text(), c.text);
        }
        // Offset 62, the last entry before the end code, is taken.
        SchemeKit kit(Dev());
        Configure(kit, kThree, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 62}});
        BadBlockMgr& s = kit.Build(id);
        ASSERT_EQ(s.HasSpecialBBmark(), 1);
        EXPECT_EQ(s.GetSpecialBBmark()[62], SPECIAL_BBMARK_LOW_AND);
        EXPECT_EQ(s.GetSpecialBBmark()[0], SPECIAL_BBMARK_LOW_AND);
        EXPECT_EQ(s.GetSpecialBBmark()[63], SPECIAL_BBMARK_END);
    }
}

TEST(ImxBbt, RefusedHostMemoryEndsInitialize) {
    for (uint32_t id : {220u, 173u}) {
        for (unsigned n = 1; n <= 3; ++n) {
            SCOPED_TRACE(testing::Message() << id << " call " << n);
            SchemeKit kit(Dev());
            Configure(kit, kThree);
            kit.Host().memAllocRefuseAt = n;
            const FlashProgError e = testsupport::Raised([&] { kit.Build(id); });
            EXPECT_EQ(e.Code(), ALGERR_GENERAL);
            EXPECT_EQ(e.Text(), "Malloc is not successful.");
        }
    }
}

TEST(ImxBbt, ProgramSelection) {
    // 220 with the generated table: the data of partitions 1 and 2 and the
    // top Length blocks of the last one; 173: every partition's first Length.
    struct Case {
        uint32_t id;
        std::vector<uint32_t> on;
    };
    std::vector<uint32_t> data;
    for (uint32_t b = 0; b < 9; ++b) data.push_back(b);
    for (uint32_t b = 12; b < 21; ++b) data.push_back(b);
    Case c220{220, data}, c173{173, data};
    c220.on.insert(c220.on.end(), {30, 31});
    c173.on.insert(c173.on.end(), {24, 25});
    for (const Case& c : {c220, c173}) {
        SchemeKit kit(Dev());
        Configure(kit, kThree);
        kit.Build(c.id);
        std::vector<uint32_t> on;
        for (uint32_t b = 0; b < kN; ++b)
            if (kit.Host().SectorEnableGet(SECTOR_OP_PROGRAM, b)) on.push_back(b);
        EXPECT_EQ(on, c.on) << c.id;
    }
}

}  // namespace
