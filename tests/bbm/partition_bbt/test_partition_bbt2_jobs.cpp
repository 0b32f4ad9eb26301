// The partition schemes with block-0 lists and BBT0/BBT1 tables end to end:
// a job file choosing the scheme by id through `nandprog run`, four sockets
// whose chips have different factory-bad blocks, erase, program, verify and
// read, then each chip checked against where the scheme puts the image and
// its generated pages on that socket (worked out by hand).
#include <gtest/gtest.h>

#include "app/ChipDir.h"
#include "ecc/crc.h"
#include "tests/app/RunNandprog.h"
#include "tests/app/TestDir.h"

namespace {

constexpr uint64_t kPage = 2112, kBlock = 64 * kPage;

// Main areas that differ page by page, erased spare areas.
std::vector<uint8_t> Image(uint32_t blocks) {
    std::vector<uint8_t> img(blocks * kBlock, 0xFF);
    for (uint64_t p = 0; p < blocks * 64ull; ++p)
        for (uint64_t i = 0; i < 2048; ++i) img[p * kPage + i] = static_cast<uint8_t>(p * 7 + i * 3 + (i >> 6));
    return img;
}

// One partition [start, end] with `length` data blocks, the others unused.
std::string Partitions(uint32_t start, uint32_t end, uint32_t length) {
    std::string t;
    for (uint32_t n = 1; n <= 16; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n);
        t += p + " Start = " + (n == 1 ? std::to_string(start) : "0xFFFFFFFF") + "\n";
        t += p + " End = " + (n == 1 ? std::to_string(end) : "0xFFFFFFFF") + "\n";
        t += p + " Length = " + (n == 1 ? std::to_string(length) : "0xFFFFFFFF") + "\n";
        t += p + " Attribute = 0\n";
    }
    return t;
}

struct JobRun {
    std::string out, chips;
    int rc = -1;
};

// The job on four chips with bad blocks `bad` (per socket).
JobRun RunJob(TestDir& d, uint32_t id, const std::string& parts, const std::vector<uint8_t>& image,
              const std::vector<std::vector<uint32_t>>& bad, const char* ops) {
    JobRun r;
    r.chips = d / "chips";
    const std::string job = d / "job.txt", img = d / "image.bin";
    std::string list;
    for (size_t s = 0; s < bad.size(); ++s)
        for (uint32_t b : bad[s]) list += (list.empty() ? "" : ",") + std::to_string(s) + ":" + std::to_string(b);
    EXPECT_EQ(Nandprog({"chips", "new", r.chips, "--sockets", "4", "--bad", list}, &r.out), 0) << r.out;
    WriteFile(job, "Bad block handling type = " + std::to_string(id) + "\nBB: max allowed = 40\n" + parts);
    WriteFile(img, std::string(image.begin(), image.end()));
    r.rc = Nandprog({"run", job, "--chips", r.chips, "--image", img, "--ops", ops}, &r.out);
    return r;
}

void ExpectAllPass(const std::string& out) {
    for (int s = 0; s < 4; ++s)
        EXPECT_NE(out.find("socket index " + std::to_string(s) + " (socket " + std::to_string(4 - s) + "): pass"),
                  std::string::npos)
            << out;
}

std::vector<uint8_t> ImageBlockPages(const std::vector<uint8_t>& img, uint32_t blk, uint32_t first, uint32_t n) {
    const auto at = img.begin() + static_cast<std::ptrdiff_t>(blk * kBlock + first * kPage);
    return std::vector<uint8_t>(at, at + static_cast<std::ptrdiff_t>(n * kPage));
}

TEST(PartitionBbt2Jobs, BlockZeroListsOnFourSockets) {
    TestDir d;
    const std::vector<uint8_t> img = Image(8);
    const std::vector<std::vector<uint32_t>> bad = {{}, {3}, {2, 6}, {100}};
    const JobRun r = RunJob(d, 237, Partitions(0, 2047, 8), img, bad, "erase,program,verify");
    ASSERT_EQ(r.rc, 0) << r.out;
    ExpectAllPass(r.out);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const std::string f = nandprog::ChipFilePath(r.chips, s);
        // Page 0: magic, count, the chip's bad blocks, CRC low byte first.
        std::vector<uint8_t> head = {0xBA, 0xDD, 0xB1, 0x0C, 0, static_cast<uint8_t>(bad[s].size())};
        for (uint32_t b : bad[s]) {
            head.push_back(static_cast<uint8_t>(b >> 8));
            head.push_back(static_cast<uint8_t>(b));
        }
        const uint32_t crc = crc::Crc16Btss().Compute(head.data(), head.size());
        head.push_back(static_cast<uint8_t>(crc));
        head.push_back(static_cast<uint8_t>(crc >> 8));
        for (uint32_t page = 0; page < 3; ++page) EXPECT_EQ(ReadAt(f, page * kPage, head.size()), head) << page;
        EXPECT_EQ(ReadAt(f, 3 * kPage, 4), (std::vector<uint8_t>{'S', 'T', 'A', 'T'}));
        // Pages 4.. of block 0 and the other data blocks from the image, on
        // the socket's good blocks in order.
        EXPECT_EQ(ReadAt(f, 4 * kPage, 60 * kPage), ImageBlockPages(img, 0, 4, 60));
        uint32_t phys = 0;
        for (uint32_t l = 1; l < 8; ++l) {
            ++phys;
            while (std::find(bad[s].begin(), bad[s].end(), phys) != bad[s].end()) ++phys;
            EXPECT_EQ(ReadAt(f, phys * kBlock + 8 * kPage, 4 * kPage), ImageBlockPages(img, l, 8, 4)) << l;
        }
    }
}

TEST(PartitionBbt2Jobs, TablePairOnFourSockets) {
    TestDir d;
    const std::vector<uint8_t> img = Image(8);
    const std::vector<std::vector<uint32_t>> bad = {{}, {2047}, {4, 2046}, {2045}};
    const JobRun r = RunJob(d, 244, Partitions(0, 2045, 8), img, bad, "erase,program,verify");
    ASSERT_EQ(r.rc, 0) << r.out;
    ExpectAllPass(r.out);
    // BBT0 on the highest good block, BBT1 on the next good one below it.
    const uint32_t bbt0[4] = {2047, 2046, 2047, 2047}, bbt1[4] = {2046, 2045, 2045, 2046};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const std::string f = nandprog::ChipFilePath(r.chips, s);
        const uint8_t n = static_cast<uint8_t>(bad[s].size());
        EXPECT_EQ(ReadAt(f, bbt0[s] * kBlock, 20),
                  (std::vector<uint8_t>{'B', 'B', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, n, 0, 0, 0}));
        EXPECT_EQ(ReadAt(f, bbt1[s] * kBlock, 20),
                  (std::vector<uint8_t>{'B', 'B', 'T', 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, n, 0, 0, 0}));
        // The map page: bad block b clears bits 2 (b mod 4) and up of byte b / 4.
        for (uint32_t b : bad[s]) {
            const uint8_t want = static_cast<uint8_t>(0xFF & ~(3u << (2 * (b % 4))));
            EXPECT_EQ(ReadAt(f, bbt0[s] * kBlock + kPage + b / 4, 1), std::vector<uint8_t>(1, want)) << b;
            EXPECT_EQ(ReadAt(f, bbt1[s] * kBlock + kPage + b / 4, 1), std::vector<uint8_t>(1, want)) << b;
        }
        uint32_t phys = 0;
        for (uint32_t l = 0; l < 8; ++l, ++phys) {
            while (std::find(bad[s].begin(), bad[s].end(), phys) != bad[s].end()) ++phys;
            EXPECT_EQ(ReadAt(f, phys * kBlock, 4 * kPage), ImageBlockPages(img, l, 0, 4)) << l;
        }
    }
}

}  // namespace

namespace {

// The block-pair table layout needs pages of 4,096 + 128 bytes: this
// device's job ends with the scheme's refusal.
TEST(PartitionBbt2Jobs, PairTableRefusesThisDevice) {
    TestDir d;
    const JobRun r = RunJob(d, 183, "", Image(2), {{1}, {}, {}, {}}, "erase,program,verify");
    EXPECT_NE(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("Not supported NAND GEOMETRY "), std::string::npos) << r.out;
}

}  // namespace

namespace {

// The BCH-4 table: the job writes version 0 from the factory marks on a
// fresh chip, and the separate verify (a power-up of its own that finds the
// tables) compares against the same version.
TEST(PartitionBbt2Jobs, Bch4TablesOnFourSockets) {
    TestDir d;
    const std::vector<uint8_t> img = Image(16);
    const std::vector<std::vector<uint32_t>> bad = {{}, {2047}, {4, 13}, {2046}};
    const std::string parts =
        "\"ALG_MBBS: Partition 0 Start\" = 0\n\"ALG_MBBS: Partition 0 Length\" = 9\n\"ALG_MBBS: Partition 0 Size\" = "
        "12\n"
        "\"ALG_MBBS: Partition 1 Start\" = 12\n\"ALG_MBBS: Partition 1 Length\" = 4\n\"ALG_MBBS: Partition 1 Size\" = "
        "20\n"
        "bad block detection = 2\n";
    const JobRun r = RunJob(d, 249, parts, img, bad, "erase,program,verify");
    ASSERT_EQ(r.rc, 0) << r.out;
    ExpectAllPass(r.out);
    const uint32_t bbt0[4] = {2047, 2046, 2047, 2047}, bbt1[4] = {2046, 2045, 2046, 2045};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const std::string f = nandprog::ChipFilePath(r.chips, s);
        // Pattern at 2104, version 0 at 2108; the bad blocks' two bits cleared.
        EXPECT_EQ(ReadAt(f, bbt0[s] * kBlock + 2104, 5), (std::vector<uint8_t>{'B', 'b', 't', '0', 0}));
        EXPECT_EQ(ReadAt(f, bbt1[s] * kBlock + 2104, 5), (std::vector<uint8_t>{'1', 't', 'b', 'B', 0}));
        for (uint32_t b : bad[s]) {
            const uint32_t at = (b / 4 / 512) * 520 + (b / 4) % 512;  // the map byte in the interleaved page
            EXPECT_EQ(ReadAt(f, bbt0[s] * kBlock + at, 1)[0] & (3u << (2 * (b % 4))), 0u) << b;
        }
    }
    // The boot groups: socket 2 leaves block 4 out; the skip partition passes 13.
    const std::string f2 = nandprog::ChipFilePath(r.chips, 2);
    EXPECT_EQ(ReadAt(f2, 4 * kBlock, 1), std::vector<uint8_t>(1, 0xFF));
    EXPECT_EQ(ReadAt(f2, 5 * kBlock, 4 * kPage), ImageBlockPages(img, 5, 0, 4));
    EXPECT_EQ(ReadAt(f2, 14 * kBlock, 4 * kPage), ImageBlockPages(img, 13, 0, 4));
}

}  // namespace

namespace {

// The mixed styles: a skip partition from block 0 and an identity BB map
// partition at the device end whose table pages carry the Reed-Solomon
// map; its last block is programmed first (in block 0's turn). The verify
// of its own power-up reads the tables back.
TEST(PartitionBbt2Jobs, MixedStylesOnFourSockets) {
    TestDir d;
    const std::vector<uint8_t> img = Image(12);
    const std::vector<std::vector<uint32_t>> bad = {{}, {3}, {2046}, {1, 2}};
    std::string parts;
    const uint32_t p[2][4] = {{0, 9, 8, 1}, {2040, 2047, 8, 3}};  // the second with room for 6 bad blocks
    for (int i = 0; i < 2; ++i) {
        const std::string n = "QMP Partition " + std::to_string(i + 1);
        parts += n + " Start = " + std::to_string(p[i][0]) + "\n" + n + " End = " + std::to_string(p[i][1]) + "\n" + n +
                 " Length = " + std::to_string(p[i][2]) + "\n" + n + " Style = " + std::to_string(p[i][3]) + "\n";
    }
    parts += "bad block detection = 2\n";
    const JobRun r = RunJob(d, 156, parts, img, bad, "erase,program,verify");
    ASSERT_EQ(r.rc, 0) << r.out;
    ExpectAllPass(r.out);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const std::string f = nandprog::ChipFilePath(r.chips, s);
        // The table page of block 2047 (and of 2046 where it is good).
        for (uint32_t blk : {2047u, 2046u}) {
            if (s == 2 && blk == 2046) {
                EXPECT_EQ(ReadAt(f, blk * kBlock, 4), std::vector<uint8_t>(4, 0xFF));  // left out on its socket
                continue;
            }
            const std::string magic = blk == 2047 ? "Bbt0" : "1tbB";
            EXPECT_EQ(ReadAt(f, blk * kBlock + 514, 4), std::vector<uint8_t>(magic.begin(), magic.end()));
            for (uint32_t b : bad[s])
                EXPECT_EQ(ReadAt(f, blk * kBlock + b / 4, 1)[0] & (3u << (2 * (b % 4))), 0u) << blk << " " << b;
        }
        // The skip partition: logical l on the socket's l-th good block.
        uint32_t phys = 0;
        for (uint32_t l = 0; l < 8; ++l, ++phys) {
            while (std::find(bad[s].begin(), bad[s].end(), phys) != bad[s].end()) ++phys;
            EXPECT_EQ(ReadAt(f, phys * kBlock + kPage, 2 * kPage), ImageBlockPages(img, l, 1, 2)) << l;
        }
    }
}

}  // namespace
