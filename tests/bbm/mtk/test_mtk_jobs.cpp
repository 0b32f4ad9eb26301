// The MTK layouts end to end: a job file choosing the scheme by id through
// `nandprog run`, four sockets whose chips have different factory-bad
// blocks, erase, program and verify of a preview of the first blocks, then
// each chip checked block by block against where the scheme puts the image
// on that socket (worked out by hand from each layout's rules).
#include <gtest/gtest.h>

#include <sstream>

#include "app/ChipDir.h"
#include "app/Nandprog.h"
#include "ecc/bch.h"
#include "mtk_image.h"
#include "tests/app/RunNandprog.h"
#include "tests/app/TestDir.h"

namespace {

constexpr uint64_t kPage = 2112, kBlock = 64 * kPage;
const mtkimage::Geometry kGeo{2048, 64, 64};

// Main areas that differ page by page, erased spare areas.
std::vector<uint8_t> Image(uint32_t blocks) {
    std::vector<uint8_t> img(blocks * kBlock, 0xFF);
    for (uint64_t p = 0; p < blocks * 64ull; ++p)
        for (uint64_t i = 0; i < 2048; ++i) img[p * kPage + i] = static_cast<uint8_t>(p * 5 + i * 3 + (i >> 7));
    return img;
}

struct Job {
    const char* name;
    std::string text;  // the job file (after the scheme id)
    uint32_t id;
    uint32_t previewBlocks;
    std::vector<uint8_t> image;
    std::vector<std::vector<uint32_t>> bad;  // per socket
    // logical block -> physical block per socket, for blocks whose pages 8..15
    // are image pages
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> placed;
};

std::string FdmPartitions(const std::vector<std::vector<uint32_t>>& parts, bool fdm45) {
    std::string t;
    for (uint32_t i = 0; i < 16; ++i) {
        const std::vector<uint32_t> p = i < parts.size() ? parts[i] : std::vector<uint32_t>{0xFFFFFFFFu, 0, 1, 0, 0};
        const std::string n = "MTK Partition " + std::to_string(i + 1);
        t += n + " Start = " + std::to_string(p[0]) + "\n";
        t += n + " Size = " + std::to_string(p[1]) + "\n";
        t += n + " CodeFlag = " + std::to_string(p[2]) + "\n";
        t += n + (fdm45 ? " MRFlag = " : " MFlag = ") + std::to_string(p[3]) + "\n";
        if (fdm45) t += n + " Max blocks = " + std::to_string(p[4]) + "\n";
    }
    return t;
}

std::string WctPartitions(const std::vector<std::vector<uint32_t>>& parts) {
    std::string t = "Max Partitions = " + std::to_string(parts.size()) + "\n";
    for (uint32_t i = 0; i < parts.size(); ++i) {
        const std::string n = "MTK Partition " + std::to_string(i);
        t += n + " Start = " + std::to_string(parts[i][0]) + "\n";
        t += n + " Size = " + std::to_string(parts[i][1]) + "\n";
        t += n + " Attribute = " + std::to_string(parts[i][2]) + "\n";
        t += n + " Max Blks = " + std::to_string(parts[i][3]) + "\n";
    }
    return t;
}

std::vector<Job> Jobs() {
    std::vector<Job> jobs;
    // FDM: code partitions 1 (blocks 0..2) and 2 (3..6, map pages), the FS
    // partition from 12 (one region, FS blocks 12..15, pattern block 16). The
    // image ends before the FS map block 17: its values read as 0 (not as
    // the 0xFF the programmer pads the image with), so the FS blocks take
    // the region's good blocks after the pattern block in order.
    {
        Job j{"MTK File Trans format",
              FdmPartitions({{0, 3, 1, 0}, {3, 4, 1, 1}, {12, 256, 0, 4}}, false),
              99,
              17,
              Image(17),
              {{1}, {13}, {12}, {5}},
              {}};
        j.placed = {{1, {2, 1, 1, 1}}, {6, {7, 6, 6, 7}}, {12, {13, 14, 14, 13}}, {15, {16, 17, 17, 16}}};
        jobs.push_back(j);
    }
    // FDM 4.5, FOTA layout, spare layout version 2: partition 3 (blocks 4..6)
    // in a window of 6 blocks after partition 2, partition 4 (7, 8) at the
    // window's end; the FS partition from 20 (FS blocks 20..23, pattern 24,
    // FS map in 25).
    {
        Job j{"MTK NAND FDM 4.5",
              FdmPartitions({{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 1, 6}, {7, 2, 1, 2, 0}, {20, 256, 0, 0, 4}},
                            true) +
                  "Version = 2\nFeature set = 0\n",
              157,
              25,
              Image(26),
              {{1}, {5}, {10}, {21}},
              {}};
        mtkimage::PutFsMap(j.image, kGeo, 25, {0, 1, 2, 3});
        // Socket 0 (bad 1): 0..3 -> 0, 2, 3, 4; partition 3 from 5; partition 4 from 5 + 6.
        j.placed = {{3, {4, 3, 3, 3}},     {4, {5, 4, 4, 4}},      {6, {7, 7, 6, 6}},
                    {7, {11, 10, 11, 10}}, {20, {21, 21, 21, 22}}, {23, {24, 24, 24, 25}}};
        jobs.push_back(j);
    }
    // WCT, feature set 3, FMD 4: code partitions 0..2 skip-mapped from block
    // 0, FS logical blocks 20..23 in the region from physical block 30
    // (pattern block 24), the map table in block 26.
    {
        const uint64_t mto = 26 * kBlock + kPage;
        Job j{"MTK WCT/SE2/CS5 Style",
              WctPartitions({{0, 4, 0, 0}, {4, 4, 1, 0}, {12, 4, 0, 0}}) +
                  "FMD Version = 0\nFeature set = 3\nMap Table Offset = " + std::to_string(mto) +
                  "\nFielSystem Start Block = 20\nFielSystem Start Physical Block = 30\n"
                  "FileSystem Physical number of Blocks = 256\n",
              178,
              25,
              Image(27),
              {{2}, {31}, {30}, {14}},
              {}};
        mtkimage::PutFmd4MapTable(j.image, mto, {0, 1, 2, 3});
        j.placed = {{3, {4, 3, 3, 3}},
                    {12, {13, 12, 12, 12}},
                    {15, {16, 15, 15, 16}},
                    {20, {31, 32, 32, 31}},
                    {23, {34, 35, 35, 34}}};
        jobs.push_back(j);
    }
    // WCT V306, FMD 5: code partitions 0..3 from the map table T(i) = i
    // (five entries free before partition 3, whose two entries are
    // rotated), one FS region at logical block 20 (table block 21, data
    // 22..24 from entries 50, 51, 52, reserve entries 53..55).
    {
        Job j{"MTK WCT/SE2/CS5 Style V306",
              WctPartitions({{0, 2, 0, 0}, {2, 2, 0, 0}, {4, 2, 0, 0}, {6, 2, 0x40, 0}}) +
                  "FMD Version = 0x500\nFeature set = 0\nMap Table Offset = 4096\n"
                  "FielSystem Start Block = 20\nFielSystem Start Physical Block = 40\n",
              185,
              25,
              Image(25),
              {{1}, {51}, {55}, {3}},
              {}};
        std::vector<uint32_t> t;
        for (uint32_t i = 0; i < 30; ++i) t.push_back(i);
        mtkimage::PutFmd5MapTable(j.image, kGeo, 4096, 5, t);
        mtkimage::Fmd5Header h;
        h.physicalBlkNum = 6;
        h.dataBlkNum = 3;
        h.rvdBlkStartAddr = 3;
        h.mappingTableSize = 64;
        std::vector<uint32_t> e;
        for (uint32_t k = 0; k < 6; ++k) e.push_back(mtkimage::Fmd5EntryOf(50 + k, 0));
        mtkimage::PutFmd5Region(j.image, kGeo, 20, h, e);
        // Socket 0 (bad 1): partition 0 at 0, 2, the table search starts
        // after entry 2; socket 3 (bad 3) skips entry 3; partition 3 takes
        // the entries five after partition 2's, its two blocks swapped.
        j.placed = {{2, {3, 2, 2, 2}},      {3, {4, 3, 3, 4}},      {6, {13, 12, 12, 13}}, {7, {12, 11, 11, 12}},
                    {22, {50, 50, 50, 50}}, {23, {51, 53, 51, 51}}, {24, {52, 52, 52, 52}}};
        jobs.push_back(j);
    }
    return jobs;
}

}  // namespace

TEST(MtkJobs, EachLayoutProgramsAndVerifiesOnFourSockets) {
    for (const Job& j : Jobs()) {
        SCOPED_TRACE(j.name);
        TestDir d;
        const std::string chips = d / "chips", job = d / "job.txt", image = d / "image.bin";
        std::string bad, out;
        for (size_t s = 0; s < j.bad.size(); ++s)
            for (uint32_t b : j.bad[s]) bad += (bad.empty() ? "" : ",") + std::to_string(s) + ":" + std::to_string(b);
        ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "4", "--bad", bad}, &out), 0) << out;
        WriteFile(job, "Bad block handling type = " + std::to_string(j.id) + "\nBB: max allowed = 40\n" + j.text);
        WriteFile(image, std::string(j.image.begin(), j.image.end()));
        const std::string report = d / "report.json";
        const int rc = Nandprog({"run", job, "--chips", chips, "--image", image, "--ops", "erase,program,verify",
                                 "--blocks", std::to_string(j.previewBlocks), "--report", report},
                                &out);
        ASSERT_EQ(rc, 0) << out;
        const std::vector<uint8_t> r = ReadAt(report, 0, 1 << 20);
        EXPECT_NE(std::string(r.begin(), r.end()).find(std::string("Bad blocking scheme = ") + j.name),
                  std::string::npos);
        for (int s = 0; s < 4; ++s) {
            EXPECT_NE(out.find("socket index " + std::to_string(s) + " (socket " + std::to_string(4 - s) + "): pass"),
                      std::string::npos)
                << out;
            const std::string f = nandprog::ChipFilePath(chips, s);
            for (const auto& p : j.placed) {
                const uint32_t pb = p.second[static_cast<size_t>(s)];
                const std::vector<uint8_t> want(
                    j.image.begin() + static_cast<std::ptrdiff_t>(p.first * kBlock + 8 * kPage),
                    j.image.begin() + static_cast<std::ptrdiff_t>(p.first * kBlock + 16 * kPage));
                EXPECT_TRUE(ReadAt(f, pb * kBlock + 8 * kPage, 8 * kPage) == want)
                    << "socket " << s << ": logical " << p.first << " not in physical " << pb;
            }
            // The factory-bad blocks keep their marks.
            for (uint32_t b : j.bad[static_cast<size_t>(s)])
                EXPECT_EQ(ReadAt(f, b * kBlock + 2048, 1), std::vector<uint8_t>(1, 0x00)) << "socket " << s;
        }
    }
}

namespace {

// A page as the V310 target stores it: sector k = main bytes 512k ..
// 512k + 511, then the spare bytes 16k .. 16k + 15.
std::vector<uint8_t> Sectors(const std::vector<uint8_t>& page) {
    std::vector<uint8_t> out(page.size(), 0xFF);
    for (size_t i = 0; i < 2048; ++i) out[528 * (i / 512) + i % 512] = page[i];
    for (size_t j = 0; j < 64; ++j) out[528 * (j / 16) + 512 + j % 16] = page[2048 + j];
    return out;
}

// Every 528-byte sector of a stored page carries its 4-bit BCH parity:
// encoding it again changes nothing.
bool ParityHolds(const std::vector<uint8_t>& page) {
    for (size_t k = 0; k + 528 <= page.size(); k += 528) {
        std::vector<uint8_t> s(page.begin() + static_cast<std::ptrdiff_t>(k),
                               page.begin() + static_cast<std::ptrdiff_t>(k + 528));
        const std::vector<uint8_t> before = s;
        make_ecc_512_4bit_v31(s.data());
        if (s != before) return false;
    }
    return true;
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> v = ReadAt(path, 0, 1 << 20);
    return std::string(v.begin(), v.end());
}

}  // namespace

// The V310 example job through `nandprog run` with the IM image of
// examples/mtk, on four sockets with different factory-bad blocks: erase and
// program; every programmed block checked on each chip where the layout puts
// it (worked out by hand below). The job runs with "bad block detection" 0
// here, which serves blank chips only (on programmed ones the factory-mark
// scan finds image data at column 2048): the scheme's own scan of a
// 2,048-block chip compares every word of two pages per block, minutes under
// the sanitizers and the emulator. The engine rig test runs the job's
// detection 2 with verify and a second power-up on small chips.
TEST(MtkJobs, V310ExampleJobOnFourSockets) {
    TestDir d;
    const std::string chips = d / "chips", image = d / "image.bin", job = d / "job.txt";
    std::string text = ReadText(std::string(NAND_SOURCE_DIR) + "/examples/mtk/mtk_wct_v310.job");
    ASSERT_NE(text.find("Bad block handling type = 232"), std::string::npos);
    const std::string detection = "bad block detection = 2";
    ASSERT_NE(text.find(detection), std::string::npos);
    ASSERT_NE(text.find("Check BB Marker In DataFile = 0"), std::string::npos);
    text.replace(text.find(detection), detection.size(), "bad block detection = 0");
    WriteFile(job, text);
    const std::vector<uint8_t> img = mtkimage::V310Image(kGeo, 26);
    WriteFile(image, std::string(img.begin(), img.end()));
    // Socket 0: block 2 (boot image 1's first list position); socket 1: the
    // top block (the remark block moves down); socket 2: block 8 (code image
    // 0's last natural position) and block 45 (FS data entry 1); socket 3:
    // block 55 (the top FS entry, where the table block would go).
    const std::vector<std::vector<uint32_t>> bad = {{2}, {2047}, {8, 45}, {55}};
    std::string out;
    ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "4", "--bad", "0:2,1:2047,2:8,2:45,3:55"}, &out), 0) << out;
    const int rc =
        Nandprog({"run", job, "--chips", chips, "--image", image, "--ops", "erase,program", "--blocks", "26"}, &out);
    ASSERT_EQ(rc, 0) << out;

    // Image block -> physical block per socket. Boot image 0 (blocks 1, 2)
    // from physical block 0; boot image 1 (3, 4) from list position 2 (3 on
    // socket 0, past bad block 2), its area of 4 blocks ending the boot area
    // at position 6 (7 on socket 0); code image 0 (7..9) at the positions
    // after it, socket 2's bad block 8 replaced by the first position after
    // the image; code image 1 (10, 11) rotated by one; code image 2 (12,
    // 13); FS data blocks 22..25 on entries 44..47 (socket 2's bad 45 from
    // reserve entry 48), the table block 21 on the top entry 55 (54 on
    // socket 3); image block 0 on the last good block.
    // clang-format off
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> placed = {
        {0, {2047, 2046, 2047, 2047}}, {1, {0, 0, 0, 0}},     {2, {1, 1, 1, 1}},     {3, {3, 2, 2, 2}},
        {4, {4, 3, 3, 3}},             {7, {7, 6, 6, 6}},     {8, {8, 7, 7, 7}},     {9, {9, 8, 9, 8}},
        {10, {14, 13, 13, 13}},        {11, {13, 12, 12, 12}}, {12, {15, 14, 14, 14}}, {13, {16, 15, 15, 15}},
        {21, {55, 55, 55, 54}},        {22, {44, 44, 44, 44}}, {23, {45, 45, 48, 45}}, {24, {46, 46, 46, 46}},
        {25, {47, 47, 47, 47}}};
    // Generated pages (image block, page): the boot layout page, the code
    // boot record, list and space pages, the mapping-table page of code
    // image 1; socket 2's patched FS table page.
    const auto generated = [](uint32_t l, uint32_t p, int s) {
        return (l == 1 && p == 1) || (l == 7 && (p == 0 || p == 2 || p == 3)) || (l == 10 && p == 0) ||
               (s == 2 && l == 21 && p == 0);
    };
    // clang-format on
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "socket index " << s);
        EXPECT_NE(out.find("socket index " + std::to_string(s) + " (socket " + std::to_string(4 - s) + "): pass"),
                  std::string::npos)
            << out;
        const std::string f = nandprog::ChipFilePath(chips, s);
        for (const auto& pl : placed) {
            const uint64_t at = pl.second[static_cast<size_t>(s)] * kBlock;
            if (pl.first == 0) {
                // The remark block: the text and the indicator 34 12 at byte
                // 512, everything else erased.
                std::vector<uint8_t> want(kPage, 0xFF);
                const std::string text = "REMARKED BLOCK";
                std::copy(text.begin(), text.end(), want.begin());
                want[512] = 0x34;
                want[513] = 0x12;
                EXPECT_EQ(ReadAt(f, at, kPage), want);
                EXPECT_EQ(ReadAt(f, at + kPage, kPage), std::vector<uint8_t>(kPage, 0xFF));
                continue;
            }
            for (uint32_t p = 0; p < 64; ++p) {
                const std::vector<uint8_t> stored = ReadAt(f, at + p * kPage, kPage);
                const std::vector<uint8_t> page(
                    img.begin() + static_cast<std::ptrdiff_t>(pl.first * kBlock + p * kPage),
                    img.begin() + static_cast<std::ptrdiff_t>(pl.first * kBlock + (p + 1) * kPage));
                if (generated(pl.first, p, s)) {
                    EXPECT_TRUE(ParityHolds(stored)) << "image block " << pl.first << " page " << p;
                } else if (pl.first == 21 && p > 0) {
                    // The table is one page; the rest of the table block is
                    // the image's (erased) pages.
                    EXPECT_EQ(stored, Sectors(page)) << "image block " << pl.first << " page " << p;
                } else {
                    ASSERT_EQ(stored, Sectors(page)) << "image block " << pl.first << " page " << p;
                }
            }
        }
        // The code boot record names the first code position (7 on socket
        // 0, 6 on the others); socket 2's FS table gives data block 1 the
        // reserve slot 4 and group 0 the next slot 5.
        const uint64_t cbr = placed[5].second[static_cast<size_t>(s)] * kBlock;
        EXPECT_EQ(ReadAt(f, cbr + 64, 4), (std::vector<uint8_t>{static_cast<uint8_t>(s == 0 ? 7 : 6), 0, 0, 0}));
        if (s == 2) {
            EXPECT_EQ(ReadAt(f, 55 * kBlock + 2, 2), (std::vector<uint8_t>{4, 0}));
            EXPECT_EQ(ReadAt(f, 55 * kBlock + 48, 2), (std::vector<uint8_t>{5, 0}));
        }
        // Factory-bad blocks: pages 0 and 1 zeroed at the first program, the
        // indicator at byte 512 reading 00 00; no image data.
        for (uint32_t b : bad[static_cast<size_t>(s)]) {
            EXPECT_EQ(ReadAt(f, b * kBlock + 512, 2), (std::vector<uint8_t>{0, 0})) << "block " << b;
            EXPECT_EQ(ReadAt(f, b * kBlock + 8 * kPage, kPage), std::vector<uint8_t>(kPage, 0xFF)) << "block " << b;
        }
    }
}
