// "Samsung PocketMory Filesystem" (111): the per-socket maps, the VFL
// context and status pages byte by byte, the sector selection and the
// refusals.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bbm/ByteFields.h"
#include "bbm/pocketmory_params.h"
#include "bbm/scheme_kit.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using testsupport::Raised;

constexpr uint32_t kId = 111;
constexpr uint32_t kNo = 0xFFFFFFFFu;

using Layout = bbmtest::PocketMoryLayout;

void SetLayout(SchemeKit& kit, const Layout& l) {
    for (const auto& p : bbmtest::PocketMoryParams(l)) kit.Host().values[p.first] = p.second;
}

// The worked layout: one bank of 2,048 blocks.
const Layout kExample = {
    {1, 4, 10, 30, 1000, 1008, 1101}, {3, 9, 29, 999, 1007, 1100, 2047}, {1, 2, 10, 900, 8, 0, 900}, 0};
// One page a block, an image reaching past the context block.
const Geometry kExampleGeo{2048, 1001, 1, 40, 2048, 64};

std::vector<uint8_t> Info(uint32_t blocks, uint8_t mask, const std::vector<uint32_t>& bad) {
    std::vector<uint8_t> info(blocks, 0);
    for (uint32_t b : bad) info[b] |= mask;
    return info;
}

uint32_t Map(BadBlockMgr& m, uint32_t logical, int s) {
    uint32_t phys[4] = {};
    m.BlockNumTranslate(logical, phys);
    return phys[s];
}

std::vector<uint8_t> Page(SchemeKit& kit, uint32_t blk, uint32_t page, int s) {
    ImagePageInfo w{};
    w.beg_data_p = kit.Image().data();
    w.end_data_p = kit.Image().data() + kit.Image().size() - 1;
    w.num_blks = kit.Geo().image_blocks;
    w.stream_pos = ~0ull;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    kit.Scheme()->PageDataGet(blk, page, mode, data, w);
    const uint8_t* p = mode == BadBlockMgr::DATA_MODE_GANG ? data[0] : data[s];
    if (p == nullptr) return {};
    return std::vector<uint8_t>(p, p + kit.Geo().PageBytes());
}

std::vector<uint8_t> Bytes(const std::vector<uint8_t>& v, size_t from, size_t n) {
    return std::vector<uint8_t>(v.begin() + from, v.begin() + from + n);
}

struct MapCase {
    const char* name;
    std::vector<uint32_t> bad;                       // on socket 1
    std::vector<std::pair<uint32_t, uint32_t>> map;  // logical -> physical on socket 1
    uint32_t count;                                  // context offset 144
    std::vector<uint32_t> list;                      // the first list entries
    std::vector<uint8_t> status;                     // offsets 2008..2011
    uint32_t selector;                               // offset 140
};

TEST(PocketMory, MapsAndContexts) {
    // clang-format off
    const MapCase cases[] = {
        {"no bad blocks",
         {},
         {{0, 0}, {4, 4}, {12, 12}, {40, 40}, {1000, 1000}, {1008, 1008}, {1200, 1200}, {2047, 2047}},
         0,
         {0, 0, 0},
         {0, 0, 0, 0},
         3},
        // The worked example: the pair 12/13 skipped, 40 and 1200 replaced by
        // the first two entries of the reserved partition (1008, 1009).
        {"worked example",
         {5, 12, 40, 1002, 1010, 1200},
         {{4, 4}, {5, kNo}, {11, 11}, {12, 14}, {19, 21}, {20, 20}, {40, 1008}, {1200, 1009}, {1000, 1000},
          {1002, kNo}, {1010, kNo}, {41, 41}},
         4,
         {40, 1200, 0xFFFF, 0},
         {0, 0, 0, 0},
         3},
        // A bad reserved block keeps its 0xFFFF entry; the next free one serves.
        {"bad first reserved block",
         {1008, 40},
         {{40, 1009}, {1008, kNo}},
         2,
         {0xFFFF, 40, 0},
         {0, 0, 0, 0},
         3},
        // Candidates 1000, 1001 and 1003 bad: status bytes 1 1 0 0 (the last
        // of two candidates sets a byte); the context block is 1000 + A for
        // the first byte A that is 0.
        {"first context candidates bad",
         {1000, 1001, 1003},
         {{1000, 1002}, {1001, kNo}, {1004, 1004}},
         3,
         {0, 0},
         {1, 1, 0, 0},
         1},
        // 1000 bad, 1001 good share status byte 0: the context stays on 1000,
        // which has no physical block then.
        {"context block bad", {1000}, {{1000, kNo}}, 1, {0}, {0, 0, 0, 0}, 3},
        // Two pairs of partition 3 skipped: the last two of its 10 blocks
        // are left without a pair and have no block.
        {"pairs run out", {12, 16}, {{12, 14}, {14, 18}, {17, 21}, {18, kNo}, {19, kNo}}, 0, {0}, {0, 0, 0, 0}, 3},
        {"no good pair", {10, 12, 14, 16, 18, 20}, {{10, kNo}, {11, kNo}, {19, kNo}, {21, 21}}, 0, {0}, {0, 0, 0, 0}, 3},
        // The TOC's first good block; a bad partition-1 block has no block.
        {"TOC and partition 1", {2, 4, 5}, {{4, 6}, {2, kNo}, {1, 1}}, 0, {0}, {0, 0, 0, 0}, 3},
    };
    // clang-format on
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeKit kit(kExampleGeo);
        SetLayout(kit, kExample);
        BadBlockMgr& m = kit.Build(kId);
        ASSERT_EQ(kit.PowerUp(Info(2048, 0x2, c.bad)), bbmtest::PowerUpResult::Passed);
        EXPECT_TRUE(kit.Host().failReports.empty());
        for (const auto& e : c.map) {
            EXPECT_EQ(Map(m, e.first, 1), e.second) << "logical " << e.first;
            EXPECT_EQ(Map(m, e.first, 0), e.first) << "socket 0, logical " << e.first;
        }
        const std::vector<uint8_t> cxt = Page(kit, 1000, 0, 1);
        ASSERT_EQ(cxt.size(), 2112u);
        EXPECT_EQ(GetLE32(cxt.data(), 0), 0u);
        for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(GetLE16(cxt.data(), 4 + 2 * k), 1101 + k);
        EXPECT_EQ(GetLE16(cxt.data(), 24), 0xFFFFu);
        EXPECT_EQ(GetLE16(cxt.data(), 132), 0xFFFFu);
        EXPECT_EQ(GetLE16(cxt.data(), 134), 0u);
        EXPECT_EQ(GetLE32(cxt.data(), 136), 0xFFFFFFFFu);
        EXPECT_EQ(GetLE32(cxt.data(), 140), c.selector);
        EXPECT_EQ(GetLE16(cxt.data(), 144), c.count);
        EXPECT_EQ(GetLE16(cxt.data(), 150), c.count);
        for (size_t k = 0; k < c.list.size(); ++k) EXPECT_EQ(GetLE16(cxt.data(), 152 + 2 * k), c.list[k]) << k;
        EXPECT_EQ(Bytes(cxt, 2008, 4), c.status);
        // The rest of the main area is 0x00.
        EXPECT_EQ(Bytes(cxt, 2012, 36), std::vector<uint8_t>(36, 0));
        if (std::string(c.name) == "worked example") {
            EXPECT_EQ(cxt[1752], 0xFB);       // block 40
            EXPECT_EQ(cxt[1752 + 18], 0xFD);  // block 1200
            EXPECT_EQ(cxt[1753], 0xFF);
        }
    }
}

// 64 blocks of 128 pages: partitions from 1, 4, 6, 10, 20, 24 and 30; a
// one-block image (its first block carries the status page).
const Layout kSmall = {{1, 4, 6, 10, 20, 24, 30}, {3, 5, 9, 19, 23, 29, 63}, {2, 1, 2, 6, 0, 0, 20}, 0};

TEST(PocketMory, StatusPageSpareAndBlankPages) {
    SchemeKit kit(Geometry{64, 1, 128, 4, 2048, 64});
    SetLayout(kit, kSmall);
    std::fill(kit.Image().begin() + 5 * 2112, kit.Image().begin() + 6 * 2112, 0xFF);  // page 5 all 0xFF
    kit.Build(kId);
    ASSERT_EQ(kit.PowerUp(Info(64, 0x1, {21})), bbmtest::PowerUpResult::Passed);
    const std::vector<uint8_t> st = Page(kit, 0, 126, 0);
    ASSERT_EQ(st.size(), 2112u);
    // Candidates 20 (good) and 21 (bad) share byte 0, written by 21: 1;
    // no candidate reaches bytes 2 and 3, which keep their first 0xFF.
    EXPECT_EQ(Bytes(st, 0, 4), (std::vector<uint8_t>{1, 0, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(st, 4, 2044), std::vector<uint8_t>(2044, 0xFF));
    // Spare: FF 00 FF FF, FF FF FF FF, the kind byte FF, FF x 7, then per
    // sector its code and 0; sectors 1..3 are all 0xFF.
    const std::vector<uint8_t> spare = Bytes(st, 2048, 64);
    EXPECT_EQ(Bytes(spare, 0, 16), (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    const std::vector<uint8_t> ffCode = {0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80, 0x00};
    for (int k = 1; k < 4; ++k) EXPECT_EQ(Bytes(spare, 16 + 8 * k, 8), ffCode) << "sector " << k;
    EXPECT_EQ(spare[23], 0x00);
    EXPECT_EQ(spare[55], 0x00);
    EXPECT_EQ(Bytes(spare, 56, 8), Bytes(spare, 48, 8));
    // An all-0xFF image page is not programmed; others are.
    EXPECT_TRUE(Page(kit, 0, 5, 0).empty());
    EXPECT_EQ(Page(kit, 0, 4, 0), Bytes(kit.Image(), 4 * 2112, 2112));
}

TEST(PocketMory, ContextPageSpare) {
    SchemeKit kit(Geometry{64, 64, 2, 4, 2048, 64});
    SetLayout(kit, kSmall);
    kit.Build(kId);
    ASSERT_EQ(kit.PowerUp(Info(64, 0x1, {})), bbmtest::PowerUpResult::Passed);
    const std::vector<uint8_t> p = Page(kit, 20, 0, 0);
    ASSERT_EQ(p.size(), 2112u);
    EXPECT_EQ(p[2048 + 8], 0x00);  // kind 1
    EXPECT_EQ(p[2048 + 1], 0x00);
    EXPECT_EQ(p[2048 + 9], 0xFF);
    // Page 1 of the context block is the image's own.
    EXPECT_EQ(Page(kit, 20, 1, 0), Bytes(kit.Image(), (20 * 2 + 1) * 2112, 2112));
}

TEST(PocketMory, SectorSelection) {
    SchemeKit kit(Geometry{64, 64, 2, 4, 2048, 64});
    SetLayout(kit, kSmall);
    kit.Build(kId);
    // Pads: 3, 5, 8..9, 16..19, 21..23 (20, the context block, selected again)
    // and 50..63; block 0 and the gap 24..29 stay selected.
    std::set<uint32_t> want = {3, 5, 8, 9, 16, 17, 18, 19, 21, 22, 23};
    for (uint32_t b = 50; b < 64; ++b) want.insert(b);
    EXPECT_EQ(kit.Host().deselected[1], want);
}

TEST(PocketMory, TwoBanks) {
    // Option bits 24..27: two banks of 1,024 blocks with the same partitions.
    const Layout l = {
        {1, 4, 10, 30, 500, 508, 601}, {3, 9, 29, 499, 507, 600, 1023}, {1, 2, 10, 400, 8, 0, 400}, 0x01000000};
    SchemeKit kit(Geometry{2048, 1600, 1, 40, 2048, 64});
    SetLayout(kit, l);
    BadBlockMgr& m = kit.Build(kId);
    // Bank 1's block 40 (physical 1064) is bad on socket 0, its first block
    // (physical 1024) on socket 2.
    std::vector<uint8_t> info = Info(2048, 0x1, {1064});
    info[1024] |= 0x4;
    ASSERT_EQ(kit.PowerUp(info), bbmtest::PowerUpResult::Passed);
    EXPECT_EQ(Map(m, 1024 + 40, 0), 1024 + 508u);
    EXPECT_EQ(Map(m, 40, 0), 40u);
    EXPECT_EQ(Map(m, 1024 + 41, 1), 1024 + 41u);
    ASSERT_EQ(kit.Host().failReports.size(), 1u);
    EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{6, 0x4, 0, 1}));
    EXPECT_EQ(kit.Host().evtlog.back(), "System block is bad, 1024 bad block in socket 2 \n");
    // Bank 1's context names bank 1.
    EXPECT_EQ(GetLE32(Page(kit, 1024 + 500, 0, 0).data(), 0), 1u);
    EXPECT_EQ(GetLE16(Page(kit, 1024 + 500, 0, 0).data(), 152), 40u);
}

TEST(PocketMory, PairLoopsStayInsideTheirPartition) {
    // Partition 7 to the device end, all 947 blocks data: its last pair
    // (2047, 2048) stops at 2047, whose replacement is the first reserved
    // block; partition 3 full, its last pair ending at 29.
    Layout l = kExample;
    l.length[6] = 947;
    l.length[2] = 20;
    SchemeKit kit(kExampleGeo);
    SetLayout(kit, l);
    BadBlockMgr& m = kit.Build(kId);
    ASSERT_EQ(kit.PowerUp(Info(2048, 0x1, {2047, 12})), bbmtest::PowerUpResult::Passed);
    EXPECT_EQ(Map(m, 2047, 0), 1008u);
    EXPECT_EQ(Map(m, 26, 0), 28u);
    EXPECT_EQ(Map(m, 27, 0), 29u);
    EXPECT_EQ(Map(m, 28, 0), kNo);
    EXPECT_EQ(Map(m, 30, 0), 30u);
}

TEST(PocketMory, ReserveOverflowFailsTheSocket) {
    // 94 bad blocks in partition 7 and 93 reserved blocks.
    std::vector<uint32_t> bad;
    for (uint32_t b = 1101; b < 1195; ++b) bad.push_back(b);
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        SchemeKit kit(Geometry{2048, 1001, 1, 200, 2048, 64});
        SetLayout(kit, kExample);
        kit.Host().failAnswer = answer;
        BadBlockMgr& m = kit.Build(kId);
        const auto r = kit.PowerUp(Info(2048, 0x8, bad));
        EXPECT_EQ(r, answer == 0 ? bbmtest::PowerUpResult::BadBlocksReadFailed : bbmtest::PowerUpResult::Passed);
        ASSERT_FALSE(kit.Host().failReports.empty());
        EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{6, 0x8, 0, 1}));
        bool text = false;
        for (const std::string& e : kit.Host().evtlog)
            text = text || e == "Not enough blocks in VFS reserved area on DUT1 \n";
        EXPECT_TRUE(text);
        if (answer == 0) continue;
        // The first 93 take the reserve; the 94th has no block.
        EXPECT_EQ(Map(m, 1101, 3), 1008u);
        EXPECT_EQ(Map(m, 1193, 3), 1100u);
        EXPECT_EQ(Map(m, 1194, 3), kNo);
    }
}

struct Refusal {
    const char* name;
    Layout layout;
    std::string text;
};

TEST(PocketMory, Refusals) {
    auto with = [](void (*edit)(Layout&)) {
        Layout l = kExample;
        edit(l);
        return l;
    };
    // clang-format off
    const Refusal cases[] = {
        {"End past the device", with([](Layout& l) { l.end[6] = 2048; }), "Partition End Address exceeds device size."},
        {"End all ones", with([](Layout& l) { l.end[6] = 0xFFFFFFFFu; }), "Partition End Address exceeds device size."},
        {"overlap", with([](Layout& l) { l.start[3] = 29; }), "PocketMory partition 4 overlaps partition 3."},
        {"Start after End", with([](Layout& l) { l.start[1] = 10; }),
         "PocketMory partition 2: Start, End and Length do not fit."},
        {"Length beyond End", with([](Layout& l) { l.length[2] = 21; }),
         "PocketMory partition 3: Start, End and Length do not fit."},
        {"partition 7 short of the bank end", with([](Layout& l) { l.end[6] = 2046; }),
         "PocketMory partition 7 must end at block 2047, the last block of a bank."},
        {"partition 6 of 801 blocks", with([](Layout& l) { l.start[5] = 300; l.start[4] = 290; l.end[4] = 297;
                                                          l.end[3] = 289; l.length[3] = 200; }),
         "PocketMory partition 6 holds more than 800 blocks."},
        {"partition 5 of 9 blocks", with([](Layout& l) { l.end[4] = 1008; l.start[5] = 1009; }),
         "PocketMory partition 5 holds more than 8 blocks."},
    };
    // clang-format on
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeKit kit(kExampleGeo);
        SetLayout(kit, c.layout);
        const FlashProgError e = Raised([&] { kit.Build(kId); });
        EXPECT_EQ(e.Code(), 553);
        EXPECT_EQ(e.Text(), c.text);
    }
    // Every parameter is mandatory.
    SchemeKit kit(kExampleGeo);
    SetLayout(kit, kExample);
    kit.Host().values.erase("PocketMory 3 Length");
    const FlashProgError e = Raised([&] { kit.Build(kId); });
    EXPECT_EQ(e.Code(), 553);
    EXPECT_EQ(e.Text(), "Missing parameter: PocketMory 3 Length");
}

}  // namespace
