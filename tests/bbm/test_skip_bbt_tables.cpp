// "Skip_iMX51_2Kpage" (197) and "Skip_SG_BBT" (227): bad-block tables in the
// two highest good blocks of each socket.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bbm/raises.h"
#include "bbm/skip/BBMgr_SG_BBT.h"
#include "bbm/skip/BBMgr_Skip_iMX51_2Kpage.h"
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

const char kImxFile[] = "bbm/skip/BBMgr_Skip_iMX51_2Kpage.cpp";
const char kSgFile[] = "bbm/skip/BBMgr_Skip_SG_BBT.cpp";
constexpr uint32_t kNone = 0xFFFFFFFFu;

// One SMP partition in bytes.
void Partition(SchemeKit& kit, uint32_t n, uint32_t start, uint32_t end, uint32_t length) {
    const std::string p = "SMP Partition " + std::to_string(n) + " ";
    kit.Host().values[p + "Start"] = start;
    kit.Host().values[p + "End"] = end;
    kit.Host().values[p + "Length"] = length;
}

std::set<uint32_t> Range(uint32_t from, uint32_t to) {  // [from, to)
    std::set<uint32_t> s;
    for (uint32_t b = from; b < to; ++b) s.insert(b);
    return s;
}

// ---------------------------------------------------------------- 197

// 64 blocks of 64 pages (B = 131,072 main bytes a block), 8 allowed.
Geometry ImxGeometry() { return skiptest::K9Geometry(64, 2, 64, 8); }

TEST(IMX51, SmpPartitionsSelectBlocks) {
    const uint32_t B = 131072;
    struct Case {
        const char* what;
        uint32_t start, end, length;
        std::set<uint32_t> off;  // deselected afterwards (everything selected before)
    };
    std::set<uint32_t> tail2 = Range(2, 62);
    std::set<uint32_t> gap = Range(1, 3);
    for (uint32_t b : Range(3, 62)) gap.insert(b);
    const Case cases[] = {
        {"Start 0, End 0x3FFFF, Length 0x20001: blocks 0-1, two data blocks", 0, 0x3FFFF, 0x20001, tail2},
        {"End 3B - 1 ends in block 2", 0, 3 * B - 1, B, gap},
        {"End 3B also ends in block 2", 0, 3 * B, B, gap},
        {"End 0xFFFFFFFF: to the device end", B, 0xFFFFFFFFu, 2 * B, Range(3, 62)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(ImxGeometry());
        kit.Host().values["SMP Partition Number"] = 1;
        Partition(kit, 1, c.start, c.end, c.length);
        kit.Build(197);
        EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM], c.off);
        EXPECT_GE(kit.Host().sectorUpdates, 1u);
    }
}

TEST(IMX51, SmpSettingsRefused) {
    const uint32_t B = 131072;
    struct Case {
        const char* what;
        uint32_t count;
        bool second;  // partition 2 given
        uint32_t start, end, length;
        int line;  // 0: the scheme's own line
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {"an end block at the device end", 1, false, 0, 65 * B - 1, B, 468, "Partition End Address exceeds device size."},
        {"no partition", 0, false, 0, B - 1 + B, B, 438, "Invalid setting for \"SMP Partition Number\""},
        {"17 partitions", 17, false, 0, 2 * B - 1, B, 438, "Invalid setting for \"SMP Partition Number\""},
        {"a length beyond the partition", 1, false, 0, 2 * B - 1, 2 * B + 1, 0, "Partition Length exceeds its partition."},
        {"a length beyond the device", 1, false, 63 * B, 0xFFFFFFFFu, 2 * B, 0, "Partition Length exceeds its partition."},
        {"partition 2 missing", 2, false, 0, 2 * B - 1, B, 445, "Missing parameter: SMP Partition 2 Start"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(ImxGeometry());
        kit.Host().values["SMP Partition Number"] = c.count;
        Partition(kit, 1, c.start, c.end, c.length);
        if (c.line != 0)
            EXPECT_TRUE(bbmtest::RaisesError([&] { kit.Build(197); }, ALGERR_GENERAL, c.line, kImxFile, c.text));
        else EXPECT_TRUE(skiptest::RaisesCode([&] { kit.Build(197); }, ALGERR_GENERAL, kImxFile, c.text));
    }
    // A partition without its End or Length.
    for (const char* missing : {"End", "Length"}) {
        SchemeKit kit(ImxGeometry());
        kit.Host().values["SMP Partition Number"] = 1;
        Partition(kit, 1, 0, 2 * B - 1, B);
        kit.Host().values.erase(std::string("SMP Partition 1 ") + missing);
        EXPECT_TRUE(bbmtest::RaisesError([&] { kit.Build(197); }, ALGERR_GENERAL, missing[0] == 'E' ? 446 : 447,
                                         kImxFile, std::string("Missing parameter: SMP Partition 1 ") + missing));
    }
    // No partition count at all; a 4,096-byte page.
    {
        SchemeKit kit(ImxGeometry());
        EXPECT_TRUE(bbmtest::RaisesError([&] { kit.Build(197); }, ALGERR_GENERAL, 438, kImxFile,
                                         "Missing parameter: SMP Partition Number"));
    }
    Geometry g = ImxGeometry();
    g.page_size = 4096;
    g.spare_words = 128;
    SchemeKit big(g);
    big.Host().values["SMP Partition Number"] = 1;
    Partition(big, 1, 0, 0xFFFFFFFFu, 0);
    EXPECT_TRUE(bbmtest::RaisesError([&] { big.Build(197); }, ALGERR_BLOCK_RANGE, 475, kImxFile, ""));
}

// The table page of a socket without the blocks in `bad`: map, record, code.
std::vector<uint8_t> ImxTablePage(const std::vector<std::pair<uint32_t, uint8_t>>& mapBytes, bool main) {
    std::vector<uint8_t> p(2112, 0xFF);
    for (const auto& kv : mapBytes) p[kv.first] = kv.second;
    const uint8_t mirror[8] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xFF};
    const uint8_t mainRec[8] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF};
    std::memcpy(p.data() + 512, main ? mainRec : mirror, 8);
    ECC_Skip_iMX51_8BYTE(p.data(), p.data() + 520);
    return p;
}

BBMgr_Skip_iMX51_2Kpage& BuildImx(SchemeKit& kit) {
    kit.Host().values["SMP Partition Number"] = 1;
    Partition(kit, 1, 0, 0xFFFFFFFFu, 0);
    return dynamic_cast<BBMgr_Skip_iMX51_2Kpage&>(kit.Build(197));
}

TEST(IMX51, TablePagesPerSocket) {
    // 2,048 blocks, 40 allowed.
    SchemeKit kit(skiptest::K9Geometry(2048, 2, 2, 40));
    BBMgr_Skip_iMX51_2Kpage& s = BuildImx(kit);
    // Before a power-up: the tables of a device without bad blocks.
    for (int sk = 0; sk < 4; ++sk) EXPECT_EQ(skiptest::Bytes(s.TablePage(sk, 1), 2112), ImxTablePage({}, true)) << sk;
    ASSERT_EQ(kit.PowerUp(Info(2048, {{1, {5, 2047}}, {2, {4, 5, 6}}})), bbmtest::PowerUpResult::Passed);
    for (int copy = 0; copy < 2; ++copy) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(skiptest::Bytes(s.TablePage(0, copy), 2112), ImxTablePage({}, copy == 1));
        EXPECT_EQ(skiptest::Bytes(s.TablePage(1, copy), 2112), ImxTablePage({{1, 0xF3}, {511, 0x3F}}, copy == 1));
        EXPECT_EQ(skiptest::Bytes(s.TablePage(2, copy), 2112), ImxTablePage({{1, 0xC0}}, copy == 1));
    }
    // Main copy on the highest good block, mirror on the next; nothing for
    // the blocks from N - M to N - 3.
    EXPECT_EQ(Translate(s, 2047), (std::vector<uint32_t>{2047, 2046, 2047, 2047}));
    EXPECT_EQ(Translate(s, 2046), (std::vector<uint32_t>{2046, 2045, 2046, 2046}));
    for (uint32_t l : {2008u, 2045u}) EXPECT_EQ(Translate(s, l), (std::vector<uint32_t>{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(Translate(s, 2007), (std::vector<uint32_t>{2007, 2008, 2010, 2007}));
    // Each power-up starts from 0xFF: no earlier bad bit remains.
    ASSERT_EQ(kit.PowerUp(Info(2048, {{2, {6}}})), bbmtest::PowerUpResult::Passed);
    EXPECT_EQ(skiptest::Bytes(s.TablePage(1, 0), 2112), ImxTablePage({}, false));
    EXPECT_EQ(skiptest::Bytes(s.TablePage(2, 0), 2112), ImxTablePage({{1, 0xCF}}, false));
}

TEST(IMX51, PagesHandedOut) {
    // The image must reach the table blocks.
    {
        SchemeKit shortKit(skiptest::K9Geometry(64, 2, 2, 8));
        BuildImx(shortKit);
        shortKit.PowerUp({});
        EXPECT_TRUE(bbmtest::RaisesError([&] { PageGet(shortKit, 63, 0); }, ALGERR_BLOCK_RANGE, 993,
                                         "bbm/BadBlockMgr.cpp", ""));
    }
    // The image reaches the last block: 64 blocks of 2 pages.
    SchemeKit kit(skiptest::K9Geometry(64, 64, 2, 8));
    kit.Host().values["Bad Block Marker Offset"] = 5;  // handed to the engine as it is
    BBMgr_Skip_iMX51_2Kpage& s = BuildImx(kit);
    EXPECT_EQ(kit.MarkOffset(), 5u);
    kit.PowerUp(Info(64, {{3, {9}}}));
    for (uint32_t blk : {62u, 63u}) {
        const skiptest::PageOut o = PageGet(kit, blk, 0);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_SET);
        for (int sk = 0; sk < 4; ++sk) EXPECT_EQ(o.data[sk], s.TablePage(sk, blk == 63 ? 1 : 0));
        const skiptest::PageOut o1 = PageGet(kit, blk, 1);
        EXPECT_EQ(o1.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(skiptest::Bytes(o1.For(0), 2112), skiptest::ImagePage(kit, blk, 1));
    }
}

TEST(IMX51, LowBlockMeetingATableBlock) {
    // Socket 0 with 7 bad blocks below logical 55: the skip puts 55 on block
    // 62, the mirror table's block. It has no block there; selected, it
    // fails the socket at power-up.
    const uint32_t B = 2 * 2048;
    for (uint32_t dataBlocks : {56u, 55u}) {
        SCOPED_TRACE(dataBlocks);
        SchemeKit kit(skiptest::K9Geometry(64, 64, 2, 8));
        kit.Host().values["SMP Partition Number"] = 1;
        Partition(kit, 1, 0, 0xFFFFFFFFu, dataBlocks * B);
        BadBlockMgr& s = kit.Build(197);
        EXPECT_EQ(kit.PowerUp(Info(64, {{0, {1, 2, 3, 4, 5, 6, 7}}})), bbmtest::PowerUpResult::Passed);
        EXPECT_EQ(kit.FailedSockets(), dataBlocks == 56 ? 0x1 : 0x0);
        EXPECT_EQ(Translate(s, 55), (std::vector<uint32_t>{kNone, 55, 55, 55}));
        EXPECT_EQ(Translate(s, 62)[0], 62u);
        EXPECT_EQ(Translate(s, 54)[0], 61u);
    }
}

// ---------------------------------------------------------------- 227

TEST(SgBbt, GeometryAndTexts) {
    Geometry g = skiptest::K9Geometry(64, 2, 2, 8);
    g.page_size = 4096;
    g.spare_words = 128;
    {
        SchemeKit big(g);
        EXPECT_TRUE(bbmtest::RaisesError([&] { big.Build(227); }, ALGERR_GENERAL, 173, kSgFile,
                                         "Not supported NAND GEOMETRY "));
    }
    SchemeKit kit(skiptest::K9Geometry(64, 2, 2, 8));
    kit.Build(227);
    EXPECT_EQ(kit.MarkOffset(), 48u);
    EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM].size(), 0u);
    EXPECT_GE(kit.Host().sectorUpdates, 1u);
    (void)ose::DebugConsoleTake();
    kit.Destroy();
    EXPECT_NE(ose::DebugConsoleTake().find("BBMgr_SG_BBT: dtor\n"), std::string::npos);
    EXPECT_EQ(kit.Host().LiveHostBuffers(), 0);  // the maps go back to the host
}

TEST(SgBbt, TablesOnTheTwoHighestGoodBlocks) {
    SchemeKit kit(skiptest::K9Geometry(2048, 2, 2, 40));
    BadBlockMgr& s = kit.Build(227);
    ASSERT_EQ(kit.PowerUp(Info(2048, {{2, {5, 2047}}})), bbmtest::PowerUpResult::Passed);
    EXPECT_EQ(Translate(s, 2047), (std::vector<uint32_t>{2047, 2047, 2046, 2047}));
    EXPECT_EQ(Translate(s, 2046), (std::vector<uint32_t>{2046, 2046, 2045, 2046}));
    EXPECT_EQ(Translate(s, 2045), (std::vector<uint32_t>{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(Translate(s, 100), (std::vector<uint32_t>{100, 100, 101, 100}));
    // Pages 0 and 1 of both blocks: the socket's header and map pages.
    const uint8_t head[4] = {0x42, 0x42, 0x54, 0x00};
    for (uint32_t blk : {2047u, 2046u}) {
        for (uint32_t page : {0u, 1u}) {
            const skiptest::PageOut o = PageGet(kit, blk, page);
            EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_SET);
            const uint8_t* p = o.For(2);
            if (page == 0) {
                EXPECT_EQ(std::memcmp(p, head, 4), 0);
                EXPECT_EQ(p[8], blk == 2047 ? 0 : 1);
                EXPECT_EQ(p[16], 2);
                if (blk == 2047) {
                    EXPECT_EQ(p[2048], 0xF8);
                    EXPECT_EQ(p[2049], 0x30);
                }
            } else {
                EXPECT_EQ(p[1], 0xF3);
                EXPECT_EQ(p[511], 0x3F);
                EXPECT_EQ(p[2048], 0x01);
                EXPECT_EQ(p[2049], 0x10);
            }
            const uint8_t* q = o.For(0);  // a clean socket
            if (page == 0) {
                EXPECT_EQ(q[16], 0);
                EXPECT_EQ(q[2048], blk == 2047 ? 0x79 : 0x39);
                EXPECT_EQ(q[2049], blk == 2047 ? 0x10 : 0x20);
            } else {
                EXPECT_EQ(q[1], 0xFF);
            }
        }
    }
    // Page 2 comes from the image, which must reach the block.
    EXPECT_TRUE(
        bbmtest::RaisesError([&] { PageGet(kit, 2047, 2); }, ALGERR_BLOCK_RANGE, 993, "bbm/BadBlockMgr.cpp", ""));
}

TEST(SgBbt, WorkSpace) {
    for (uint32_t bytes : {33792u, 33791u}) {
        SchemeKit kit(skiptest::K9Geometry(64, 2, 2, 8));
        kit.Host().SetWorkspaceSize(bytes);
        if (bytes < 33792)
            EXPECT_TRUE(bbmtest::RaisesError([&] { kit.Build(227); }, ALGERR_WORKSPACE, 421, kSgFile,
                                             "Work Space not large enough, check Database !!!"));
        else EXPECT_NO_THROW(kit.Build(227));
    }
}

// A low block whose skip meets a table block has none on that socket; the
// socket fails when the host selects the block. With two table blocks at the
// top, M - 1 or more bad blocks below the last low block make it meet one.
TEST(TopDownTables, BadBlocksBelowTheTop) {
    struct Case {
        uint32_t id;
        uint32_t bad;  // bad blocks 1 .. bad on socket 2
        bool fails;
    };
    const Case cases[] = {{197, 8, true}, {197, 7, true}, {197, 6, false},
                          {227, 8, true}, {227, 7, true}, {227, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << ", " << c.bad << " bad");
        SchemeKit kit(skiptest::K9Geometry(64, 64, 2, 8));
        if (c.id == 197) {
            kit.Host().values["SMP Partition Number"] = 1;
            Partition(kit, 1, 0, 0xFFFFFFFFu, 56 * 2 * 2048);
        }
        skiptest::SgImage(kit.Image(), kit.Geo());
        kit.Build(c.id);
        std::vector<uint32_t> bad;
        for (uint32_t b = 1; b <= c.bad; ++b) bad.push_back(b);
        EXPECT_EQ(kit.PowerUp(Info(64, {{2, bad}})), bbmtest::PowerUpResult::Passed);
        EXPECT_EQ(kit.FailedSockets(), c.fails ? 0x4 : 0x0);
        EXPECT_EQ(bbmtest::CheckLayout(kit.Program(), kit.Info(), 64, true), "");
    }
}

TEST(SgBbt, BlocksWithoutAPlace) {
    SchemeKit kit(skiptest::K9Geometry(64, 64, 2, 8));
    // Block 57 of the image erased, block 58 with data.
    const size_t blockBytes = 2 * 2112;
    std::fill(kit.Image().begin() + 57 * blockBytes, kit.Image().begin() + 58 * blockBytes, 0xFF);
    BadBlockMgr& s = kit.Build(227);
    // Socket 1 with 8 bad blocks below logical 55: 55 would take BBT0's block.
    EXPECT_EQ(kit.PowerUp(Info(64, {{1, {1, 2, 3, 4, 5, 6, 7, 8}}})), bbmtest::PowerUpResult::Passed);
    EXPECT_EQ(kit.FailedSockets(), 0x2);
    EXPECT_EQ(Translate(s, 55), (std::vector<uint32_t>{55, kNone, 55, 55}));
    EXPECT_EQ(Translate(s, 57), (std::vector<uint32_t>{kNone, kNone, kNone, kNone}));
    const skiptest::PageOut erased = PageGet(kit, 57, 1);
    for (int sk = 0; sk < 4; ++sk) EXPECT_EQ(erased.For(sk), nullptr);
    const skiptest::PageOut data = PageGet(kit, 58, 0);
    EXPECT_EQ(skiptest::Bytes(data.For(0), 2112), skiptest::ImagePage(kit, 58, 0));
}

}  // namespace
