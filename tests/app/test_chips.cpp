// nandprog schemes and nandprog chips new.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "app/ChipDir.h"
#include "app/Nandprog.h"
#include "bbm/BadBlockMgr.h"
#include "tests/app/RunNandprog.h"
#include "tests/app/TestDir.h"

using namespace nandprog;

namespace {

// Checks the scheme listing and the creation of chip files, mostly by running the command
// in-process and then reading the bytes it wrote. A chip file holds its pages one after another,
// each 2048 main bytes followed by 64 spare bytes, so a byte lies at block * kBlock + page * kPage
// + column. The random bad block lists are tested directly through FactoryBadBlocks, without any
// files. Tests that write chips do so below a TestDir, which takes them away again.
constexpr uint64_t kPage = 2112, kBlock = 64 * kPage;

// An empty vector counts as a match, so the tests assert the file's or the block's size before
// they rely on this.
bool AllBytes(const std::vector<uint8_t>& v, uint8_t b) {
    return std::all_of(v.begin(), v.end(), [b](uint8_t x) { return x == b; });
}

}  // namespace

TEST(Schemes, ListsTheRegistryInOrderAsIdTabName) {
    std::string out, err;
    ASSERT_EQ(Nandprog({"schemes"}, &out, &err), 0) << err;
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(static_cast<int>(lines.size()), BadBlockMgr::RegisteredCount());
    // Has to stop the test when it fails, because lines[0] and lines[1] are read next.
    ASSERT_GE(lines.size(), 2u);
    // The first two registered schemes are "None" (0) and "Skip Bad Blocks" (1).
    EXPECT_EQ(lines[0], "0\tNone");
    EXPECT_EQ(lines[1], "1\tSkip Bad Blocks");
    for (const std::string& l : lines) {
        size_t tab = l.find('\t');
        ASSERT_NE(tab, std::string::npos) << l;
        ASSERT_GT(tab, 0u) << l;
        // The id must be decimal digits only, right up to the first tab, and the next check wants
        // at least one character of name after it.
        EXPECT_TRUE(std::all_of(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(tab), ::isdigit)) << l;
        EXPECT_GT(l.size(), tab + 1) << l;
    }
    // "Qualcomm MSM6100 style" (6) is registered after "Skip Bad Blocks".
    auto q = std::find(lines.begin(), lines.end(), "6\tQualcomm MSM6100 style");
    // The position is checked only when the registry has this scheme; an index above 1 puts it
    // after the two fixed entries.
    if (q != lines.end()) {
        EXPECT_GT(q - lines.begin(), 1);
    }
}

TEST(ChipsNew, RandomBadBlocksAreSeededPerSocketAndNeverBlockZero) {
    ChipsNewOptions o;
    o.sockets = 4;
    o.have_random = o.have_seed = true;
    o.random_bad = 25;
    o.seed = 7;
    // Two blocks asked for by hand on socket 2: block 0, which the random draw leaves out, and 99,
    // which the draw may also pick.
    o.bad = {{2, 0}, {2, 99}};
    auto a = FactoryBadBlocks(o);
    auto b = FactoryBadBlocks(o);
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), 4u);
    for (int s = 0; s < 4; ++s) {
        const auto& l = a[static_cast<size_t>(s)];
        EXPECT_TRUE(std::is_sorted(l.begin(), l.end()));
        EXPECT_EQ(std::adjacent_find(l.begin(), l.end()), l.end());
        // With two explicit blocks socket 2 must end up with 26 or 27 entries, 26 when the draw
        // also hit 99. For the other sockets both bounds come to exactly 25.
        size_t explicit_n = s == 2 ? 2 : 0;
        // 25 random ones (99 may be drawn too and is then kept once).
        EXPECT_GE(l.size(), 25u + explicit_n - (s == 2 ? 1 : 0));
        EXPECT_LE(l.size(), 25u + explicit_n);
        for (uint32_t blk : l) EXPECT_LT(blk, 2048u);
        if (s != 2) {
            EXPECT_EQ(std::count(l.begin(), l.end(), 0u), 0);
        }
    }
    EXPECT_EQ(a[2].front(), 0u);  // explicitly asked for
    // One seed must still give different sockets different lists, and below, another seed must
    // change the list of the same socket.
    EXPECT_NE(a[0], a[1]);
    o.seed = 8;
    EXPECT_NE(FactoryBadBlocks(o)[0], a[0]);
}

TEST(ChipsNew, WritesBlankChipsWithFullFactoryMarks) {
    TestDir d;
    std::string chips = d / "chips", out, err;
    ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "1", "--bad", "0:3,0:2047"}, &out, &err), 0) << err;
    EXPECT_NE(out.find("socket0.bin"), std::string::npos);
    EXPECT_NE(out.find("3, 2047"), std::string::npos) << out;
    std::string f = ChipFilePath(chips, 0);
    // 2048 blocks * 64 pages * 2112 bytes = 276824064, spare areas included.
    ASSERT_EQ(std::filesystem::file_size(f), 276824064u);
    EXPECT_FALSE(std::filesystem::exists(ChipFilePath(chips, 1)));
    int n = 0;
    std::string e2;
    ASSERT_TRUE(ScanChipDir(chips, &n, &e2)) << e2;
    EXPECT_EQ(n, 1);
    for (uint64_t blk : {3ull, 2047ull}) {
        // Pages 0 and 1: main area blank, spare area all 0x00; page 2 blank.
        EXPECT_TRUE(AllBytes(ReadAt(f, blk * kBlock, 2048), 0xFF));
        EXPECT_TRUE(AllBytes(ReadAt(f, blk * kBlock + 2048, 64), 0x00));
        EXPECT_TRUE(AllBytes(ReadAt(f, blk * kBlock + kPage, 2048), 0xFF));
        EXPECT_TRUE(AllBytes(ReadAt(f, blk * kBlock + kPage + 2048, 64), 0x00));
        // The remaining 62 pages of the block, main and spare areas together.
        EXPECT_TRUE(AllBytes(ReadAt(f, blk * kBlock + 2 * kPage, kPage * 62), 0xFF));
    }
    // Blocks 2, 4 and 2046 are direct neighbours of the marked ones, so a mark written one block
    // off would show up here.
    for (uint64_t blk : {0ull, 2ull, 4ull, 2046ull}) EXPECT_TRUE(AllBytes(ReadAt(f, blk * kBlock, kBlock), 0xFF));

    // New chips never overwrite existing ones.
    ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "1"}, &out, &err), 2);
    EXPECT_NE(err.find("exists already"), std::string::npos) << err;
    // The factory mark of block 3 is still there, so the refused command left the old file's
    // contents in place.
    EXPECT_TRUE(AllBytes(ReadAt(f, 3 * kBlock + 2048, 64), 0x00));
}

TEST(ChipsNew, Byte0MarksOnlyTheGuaranteedByte) {
    TestDir d;
    std::string chips = d / "c", out, err;
    ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "1", "--bad", "0:9", "--mark", "byte0"}, &out, &err), 0)
        << err;
    std::string f = ChipFilePath(chips, 0);
    std::vector<uint8_t> blk = ReadAt(f, 9 * kBlock, kBlock);
    ASSERT_EQ(blk.size(), kBlock);
    EXPECT_EQ(blk[2048], 0x00);
    // Blanking the one expected mark in the copy lets a single check cover the rest of the block,
    // including the same column of page 1, which must stay 0xFF.
    blk[2048] = 0xFF;
    EXPECT_TRUE(AllBytes(blk, 0xFF));
}

TEST(ChipsNew, BytesListMarksThoseSpareBytesOfPagesZeroAndOne) {
    TestDir d;
    std::string chips = d / "c", out, err;
    ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "1", "--bad", "0:9", "--mark", "bytes:2,63"}, &out, &err),
              0)
        << err;
    EXPECT_NE(out.find("(mark: spare byte(s) 2, 63 of pages 0 and 1)"), std::string::npos) << out;
    std::vector<uint8_t> blk = ReadAt(ChipFilePath(chips, 0), 9 * kBlock, kBlock);
    ASSERT_EQ(blk.size(), kBlock);
    // Columns 2050 and 2111 of pages 0 and 1; everything else blank.
    for (uint64_t col : std::vector<uint64_t>{2050, 2111, kPage + 2050, kPage + 2111}) {
        EXPECT_EQ(blk[col], 0x00) << col;
        // Spare byte 2 is column 2048 + 2 = 2050 and spare byte 63 is column 2111. Once all four
        // marks are blanked, any stray mark fails the check after the loop.
        blk[col] = 0xFF;
    }
    EXPECT_TRUE(AllBytes(blk, 0xFF));
}
