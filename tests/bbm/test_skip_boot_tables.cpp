// "Skip with DPS" (84), "Skip_MX31" (134) and "Skip_MX51" (177): boot tables
// in the last four blocks, rewritten per socket.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/ByteFields.h"
#include "bbm/raises.h"
#include "bbm/skip/BBMgr_Skip_DPS.h"
#include "bbm/skip/BBMgr_Skip_MX31.h"
#include "bbm/skip/BBMgr_Skip_MX51.h"
#include "bbm/skip_test_util.h"
#include "ecc/bch.h"
#include "ecc/hamming.h"
#include "platform/ose.h"

namespace {

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using skiptest::Info;
using skiptest::PageGet;
using skiptest::Translate;

const char kDpsFile[] = "bbm/skip/BBMgr_Skip_DPS.cpp";
const char kMx31File[] = "bbm/skip/BBMgr_Skip_MX31.cpp";
const char kMx51File[] = "bbm/skip/BBMgr_Skip_MX51.cpp";
constexpr uint32_t kNone = 0xFFFFFFFFu;

// ---------------------------------------------------------------- the codec

TEST(Dps, MakeEcc256Word) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint16_t>> words;  // (index, value), the rest zero (or all `fill`)
        uint16_t fill;
        uint32_t want;
    };
    const Case cases[] = {
        {"zero words", {}, 0, 0xFFFFFF},
        {"words 0xFFFF", {}, 0xFFFF, 0xFFFFFF},
        {"bit 0 of word 0", {{0, 0x0001}}, 0, 0xAAAAAA},
        {"bit 8 of word 0", {{0, 0x0100}}, 0, 0x6AAAAA},
        {"bit 15 of word 255", {{255, 0x8000}}, 0, 0x555555},
        {"abc", {{0, 0x6261}, {1, 0x0063}}, 0, 0x30FFFF},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> w(256, c.fill);
        for (const auto& kv : c.words) w[kv.first] = kv.second;
        EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(w.data()), c.want) << c.what;
    }
}

// ---------------------------------------------------------------- 84

// 64 blocks of 2 pages of 2,048 + 64 bytes, 8 allowed: N = 56, the last four
// logical blocks 52..55.
Geometry DpsGeometry() { return skiptest::K9Geometry(64, 64, 2, 8); }

// The header of page 0 of logical block `blk`: entry blocks, the field at 52.
void DpsHeader(SchemeKit& kit, uint32_t blk, const std::vector<uint32_t>& entries, uint32_t field52) {
    uint8_t* p = kit.Image().data() + static_cast<size_t>(blk) * 2 * 2112;
    PutLE32(p, 52, field52);
    for (uint32_t j = 0; j < 16; ++j) {
        const uint32_t at = 96 + 48 * j + 8;
        PutLE32(p, at < 512 ? at : at + 16, j < entries.size() ? entries[j] : 0);
    }
}

uint32_t DpsEntry(const uint8_t* page, uint32_t j) {
    const uint32_t at = 96 + 48 * j + 8;
    return GetLE32(page, at < 512 ? at : at + 16);
}

TEST(Dps, LastFourBlocksTopDown) {
    SchemeKit kit(DpsGeometry());
    BadBlockMgr& s = kit.Build(84);
    EXPECT_EQ(s.NumBlocksProgGet(), 56u);
    EXPECT_EQ(s.NumBlocksReadGet(), 52u);
    kit.PowerUp(Info(64, {{1, {61, 63}}, {2, {3}}}));
    struct Case {
        uint32_t logical;
        std::vector<uint32_t> phys;
    };
    const Case cases[] = {{55, {63, 62, 63, 63}}, {54, {62, 60, 62, 62}}, {53, {61, 59, 61, 61}},
                          {52, {60, 58, 60, 60}}, {51, {51, 51, 52, 51}}, {0, {0, 0, 0, 0}}};
    for (const Case& c : cases) EXPECT_EQ(Translate(s, c.logical), c.phys) << c.logical;
}

TEST(Dps, HeaderPagesPerSocket) {
    SchemeKit kit(DpsGeometry());
    // Block 52: a run of two (10, 20, then 5), entry 15 = 60, the field at 52
    // = 100; block 53: sixteen ascending entries.
    DpsHeader(kit, 52, {10, 20, 5, 30, 40, 50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 60}, 100);
    std::vector<uint32_t> asc;
    for (uint32_t j = 0; j < 16; ++j) asc.push_back(10 + j);
    DpsHeader(kit, 53, asc, 7);
    kit.Build(84);
    // Socket 1: bad 5, 61 and 63; socket 2: bad 5 and 9 (the field at 52 is
    // translated as a value, also past the device end).
    kit.PowerUp(Info(64, {{1, {5, 61, 63}}, {2, {5, 9}}}));
    const std::vector<uint8_t> image52 = skiptest::ImagePage(kit, 52, 0);
    const skiptest::PageOut o = PageGet(kit, 52, 0);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_SET);
    // Socket 0, without bad blocks: the image's numbers, a count of 0, fresh codes.
    const std::vector<uint8_t> p0 = skiptest::Bytes(o.For(0), 2112);
    std::vector<uint8_t> want0 = image52;
    PutLE32(want0.data(), 68, 0);
    for (int k = 0; k < 4; ++k) {
        const uint32_t c = make_ecc_512byte(want0.data() + 528 * k);
        want0[528 * k + 518] = static_cast<uint8_t>(c);
        want0[528 * k + 519] = static_cast<uint8_t>(c >> 8);
        want0[528 * k + 520] = static_cast<uint8_t>(c >> 16);
    }
    EXPECT_EQ(p0, want0);
    // Socket 1: entries 0 and 1 skipped up, entry 2 on kept, entry 15 top-down.
    const uint8_t* p1 = o.For(1);
    EXPECT_EQ(GetLE32(p1, 52), 103u);
    EXPECT_EQ(GetLE32(p1, 68), 3u);
    EXPECT_EQ(DpsEntry(p1, 0), 11u);
    EXPECT_EQ(DpsEntry(p1, 1), 21u);
    EXPECT_EQ(DpsEntry(p1, 2), 5u);
    EXPECT_EQ(DpsEntry(p1, 14), 9u);
    EXPECT_EQ(DpsEntry(p1, 15), 58u);  // 60 past the bad 63 and 61
    EXPECT_EQ(GetLE32(o.For(2), 52), 102u);
    // Every sector's code matches its data.
    for (int sk = 0; sk < 4; ++sk)
        for (int k = 0; k < 4; ++k) {
            const uint8_t* sec = o.For(sk) + 528 * k;
            const uint32_t c = make_ecc_512byte(sec);
            EXPECT_EQ(sec[518] | sec[519] << 8 | sec[520] << 16, static_cast<int>(c)) << sk << " " << k;
        }
    // Sixteen ascending entries: a run of 14; entry 14 keeps the image's value.
    const skiptest::PageOut o53 = PageGet(kit, 53, 0);
    EXPECT_EQ(DpsEntry(o53.For(1), 13), 23u + 1);
    EXPECT_EQ(DpsEntry(o53.For(1), 14), 24u);
    EXPECT_EQ(DpsEntry(o53.For(1), 15), 23u);  // 25 past the bad 63 and 61
    // Page 1 of the last four and page 0 of the others: the image's, GANG.
    const skiptest::PageOut g1 = PageGet(kit, 52, 1), g0 = PageGet(kit, 51, 0);
    EXPECT_EQ(g1.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(skiptest::Bytes(g1.For(1), 2112), skiptest::ImagePage(kit, 52, 1));
    EXPECT_EQ(g0.mode, BadBlockMgr::DATA_MODE_GANG);
    // A read gets the image's own page 0.
    EXPECT_EQ(skiptest::Bytes(skiptest::PageRead(kit, 52, 0), 2112), image52);
}

TEST(Dps, MarkTableByBusWidth) {
    {
        SchemeKit kit(DpsGeometry());
        BadBlockMgr& s = kit.Build(84);
        ASSERT_EQ(s.HasSpecialBBmark(), 1);
        const uint16_t* t = s.GetSpecialBBmark();
        for (int i = 0; i < 55; ++i) EXPECT_EQ(t[i], (i == 0 || i == 53) ? 3 : i == 54 ? 15 : 0) << i;
    }
    {
        Geometry g = DpsGeometry();
        g.word_bits = 16;
        g.page_size = 1024;
        g.spare_words = 32;
        SchemeKit kit(g);
        BadBlockMgr& s = kit.Build(84);
        EXPECT_EQ(s.HasSpecialBBmark(), 0);  // no table defined for a 16-bit bus
        EXPECT_EQ(s.GetSpecialBBmark(), nullptr);
    }
}

TEST(Dps, Refusals) {
    struct Case {
        const char* what;
        Geometry g;
        unsigned refuseAlloc;
        int code, line;  // line 0: the scheme's own
        const char* text;
    };
    Geometry small = DpsGeometry();
    small.spare_words = 32;  // 2,080-byte pages
    Geometry wide = DpsGeometry();
    wide.word_bits = 32;
    wide.page_size = 512;
    wide.spare_words = 16;
    const Case cases[] = {
        {"pages of 2,080 bytes", small, 0, ALGERR_GENERAL, 0, "Skip with DPS needs pages of 2112 bytes or more"},
        {"a 32-bit bus", wide, 0, ALGERR_GENERAL, 173, "device data width specified niether 16 nor 8!?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.g);
        if (c.line != 0) EXPECT_TRUE(bbmtest::RaisesError([&] { kit.Build(84); }, c.code, c.line, kDpsFile, c.text));
        else EXPECT_TRUE(skiptest::RaisesCode([&] { kit.Build(84); }, c.code, kDpsFile, c.text));
    }
    // The page copies refused by the host (the mark table is the first buffer).
    SchemeKit kit(DpsGeometry());
    kit.Host().memAllocRefuseAt = 2;
    EXPECT_TRUE(
        bbmtest::RaisesError([&] { kit.Build(84); }, ALGERR_GENERAL, 184, kDpsFile, "Allocation of DPS Failed."));
    kit.Destroy();
    EXPECT_EQ(kit.Host().LiveHostBuffers(), 0);
}

TEST(Dps, FewerThanFourBlocksIsAPlainSkip) {
    Geometry g = DpsGeometry();
    g.image_blocks = 3;
    SchemeKit kit(g);
    BadBlockMgr& s = kit.Build(84);
    EXPECT_EQ(s.NumBlocksReadGet(), 3u);
    kit.PowerUp(Info(64, {{0, {1}}}));
    EXPECT_EQ(Translate(s, 2)[0], 3u);
    EXPECT_EQ(PageGet(kit, 2, 0).mode, BadBlockMgr::DATA_MODE_GANG);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- 134

// 64 blocks of 16 pages of 2,048 + 64 bytes, 8 allowed: the boot area is
// the first eight pages of block 60; blocks 52..59 are the reserve.
Geometry Mx31Geometry() { return skiptest::K9Geometry(64, 64, 16, 8); }
constexpr size_t kMx31Block = 16 * 2112;

SchemeKit& Mx31Kit(SchemeKit& kit) {
    kit.Host().SetWorkspaceSize(5 * 0x4200);
    skiptest::Mx31Image(kit.Image(), kit.Geo());
    return kit;
}

TEST(Mx31, SelectionAndPlacement) {
    SchemeKit kit(Mx31Geometry());
    BadBlockMgr& s = Mx31Kit(kit).Build(134);
    std::set<uint32_t> reserve;
    for (uint32_t b = 52; b < 60; ++b) reserve.insert(b);
    EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM], reserve);
    EXPECT_EQ(s.NumBlocksProgGet(), 64u);
    ASSERT_EQ(kit.PowerUp(Info(64, {{1, {61, 63}}, {2, {3, 20}}})), bbmtest::PowerUpResult::Passed);
    EXPECT_EQ(Translate(s, 63), (std::vector<uint32_t>{63, 62, 63, 63}));
    EXPECT_EQ(Translate(s, 62), (std::vector<uint32_t>{62, 60, 62, 62}));
    EXPECT_EQ(Translate(s, 61), (std::vector<uint32_t>{61, 59, 61, 61}));
    EXPECT_EQ(Translate(s, 60), (std::vector<uint32_t>{60, 58, 60, 60}));
    EXPECT_EQ(Translate(s, 30), (std::vector<uint32_t>{30, 30, 32, 30}));
}

TEST(Mx31, TablePerSocket) {
    SchemeKit kit(Mx31Geometry());
    // An entry naming a block past the device keeps its value.
    skiptest::BootTablePut(kit.Image(), kit.Geo(), 16, {{0, 2}, {0, 30}, {255, 5}, {1, 100}});
    kit.Host().SetWorkspaceSize(5 * 0x4200);
    kit.Build(134);
    kit.PowerUp(Info(64, {{1, {61, 63}}, {2, {3, 20}}}));
    const std::vector<uint8_t> imagePage3 = skiptest::ImagePage(kit, 60, 3);
    for (uint32_t blk : {60u, 63u}) {
        const skiptest::PageOut o = PageGet(kit, blk, 0);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_SET);
        struct Want {
            uint32_t field52, count, e0, e1;
        };
        const Want want[4] = {{52, 0, 2, 30}, {52, 2, 2, 30}, {54, 2, 2, 32}, {52, 0, 2, 30}};
        for (int sk = 0; sk < 4; ++sk) {
            SCOPED_TRACE(sk);
            const uint8_t* p = o.For(sk);
            EXPECT_EQ(GetLE32(p, 52), want[sk].field52);
            EXPECT_EQ(GetLE32(p, 68), want[sk].count);
            EXPECT_EQ(GetLE32(p, 104), want[sk].e0);
            EXPECT_EQ(GetLE32(p, 152), want[sk].e1);
            EXPECT_EQ(GetLE32(p, 200), 5u);    // flag 255
            EXPECT_EQ(GetLE32(p, 248), 100u);  // past the device
        }
    }
    // Sectors 0-11 coded again (the data with their own codes); pages 3..7
    // keep the image's spare bytes.
    for (int sk = 0; sk < 4; ++sk) {
        for (uint32_t page = 0; page < 3; ++page) {
            const uint8_t* p = PageGet(kit, 61, page).For(sk);
            for (int k = 0; k < 4; ++k) {
                const uint8_t* sec = p + 528 * k;
                const uint32_t c = make_ecc_512byte(sec), sc = make_ecc_3byte(sec + 512);
                EXPECT_EQ(sec[518] | sec[519] << 8 | sec[520] << 16, static_cast<int>(c));
                EXPECT_EQ(sec[521] | sec[522] << 8, static_cast<int>(sc));
            }
        }
        EXPECT_EQ(skiptest::Bytes(PageGet(kit, 62, 3).For(sk), 2112), imagePage3);
    }
    // Page 8 and a read: the image's own pages.
    EXPECT_EQ(PageGet(kit, 60, 8).mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(skiptest::Bytes(skiptest::PageRead(kit, 60, 0), 2112), skiptest::ImagePage(kit, 60, 0));
}

TEST(Mx31, Refusals) {
    struct Case {
        const char* what;
        std::function<void(SchemeKit&)> set;
        int code, line;  // line 0: the scheme's own
        const char* file;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {"a signature byte differs", [](SchemeKit& k) { k.Image()[60 * kMx31Block + 2] = 0x0E; }, ALGERR_BLOCK_RANGE, 436,
         kMx31File, ""},
        {"a work space a byte short", [](SchemeKit& k) { k.Host().SetWorkspaceSize(5 * 0x4200 - 1); }, ALGERR_WORKSPACE, 0,
         kMx31File, "Work Space not large enough, check Database !!!"},
        {"an image that ends before block N - 4", [](SchemeKit& k) { k.Image().resize(60 * kMx31Block); },
         ALGERR_GENERAL, 0, kMx31File, "The image ends before its boot table"},
        {"no host memory for the maps", [](SchemeKit& k) { k.Host().memAllocRefuseAt = 1; }, ALGERR_GENERAL, 0,
         kMx31File, "No memory for the block maps"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(Mx31Geometry());
        Mx31Kit(kit);
        c.set(kit);
        if (c.line != 0) EXPECT_TRUE(bbmtest::RaisesError([&] { kit.Build(134); }, c.code, c.line, c.file, c.text));
        else EXPECT_TRUE(skiptest::RaisesCode([&] { kit.Build(134); }, c.code, c.file, c.text));
    }
    // "Bad Block Marker Offset" 1.
    {
        SchemeKit kit(Mx31Geometry());
        Mx31Kit(kit).Host().values["Bad Block Marker Offset"] = 1;
        kit.Build(134);
        EXPECT_EQ(kit.MarkOffset(), 48u);
    }
    Geometry g = Mx31Geometry();
    g.page_size = 1024;
    SchemeKit kit(g);
    kit.Host().values["Bad Block Marker Offset"] = 1;
    EXPECT_TRUE(bbmtest::RaisesError([&] { kit.Build(134); }, ALGERR_GENERAL, 176, kMx31File,
                                     "Invalid setting for \"BB Marker Offset\""));
}

// ---------------------------------------------------------------- 177

// 64 blocks of 8 pages of 4,096 + 224 bytes, 8 allowed.
Geometry Mx51Geometry(uint32_t blocks = 64, uint32_t pages = 8, uint32_t maxBad = 8) {
    Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_blk = pages;
    g.blk_bad_max = maxBad;
    g.page_size = 4096;
    g.spare_words = 224;
    return g;
}

SchemeKit& Mx51Kit(SchemeKit& kit) {
    kit.Host().SetWorkspaceSize(5 * 17280);
    skiptest::Mx51Image(kit.Image(), kit.Geo());
    return kit;
}

TEST(Mx51, StructureAndBadtPerSocket) {
    SchemeKit kit(Mx51Geometry());
    BadBlockMgr& s = Mx51Kit(kit).Build(177);
    EXPECT_EQ(dynamic_cast<BBMgr_Skip_MX51&>(s).m_badt_block, 12u);
    std::set<uint32_t> off;
    for (uint32_t b = 53; b <= 59; ++b) off.insert(b);
    EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM], off);
    ASSERT_EQ(kit.PowerUp(Info(64, {{1, {10, 63}}})), bbmtest::PowerUpResult::Passed);
    EXPECT_EQ(Translate(s, 63)[1], 62u);
    EXPECT_EQ(Translate(s, 62)[1], 61u);
    EXPECT_EQ(Translate(s, 61)[1], 60u);
    EXPECT_EQ(Translate(s, 60)[1], 59u);
    const uint32_t P = 4320;
    const skiptest::PageOut o = PageGet(kit, 62, 0);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_SET);
    for (int sk = 0; sk < 4; ++sk) {
        SCOPED_TRACE(sk);
        const uint8_t* p = o.For(sk);
        const uint8_t f40[4] = {0x02, 0x00, 0x00, 0xCB};
        EXPECT_EQ(std::memcmp(p + 40, f40, 4), 0);
        EXPECT_EQ(GetLE32(p, 52), sk == 1 ? 53u : 52u);
        EXPECT_EQ(GetLE32(p, 56), 1u);
        EXPECT_EQ(GetLE32(p, 60), 1u);
        EXPECT_EQ(GetLE32(p, 68), sk == 1 ? 2u : 0u);
        EXPECT_EQ(GetLE32(p, 104), 3u);
        EXPECT_EQ(GetLE32(p, 200), sk == 1 ? 13u : 12u);
        for (uint32_t chunk = 0; chunk < 2; ++chunk) {
            uint8_t code[16];
            ECC_Skip_MX51_14BYTE(p + 538 * chunk, code);
            EXPECT_EQ(std::memcmp(p + 538 * chunk + 524, code, 14), 0) << "chunk " << chunk;
        }
    }
    EXPECT_EQ(skiptest::Bytes(PageGet(kit, 62, 4).For(1), P), skiptest::ImagePage(kit, 62, 4));
    // The BADT page: socket 1's list; a socket without bad blocks the image's page.
    const std::vector<uint8_t> image12 = skiptest::ImagePage(kit, 12, 0);
    const skiptest::PageOut b = PageGet(kit, 12, 0);
    EXPECT_EQ(b.mode, BadBlockMgr::DATA_MODE_SET);
    std::vector<uint8_t> want = image12;
    const uint8_t list[12] = {0x02, 0, 0, 0, 0x0A, 0, 0, 0, 0x3F, 0, 0, 0};
    std::memcpy(want.data() + 4, list, 12);
    ECC_Skip_MX51_14BYTE(want.data(), want.data() + 524);  // its last two bytes are rewritten below
    std::memcpy(want.data() + 538, image12.data() + 538, 2);
    EXPECT_EQ(skiptest::Bytes(b.For(1), P), want);
    EXPECT_EQ(skiptest::Bytes(b.For(3), P), image12);
    EXPECT_TRUE(kit.Host().failReports.empty());
}

TEST(Mx51, BadtSignatureChecked) {
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        SchemeKit kit(Mx51Geometry());
        Mx51Kit(kit).Image()[12 * 8 * 4320 + 3] = 'X';  // 42 41 44 58
        kit.Build(177);
        kit.PowerUp(Info(64, {{1, {10}}}));
        kit.Host().failAnswer = answer;
        kit.Host().evtlog.clear();
        if (answer == 0) {
            EXPECT_TRUE(skiptest::RaisesCode([&] { PageGet(kit, 12, 0); }, ALGERR_GENERAL, kMx51File,
                                             "BBT Signature is not correct in SKT3"));
        } else {
            PageGet(kit, 12, 0);
        }
        ASSERT_EQ(kit.Host().failReports.size(), 1u);
        EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 0x2, 0, 1}));
        EXPECT_EQ(kit.Host().evtlog, std::vector<std::string>{"BBT Signature is not correct in SKT3"});
    }
}

TEST(Mx51, Refusals) {
    struct Case {
        const char* what;
        std::function<void(SchemeKit&)> set;
        int code, line;  // line 0: the scheme's own
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {"a reversed signature", [](SchemeKit& k) { std::memcpy(k.Image().data() + 60 * 8 * 4320, "\x40\x0D\xB1\xB1", 4); },
         ALGERR_BLOCK_RANGE, 486, ""},
        {"a work space a byte short", [](SchemeKit& k) { k.Host().SetWorkspaceSize(5 * 17280 - 1); }, ALGERR_WORKSPACE,
         0, "Work Space not large enough, check Database !!!"},
        {"no host memory for the BADT pages", [](SchemeKit& k) { k.Host().memAllocRefuseAt = 6; }, ALGERR_GENERAL, 672,
         "No Enough memory allocated\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(Mx51Geometry());
        Mx51Kit(kit);
        c.set(kit);
        if (c.line != 0) {
            EXPECT_TRUE(bbmtest::RaisesError([&] { kit.Build(177); }, c.code, c.line, kMx51File, c.text));
        } else {
            EXPECT_TRUE(skiptest::RaisesCode([&] { kit.Build(177); }, c.code, kMx51File, c.text));
        }
        if (c.line == 486) {
            EXPECT_EQ(kit.Host().evtlog.back(), "Wrong DPS Signature in data file");
        }
    }
    // Pages of 2,048 + 64 bytes; the marker offsets.
    {
        SchemeKit kit(skiptest::K9Geometry(64, 64, 8, 8));
        EXPECT_TRUE(bbmtest::RaisesError([&] { kit.Build(177); }, ALGERR_BLOCK_RANGE, 511, kMx51File, ""));
    }
    struct Offset {
        uint32_t value, offset;
        int line;
    };
    for (const Offset& o : {Offset{0, 0, 224}, Offset{2, 96, 232}, Offset{3, 183, 239}, Offset{1, 0, 0}}) {
        {
            SchemeKit kit(Mx51Geometry());
            Mx51Kit(kit).Host().values["Bad Block Marker Offset"] = o.value;
            kit.Build(177);
            EXPECT_EQ(kit.MarkOffset(), o.offset) << o.value;
        }
        if (o.line == 0) continue;
        SchemeKit kit(skiptest::K9Geometry(64, 64, 8, 8));
        kit.Host().values["Bad Block Marker Offset"] = o.value;
        EXPECT_TRUE(bbmtest::RaisesError([&] { kit.Build(177); }, ALGERR_GENERAL, o.line, kMx51File,
                                         "Invalid setting for \"BB Marker Offset\""));
    }
}

TEST(Mx51, BadBlocksBelowTheTop) {
    // The host selects logical blocks up to N - M - 4 = 52: with M bad blocks
    // below it, 52 lands on block 60, the lowest of the four top blocks.
    for (uint32_t n : {8u, 7u}) {
        SchemeKit kit(Mx51Geometry());
        Mx51Kit(kit).Build(177);
        std::vector<uint32_t> bad;
        for (uint32_t b = 1; b <= n; ++b) bad.push_back(b);
        kit.PowerUp(Info(64, {{2, bad}}));
        EXPECT_EQ(kit.FailedSockets(), n == 8 ? 0x4 : 0x0) << n;
        EXPECT_EQ(Translate(*kit.Scheme(), 52)[2], n == 8 ? kNone : 59u) << n;
    }
}

TEST(Mx51, BusWidth) {
    Geometry g = Mx51Geometry();
    g.word_bits = 32;
    g.page_size = 1024;  // 4,096 + 224 bytes
    g.spare_words = 56;
    SchemeKit kit(g);
    Mx51Kit(kit);
    EXPECT_TRUE(bbmtest::RaisesError([&] { kit.Build(177); }, ALGERR_GENERAL, 662, kMx51File,
                                     "device data width specified neither 16 nor 8!?"));
}

TEST(Mx51, MarkTableGated) {
    SchemeKit kit(Mx51Geometry());
    Mx51Kit(kit).Host().values["Special BB Mark Valid"] = 1;
    kit.Host().values["Bad Block Marker Offset"] = 2;
    BadBlockMgr& s = kit.Build(177);
    ASSERT_EQ(s.HasSpecialBBmark(), 1);
    const uint16_t* t = s.GetSpecialBBmark();
    for (int i = 0; i < 200; ++i) EXPECT_EQ(t[i], (i == 0 || i == 2) ? 3 : i == 199 ? 15 : 0) << i;
}

TEST(Mx51, BadtListLongerThanItsPageFails) {
    // 160 blocks, 130 allowed; the blocks a socket's skip could not place
    // are left unselected.
    Geometry g = Mx51Geometry(160, 4, 130);
    SchemeKit kit(g);
    Mx51Kit(kit);
    for (uint32_t b = 5; b <= 26; ++b) kit.Host().deselected[SECTOR_OP_PROGRAM].insert(b);
    kit.Build(177);
    std::vector<uint32_t> bad130, bad129;
    for (uint32_t b = 1; b <= 130; ++b) bad130.push_back(b);
    for (uint32_t b = 1; b <= 129; ++b) bad129.push_back(b);
    kit.PowerUp(Info(160, {{0, bad130}, {1, bad129}}));
    EXPECT_EQ(kit.FailedSockets(), 0x1);
}

}  // namespace
