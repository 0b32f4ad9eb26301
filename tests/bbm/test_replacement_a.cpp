// The replacement-table schemes "File System style" (11), "Samsung Windows
// CE style" (16) and "Motorola NAND" (174): per-socket translations, the
// generated table pages byte by byte, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/scheme_kit.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using testsupport::Raised;

constexpr uint32_t kNo = 0xFFFFFFFFu;

std::vector<uint8_t> Info(uint32_t blocks, const std::vector<std::pair<uint32_t, uint8_t>>& bad) {
    std::vector<uint8_t> info(blocks, 0);
    for (const auto& b : bad) info[b.first] |= b.second;
    return info;
}

std::vector<uint32_t> Translate(BadBlockMgr& m, uint32_t logical) {
    uint32_t phys[4] = {};
    m.BlockNumTranslate(logical, phys);
    return {phys[0], phys[1], phys[2], phys[3]};
}

// A window over the kit's whole image.
ImagePageInfo Window(SchemeKit& kit, uint32_t blocks) {
    ImagePageInfo w{};
    w.beg_data_p = kit.Image().data();
    w.end_data_p = kit.Image().data() + kit.Image().size() - 1;
    w.num_blks = blocks;
    w.stream_pos = ~0ull;
    return w;
}

// The page PageDataGet hands socket s.
std::vector<uint8_t> PageOf(SchemeKit& kit, uint32_t blk, uint32_t page, int s,
                            BadBlockMgr::DATA_MODE_E* modeOut = nullptr) {
    BadBlockMgr& m = *kit.Scheme();
    ImagePageInfo w = Window(kit, kit.Geo().image_blocks);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    m.PageDataGet(blk, page, mode, data, w);
    if (modeOut != nullptr) *modeOut = mode;
    const uint8_t* p = mode == BadBlockMgr::DATA_MODE_GANG ? data[0] : data[s];
    if (p == nullptr) return {};
    return std::vector<uint8_t>(p, p + kit.Geo().PageBytes());
}

std::vector<uint8_t> Bytes(const std::vector<uint8_t>& v, size_t from, size_t n) {
    return std::vector<uint8_t>(v.begin() + from, v.begin() + from + n);
}

// ---------------------------------------------------------------------------
// "File System style": reserve = the last M blocks, map in page 0 of block 0.

const Geometry kFsGeo{64, 56, 4, 8, 32, 16};  // R = 56, 48-byte pages (10 entries)

struct FsCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> bad;
    // Per socket: the map entries {bad, replacement} as they lie from byte 8.
    std::vector<std::pair<uint32_t, uint32_t>> entries[4];
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> translations;
};

TEST(FileSystemStyle, ReplacementsAndMapPage) {
    const FsCase cases[] = {
        {"no bad blocks", {}, {{}, {}, {}, {}}, {{0, {0, 0, 0, 0}}, {55, {55, 55, 55, 55}}}},
        // Bad blocks at R and R + 1 and one user block b: {b, R+2}, {R, R+3}, {R+1, R+4}.
        {"first reserve blocks bad",
         {{9, 0x1}, {56, 0x1}, {57, 0x1}, {20, 0x4}, {63, 0x8}},
         {{{9, 58}, {56, 59}, {57, 60}}, {}, {{20, 56}}, {{63, 56}}},
         {{9, {58, 9, 9, 9}}, {20, {20, 20, 56, 20}}, {21, {21, 21, 21, 21}}}},
    };
    for (const FsCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeKit kit(kFsGeo);
        BadBlockMgr& m = kit.Build(11);
        ASSERT_EQ(kit.PowerUp(Info(64, c.bad)), bbmtest::PowerUpResult::Passed);
        EXPECT_EQ(m.NumBlocksProgGet(), 56u);
        EXPECT_EQ(m.NumBlocksReadGet(), 56u);
        for (const auto& t : c.translations) EXPECT_EQ(Translate(m, t.first), t.second) << "logical " << t.first;
        const bbmtest::Layout layout = kit.Program();
        ASSERT_EQ(layout.blocks[0].modes[0], BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(layout.blocks[0].modes[1], BadBlockMgr::DATA_MODE_GANG);
        for (int s = 0; s < 4; ++s) {
            std::vector<uint8_t> want(48, 0xFF);
            std::memcpy(want.data(), kit.Image().data(), 8);  // image bytes 0..7 stay
            size_t at = 8;
            for (const auto& e : c.entries[s]) {
                want[at++] = static_cast<uint8_t>(e.first);
                want[at++] = static_cast<uint8_t>(e.first >> 8);
                want[at++] = static_cast<uint8_t>(e.second);
                want[at++] = static_cast<uint8_t>(e.second >> 8);
            }
            EXPECT_EQ(layout.blocks[0].pages[s][0], want) << "socket " << s;
            // Every other page is the image's own.
            EXPECT_EQ(layout.blocks[0].pages[s][1], Bytes(kit.Image(), 48, 48));
        }
    }
}

TEST(FileSystemStyle, SixteenBitFieldsAndLargeBlockNumbers) {
    // Block numbers above 65,535 are stored by their low 16 bits: bad block
    // 65,540 (0x10004) takes R = 69,992 (0x11168).
    {
        SchemeKit kit(Geometry{70000, 69992, 1, 8, 32, 16});
        kit.Build(11);
        ASSERT_EQ(kit.PowerUp(Info(70000, {{65540, 0x1}})), bbmtest::PowerUpResult::Passed);
        EXPECT_EQ(Translate(*kit.Scheme(), 65540)[0], 69992u);
        EXPECT_EQ(Bytes(PageOf(kit, 0, 0, 0), 8, 6), (std::vector<uint8_t>{0x04, 0x00, 0x68, 0x11, 0xFF, 0xFF}));
    }
    // A 16-bit bus: high byte first when the host answers byte order 0, low
    // byte first otherwise. Bad block 3 takes R = 56 (0x38).
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        Geometry g{64, 56, 4, 8, 16, 8, 16};
        SchemeKit kit(g);
        kit.Host().nativeByteOrder = order;
        kit.Build(11);
        ASSERT_EQ(kit.PowerUp(Info(64, {{3, 0x1}})), bbmtest::PowerUpResult::Passed);
        const std::vector<uint8_t> want =
            order == 0 ? std::vector<uint8_t>{0x00, 0x03, 0x00, 0x38} : std::vector<uint8_t>{0x03, 0x00, 0x38, 0x00};
        EXPECT_EQ(Bytes(PageOf(kit, 0, 0, 0), 8, 4), want);
    }
}

TEST(FileSystemStyle, ReadOfMapPageLandsInTheImageWindow) {
    SchemeKit kit(kFsGeo);
    kit.Build(11);
    ASSERT_EQ(kit.PowerUp(Info(64, {{5, 0x1}})), bbmtest::PowerUpResult::Passed);
    kit.ProgramChips();
    kit.Read();
    const std::vector<uint8_t>& chip = kit.Chips().Page(0, 0, 0);
    EXPECT_EQ(Bytes(kit.ReadWindow(), 0, 48), chip);
    EXPECT_EQ(Bytes(chip, 8, 4), (std::vector<uint8_t>{5, 0, 56, 0}));
}

TEST(FileSystemStyle, BadBlockZeroFailsTheSocketTwice) {
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        SchemeKit kit(kFsGeo);
        kit.Host().failAnswer = answer;
        kit.Build(11);
        const auto r = kit.PowerUp(Info(64, {{0, 0x2}}));
        EXPECT_EQ(r, answer == 0 ? bbmtest::PowerUpResult::BadBlocksReadFailed : bbmtest::PowerUpResult::Passed);
        if (answer == 0) continue;  // the base check stops first
        const std::vector<bbmtest::TestHost::FailReport> want = {{6, 0x2, 0, 1}, {6, 0x2, 0, 0}};
        EXPECT_EQ(kit.Host().failReports, want);
        bool text = false;
        for (const std::string& l : kit.Host().evtlog) text = text || l == "Block 0 for map table is bad on DUT2.";
        EXPECT_TRUE(text);
    }
}

struct Refusal {
    const char* name;
    Geometry geo;
    const char* imageSize;  // nullptr: the kit's
    int code;
    std::string text;
};

TEST(FileSystemStyle, Refusals) {
    const Refusal cases[] = {
        // 2,112-byte pages hold 526 entries behind the first 8 bytes.
        {"527 reserve blocks", Geometry{1024, 16, 1, 527, 2048, 64}, nullptr, 553,
         "BB: max allowed 527 exceeds the 526 map entries page 0 holds."},
        {"526 reserve blocks", Geometry{1024, 16, 1, 526, 2048, 64}, nullptr, 0, ""},
        {"the whole device reserved", Geometry{8, 8, 1, 8, 32, 16}, nullptr, 553, "UBA start block is in RBA area."},
        {"image beyond the device", Geometry{8, 9, 1, 2, 32, 16}, nullptr, 553, "Image blks exceed device blks"},
        // 56 user blocks of 4 pages of 48 bytes: 10,752 bytes.
        {"image beyond the user area", kFsGeo, "10753", 41,
         "User data image size exceeds maximum available size (10753 bytes provided, 10752 bytes max)"},
        {"image filling the user area", kFsGeo, "10752", 0, ""},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeKit kit(c.geo);
        if (c.imageSize != nullptr) kit.Host().imageSizeText = c.imageSize;
        const FlashProgError e = Raised([&] { kit.Build(11); });
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.Text(), c.text);
    }
}

// ---------------------------------------------------------------------------
// "Samsung Windows CE style": the BBFI in the highest good block.

// 2,048 blocks, M = 40 (T = 2007), pages of 2,048 + 64 bytes, 4 pages a
// block (table pages 1..3); a 4-block image.
const Geometry kCeGeo{2048, 4, 4, 40, 2048, 64};
constexpr uint32_t kCePage = 2112;

uint32_t Entry(const std::vector<uint8_t> tablePages[3], uint32_t u) {
    const std::vector<uint8_t>& p = tablePages[u / 1024];
    return p[2 * (u % 1024)] | p[2 * (u % 1024) + 1] << 8;
}

struct CeCase {
    const char* name;
    std::vector<uint32_t> bad;  // on socket 0
    uint32_t tableBlock;
    uint32_t count;                                      // V[0]
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // V[u] = value
    bool failed;
};

TEST(WindowsCeStyle, TableBlockEntriesAndCounts) {
    std::vector<uint32_t> bad39, bad40;
    for (uint32_t b = 100; b < 139; ++b) bad39.push_back(b);
    bad40 = bad39;
    bad40.push_back(139);
    const CeCase cases[] = {
        {"no bad blocks", {}, 2047, 0, {{1, 0xFFFF}, {2048, 0xFFFF}}, false},
        // The table moves down; block 2047 is replaced too (c = 2).
        {"last block bad", {2047}, 2046, 2, {{2048, 2045}, {2047, 0xFFFF}}, false},
        {"bad 3, 2044, 2045", {3, 2044, 2045}, 2047, 5, {{4, 2046}, {2045, 2043}, {2046, 2042}, {5, 0xFFFF}}, false},
        {"bad 7, 2046", {7, 2046}, 2047, 3, {{8, 2045}, {2047, 2044}}, false},
        {"39 events", bad39, 2047, 39, {{101, 2046}, {139, 2008}}, false},
        {"40 events", bad40, 2047, 40, {{101, 2046}, {140, 2007}}, true},
    };
    for (const CeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeKit kit(kCeGeo);
        BadBlockMgr& m = kit.Build(16);
        EXPECT_EQ(kit.MarkOffset(), 2u);
        std::vector<std::pair<uint32_t, uint8_t>> bad;
        for (uint32_t b : c.bad) bad.push_back({b, 0x1});
        ASSERT_EQ(kit.PowerUp(Info(2048, bad)), bbmtest::PowerUpResult::Passed);
        EXPECT_EQ(m.NumBlocksProgGet(), 4u);
        EXPECT_EQ(Translate(m, 2007), (std::vector<uint32_t>{c.tableBlock, 2047, 2047, 2047}));
        std::vector<uint8_t> pages[3];
        for (uint32_t p = 0; p < 3; ++p) pages[p] = PageOf(kit, 2007, p + 1, 0);
        EXPECT_EQ(Entry(pages, 0), c.count);
        for (const auto& e : c.entries) EXPECT_EQ(Entry(pages, e.first), e.second) << "V[" << e.first << "]";
        // A bad data block goes to its entry, a good one stays.
        for (uint32_t b : c.bad) {
            if (b < 2007) {
                EXPECT_EQ(Translate(m, b)[0], Entry(pages, b + 1));
            }
        }
        EXPECT_EQ(Translate(m, 2)[0], 2u);
        if (c.failed) {
            ASSERT_EQ(kit.Host().failReports.size(), 1u);
            EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{6, 0x1, 0, 1}));
            EXPECT_EQ(kit.Host().evtlog.back(), "Number of bad blocks exceeds maximum on dut4");
        } else {
            EXPECT_TRUE(kit.Host().failReports.empty());
        }
        // Page 3: V[2048] then 0xFF, spare 0xFF.
        EXPECT_EQ(Bytes(pages[2], 2, kCePage - 2), std::vector<uint8_t>(kCePage - 2, 0xFF));
    }
}

TEST(WindowsCeStyle, TablePageSpareCarriesImageSpareAndCode) {
    // An all-0xFF image, bad blocks 3, 2044 and 2045: page 1's code over its
    // first 512 bytes is 03 00 0C at spare bytes 8..10.
    SchemeKit kit(kCeGeo);
    std::fill(kit.Image().begin(), kit.Image().end(), 0xFF);
    kit.Image()[2048 + 20] = 0x5A;  // image page 0's spare, byte 20
    kit.Build(16);
    ASSERT_EQ(kit.PowerUp(Info(2048, {{3, 0x1}, {2044, 0x1}, {2045, 0x1}})), bbmtest::PowerUpResult::Passed);
    const std::vector<uint8_t> p1 = PageOf(kit, 2007, 1, 0);
    EXPECT_EQ(Bytes(p1, 2048 + 8, 3), (std::vector<uint8_t>{0x03, 0x00, 0x0C}));
    EXPECT_EQ(p1[2048 + 20], 0x5A);
    EXPECT_EQ(p1[2048 + 7], 0xFF);
    // Page 2 is full too and takes the same spare; page 3 is not.
    EXPECT_EQ(PageOf(kit, 2007, 2, 0)[2048 + 20], 0x5A);
    EXPECT_EQ(PageOf(kit, 2007, 3, 0)[2048 + 20], 0xFF);
}

TEST(WindowsCeStyle, ImageShiftedByOnePage) {
    SchemeKit kit(kCeGeo);
    kit.Build(16);
    ASSERT_EQ(kit.PowerUp(Info(2048, {})), bbmtest::PowerUpResult::Passed);
    const std::vector<uint8_t>& img = kit.Image();
    struct Row {
        uint32_t blk, page;
        int imagePage;  // -1: all 0xFF
    };
    // clang-format off
    const Row rows[] = {
        {0, 0, 1}, {0, 2, 3}, {0, 3, 4},  // last page: the next block's first, from the window
        {2, 3, 12},
        {3, 3, -1},     // the window's last block: image page 16 lies past the image
        {2007, 0, 0},   // the table block's page 0: the image's first page
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.blk << "/" << r.page);
        const std::vector<uint8_t> want =
            r.imagePage < 0 ? std::vector<uint8_t>(kCePage, 0xFF) : Bytes(img, size_t(r.imagePage) * kCePage, kCePage);
        EXPECT_EQ(PageOf(kit, r.blk, r.page, 2), want);
    }
    // The image's first page is read again at each new image.
    kit.Image()[0] = 0x42;
    kit.Scheme()->NewImageDataNotify();
    EXPECT_EQ(PageOf(kit, 2007, 0, 1)[0], 0x42);
    // The read walk keeps the image's own positions.
    std::vector<uint8_t> win(64 * kCePage, 0);
    ImagePageInfo w{};
    w.beg_data_p = win.data();
    w.end_data_p = win.data() + win.size() - 1;
    w.num_blks = 4;
    uint8_t* at = nullptr;
    kit.Scheme()->PageDataGetRead(1, 2, at, w);
    EXPECT_EQ(at, win.data() + 6 * kCePage);
}

TEST(WindowsCeStyle, ImageSizeLimit) {
    // (N - M - 1) x 4 + 1 pages of 2,112 bytes: 8,029 pages.
    const uint32_t limit = 8029u * kCePage;
    for (uint32_t size : {limit, limit + 1}) {
        SchemeKit kit(kCeGeo);
        kit.Host().imageSizeText = std::to_string(size);
        const FlashProgError e = Raised([&] { kit.Build(16); });
        EXPECT_EQ(e.Code(), size == limit ? 0 : 41) << size;
    }
}

// ---------------------------------------------------------------------------
// "Motorola NAND": BBM and BBT in the five highest good blocks.

// 2,048 blocks, M = 40: data 0..2002, reserve 2003..2047, table logical
// blocks 2003..2007; 3 pages of 2,048 + 64 bytes (3 BBM pages, 1 BBT page).
const Geometry kMotoGeo{2048, 2048, 3, 40, 2048, 64};

struct MotoCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> bad;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> translations;
    std::vector<std::pair<uint32_t, uint32_t>> bbm;  // socket 0: block -> entry
    std::vector<std::pair<uint32_t, uint8_t>> bbt;   // socket 0: BBT byte -> value
};

TEST(MotorolaNand, TranslationsAndTables) {
    // clang-format off
    const MotoCase cases[] = {
        {"no bad blocks",
         {},
         {{2003, {2047, 2047, 2047, 2047}}, {2004, {2046, 2046, 2046, 2046}}, {2005, {2045, 2045, 2045, 2045}},
          {2006, {2044, 2044, 2044, 2044}}, {2007, {2043, 2043, 2043, 2043}}, {2002, {2002, 2002, 2002, 2002}}},
         {{10, 0xFFFF}, {2047, 0xFFFF}},
         {{0, 0xFF}, {511, 0xFF}}},
        {"bad data blocks 10 and 20",
         {{10, 0x1}, {20, 0x1}},
         {{10, {2003, 10, 10, 10}}, {20, {2004, 20, 20, 20}}, {2003, {2047, 2047, 2047, 2047}}},
         {{10, 0}, {20, 1}, {11, 0xFFFF}},
         {{2, 0xCF}, {5, 0xFC}, {3, 0xFF}}},
        {"bad block 2047",
         {{2047, 0x2}},
         {{2003, {2047, 2046, 2047, 2047}}, {2007, {2043, 2042, 2043, 2043}}},
         {},
         {}},
    };
    // clang-format on
    for (const MotoCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeKit kit(kMotoGeo);
        BadBlockMgr& m = kit.Build(174);
        ASSERT_EQ(kit.PowerUp(Info(2048, c.bad)), bbmtest::PowerUpResult::Passed);
        EXPECT_EQ(m.NumBlocksProgGet(), 2008u);
        for (const auto& t : c.translations) EXPECT_EQ(Translate(m, t.first), t.second) << "logical " << t.first;
        std::vector<uint8_t> bbm;
        for (uint32_t p = 0; p < 3; ++p) {
            const std::vector<uint8_t> page = PageOf(kit, 2007, p, 0);
            bbm.insert(bbm.end(), page.begin(), page.begin() + 2048);
        }
        for (const auto& e : c.bbm)
            EXPECT_EQ(uint32_t(bbm[2 * e.first] | bbm[2 * e.first + 1] << 8), e.second) << "BBM entry " << e.first;
        const std::vector<uint8_t> bbt = PageOf(kit, 2003, 0, 0);
        for (const auto& e : c.bbt) EXPECT_EQ(bbt[e.first], e.second) << "BBT byte " << e.first;
    }
    // The reserve is deselected for program and selected for erase.
    SchemeKit kit(kMotoGeo);
    kit.Build(174);
    ASSERT_EQ(kit.PowerUp(Info(2048, {})), bbmtest::PowerUpResult::Passed);
    EXPECT_EQ(kit.Host().deselected[1].count(2008), 1u);
    EXPECT_EQ(kit.Host().deselected[1].count(2007), 0u);
    EXPECT_EQ(kit.Host().deselected[0].count(2047), 0u);
}

TEST(MotorolaNand, TablePagesCodesAndMarkers) {
    SchemeKit kit(kMotoGeo);
    kit.Build(174);
    ASSERT_EQ(kit.PowerUp(Info(2048, {{10, 0x1}, {20, 0x1}})), bbmtest::PowerUpResult::Passed);
    // BBM page 0 (entries 0 and 1 at bytes 20 and 40): sector 0's code BF 40 1E.
    const std::vector<uint8_t> bbm0 = PageOf(kit, 2007, 0, 0);
    EXPECT_EQ(Bytes(bbm0, 2048 + 40, 3), (std::vector<uint8_t>{0xBF, 0x40, 0x1E}));
    // The markers: spare byte 1 = 0, the last four spare bytes.
    const std::pair<uint32_t, const char*> markers[] = {
        {2007, "m1Bb"}, {2006, "bB0m"}, {2005, "t1Bb"}, {2004, "bB0t"}, {2003, "fN0i"}};
    for (const auto& mk : markers) {
        const std::vector<uint8_t> p = PageOf(kit, mk.first, 0, 3);
        EXPECT_EQ(std::string(p.begin() + 2108, p.end()), mk.second);
        EXPECT_EQ(p[2049], 0x00);
        EXPECT_EQ(p[2048], 0xFF);
        // Page 1 has codes but no marker.
        const std::vector<uint8_t> p1 = PageOf(kit, mk.first, 1, 3);
        EXPECT_EQ(p1[2049], 0xFF);
        EXPECT_EQ(std::string(p1.begin() + 2108, p1.end()), "\xFF\xFF\xFF\xFF");
    }
    // BBM page 2, the extra one: all 0xFF with the code of 0xFF sectors
    // (every parity 0); a BBT page beyond the first is the blank page.
    const std::vector<uint8_t> bbm2 = PageOf(kit, 2006, 2, 0);
    EXPECT_EQ(Bytes(bbm2, 0, 2048), std::vector<uint8_t>(2048, 0xFF));
    EXPECT_EQ(Bytes(bbm2, 2048 + 40, 12), std::vector<uint8_t>(12, 0x00));
    EXPECT_EQ(PageOf(kit, 2004, 1, 0), std::vector<uint8_t>(2112, 0xFF));
    EXPECT_EQ(PageOf(kit, 2004, 2, 0), std::vector<uint8_t>(2112, 0xFF));
}

TEST(MotorolaNand, MarkTable) {
    struct Row {
        uint32_t valid, offset;
        int code;
    };
    const Row rows[] = {{1, 62, 0}, {1, 63, 553}, {0, 63, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.offset);
        SchemeKit kit(kMotoGeo);
        kit.Host().values["Special BB Mark Valid"] = r.valid;
        kit.Host().values["Bad Block Marker Offset"] = r.offset;
        const FlashProgError e = Raised([&] { kit.Build(174); });
        EXPECT_EQ(e.Code(), r.code);
        if (r.code != 0) {
            EXPECT_EQ(e.Text(), "Invalid setting for \"Bad Block Marker Offset\"");
            continue;
        }
        BadBlockMgr& m = *kit.Scheme();
        ASSERT_EQ(m.HasSpecialBBmark(), 1);
        const uint16_t* t = m.GetSpecialBBmark();
        EXPECT_EQ(t[0], 3);
        EXPECT_EQ(t[5], 0);  // 2,048-byte pages: no mark at 5
        EXPECT_EQ(t[62], r.valid ? 3 : 0);
        EXPECT_EQ(t[63], 15);
    }
}

}  // namespace
