// The two "Voicemate2" layouts (ids 51 and 65): translations, management
// pages byte by byte, the per-socket rewrite of the image's address tables,
// and the refusals and socket failures of the mended cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/ByteFields.h"
#include "bbm/scheme_kit.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using bbmtest::PowerUpResult;
using bbmtest::SchemeKit;

constexpr uint32_t kNo = 0xFFFFFFFFu;
const char kLanguages[] = "Voicemate2 - language cnt";
const char kRange[] = "Parameter out of range: Voicemate2 - language cnt ";

// 2,048 blocks of two 512 + 16-byte pages: BB = 1,056, BM = 1,024.
const Geometry kGeo{2048, 2048, 2, 40, 512, 16, 8};
constexpr uint32_t kBB = 1056, kBM = 1024;
// The device itself for the pages (a small image: nothing is programmed).
const Geometry kDevGeo{2048, 4, 64, 40, 2048, 64, 8};
constexpr uint32_t kDevBM = 131072;

uint32_t Cells(uint32_t id, uint32_t languages) { return id == 51 ? 100 : 20 + 30 * languages; }

// A kit for scheme `id` with the work space its layout needs.
void Prepare(SchemeKit& kit, uint32_t id, uint32_t languages = 4) {
    const Geometry& g = kit.Geo();
    kit.Host().SetWorkspaceSize(Cells(id, languages) * g.PageBytes() * g.pages_per_blk);
    if (id == 65) kit.Host().values[kLanguages] = languages;
}

std::vector<uint8_t> Info(const Geometry& g, const std::vector<std::pair<uint32_t, uint8_t>>& bad) {
    return bbmtest::BadInfo(g, bad);
}

struct Expect {
    uint32_t logical;
    uint32_t phys[4];
};

struct TranslateCase {
    const char* name;
    uint32_t id;
    std::vector<std::pair<uint32_t, uint8_t>> bad;  // block, socket mask
    std::vector<Expect> expect;
};

// Data region 0 of id 51 starts at 2048 - 1524 = 524; id 65's language
// region 0 at 2048 - 4 x 398 = 456, region 3 at 1650.
TEST(Voicemate2, Translations) {
    // clang-format off
    const TranslateCase cases[] = {
        {"51, no bad blocks", 51, {},
         {{0, {0, 0, 0, 0}}, {1, {1, 1, 1, 1}}, {64, {64, 64, 64, 64}}, {65, {65, 65, 65, 65}},
          {78, {78, 78, 78, 78}}, {81, {81, 81, 81, 81}}, {82, {kNo, kNo, kNo, kNo}}, {191, {kNo, kNo, kNo, kNo}},
          {192, {192, 192, 192, 192}}, {448, {448, 448, 448, 448}}, {523, {523, 523, 523, 523}},
          {524, {524, 524, 524, 524}}, {527, {527, 527, 527, 527}}, {591, {591, 591, 591, 591}},
          {592, {592, 592, 592, 592}}, {1717, {1717, 1717, 1717, 1717}}, {1718, {1718, 1718, 1718, 1718}},
          {2047, {2047, 2047, 2047, 2047}}}},
        // Bad 66: P0 is 67 there, every later pair and T move by 2.
        {"51, bad 66 on socket 1", 51, {{66, 0x2}},
         {{65, {65, 67, 65, 65}}, {66, {66, 68, 66, 66}}, {78, {78, 80, 78, 78}}, {79, {79, 81, 79, 79}},
          {81, {81, 83, 81, 81}}, {82, {kNo, kNo, kNo, kNo}}}},
        // A bad block in 1..64 pushes the last block of the region past its cap.
        {"51, bad 5 on socket 0", 51, {{5, 0x1}},
         {{4, {4, 4, 4, 4}}, {5, {6, 5, 5, 5}}, {63, {64, 63, 63, 63}}, {64, {kNo, 64, 64, 64}}}},
        {"51, bad base + 68 on socket 2", 51, {{592, 0x4}},
         {{591, {591, 591, 591, 591}}, {592, {592, 592, 593, 592}}, {920, {920, 920, 921, 920}},
          {921, {921, 921, kNo, 921}}, {922, {922, 922, 922, 922}}}},
        // Base + 1 bad: the first pair moves to 526, the second to 528.
        {"51, bad base + 1 on socket 0", 51, {{525, 0x1}},
         {{524, {526, 524, 524, 524}}, {525, {527, 525, 525, 525}}, {526, {528, 526, 526, 526}},
          {528, {530, 528, 528, 528}}, {589, {591, 589, 589, 589}}, {590, {kNo, 590, 590, 590}}}},
        // A bad block in the tail region: the last block has none there
        // (no error 40 for all sockets).
        {"51, tail bad 2000 on socket 3", 51, {{2000, 0x8}},
         {{1999, {1999, 1999, 1999, 1999}}, {2000, {2000, 2000, 2000, 2001}}, {2046, {2046, 2046, 2046, 2047}},
          {2047, {2047, 2047, 2047, kNo}}}},
        {"51, bad 192 on socket 0", 51, {{192, 0x1}}, {{192, {kNo, 192, 192, 192}}, {193, {193, 193, 193, 193}}}},
        {"65, no bad blocks", 65, {},
         {{0, {0, 0, 0, 0}}, {64, {64, 64, 64, 64}}, {65, {65, 65, 65, 65}}, {66, {66, 66, 66, 66}},
          {79, {79, 79, 79, 79}}, {80, {80, 80, 80, 80}}, {87, {87, 87, 87, 87}}, {88, {kNo, kNo, kNo, kNo}},
          {127, {kNo, kNo, kNo, kNo}}, {128, {128, 128, 128, 128}}, {384, {384, 384, 384, 384}},
          {455, {455, 455, 455, 455}}, {456, {456, 456, 456, 456}}, {2047, {2047, 2047, 2047, 2047}}}},
        // Bad 65: S0 = 66, P1 = 67.
        {"65, bad 65 on socket 0", 65, {{65, 0x1}},
         {{65, {66, 65, 65, 65}}, {66, {67, 66, 66, 66}}, {67, {68, 67, 67, 67}}, {87, {88, 87, 87, 87}}}},
        // A bad 2047: the last region's last block has none.
        {"65, tail bad 2047 on socket 1", 65, {{2047, 0x2}},
         {{2046, {2046, 2046, 2046, 2046}}, {2047, {2047, kNo, 2047, 2047}}}},
        {"65, bad 450 on socket 2", 65, {{450, 0x4}},
         {{449, {449, 449, 449, 449}}, {450, {450, 450, 451, 450}}, {455, {455, 455, kNo, 455}}}},
    };
    // clang-format on
    for (const TranslateCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeKit kit(kGeo);
        Prepare(kit, c.id);
        BadBlockMgr& m = kit.Build(c.id);
        ASSERT_EQ(kit.PowerUp(Info(kGeo, c.bad)), PowerUpResult::Passed);
        EXPECT_EQ(m.NumBlocksProgGet(), 2048u);
        EXPECT_EQ(m.NumBlocksReadGet(), 2048u);
        for (const Expect& e : c.expect) {
            uint32_t phys[4] = {};
            m.BlockNumTranslate(e.logical, phys);
            for (int s = 0; s < 4; ++s) EXPECT_EQ(phys[s], e.phys[s]) << "logical " << e.logical << " socket " << s;
        }
    }
}

// The code of n bytes worked out as the target does it: one accumulator
// per address bit and state, parities of the accumulated bytes.
uint32_t ReferenceCode(const uint8_t* d, uint32_t n) {
    auto parity = [](uint32_t v) {
        uint32_t p = 0;
        for (; v != 0; v >>= 1) p ^= v & 1u;
        return p;
    };
    const uint32_t bits = n > 4 ? 7 : 2;
    uint8_t x = 0, set[7] = {}, clr[7] = {};
    for (uint32_t i = 0; i < n; ++i) {
        x ^= d[i];
        for (uint32_t k = 0; k < bits; ++k) ((i >> k) & 1u ? set[k] : clr[k]) ^= d[i];
    }
    const uint32_t masks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    uint32_t b1 = 0, b2 = 0, b3 = 0;
    for (uint32_t k = 0; k < 6; ++k) b1 |= parity(x & masks[k]) << k;
    for (uint32_t k = 0; k < bits; ++k) {
        const uint32_t v = parity(clr[k]) | parity(set[k]) << 1;
        if (k < 4) b3 |= v << (2 * k);
        else b2 |= v << (2 * (k - 4));
    }
    return b1 << 16 | b2 << 8 | b3;
}

// The management page a socket without bad blocks gets, from the layout's
// tables: entries, region entries, both codes, 0xFF elsewhere.
std::vector<uint8_t> ExpectedPage(uint32_t pageBytes, const std::vector<uint32_t>& entries,
                                  const std::vector<uint32_t>& regions, const std::vector<uint32_t>& bad) {
    std::vector<uint8_t> p(pageBytes, 0xFF);
    std::memcpy(p.data(), "Voicemate2", 10);
    for (size_t k = 0; k < entries.size(); ++k) PutBE32(p.data(), 10 + 4 * k, entries[k] * kDevBM);
    PutBE32(p.data(), 124, ReferenceCode(p.data(), 128));
    for (size_t j = 0; j < regions.size(); ++j) PutBE32(p.data(), 128 + 4 * j, regions[j] * kDevBM);
    PutBE32(p.data(), 252, ReferenceCode(p.data() + 128, 128));
    for (size_t k = 0; k < bad.size(); ++k) PutBE32(p.data(), 256 + 4 * k, bad[k] * kDevBM);
    return p;
}

std::vector<uint32_t> RegionEntries(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t r = 0; r < count; ++r) {
        const uint32_t b = first + 398 * r;
        for (uint32_t e : {b, b + 2, b + 68, b + 68, b + 69, b + 398}) v.push_back(e);
    }
    return v;
}

struct PageCase {
    const char* name;
    uint32_t id;
    std::vector<uint32_t> entries;
    std::vector<uint32_t> regions;
};

TEST(Voicemate2, ManagementPageWithoutBadBlocks) {
    // clang-format off
    const PageCase cases[] = {
        {"51", 51,
         {1, 65, 65, 67, 67, 69, 69, 71, 71, 73, 73, 75, 75, 77, 77, 79, 79, 82, 82, 193, 193, 449, 449, 513, 1718,
          2048},
         RegionEntries(524, 3)},
        {"65", 65,
         {1, 65, 65, 66, 68, 68, 70, 70, 72, 72, 74, 74, 76, 76, 78, 78, 80, 80, 84, 84, 88, 88, 129, 129, 385, 385,
          449},
         RegionEntries(456, 4)},
    };
    // clang-format on
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeKit kit(kDevGeo);
        Prepare(kit, c.id);
        BadBlockMgr& m = kit.Build(c.id);
        // Socket 3 has bad block 1000: its page lists it.
        ASSERT_EQ(kit.PowerUp(Info(kDevGeo, {{1000, 0x8}})), PowerUpResult::Passed);
        const std::vector<uint8_t> clean = ExpectedPage(2112, c.entries, c.regions, {});
        const std::vector<uint8_t> listed = ExpectedPage(2112, c.entries, c.regions, {1000});
        for (uint32_t blk : {0u, 65u}) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            uint8_t* data[4] = {};
            ImagePageInfo ipi{};
            m.PageDataGet(blk, 0, mode, data, ipi);
            ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
            for (int s = 0; s < 4; ++s) {
                ASSERT_NE(data[s], nullptr);
                const std::vector<uint8_t>& want = s == 3 ? listed : clean;
                for (uint32_t i = 0; i < 2112; ++i)
                    ASSERT_EQ(data[s][i], want[i]) << "block " << blk << " socket " << s << " byte " << i;
            }
        }
    }
}

// Page 0 of the pair start: bytes 10..13 and the code at 124 of a known page.
TEST(Voicemate2, HeaderWordsAndCodes) {
    SchemeKit kit(kDevGeo);
    Prepare(kit, 51);
    BadBlockMgr& m = kit.Build(51);
    ASSERT_EQ(kit.PowerUp(Info(kDevGeo, {})), PowerUpResult::Passed);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ImagePageInfo ipi{};
    m.PageDataGet(0, 0, mode, data, ipi);
    // Entry 0 = block 1 = 00 02 00 00; entry 25 = block 2048 = 10 00 00 00.
    const uint8_t e0[4] = {0x00, 0x02, 0x00, 0x00}, e25[4] = {0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(data[0] + 10, e0, 4));
    EXPECT_EQ(0, std::memcmp(data[0] + 110, e25, 4));
    EXPECT_EQ(data[0][0], 'V');
    EXPECT_EQ(data[0][124], 0x00);  // the code's first byte is always 0
}

// ---- The table rewrite. ----

struct Word {
    uint32_t block;   // logical block of the table
    uint32_t offset;  // byte offset in it
    uint32_t value;   // the image's word
};

void PutWords(std::vector<uint8_t>& image, const std::vector<Word>& words) {
    for (const Word& w : words) PutBE32(image.data(), size_t{w.block} * kBB + w.offset, w.value);
}

// The bytes socket s gets at (block, offset) of a generated block.
uint32_t Served(BadBlockMgr& m, int s, uint32_t block, uint32_t offset) {
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ImagePageInfo ipi{};
    m.PageDataGet(block, offset / 528, mode, data, ipi);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    return GetBE32(data[s], offset % 528);
}

uint32_t Code(uint32_t w) {
    uint8_t b[4];
    PutBE32(b, 0, w);
    return ReferenceCode(b, 4);
}

struct RewriteCase {
    const char* name;
    Word word;
    uint32_t eccBlock;
    uint32_t expected[4];  // per socket: the word served (the image's when unchanged)
};

// Region 0 of id 51 (base 524): tables 524, 525, 592 with ECC blocks 526,
// 527, 593; block 79 with ECC block 80. Socket 0 has bad 5, socket 1 bad 66,
// socket 2 bad 592, socket 3 bad 2000.
TEST(Voicemate2, TableRewritePerSocket) {
    const uint32_t fill = 0xA5A5A5A5u;  // the image's ECC words
    // clang-format off
    const RewriteCase cases[] = {
        {"block 10 moves on socket 0", {524, 8, 10 * kBM + 0x44}, 526,
         {11 * kBM + 0x44, 10 * kBM + 0x44, 10 * kBM + 0x44, 10 * kBM + 0x44}},
        {"folded block 100 moves into 192", {525, 600, 100 * kBM + 4}, 527,
         {192 * kBM + 4, 192 * kBM + 4, 192 * kBM + 4, 192 * kBM + 4}},
        {"block 593 moves on socket 2", {592, 1048, 593 * kBM + 0x200}, 593,
         {593 * kBM + 0x200, 593 * kBM + 0x200, 594 * kBM + 0x200, 593 * kBM + 0x200}},
        {"pair block 67 on socket 1", {524, 0, 67 * kBM}, 526, {67 * kBM, 69 * kBM, 67 * kBM, 67 * kBM}},
        {"past the device keeps its value", {524, 12, 2048 * kBM + 1}, 526,
         {2048 * kBM + 1, 2048 * kBM + 1, 2048 * kBM + 1, 2048 * kBM + 1}},
        {"empty word", {524, 16, 0xFFFFFFFFu}, 526, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        // Socket 3's tail walk passes the device for block 2047: its word stays.
        {"tail block without a block", {524, 28, 2047 * kBM + 8}, 526,
         {2047 * kBM + 8, 2047 * kBM + 8, 2047 * kBM + 8, 2047 * kBM + 8}},
        {"tail block moves on socket 3", {524, 32, 2046 * kBM}, 526, {2046 * kBM, 2046 * kBM, 2046 * kBM, 2047 * kBM}},
        // Block 79: every word into T + 2 (81; 83 on socket 1).
        {"block 79 into T + 2", {79, 20, 5 * kBM + 0x10}, 80,
         {81 * kBM + 0x10, 83 * kBM + 0x10, 81 * kBM + 0x10, 81 * kBM + 0x10}},
        {"block 79 already there", {79, 24, 81 * kBM}, 80, {81 * kBM, 83 * kBM, 81 * kBM, 81 * kBM}},
    };
    // clang-format on
    SchemeKit kit(kGeo);
    Prepare(kit, 51);
    std::vector<uint8_t>& image = kit.Image();
    for (uint32_t b : {524u, 525u, 592u, 79u}) std::memset(image.data() + size_t{b} * kBB, 0xFF, kBB);
    for (uint32_t b : {526u, 527u, 593u, 80u})
        for (uint32_t o = 0; o < kBB; o += 4) PutBE32(image.data(), size_t{b} * kBB + o, fill);
    for (const RewriteCase& c : cases) PutWords(image, {c.word});
    BadBlockMgr& m = kit.Build(51);
    ASSERT_EQ(kit.PowerUp(Info(kGeo, {{5, 0x1}, {66, 0x2}, {592, 0x4}, {2000, 0x8}})), PowerUpResult::Passed);
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(Served(m, s, c.word.block, c.word.offset), c.expected[s]) << "socket " << s;
            const uint32_t ecc = Served(m, s, c.eccBlock, c.word.offset);
            EXPECT_EQ(ecc, c.expected[s] == c.word.value ? fill : Code(c.expected[s])) << "socket " << s;
        }
    }
    // A second power-up starts from the image again.
    ASSERT_EQ(kit.PowerUp(Info(kGeo, {})), PowerUpResult::Passed);
    EXPECT_EQ(Served(m, 0, 524, 8), 10 * kBM + 0x44);
    EXPECT_EQ(Served(m, 0, 526, 8), fill);
}

// Id 65: blocks 80 and 84 move into Q1 + 2 and Q2 + 2 (82 and 86; with bad
// 65 on socket 0, 83 and 87), with their codes in blocks 81 and 85.
TEST(Voicemate2, LanguageLayoutMovesBlocks80And84) {
    SchemeKit kit(kGeo);
    Prepare(kit, 65);
    std::vector<uint8_t>& image = kit.Image();
    for (uint32_t b : {80u, 84u}) std::memset(image.data() + size_t{b} * kBB, 0xFF, kBB);
    PutWords(image, {{80, 4, 7 * kBM + 3}, {84, 1052, 86 * kBM}});
    BadBlockMgr& m = kit.Build(65);
    ASSERT_EQ(kit.PowerUp(Info(kGeo, {{65, 0x1}})), PowerUpResult::Passed);
    EXPECT_EQ(Served(m, 0, 80, 4), 83 * kBM + 3);
    EXPECT_EQ(Served(m, 0, 81, 4), Code(83 * kBM + 3));
    EXPECT_EQ(Served(m, 1, 80, 4), 82 * kBM + 3);
    EXPECT_EQ(Served(m, 0, 84, 1052), 87 * kBM);
    EXPECT_EQ(Served(m, 1, 84, 1052), 86 * kBM);  // already in Q2 + 2: unchanged
    EXPECT_EQ(Served(m, 0, 80, 8), 0xFFFFFFFFu);
}

// An image that ends inside the patched blocks: what it does not deliver
// reads as erased (the image has 530 blocks: region 0's blocks 592 and 593
// lie past its end, 524 inside).
TEST(Voicemate2, ShortImageReadsErased) {
    SchemeKit kit(kGeo);
    Prepare(kit, 51);
    kit.Image().resize(size_t{530} * kBB);
    BadBlockMgr& m = kit.Build(51);
    ASSERT_EQ(kit.PowerUp(Info(kGeo, {})), PowerUpResult::Passed);
    for (uint32_t blk : {524u, 592u, 593u}) {
        for (uint32_t page = 0; page < 2; ++page) {
            BadBlockMgr::DATA_MODE_E mode;
            uint8_t* data[4] = {};
            ImagePageInfo ipi{};
            m.PageDataGet(blk, page, mode, data, ipi);
            uint32_t erased = 0;
            for (uint32_t i = 0; i < 528; ++i) erased += data[3][i] == 0xFF;
            EXPECT_EQ(erased == 528, blk != 524) << "block " << blk << " page " << page;
        }
    }
}

// ---- Blocks without a physical block. ----

TEST(Voicemate2, FoldedBlocksBlankOrWithData) {
    SchemeKit kit(kGeo);
    Prepare(kit, 51);
    std::memset(kit.Image().data() + size_t{150} * kBB, 0xFF, kBB);  // 150 blank, 100 with data
    BadBlockMgr& m = kit.Build(51);
    ASSERT_EQ(kit.PowerUp(Info(kGeo, {})), PowerUpResult::Passed);
    ImagePageInfo ipi{};
    ipi.beg_data_p = kit.Image().data();
    ipi.end_data_p = kit.Image().data() + kit.Image().size() - 1;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    m.PageDataGet(150, 1, mode, data, ipi);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(data[s], nullptr) << s;
    m.PageDataGet(100, 0, mode, data, ipi);
    // The data reach the engine, which has no block for them and fails the sockets.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(data[s], kit.Image().data() + size_t{100} * kBB) << s;
    uint32_t phys[4];
    m.BlockNumTranslate(100, phys);
    EXPECT_EQ(phys[0], kNo);
}

// Programmed into the chips and read back on a socket whose groups moved:
// the image's blocks come back at their logical places, the folded blocks
// (blank, so never programmed) read as erased. (Socket 0 has bad 3: its
// logical 64 has no block.)
TEST(Voicemate2, ReadBackOverTheLayout) {
    SchemeKit kit(kGeo);
    Prepare(kit, 51);
    std::vector<uint8_t>& image = kit.Image();
    std::memset(image.data() + size_t{82} * kBB, 0xFF, size_t{111} * kBB);  // 82 .. 192
    kit.Build(51);
    ASSERT_EQ(kit.PowerUp(Info(kGeo, {{66, 0x2}, {3, 0x1}})), PowerUpResult::Passed);
    kit.ProgramChips();
    for (int s : {0, 1}) {
        SCOPED_TRACE(s);
        kit.readSocket = s;
        kit.Read();
        const std::vector<uint8_t>& w = kit.ReadWindow();
        for (const auto& range : {std::pair<uint32_t, uint32_t>{1, 63}, {66, 78}, {81, 81}, {82, 192}, {193, 523}})
            for (uint32_t b = range.first; b <= range.second; ++b)
                ASSERT_EQ(0, std::memcmp(w.data() + size_t{b} * kBB, image.data() + size_t{b} * kBB, kBB))
                    << "logical " << b;
    }
}

// ---- Refusals. ----

struct RefusalCase {
    const char* name;
    uint32_t id;
    Geometry geo;
    int64_t languages;  // -1: not given
    int64_t workspace;  // -1: what the layout needs
    int code;
    const char* text;
};

TEST(Voicemate2, InitializeRefuses) {
    Geometry small = kGeo;
    small.dev_blocks = small.image_blocks = 2036;
    Geometry tiny = kGeo;
    tiny.page_size = 200;
    tiny.spare_words = 8;
    Geometry big = kGeo;
    big.dev_blocks = big.image_blocks = 449 + 5 * 398;
    const RefusalCase cases[] = {
        {"51 below 2037 blocks", 51, small, -1, -1, ALGERR_GENERAL,
         "Voicemate2 layout needs a device of at least 2037 blocks"},
        {"51 work space one byte short", 51, kGeo, -1, 100 * kBB - 1, ALGERR_WORKSPACE,
         "Work Space not large enough, check Database !!!"},
        {"51 page under 256 bytes", 51, tiny, -1, -1, ALGERR_GENERAL,
         "Voicemate2 management page needs pages of at least 256 bytes"},
        {"65 without languages", 65, kGeo, -1, -1, ALGERR_GENERAL, "Missing parameter: Voicemate2 - language cnt"},
        {"65 three languages", 65, kGeo, 3, -1, ALGERR_GENERAL, kRange},
        {"65 six languages", 65, kGeo, 6, -1, ALGERR_GENERAL, kRange},
        {"65 five languages on 2048 blocks", 65, kGeo, 5, -1, ALGERR_GENERAL, kRange},
        {"65 five languages, work space short", 65, big, 5, 170 * kBB - 1, ALGERR_WORKSPACE,
         "Work Space not large enough, check Database !!!"},
        {"65 four languages, work space short", 65, kGeo, 4, 140 * kBB - 1, ALGERR_WORKSPACE,
         "Work Space not large enough, check Database !!!"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeKit kit(c.geo);
        kit.Host().SetWorkspaceSize(c.workspace >= 0 ? static_cast<uint32_t>(c.workspace) : 200 * kBB);
        if (c.languages >= 0) kit.Host().values[kLanguages] = static_cast<uint32_t>(c.languages);
        const FlashProgError e = testsupport::Raised([&] { kit.Build(c.id); });
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.Text(), c.text);
    }
    // Five languages on a device that holds them, with the work space exactly.
    SchemeKit kit(big);
    kit.Host().SetWorkspaceSize(170 * kBB);
    kit.Host().values[kLanguages] = 5;
    BadBlockMgr& m = kit.Build(65);
    ASSERT_EQ(kit.PowerUp(Info(big, {})), PowerUpResult::Passed);
    uint32_t phys[4];
    m.BlockNumTranslate(449, phys);  // region 0 starts at 449
    EXPECT_EQ(phys[0], 449u);
}

TEST(Voicemate2, RefusedPageMemory) {
    for (uint32_t id : {51u, 65u}) {
        SchemeKit kit(kGeo);
        Prepare(kit, id);
        kit.Host().memAllocRefuseAt = 1;
        const FlashProgError e = testsupport::Raised([&] { kit.Build(id); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), "Unable to allocate Voicemate2 management page memory");
        EXPECT_EQ(kit.Host().LiveHostBuffers(), 0);
    }
}

// ---- Sockets that fail. ----

struct FailCase {
    const char* name;
    uint32_t id;
    Geometry geo;
    std::vector<std::pair<uint32_t, uint8_t>> bad;
    uint8_t socket;
    std::string text;
};

std::vector<std::pair<uint32_t, uint8_t>> Every(uint32_t from, uint32_t to, uint32_t step, uint8_t mask) {
    std::vector<std::pair<uint32_t, uint8_t>> v;
    for (uint32_t b = from; b < to; b += step) v.push_back({b, mask});
    return v;
}

TEST(Voicemate2, ShortRegionsFailOneSocket) {
    Geometry many = kGeo;
    many.blk_bad_max = 300;
    Geometry bigPage = many;
    bigPage.page_size = 1024;
    bigPage.spare_words = 32;
    const FailCase cases[] = {
        // Every other block of 66..191 bad: no pair fits before 192.
        {"51 pairs", 51, many, Every(66, 192, 2, 0x2), 0x2, "Not enough good blocks in region on DUT3 \n"},
        // 67..127 every other one: no group of four before 128.
        {"65 groups", 65, many, Every(67, 128, 2, 0x4), 0x4, "Not enough good blocks in region on DUT2 \n"},
        // Region 0 head (524..591) every other block: no pair before 592.
        {"51 region pairs", 51, many, Every(525, 592, 2, 0x1), 0x1, "Not enough good blocks in region on DUT4 \n"},
        {"65 region pairs", 65, many, Every(457, 524, 2, 0x8), 0x8, "Not enough good blocks in region on DUT1 \n"},
        // 201 listed bad blocks: the page has room for 200.
        {"51 list", 51, bigPage, Every(1000, 1201, 1, 0x1), 0x1,
         "Found too many bad blocks: 201, on DUT4, max allowed is 200 \n"},
        // 528-byte pages hold 68 list entries.
        {"65 list of a small page", 65, many, Every(1000, 1069, 1, 0x2), 0x2,
         "Found too many bad blocks: 69, on DUT3, max allowed is 68 \n"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int answer : {1, 0}) {
            SchemeKit kit(c.geo);
            Prepare(kit, c.id);
            kit.Host().failAnswer = answer;
            BadBlockMgr& m = kit.Build(c.id);
            const PowerUpResult r = kit.PowerUp(Info(c.geo, c.bad));
            ASSERT_EQ(kit.Host().failReports.size(), 1u);
            EXPECT_EQ(kit.Host().failReports[0],
                      (bbmtest::TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, c.socket, 0, 1}));
            bool logged = false;
            for (const std::string& line : kit.Host().evtlog) logged = logged || line == c.text;
            EXPECT_TRUE(logged);
            if (answer == 0) {
                EXPECT_EQ(r, PowerUpResult::BadBlocksReadFailed);
                continue;
            }
            ASSERT_EQ(r, PowerUpResult::Passed);
            uint32_t phys[4];
            m.BlockNumTranslate(1, phys);
            for (int s = 0; s < 4; ++s) EXPECT_EQ(phys[s], (c.socket >> s) & 1 ? kNo : 1u) << s;
        }
    }
}

}  // namespace
