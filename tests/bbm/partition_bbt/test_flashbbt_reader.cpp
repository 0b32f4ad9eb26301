// The two-bit table reader and the read-back step of the on-device table
// schemes: the bits of a block, a page of the table scan turned into bytes on
// both bus widths, and the pattern and code check kept inside the page.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bbm/FlashBBT.h"
#include "bbm/scheme_kit.h"

namespace {

using bbmtest::Geometry;
using bbmtest::SchemeKit;

TEST(FlashBBTReader, EntryOfEachBlock) {
    // Byte 1 = 0xC3 (blocks 4..7 read 11 00 00 11 from bit 0 up); byte 2 =
    // 0x9F (block 8: 11, 9: 11, 10: 01, 11: 10), byte 3 = 0x3F (block 15 bad).
    const uint8_t map[4] = {0xFF, 0xC3, 0x9F, 0x3F};
    struct Case {
        uint32_t blk, bits;
        bool bad;
    };
    const Case cases[] = {{0, 3, false},  {4, 3, false},  {5, 0, true},  {6, 0, true},   {7, 3, false},
                          {10, 1, false}, {11, 2, false}, {15, 0, true}, {16, 3, false}, {4095, 3, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(FlashBBT::Entry(map, 4, c.blk), c.bits) << c.blk;
        EXPECT_EQ(FlashBBT::IsBad(map, 4, c.blk), c.bad) << c.blk;
    }
    EXPECT_EQ(FlashBBT::Entry(nullptr, 4, 5), 3u);
}

TEST(FlashBBTReader, WriterAndReaderAgree) {
    std::vector<BadBlockMgr::BadBlkTable> list = {{1, 0}, {6, 0}, {7, 0}, {2047, 0}};
    std::vector<uint8_t> map(512);
    FlashBBT::MapBuild(map.data(), 512, list.data(), static_cast<uint32_t>(list.size()));
    for (uint32_t b = 0; b < 2048; ++b) {
        const bool listed = b == 1 || b == 6 || b == 7 || b == 2047;
        EXPECT_EQ(FlashBBT::IsBad(map.data(), 512, b), listed) << b;
    }
}

// A scheme object to read back through: "Skip Bad Blocks" on 36-byte pages.
Geometry Small(uint8_t bits) {
    Geometry g;
    g.dev_blocks = 16;
    g.image_blocks = 16;
    g.pages_per_blk = 2;
    g.word_bits = bits;
    g.page_size = bits == 8 ? 32 : 16;
    g.spare_words = bits == 8 ? 4 : 2;
    return g;
}

TEST(FlashBBTReader, CopyBackOnBothBusWidths) {
    // x8: each bus word's byte is its low byte. x16: words 0x6242 0x3074 are
    // the device bytes 'B' 'b' 't' '0' (low byte first in the device order).
    for (uint8_t bits : {uint8_t(8), uint8_t(16)}) {
        SCOPED_TRACE(int(bits));
        SchemeKit kit(Small(bits));
        BadBlockMgr& s = kit.Build(1);
        const uint32_t words = s.m_page_size + s.m_spare_sz_words;
        std::vector<uint16_t> w(words, 0xFFFF);
        std::vector<uint8_t> want(36, 0xFF);
        if (bits == 8) {
            const uint16_t in[4] = {0x0042, 0xAA62, 0x0074, 0x0030};  // high bytes are not the chip's
            std::memcpy(w.data(), in, sizeof in);
        } else {
            w[0] = 0x6242;
            w[1] = 0x3074;
        }
        std::memcpy(want.data(), "Bbt0", 4);
        std::vector<uint8_t> page(36, 0);
        ASSERT_TRUE(FlashBBT::CopyBack(s, w.data(), page.data(), 36));
        EXPECT_EQ(page, want);
        // Too small a page or no buffer: nothing copied.
        std::vector<uint8_t> small(35, 0x11);
        EXPECT_FALSE(FlashBBT::CopyBack(s, w.data(), small.data(), 35));
        EXPECT_EQ(small, std::vector<uint8_t>(35, 0x11));
        EXPECT_FALSE(FlashBBT::CopyBack(s, nullptr, page.data(), 36));
    }
}

TEST(FlashBBTReader, PatternAndCodeCheckInsideThePage) {
    std::vector<uint8_t> page(36, 0xFF);
    std::memcpy(page.data() + 28, FlashBBT::table1, 6);  // "Bbt0" 01 FF at 28..33
    FlashBBT::PageCheck main;
    main.patternOffset = 28;
    main.pattern = FlashBBT::table1;
    main.patternBytes = 6;
    EXPECT_TRUE(FlashBBT::Matches(page.data(), 36, main));
    FlashBBT::PageCheck mirror = main;
    mirror.pattern = FlashBBT::table0;
    EXPECT_FALSE(FlashBBT::Matches(page.data(), 36, mirror));
    // A pattern reaching past the page is no match (and never read past it).
    FlashBBT::PageCheck past = main;
    past.patternBytes = 8;
    EXPECT_FALSE(FlashBBT::Matches(page.data(), 33, past));
    past.patternOffset = 0xFFFFFFFFu;
    EXPECT_FALSE(FlashBBT::Matches(page.data(), 36, past));
    // The code check decides after the pattern; not asked when it fails.
    int asked = 0;
    FlashBBT::PageCheck coded = main;
    coded.codeMatches = [&](const uint8_t* p, uint32_t n) {
        ++asked;
        return n == 36 && p[35] == 0xFF;
    };
    EXPECT_TRUE(FlashBBT::Matches(page.data(), 36, coded));
    page[35] = 0x00;  // the stored code no longer matches
    EXPECT_FALSE(FlashBBT::Matches(page.data(), 36, coded));
    EXPECT_EQ(asked, 2);
    page[28] = 'b';
    EXPECT_FALSE(FlashBBT::Matches(page.data(), 36, coded));
    EXPECT_EQ(asked, 2);
}

TEST(FlashBBTReader, ReadBackOfAScanPage) {
    SchemeKit kit(Small(16));
    BadBlockMgr& s = kit.Build(1);
    std::vector<uint16_t> w(18, 0xFFFF);
    w[14] = 0x6242;  // bytes 28..33: "Bbt0" 01 FF
    w[15] = 0x3074;
    w[16] = 0xFF01;
    FlashBBT::PageCheck main;
    main.patternOffset = 28;
    main.pattern = FlashBBT::table1;
    main.patternBytes = 6;
    std::vector<uint8_t> page(36, 0);
    EXPECT_TRUE(FlashBBT::ReadBack(s, w.data(), page.data(), 36, main));
    EXPECT_EQ(page[32], 0x01);
    w[16] = 0x01FF;  // version and 0xFF exchanged: not this table
    EXPECT_FALSE(FlashBBT::ReadBack(s, w.data(), page.data(), 36, main));
}

}  // namespace
