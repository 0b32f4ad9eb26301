// "Skip in Partitions with Table": block-pair maps, counts, the patched
// table pages field by field with their renewed sector codes, and the
// refusals (this layout needs pages of 4,096 + 128 bytes).
#include <gtest/gtest.h>

#include <cstring>

#include "bbm/partition_bbt/partition_bbt2_support.h"
#include "bbm/skip_test_util.h"
#include "ecc/bch.h"

namespace {

using bbmtest::Geometry;
using bbmtest::PowerUpResult;
using bbmtest::SchemeKit;
using bbt2test::PairGeometry;
using skiptest::Info;
using skiptest::PageGet;
using skiptest::Translate;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kPage = 4224;

using bbt2test::Raises;
using bbt2test::SetParams;

// The 32-bit little-endian field at `at`.
uint32_t Field(const uint8_t* p, uint32_t at) {
    return p[at] | p[at + 1] << 8 | static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}

// The field value: the block's low 16 bits.
void PutField(std::vector<uint8_t>& p, uint32_t at, uint32_t v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
    p[at + 2] = 0;
    p[at + 3] = 0;
}

// The code of sector k over its 512 bytes and 3 spare bytes, with the codec.
void Code(std::vector<uint8_t>& p, uint32_t k) {
    uint8_t in[515];
    std::memcpy(in, p.data() + 512 * k, 512);
    std::memcpy(in + 512, p.data() + 4096 + 16 * k, 3);
    Ecc_13B_BCH(in, p.data() + 4096 + 16 * k + 3, 515);
}

TEST(PairTable, MapsWithoutBadBlocks) {
    SchemeKit kit(PairGeometry());
    SetParams(kit, bbt2test::PairRow());
    BadBlockMgr& s = kit.Build(183);
    EXPECT_EQ(s.NumBlocksProgGet(), 224u);  // N - F
    EXPECT_EQ(s.NumBlocksReadGet(), 224u);
    // The boot area is mapped, not programmed; nothing else is deselected.
    EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM].size(), 64u);
    EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM].count(63), 1u);
    ASSERT_EQ(kit.PowerUp(Info(256, {})), PowerUpResult::Passed);
    for (uint32_t l : {0u, 63u, 64u, 203u, 223u, 224u, 255u}) EXPECT_EQ(Translate(s, l), (std::vector<uint32_t>(4, l)));
    // Good blocks N - T, no bad pair.
    const skiptest::PageOut o = PageGet(kit, 64, 0);
    EXPECT_EQ(Field(o.For(0), 3284), 192u);
    EXPECT_EQ(Field(o.For(0), 3288), 0u);
}

TEST(PairTable, BadPairsAndTheirCounts) {
    struct Case {
        std::vector<uint32_t> bad;
        uint32_t badPairBlocks;
        std::vector<std::pair<uint32_t, uint32_t>> map;  // logical -> physical
    };
    const Case cases[] = {
        {{100, 101}, 2, {{98, 98}, {100, 102}, {101, 103}, {222, 224}}},
        {{100, 103}, 4, {{100, 104}, {102, 106}, {220, 224}}},
        {{101, 102}, 4, {{100, 104}, {101, 105}, {222, 226}}},
        // Bad blocks in the boot area count nothing; its pairs skip them.
        {{2, 70}, 2, {{2, 4}, {62, 64}, {64, 64}, {70, 72}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad.front());
        SchemeKit kit(PairGeometry());
        SetParams(kit, bbt2test::PairRow());
        BadBlockMgr& s = kit.Build(183);
        ASSERT_EQ(kit.PowerUp(Info(256, {{1, c.bad}})), PowerUpResult::Passed);
        for (const auto& lp : c.map) {
            EXPECT_EQ(Translate(s, lp.first)[1], lp.second) << lp.first;
            EXPECT_EQ(Translate(s, lp.first)[0], lp.first);
        }
        const skiptest::PageOut o = PageGet(kit, 64, 2);
        EXPECT_EQ(Field(o.For(1), 3288), c.badPairBlocks);
        EXPECT_EQ(Field(o.For(1), 3284), 192u - c.badPairBlocks);
        EXPECT_EQ(Field(o.For(0), 3288), 0u);
    }
}

TEST(PairTable, EvenAndOddPagesFieldByField) {
    SchemeKit kit(PairGeometry());
    SetParams(kit, bbt2test::PairRow());
    kit.Build(183);
    // Socket 2: the pair 112/113 is bad, so logical 112 .. lands two higher.
    ASSERT_EQ(kit.PowerUp(Info(256, {{2, {113}}})), PowerUpResult::Passed);
    for (uint32_t blk : {64u, 67u}) {
        for (uint32_t page : {0u, 1u, 2u, 3u}) {
            SCOPED_TRACE(std::to_string(blk) + "/" + std::to_string(page));
            const skiptest::PageOut o = PageGet(kit, blk, page);
            EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_SET);
            for (int s : {0, 2}) {
                const uint32_t shift = s == 2 ? 2 : 0;  // blocks from 112 on, on socket 2
                std::vector<uint8_t> want = skiptest::ImagePage(kit, blk, page);
                // e = D + 16 * ((u * pages) / 2 + q): the blocks of 8 data fields.
                const uint32_t u = (blk - 64) / 2, q = page / 2, e = 112 + 16 * ((u * 4) / 2 + q);
                if (page % 2 == 1) {
                    for (uint32_t j = 0; j < 8; ++j) PutField(want, 16 + 4 * j, e + 2 * j + shift);
                    Code(want, 0);
                } else {
                    for (uint32_t j = 0; j < 24; ++j)
                        PutField(want, 12 + 4 * j, 64 + 2 * j);  // below 112 on every socket
                    for (uint32_t j = 0; j < 8; ++j) PutField(want, 1208 + 4 * j, e + 2 * j + shift);
                    PutField(want, 1804, blk & ~1u);
                    PutField(want, 3284, s == 2 ? 190 : 192);
                    PutField(want, 3288, s == 2 ? 2 : 0);
                    for (uint32_t k : {0u, 2u, 3u, 6u}) Code(want, k);
                }
                EXPECT_EQ(skiptest::Bytes(o.For(s), kPage), want) << "socket " << s;
            }
        }
    }
    // Page 0 of block T: its fields name D, D + 2, ..., D + 14.
    EXPECT_EQ(Field(PageGet(kit, 64, 0).For(0), 1208), 112u);
    EXPECT_EQ(Field(PageGet(kit, 64, 0).For(0), 1236), 126u);
    EXPECT_EQ(Field(PageGet(kit, 64, 1).For(0), 44), 126u);
    // Other blocks are the image's.
    const skiptest::PageOut other = PageGet(kit, 72, 0);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(skiptest::Bytes(other.For(0), kPage), skiptest::ImagePage(kit, 72, 0));
}

TEST(PairTable, FixedFieldsWhateverTIs) {
    SchemeKit kit(PairGeometry());
    SetParams(kit, bbt2test::PairRow());
    kit.Host().values["SPWT:Table Partition Start Block"] = 80;
    kit.Build(183);
    // Socket 3: block 65 bad in the boot area, so logical 64 .. 78 sit two higher.
    ASSERT_EQ(kit.PowerUp(Info(256, {{3, {65}}})), PowerUpResult::Passed);
    const uint8_t* p = PageGet(kit, 80, 0).For(3);
    EXPECT_EQ(Field(p, 12), 66u);          // logical 64
    EXPECT_EQ(Field(p, 12 + 4 * 7), 80u);  // logical 78
    EXPECT_EQ(Field(p, 12 + 4 * 8), 80u);  // logical 80: partition 1 starts again at T
    EXPECT_EQ(Field(p, 12 + 4 * 23), 110u);
}

// Pages of 128 per block: the free-list page (235 - 3 * 64 = 43: page 86)
// and the limit of the last two table blocks (page 88 and on from the
// image). T and D at 0 keep every field on a 4,096-block device.
TEST(PairTable, FreeListPageAndTheLimit) {
    SchemeKit kit(PairGeometry(4096, 128, 8));
    SetParams(kit, {{"SPWT:Table Partition Start Block", 0},
                    {"SPWT:Data Partition Start Block", 0},
                    {"SPWT:Table Partition Block Number", 3000},
                    {"SPWT:Free Block Numer", 208}});
    kit.Build(183);
    // Socket 1: the pair 3890/3891 is bad (3888 = N - F, the free area's start).
    ASSERT_EQ(kit.PowerUp(Info(4096, {{1, {3891}}})), PowerUpResult::Passed);
    const skiptest::PageOut o = PageGet(kit, 6, 86);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(Field(o.For(0), 2256), 104u);  // F / 2
    EXPECT_EQ(Field(o.For(0), 2260), 3888u);
    EXPECT_EQ(Field(o.For(0), 2260 + 4 * 103), 4094u);
    // Socket 1: the bad pair costs one free pair; the area's pairs move up.
    EXPECT_EQ(Field(o.For(1), 2256), 103u);
    EXPECT_EQ(Field(o.For(1), 2260), 3888u);
    EXPECT_EQ(Field(o.For(1), 2264), 3892u);
    // Every sector's code is renewed there.
    std::vector<uint8_t> page = skiptest::Bytes(o.For(0), kPage);
    std::vector<uint8_t> recoded = page;
    for (uint32_t k = 0; k < 8; ++k) Code(recoded, k);
    EXPECT_EQ(page, recoded);
    // Page 88 of blocks 6 and 7 (88 / 2 = 44, the limit) comes from the image.
    EXPECT_EQ(PageGet(kit, 7, 88).mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(PageGet(kit, 7, 87).mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(PageGet(kit, 5, 127).mode, BadBlockMgr::DATA_MODE_SET);
}

TEST(PairTable, NotEnoughPairsAndTheStopAnswer) {
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        SchemeKit kit(PairGeometry());
        // Logical 243 (T + L - 1) must find a good pair on the device; socket
        // 0 loses seven pairs, which puts it on 257.
        SetParams(kit, {{"SPWT:Table Partition Block Number", 180}, {"SPWT:Free Block Numer", 8}});
        BadBlockMgr& s = kit.Build(183);
        kit.Host().failAnswer = answer;
        const PowerUpResult r = kit.PowerUp(Info(256, {{0, {80, 90, 100, 110, 120, 130, 140}}}));
        EXPECT_EQ(r, answer == 0 ? PowerUpResult::BadBlocksReadFailed : PowerUpResult::Passed);
        const auto& log = kit.Host().evtlog;
        EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 1 on DUT4 \n"), log.end());
        ASSERT_EQ(kit.Host().failReports.size(), 1u);
        EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 1, 0, 1}));
        // The maps are built all the same; socket 0's free area is not.
        EXPECT_EQ(Translate(s, 221), (std::vector<uint32_t>{235, 221, 221, 221}));
        EXPECT_EQ(Translate(s, 243), (std::vector<uint32_t>{257, 243, 243, 243}));
        EXPECT_EQ(Translate(s, 250)[0], kNone);
        EXPECT_EQ(Translate(s, 250)[1], 250u);
    }
}

TEST(PairTable, Refusals) {
    struct Refusal {
        const char* what;
        Geometry geo;
        bbt2test::Params params;
        unsigned refuseAlloc;
        const char* text;
    };
    const bbt2test::Params row = bbt2test::PairRow();
    auto with = [&](const char* name, uint32_t v) {
        bbt2test::Params p = row;
        p.emplace_back(name, v);
        return p;
    };
    // clang-format off
    const Refusal cases[] = {
        {"this device's pages", skiptest::K9Geometry(2048, 16, 64, 40), row, 0, "Not supported NAND GEOMETRY "},
        {"odd T", PairGeometry(), with("SPWT:Table Partition Start Block", 65), 0, "Partition setting exceeds device size."},
        {"table blocks past the device", PairGeometry(), with("SPWT:Table Partition Start Block", 250), 0,
         "Partition setting exceeds device size."},
        {"T + L past the device", PairGeometry(), with("SPWT:Table Partition Block Number", 193), 0,
         "Partition setting exceeds device size."},
        // D + 16 * 7 + 14 must stay below 256.
        {"data fields past the device", PairGeometry(), with("SPWT:Data Partition Start Block", 130), 0,
         "Partition setting exceeds device size."},
        {"free area below T", PairGeometry(), with("SPWT:Free Block Numer", 193), 0,
         "Partition setting exceeds device size."},
        {"a page buffer refused", PairGeometry(), row, 1, "Malloc is not successful."},
    };
    // clang-format on
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        SetParams(kit, c.params);
        if (c.refuseAlloc != 0) kit.Host().memAllocRefuseAt = kit.Host().MemAllocCalls() + c.refuseAlloc;
        EXPECT_TRUE(Raises([&] { kit.Build(183); }, ALGERR_GENERAL, c.text));
    }
    // The limits themselves pass: D = 129, F = 192, T + L = 256.
    SchemeKit kit(PairGeometry());
    SetParams(kit, {{"SPWT:Data Partition Start Block", 129},
                    {"SPWT:Free Block Numer", 192},
                    {"SPWT:Table Partition Block Number", 192}});
    EXPECT_NO_THROW(kit.Build(183));
}

TEST(PairTable, TablePagesNeedTheirImageBlocks) {
    SchemeKit kit(PairGeometry(256, 4, 66));  // the image ends inside the table blocks
    SetParams(kit, bbt2test::PairRow());
    kit.Build(183);
    ASSERT_EQ(kit.PowerUp(Info(256, {})), PowerUpResult::Passed);
    EXPECT_EQ(PageGet(kit, 65, 3).mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_TRUE(skiptest::RaisesCode([&] { PageGet(kit, 66, 0); }, ALGERR_BLOCK_RANGE, "bbm/BadBlockMgr.cpp", ""));
}

TEST(PairTable, ProgramsReadsAndLeavesTheHost) {
    SchemeKit kit(PairGeometry());
    SetParams(kit, bbt2test::PairRow());
    kit.Build(183);
    ASSERT_EQ(kit.PowerUp(Info(256, {{0, {100}}, {1, {71, 200}}, {3, {5}}})), PowerUpResult::Passed);
    const bbmtest::Layout l = kit.ProgramChips();
    EXPECT_EQ(l.liveSockets, 0xF);
    EXPECT_EQ(bbmtest::CheckLayout(l, kit.Info(), 256, true), "");
    // Logical 100 on socket 0 went to 102, page 0 from the image.
    EXPECT_EQ(*kit.Chips().Find(0, 102, 0), skiptest::ImagePage(kit, 100, 0));
    kit.Destroy();
    EXPECT_EQ(kit.Host().LiveHostBuffers(), 0);
}

}  // namespace
