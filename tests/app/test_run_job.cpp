// nandprog run end to end on the simulated programmer, in previews of a few
// blocks: "Skip Bad Blocks" on two chips with different factory-bad blocks,
// erase, program and verify, the chip files checked block by block; a
// program failure on one socket; a read back of each socket; factory-bad
// marks read where the scheme looks.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/ChipDir.h"
#include "app/Nandprog.h"
#include "tests/app/RunNandprog.h"
#include "tests/app/TestDir.h"

using namespace nandprog;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kPage = 2112, kBlock = 64 * kPage;

// The image: 4 blocks, each page's main area a pattern of its page number,
// the spare area blank.
std::vector<uint8_t> MakeImage(uint32_t blocks) {
    std::vector<uint8_t> img(blocks * kBlock, 0xFF);
    for (uint64_t p = 0; p < blocks * 64ull; ++p)
        for (uint64_t i = 0; i < 2048; ++i) img[p * kPage + i] = static_cast<uint8_t>(p * 7 + i * 13 + (i >> 8));
    return img;
}

// Where two byte runs first differ ("" when equal): keeps failures short.
std::string Diff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    if (got == want) return "";
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
    size_t i = 0;
    while (got[i] == want[i]) ++i;
    char buf[96];
    std::snprintf(buf, sizeof buf, "byte %zu (page %zu, column %zu): 0x%02X instead of 0x%02X", i, i / 2112, i % 2112,
                  got[i], want[i]);
    return buf;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, uint64_t off, uint64_t n) {
    return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(off),
                                v.begin() + static_cast<std::ptrdiff_t>(off + n));
}

// The n-th good block of a chip whose bad blocks are `bad` (the skip rule).
uint32_t NthGood(uint32_t n, const std::vector<uint32_t>& bad) {
    uint32_t b = 0;
    for (;; ++b) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
        if (n-- == 0) return b;
    }
}

}  // namespace

// Chips and image shared by the scenarios: two sockets whose factory-bad
// blocks differ, an image of 4 blocks.
class RunJob : public ::testing::Test {
protected:
    void SetUp() override {
        std::string out, err;
        ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "2", "--bad", "0:1,1:2"}, &out, &err), 0) << err;
        WriteFile(job, "Bad block handling type = 1   # Skip Bad Blocks\n");
        img = MakeImage(kImageBlocks);
        WriteFile(image, std::string(img.begin(), img.end()));
    }

    // Each socket holds logical block n of the image in its n-th good block;
    // the factory marks survive; the blocks after the image stay blank.
    void ExpectChipsHoldTheImage() {
        for (int s = 0; s < 2; ++s) {
            const std::string f = ChipFilePath(chips, s);
            for (uint32_t lb = 0; lb < kImageBlocks; ++lb) {
                uint32_t pb = NthGood(lb, bad[static_cast<size_t>(s)]);
                EXPECT_EQ(Diff(ReadAt(f, pb * kBlock, kBlock), Slice(img, lb * kBlock, kBlock)), "")
                    << "socket " << s << " logical block " << lb << " in physical block " << pb;
            }
            uint32_t fb = bad[static_cast<size_t>(s)][0];
            EXPECT_EQ(Diff(ReadAt(f, fb * kBlock + 2048, 64), std::vector<uint8_t>(64, 0x00)), "") << "socket " << s;
            EXPECT_EQ(Diff(ReadAt(f, 5 * kBlock, kBlock), std::vector<uint8_t>(kBlock, 0xFF)), "") << "socket " << s;
        }
    }

    static constexpr uint32_t kImageBlocks = 4;
    TestDir d;
    const std::string chips = d / "chips", job = d / "job.txt", image = d / "image.bin";
    const std::vector<std::vector<uint32_t>> bad = {{1}, {2}};
    std::vector<uint8_t> img;
};

TEST_F(RunJob, SkipBadBlocksProgramsAroundEachSocketsBadBlocks) {
    const std::string report = d / "r1.json";
    std::string out, err;
    int rc = Nandprog({"run", job, "--chips", chips, "--image", image, "--ops", "erase,program", "--blocks", "6",
                       "--fpga", "0x0008", "--report", report},
                      &out, &err);
    ASSERT_EQ(rc, 0) << out << err;
    EXPECT_NE(out.find("socket index 0 (socket 4): pass"), std::string::npos) << out;
    EXPECT_NE(out.find("socket index 1 (socket 3): pass"), std::string::npos) << out;
    std::string r = ReadAll(report);
    EXPECT_NE(r.find("\"preview\": true"), std::string::npos);
    EXPECT_NE(r.find("\"error\": null"), std::string::npos);
    EXPECT_NE(r.find("\"bad_blocks\": [\n        1\n      ]"), std::string::npos) << r.substr(0, 3000);
    EXPECT_NE(r.find("\"bad_blocks\": [\n        2\n      ]"), std::string::npos);
    EXPECT_NE(r.find("\"Bad blocking scheme = Skip Bad Blocks\""), std::string::npos);
    ExpectChipsHoldTheImage();
}

TEST_F(RunJob, AProgramFailureFailsOnlyItsSocket) {
    // Page 5 of block 1 of socket index 1 (logical block 1 is physical block
    // 1 there): that socket fails with result 6, the other one passes.
    const std::string report = d / "r2.json";
    std::string out, err;
    int rc = Nandprog({"run", job, "--chips", chips, "--image", image, "--ops", "erase,program", "--blocks", "6",
                       "--fpga", "0x0008", "--report", report, "--fault", "program:1:1:5"},
                      &out, &err);
    EXPECT_EQ(rc, 1) << out << err;
    EXPECT_NE(out.find("socket index 0 (socket 4): pass"), std::string::npos) << out;
    EXPECT_NE(out.find("socket index 1 (socket 3): FAIL in program, result 6"), std::string::npos) << out;
    std::string r = ReadAll(report);
    EXPECT_NE(r.find("\"address\": \"0x00001005\""), std::string::npos) << r.substr(0, 4000);
    EXPECT_NE(err.find("failed: 1 (program)"), std::string::npos) << err;
}

// Program and verify through the page state machine (0xF111) and from the
// mass-storage stream (0xF112, the windows handed over as stream windows).
TEST_F(RunJob, PageEngineAndStreamingProgramAndVerify) {
    for (const char* fpga : {"0xF111", "0xF112"}) {
        SCOPED_TRACE(fpga);
        const std::string report = d / (std::string("r") + fpga + ".json");
        std::string out, err;
        int rc = Nandprog(
            {"run", job, "--chips", chips, "--image", image, "--blocks", "6", "--fpga", fpga, "--report", report}, &out,
            &err);
        ASSERT_EQ(rc, 0) << out << err;
        EXPECT_NE(out.find("verify     answer 0"), std::string::npos) << out;
        std::string r = ReadAll(report);
        bool stream = std::string(fpga) == "0xF112";
        EXPECT_NE(r.find(stream ? "\"streaming\": true" : "\"streaming\": false"), std::string::npos);
        ExpectChipsHoldTheImage();
    }
}

// Verify on the register-driven FPGA and read back (the single-socket read
// port).
TEST_F(RunJob, RegisterDrivenVerifyAndReadBack) {
    std::string out, err;
    int rc = Nandprog({"run", job, "--chips", chips, "--image", image, "--ops", "erase,program,verify", "--blocks", "6",
                       "--fpga", "0x0008"},
                      &out, &err);
    ASSERT_EQ(rc, 0) << out << err;
    ExpectChipsHoldTheImage();
    for (const char* fpga : {"0x0008", "0xF111"}) {
        SCOPED_TRACE(fpga);
        const std::string rd = d / (std::string("read") + fpga);
        rc = Nandprog({"run", job, "--chips", chips, "--ops", "read", "--blocks", "4", "--out", rd, "--fpga", fpga},
                      &out, &err);
        ASSERT_EQ(rc, 0) << out << err;
        std::string got = ReadAll(rd + "/read-socket0.bin");
        EXPECT_EQ(Diff(std::vector<uint8_t>(got.begin(), got.end()), img), "");
    }
    // --read-socket reads another socket: through the scheme it holds the
    // same image around its own bad block.
    const std::string rd = d / "read1";
    rc = Nandprog({"run", job, "--chips", chips, "--ops", "read", "--blocks", "4", "--out", rd, "--read-socket", "1"},
                  &out, &err);
    ASSERT_EQ(rc, 0) << out << err;
    EXPECT_NE(out.find("read socket index 1 into"), std::string::npos) << out;
    std::string got = ReadAll(rd + "/read-socket1.bin");
    EXPECT_EQ(Diff(std::vector<uint8_t>(got.begin(), got.end()), img), "");
    EXPECT_FALSE(fs::exists(rd + "/read-socket0.bin"));
    // A socket without a chip, or one that failed before the read, is refused.
    rc = Nandprog({"run", job, "--chips", chips, "--ops", "read", "--out", rd, "--read-socket", "2"}, &out, &err);
    EXPECT_EQ(rc, 2);
    EXPECT_NE(err.find("--read-socket 2, but"), std::string::npos) << err;
    rc = Nandprog({"run", job, "--chips", chips, "--ops", "idcheck,read", "--blocks", "4", "--out", rd, "--read-socket",
                   "1", "--fault", "id:1"},
                  &out, &err);
    EXPECT_EQ(rc, 2);
    EXPECT_NE(err.find("--read-socket 1: that socket is no longer in the job"), std::string::npos) << err;
}

// Faults from the command line fail socket index 1 only; the report names
// the operation and where in the operation it failed.
TEST_F(RunJob, InjectedFaultsFailTheirSocketOnly) {
    struct Case {
        const char* fault;
        const char* summary;    // socket index 1's line
        const char* report_op;  // the failure report's operation
    } cases[] = {
        {"absent:1", "FAIL in erase, result 10 (at its power-up) (chip absent)", "\"op\": \"idcheck\""},
        {"id:1", "FAIL in erase, result 10 (at its power-up)", "\"op\": \"idcheck\""},
        {"busy:1", "FAIL in erase, result 10 (at its power-up)", "\"stage\": \"power-up\""},
        {"erase:1:3", "FAIL in erase, result 10,", "\"address\": \"0x00003000\""},
        // Bits flipped on every read of page 3 of block 0: no bit error allowed.
        {"flip:1:0:3:4", "FAIL in verify, result 11,", "\"address\": \"0x00000003\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string report = d / "rf.json";
        std::string out, err;
        int rc = Nandprog({"run", job, "--chips", chips, "--image", image, "--blocks", "4", "--fpga", "0xF111",
                           "--report", report, "--fault", c.fault},
                          &out, &err);
        EXPECT_EQ(rc, 1) << out << err;
        EXPECT_NE(out.find("socket index 0 (socket 4): pass"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("socket index 1 (socket 3): ") + c.summary), std::string::npos) << out;
        std::string r = ReadAll(report);
        EXPECT_NE(r.find(c.report_op), std::string::npos) << r.substr(0, 4000);
        EXPECT_NE(r.find(std::string("\"") + c.fault + "\""), std::string::npos);  // the faults are listed
    }
}

// An error the system raises ends the job: exit status 2, one line naming
// the error, the report holds code, line, file and text; the chips are not
// touched when no operation ran.
TEST_F(RunJob, RaisedErrorsEndTheJob) {
    struct Case {
        const char* job;
        const char* line;  // the one-line message
    } cases[] = {
        {"Verify Level = 100\n",
         "error 553 in Initialize (bbm/BadBlockMgr.cpp line 395): Missing parameter: Bad block handling type"},
        {"Bad block handling type = 1\nVerify Level = 75\n",
         "error 553 in Initialize (core/stdnand.cpp line 1735): Unexpected setting for Verify Level"},
        {"Bad block handling type = 1\nError bits allowed in one page = 17\n",
         "error 553 in Initialize (core/stdnand.cpp line 1647): Error bits allowed in one page exceeds maximum of 16"},
    };
    const auto chip_time = fs::last_write_time(ChipFilePath(chips, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        const std::string jf = d / "bad.job", report = d / "re.json";
        WriteFile(jf, c.job);
        std::string out, err;
        int rc =
            Nandprog({"run", jf, "--chips", chips, "--image", image, "--blocks", "2", "--report", report}, &out, &err);
        EXPECT_EQ(rc, 2);
        EXPECT_EQ(err, std::string("nandprog: ") + c.line + "\n");
        EXPECT_NE(out.find("socket index 0 (socket 4): not finished"), std::string::npos) << out;
        std::string r = ReadAll(report);
        EXPECT_NE(r.find("\"code\": 553"), std::string::npos) << r.substr(0, 3000);
        EXPECT_NE(r.find("\"call\": \"Initialize\""), std::string::npos);
    }
    EXPECT_TRUE(fs::last_write_time(ChipFilePath(chips, 0)) == chip_time);
}

// A preview's erase covers the physical blocks its logical blocks land on:
// socket index 0 (block 1 bad) holds logical blocks 0 to 3 in physical 0, 2,
// 3 and 4, socket index 1 (block 2 bad) in 0, 1, 3 and 4, so physical 0 to 4
// are erased, and 2008 to 2047 (past the scheme's 2048 - 40 blocks). A
// second image programmed over the first then verifies, with no page
// programmed twice.
TEST_F(RunJob, APreviewErasesWhereItsBlocksLand) {
    std::string out, err;
    ASSERT_EQ(Nandprog({"run", job, "--chips", chips, "--image", image, "--blocks", "4"}, &out, &err), 0) << out << err;
    std::vector<uint8_t> img2 = MakeImage(kImageBlocks);
    for (uint64_t i = 0; i < img2.size(); ++i)
        if (i % kPage < 2048) img2[i] = static_cast<uint8_t>(~img2[i]);
    WriteFile(d / "image2.bin", std::string(img2.begin(), img2.end()));
    const std::string report = d / "r.json";
    int rc = Nandprog({"run", job, "--chips", chips, "--image", d / "image2.bin", "--blocks", "4", "--fpga", "0x0008",
                       "--report", report},
                      &out, &err);
    EXPECT_EQ(rc, 0) << out << err;
    EXPECT_NE(out.find("the erase covered physical blocks 0-4, 2008-2047 ("), std::string::npos) << out;
    EXPECT_EQ(out.find("protocol error"), std::string::npos) << out;
    EXPECT_NE(ReadAll(report).find("\"erase_covered\": \"0-4, 2008-2047\""), std::string::npos);
    img = img2;
    ExpectChipsHoldTheImage();
}

// A socket that sits out a block of its own in the whole-device erase is
// still in the job when the only other socket fails there: block 5 is bad
// on socket index 0 and its erase fails on socket index 1. Index 1 fails
// with one report at block 5; index 0 goes on and erases blocks 6 to 16.
TEST(RunJobErase, ASocketSittingOutABadBlockStaysInTheJob) {
    TestDir d;
    const std::string chips = d / "chips", job = d / "job.txt", image = d / "image.bin", report = d / "r.json";
    std::string out, err;
    ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "2", "--bad", "0:5"}, &out, &err), 0) << err;
    WriteFile(job, "Bad block handling type = 1\n");
    const std::vector<uint8_t> img = MakeImage(16);
    WriteFile(image, std::string(img.begin(), img.end()));
    ASSERT_EQ(Nandprog({"run", job, "--chips", chips, "--image", image, "--blocks", "16"}, &out, &err), 0) << err;
    int rc = Nandprog({"run", job, "--chips", chips, "--ops", "erase", "--blocks", "16", "--fpga", "0x0008", "--fault",
                       "erase:1:5", "--report", report},
                      &out, &err);
    EXPECT_EQ(rc, 1) << out << err;
    EXPECT_NE(out.find("erase      answer 0"), std::string::npos) << out;
    EXPECT_NE(out.find("socket index 0 (socket 4): pass"), std::string::npos) << out;
    EXPECT_NE(out.find("socket index 1 (socket 3): FAIL in erase, result 10, 1 failure report(s), the first: erase "
                       "at block 5 page 0 (0x00005000)"),
              std::string::npos)
        << out;
    const std::vector<uint8_t> blank(kBlock, 0xFF);
    for (uint32_t b = 6; b <= 16; ++b)
        EXPECT_EQ(Diff(ReadAt(ChipFilePath(chips, 0), b * kBlock, kBlock), blank), "") << "socket 0 block " << b;
    // Index 1 stopped at block 5: its later blocks keep the image (logical
    // block b in physical block b there).
    for (uint32_t b = 6; b < 16; ++b)
        EXPECT_EQ(Diff(ReadAt(ChipFilePath(chips, 1), b * kBlock, kBlock), Slice(img, b * kBlock, kBlock)), "")
            << "socket 1 block " << b;
}

// What a job leaves out without failing is said: image blocks past the
// scheme's block count ("Skip Bad Blocks" with "BB: max allowed" 2,045
// places 2,048 - 2,045 = 3 of the image's 4 blocks), and job-file
// parameters that no part of the job read.
TEST_F(RunJob, WhatTheJobLeftOutIsSaid) {
    const std::string report = d / "r.json", jf = d / "typo.job";
    WriteFile(jf, "Bad block handling type = 1\nBB: max allowed = 2045\nVerify Levle = 100\nVerify Level = \"100\"\n");
    std::string out, err;
    int rc = Nandprog({"run", jf, "--chips", chips, "--image", image, "--ops", "erase,program", "--report", report},
                      &out, &err);
    EXPECT_EQ(rc, 0) << out << err;
    EXPECT_EQ(err, "nandprog: warning: " + jf + ": line 3: no part of the job read \"Verify Levle\"\n" +
                       "nandprog: warning: " + jf + ": line 4: a number is read, but a quoted text is given, for " +
                       "\"Verify Level\"\n");
    EXPECT_NE(out.find("  image blocks 3 to 3 (1 block(s)) were not programmed: the scheme places 3 blocks\n"),
              std::string::npos)
        << out;
    std::string r = ReadAll(report);
    EXPECT_NE(r.find("\"unread_parameters\": [\n    \"Verify Levle\",\n    \"Verify Level\"\n  ]"), std::string::npos)
        << r.substr(0, 800);
    EXPECT_NE(r.find("\"image_blocks_not_programmed\": 1"), std::string::npos);
    // A preview within the scheme's count leaves nothing out.
    rc = Nandprog(
        {"run", jf, "--chips", chips, "--image", image, "--ops", "erase,program", "--blocks", "2", "--report", report},
        &out, &err);
    EXPECT_EQ(rc, 0) << out << err;
    EXPECT_EQ(out.find("were not programmed"), std::string::npos) << out;
    EXPECT_NE(ReadAll(report).find("\"image_blocks_not_programmed\": 0"), std::string::npos);
}

// Each scheme reads factory-bad marks where its target reads them. Chips
// marked only at spare byte 0 of page 0 (--mark byte0) keep their bad block
// hidden from an engine told to look at spare byte 2 ("BB: mark position")
// and from "None" with "Bad Block Marker Offset" 1 (spare byte 48), as the
// target would miss it: the block counts as good and "Skip Bad Blocks" puts
// data into it. Marks over the whole spare area are found at any position.
TEST(RunJobMarks, AChipIsScannedWhereTheSchemeLooks) {
    struct Case {
        const char* mark;   // chips new --mark
        const char* job;    // the job file
        const char* bad;    // the summary's bad blocks of socket index 0
        uint32_t logical1;  // physical block that receives logical block 1
    } cases[] = {
        {"byte0", "Bad block handling type = 1\n", "bad blocks: 1\n", 2},
        {"byte0", "Bad block handling type = 1\nBB: mark position = 2\n", "bad blocks: none\n", 1},
        {"full", "Bad block handling type = 1\nBB: mark position = 2\n", "bad blocks: 1\n", 2},
        {"byte0", "Bad block handling type = 0\nBad Block Marker Offset = 1\n", "bad blocks: none\n", 1},
        {"full", "Bad block handling type = 0\nBad Block Marker Offset = 1\n", "bad blocks: 1\n", 1},
        // Chips made as that target finds them.
        {"bytes:2", "Bad block handling type = 1\nBB: mark position = 2\n", "bad blocks: 1\n", 2},
        {"bytes:2", "Bad block handling type = 1\n", "bad blocks: none\n", 1},
    };
    const std::vector<uint8_t> img = MakeImage(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mark) + ", " + c.job);
        TestDir d;
        const std::string chips = d / "chips", job = d / "job.txt", image = d / "image.bin";
        std::string out, err;
        ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "1", "--bad", "0:1", "--mark", c.mark}, &out, &err), 0)
            << err;
        WriteFile(job, c.job);
        WriteFile(image, std::string(img.begin(), img.end()));
        int rc = Nandprog(
            {"run", job, "--chips", chips, "--image", image, "--ops", "program", "--blocks", "4", "--fpga", "0x0008"},
            &out, &err);
        ASSERT_EQ(rc, 0) << out << err;
        // (Data put into a block whose page 1 holds a mark can be a protocol
        // error of the chip: pages out of order; the job still passes.)
        EXPECT_NE(out.find("socket index 0 (socket 4): pass"), std::string::npos) << out;
        EXPECT_NE(out.find(c.bad), std::string::npos) << out;
        // Main area of each page of the receiving block.
        const std::string f = ChipFilePath(chips, 0);
        for (uint64_t p = 0; p < 64; ++p)
            ASSERT_EQ(Diff(ReadAt(f, c.logical1 * kBlock + p * kPage, 2048), Slice(img, kBlock + p * kPage, 2048)), "")
                << "page " << p << " of physical block " << c.logical1;
    }
}

// A fault of a block or page the job never reaches (outside the preview's
// blocks; the power-up scan reads pages 0 and 1 of every block, so the flip
// is on page 5) is named as unused, and so is one whose @N the job never
// got to; one that took effect is not.
TEST_F(RunJob, FaultsTheJobNeverReachedAreNamed) {
    const std::string report = d / "r.json";
    std::string out, err;
    int rc = Nandprog({"run",      job,
                       "--chips",  chips,
                       "--image",  image,
                       "--blocks", "4",
                       "--report", report,
                       "--fault",  "erase:1:30",
                       "--fault",  "program:0:10:3",
                       "--fault",  "flip:0:20:5:2",
                       "--fault",  "program:1:3",
                       "--fault",  "program:0:2:0@5"},
                      &out, &err);
    EXPECT_EQ(rc, 1) << out << err;  // program:1:3 fails socket index 1
    EXPECT_EQ(err,
              "nandprog: warning: fault \"erase:1:30\" was never reached: the job did not erase that block of socket "
              "index 1\n"
              "nandprog: warning: fault \"program:0:10:3\" was never reached: the job did not program that page of "
              "socket index 0\n"
              "nandprog: warning: fault \"flip:0:20:5:2\" was never reached: the job did not read that page of socket "
              "index 0\n"
              "nandprog: warning: fault \"program:0:2:0@5\" never took effect: the job did program that page of "
              "socket index 0 1 time(s)\n"
              "nandprog: socket index(es) failed: 1 (program)\n");
    EXPECT_NE(ReadAll(report).find("\"unused_faults\": [\n    \"erase:1:30\",\n    \"program:0:10:3\",\n    "
                                   "\"flip:0:20:5:2\",\n    \"program:0:2:0@5\"\n  ]"),
              std::string::npos);
}

// The zone, boot-area, read-back, table-block and table-page schemes chosen
// by id in a job file: each erases, programs and verifies a chip whose block
// 1 is marked at spare byte 53 of pages 0 and 1 (where "1000 Logical Block
// Skip" looks with "Bad Block Marker Offset" 1; the others look at byte 0 and
// find no bad block).
TEST(RunJobSchemes, ChosenByIdInAJobFile) {
    struct Case {
        const char* job;
        const char* name;
        const char* bad;
    } cases[] = {
        {"Bad block handling type = 53\n", "Techsonic Mode4 style", "bad blocks: none\n"},
        {"Bad block handling type = 72\n", "Techsonic Mode5 style", "bad blocks: none\n"},
        {"Bad block handling type = 39\n", "Skip PalmOne", "bad blocks: none\n"},
        {"Bad block handling type = 21\nBad Block Marker Offset = 1\n", "1000 Logical Block Skip", "bad blocks: 1\n"},
        {"Bad block handling type = 54\n", "1000 Logical Block Skip 2.0", "bad blocks: none\n"},
        {"Bad block handling type = 127\n", "PAN No Map style", "bad blocks: none\n"},
        {"Bad block handling type = 140\n", "BBM_ReadBack", "bad blocks: none\n"},
        {"Bad block handling type = 169\n\"# of Allowable Bad Blocks in Boot Area\" = 10\n", "PAN No Map Config style",
         "bad blocks: none\n"},
    };
    TestDir d;
    const std::string chips = d / "chips", job = d / "job.txt", image = d / "image.bin";
    std::string out, err;
    const std::vector<uint8_t> img = MakeImage(2);
    WriteFile(image, std::string(img.begin(), img.end()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New chips each time: a scheme that finds no mark erases block 1.
        std::filesystem::remove_all(chips);
        ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "1", "--bad", "0:1", "--mark", "bytes:53"}, &out, &err),
                  0)
            << err;
        WriteFile(job, c.job);
        const std::string report = d / "report.json";
        int rc = Nandprog({"run", job, "--chips", chips, "--image", image, "--ops", "erase,program,verify", "--blocks",
                           "4", "--fpga", "0x0008", "--report", report},
                          &out, &err);
        ASSERT_EQ(rc, 0) << out << err;
        EXPECT_NE(out.find("socket index 0 (socket 4): pass"), std::string::npos) << out;
        EXPECT_NE(out.find(c.bad), std::string::npos) << out;
        EXPECT_NE(ReadAll(report).find(std::string("\"Bad blocking scheme = ") + c.name + "\""), std::string::npos);
    }
}
