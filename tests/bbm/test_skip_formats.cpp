// The device formats the skip-style table schemes share: the two-bit flash
// bad-block table, the SG "BBT" pages, the boot-table view, the 528-byte
// sector code and the per-socket block map.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bbm/FlashBBT.h"
#include "bbm/SG_BBTPages.h"
#include "bbm/skip/BootTable.h"
#include "ecc/hamming.h"
#include "ecc/sector528.h"

namespace {

std::vector<BadBlockMgr::BadBlkTable> List(std::initializer_list<uint32_t> blocks) {
    std::vector<BadBlockMgr::BadBlkTable> l;
    for (uint32_t b : blocks) l.push_back({b, 0});
    return l;
}

TEST(FlashBBT, MasksRecordsAndMap) {
    const uint32_t masks[4] = {0xFC, 0xF3, 0xCF, 0x3F};
    for (uint32_t b : {0u, 1u, 2u, 3u, 4u, 2047u}) {
        uint32_t byte = 0, mask = 0;
        FlashBBT::ParseBlockNum(b, byte, mask);
        EXPECT_EQ(byte, b / 4) << b;
        EXPECT_EQ(mask, masks[b % 4]) << b;
    }
    const uint8_t bbt0[8] = {'B', 'b', 't', '0', 1, 0xFF, 0xFF, 0xFF};
    const uint8_t tbb1[8] = {'1', 't', 'b', 'B', 1, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(FlashBBT::table1, bbt0, 8), 0);
    EXPECT_EQ(std::memcmp(FlashBBT::table0, tbb1, 8), 0);

    struct Case {
        std::vector<BadBlockMgr::BadBlkTable> list;
        std::vector<std::pair<uint32_t, uint8_t>> bytes;  // the map bytes that are not 0xFF
    };
    const Case cases[] = {
        {List({5, 2047}), {{1, 0xF3}, {511, 0x3F}}},
        {List({4, 5, 6}), {{1, 0xC0}}},
        {List({}), {}},
        {List({0, 2048}), {{0, 0xFC}}},  // a block past the map is left out
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> map(512, 0x00);
        FlashBBT::MapBuild(map.data(), 512, c.list.data(), static_cast<uint32_t>(c.list.size()));
        std::vector<uint8_t> want(512, 0xFF);
        for (const auto& kv : c.bytes) want[kv.first] = kv.second;
        EXPECT_EQ(map, want);
    }
}

// The SG pages of one socket: 4 pages of 2,112 bytes.
struct SgPages {
    static constexpr uint32_t P = 2112;
    std::vector<uint8_t> b = std::vector<uint8_t>(4 * P, 0x5A);
    uint8_t* Page(int i) { return b.data() + i * P; }
};

TEST(SgBbtPages, PresetAndCleanSocket) {
    SgPages pg;
    SG_BBTPages::Preset(pg.b.data(), SgPages::P);
    SG_BBTPages::Build(pg.b.data(), SgPages::P, 2048, nullptr, 0);
    const uint8_t head0[20] = {0x42, 0x42, 0x54, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(pg.Page(0), head0, 20), 0);
    for (int i = 20; i < 31; ++i) EXPECT_EQ(pg.Page(0)[i], 0x00) << i;
    for (int i = 31; i < 2048; ++i) ASSERT_EQ(pg.Page(0)[i], 0xFF) << i;
    EXPECT_EQ(pg.Page(0)[2048], 0x79);
    EXPECT_EQ(pg.Page(0)[2049], 0x10);
    for (uint32_t i = 2064; i < SgPages::P; ++i) ASSERT_EQ(pg.Page(0)[i], 0xFF) << i;
    // BBT1 differs in its copy number and its first code.
    std::vector<uint8_t> h0(pg.Page(0), pg.Page(0) + SgPages::P), h1(pg.Page(2), pg.Page(2) + SgPages::P);
    EXPECT_EQ(h1[8], 0x01);
    EXPECT_EQ(h1[2048], 0x39);
    EXPECT_EQ(h1[2049], 0x20);
    h1[8] = 0, h1[2048] = 0x79, h1[2049] = 0x10;
    EXPECT_EQ(h0, h1);
    // Map pages: 0xFF with all codes 00 00.
    for (int m : {1, 3}) {
        for (int i = 0; i < 2048; ++i) ASSERT_EQ(pg.Page(m)[i], 0xFF) << m << " " << i;
        for (int i = 2048; i < 2064; ++i) EXPECT_EQ(pg.Page(m)[i], 0x00) << m << " " << i;
        for (uint32_t i = 2064; i < SgPages::P; ++i) ASSERT_EQ(pg.Page(m)[i], 0xFF) << m << " " << i;
    }
}

TEST(SgBbtPages, BadBlocksInHeaderMapAndCodes) {
    struct Case {
        std::vector<BadBlockMgr::BadBlkTable> list;
        uint8_t code0[2];     // BBT0 header's first code
        uint8_t mapCode0[2];  // the map pages' first code
        std::vector<std::pair<uint32_t, uint8_t>> mapBytes;
    };
    const Case cases[] = {
        {List({5, 2047}), {0xF8, 0x30}, {0x01, 0x10}, {{1, 0xF3}, {511, 0x3F}}},
        {List({4, 5, 6}), {0, 0}, {0, 0}, {{1, 0xC0}}},
    };
    for (const Case& c : cases) {
        SgPages pg;
        SG_BBTPages::Preset(pg.b.data(), SgPages::P);
        SG_BBTPages::Build(pg.b.data(), SgPages::P, 2048, c.list.data(), static_cast<uint32_t>(c.list.size()));
        EXPECT_EQ(pg.Page(0)[16], c.list.size());
        EXPECT_EQ(pg.Page(2)[16], c.list.size());
        for (int i = 17; i < 20; ++i) EXPECT_EQ(pg.Page(0)[i], 0);
        if (c.code0[0] != 0 || c.code0[1] != 0) {
            EXPECT_EQ(pg.Page(0)[2048], c.code0[0]);
            EXPECT_EQ(pg.Page(0)[2049], c.code0[1]);
        }
        std::vector<uint8_t> want(2048, 0xFF);
        for (const auto& kv : c.mapBytes) want[kv.first] = kv.second;
        for (int m : {1, 3}) {
            EXPECT_EQ(std::vector<uint8_t>(pg.Page(m), pg.Page(m) + 2048), want) << m;
            if (c.mapCode0[0] != 0 || c.mapCode0[1] != 0) {
                EXPECT_EQ(pg.Page(m)[2048], c.mapCode0[0]);
                EXPECT_EQ(pg.Page(m)[2049], c.mapCode0[1]);
            }
            // Every code, low byte first, against the codec over the expected chunk.
            for (int k = 0; k < 8; ++k) {
                uint8_t v[2];
                NAND_m_Ecc1Calculate(want.data() + 256 * k, v, 256);
                EXPECT_EQ(pg.Page(m)[2048 + 2 * k], v[1]) << m << " chunk " << k;
                EXPECT_EQ(pg.Page(m)[2049 + 2 * k], v[0]) << m << " chunk " << k;
            }
        }
    }
}

TEST(BootTable, OffsetsAndFields) {
    std::vector<uint8_t> area(1024, 0);
    struct Case {
        uint32_t gap, t, byte;
    };
    const Case cases[] = {{16, 0, 0}, {16, 512, 512}, {16, 528, 544}, {26, 528, 554}, {26, 816, 842}};
    for (const Case& c : cases) EXPECT_EQ(BootTable(area.data(), c.gap).ByteOf(c.t), c.byte);
    // Entry blocks: entries 0..8 below 512, the others past the gap; entry 15's
    // block at 840..843 with a gap of 16.
    BootTable t(area.data(), 16);
    EXPECT_EQ(BootTable::EntryOffset(0), 96u);
    t.EntryBlockPut(15, 0x11223344);
    EXPECT_EQ(area[840], 0x44);
    EXPECT_EQ(area[843], 0x11);
    t.EntryBlockPut(8, 0x0A0B0C0D);
    EXPECT_EQ(area[488], 0x0D);
    EXPECT_EQ(t.EntryBlock(8), 0x0A0B0C0Du);
    area[100 + 48 * 2] = 0xFF;  // entry 2's flag
    EXPECT_EQ(t.EntryFlag(2), 0xFFu);
}

TEST(Sector528, CodesLowByteFirst) {
    struct Case {
        const char* data;   // the first bytes of the 512 (zeros after)
        const char* spare;  // spare bytes 512..514
        uint8_t want[5];    // bytes 518..522
    };
    // make_ecc_512byte("abc") = 0x30FFFF, of zeros 0xFFFFFF; make_ecc_3byte of
    // three zero bytes 0x3FF, of "abc" 0x0C3.
    const Case cases[] = {
        {"abc", "\0\0\0", {0xFF, 0xFF, 0x30, 0xFF, 0x03}},
        {"", "abc", {0xFF, 0xFF, 0xFF, 0xC3, 0x00}},
    };
    for (const Case& c : cases) {
        uint8_t sector[528];
        std::memset(sector, 0, sizeof sector);
        std::memcpy(sector, c.data, std::strlen(c.data));
        std::memcpy(sector + 512, c.spare, 3);
        sector[523] = 0x77;
        Sector528CodePut(sector, true);
        EXPECT_EQ(std::memcmp(sector + 518, c.want, 5), 0) << c.data << "/" << c.spare;
        EXPECT_EQ(sector[523], 0x77);
        sector[521] = sector[522] = 0x55;
        Sector528CodePut(sector, false);
        EXPECT_EQ(sector[521], 0x55);  // without the spare code bytes 521, 522 stay
    }
}

}  // namespace
