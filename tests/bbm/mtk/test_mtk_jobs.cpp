// The MTK layouts end to end: a job file choosing the scheme by id through
// `nandprog run`, four sockets whose chips have different factory-bad
// blocks, erase, program and verify of a preview of the first blocks, then
// each chip checked block by block against where the scheme puts the image
// on that socket (worked out by hand from each layout's rules).
#include <gtest/gtest.h>

#include <sstream>

#include "app/ChipDir.h"
#include "app/Nandprog.h"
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
    std::string text;                     // the job file (after the scheme id)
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
        Job j{"MTK File Trans format", FdmPartitions({{0, 3, 1, 0}, {3, 4, 1, 1}, {12, 256, 0, 4}}, false), 99, 17,
              Image(17), {{1}, {13}, {12}, {5}}, {}};
        j.placed = {{1, {2, 1, 1, 1}},        {6, {7, 6, 6, 7}},       {12, {13, 14, 14, 13}},
                    {15, {16, 17, 17, 16}}};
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
              157, 25, Image(26), {{1}, {5}, {10}, {21}}, {}};
        mtkimage::PutFsMap(j.image, kGeo, 25, {0, 1, 2, 3});
        // Socket 0 (bad 1): 0..3 -> 0, 2, 3, 4; partition 3 from 5; partition 4 from 5 + 6.
        j.placed = {{3, {4, 3, 3, 3}}, {4, {5, 4, 4, 4}}, {6, {7, 7, 6, 6}}, {7, {11, 10, 11, 10}},
                    {20, {21, 21, 21, 22}}, {23, {24, 24, 24, 25}}};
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
              178, 25, Image(27), {{2}, {31}, {30}, {14}}, {}};
        mtkimage::PutFmd4MapTable(j.image, mto, {0, 1, 2, 3});
        j.placed = {{3, {4, 3, 3, 3}}, {12, {13, 12, 12, 12}}, {15, {16, 15, 15, 16}}, {20, {31, 32, 32, 31}},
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
              185, 25, Image(25), {{1}, {51}, {55}, {3}}, {}};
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
        j.placed = {{2, {3, 2, 2, 2}}, {3, {4, 3, 3, 4}}, {6, {13, 12, 12, 13}}, {7, {12, 11, 11, 12}},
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
                const std::vector<uint8_t> want(j.image.begin() + static_cast<std::ptrdiff_t>(p.first * kBlock + 8 * kPage),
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
