// Skip-style schemes chosen by their id in a job file and run through
// `nandprog run` (erase, program, verify) on two chips with factory-bad
// blocks: one with a mandatory parameter of its own, one with two parameters
// of the framework, one that programs a single block and one that pins block
// 0 and erases through its translation. The job names the scheme, both
// sockets pass, and logical block 1 of the image lands on the second good
// block of each chip. (Full-size chip files: a few runs only.)
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/ChipDir.h"
#include "app/Nandprog.h"
#include "tests/app/RunNandprog.h"
#include "tests/app/TestDir.h"

namespace {

constexpr uint64_t kPage = 2112, kBlock = 64 * kPage;

struct JobCase {
    uint32_t id;
    const char* name;
    const char* extra;   // further job lines
    const char* bad;     // --bad: socket index:block
    uint32_t second[2];  // physical block of logical block 1 per socket
};

TEST(RunSkipSchemes, ChosenByIdInAJobFile) {
    // clang-format off
    const JobCase cases[] = {
        {60, "Skip with Specail Bad Block Mark", "Bad Block Marker Offset = 3\n", "0:1,1:2", {2, 1}},
        {94, "Skip with Required Good Blocks",
         "Required good block area: Start block = 8\nRequired good block area: Number of blocks = 2\n",
         "0:1,1:2", {2, 1}},
        {209, "Block 0 Only", "", "0:1,1:2", {2, 1}},
        {254, "Skip with Check image ECC", "", "0:1,1:2", {2, 1}},
    };
    // clang-format on
    TestDir d;
    std::vector<uint8_t> img(2 * kBlock, 0xFF);
    for (uint64_t p = 0; p < 2 * 64; ++p)
        for (uint64_t i = 0; i < 2048; ++i) img[p * kPage + i] = static_cast<uint8_t>(p * 7 + i * 13 + (i >> 8));
    const std::string image = d / "image.bin";
    WriteFile(image, std::string(img.begin(), img.end()));
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string chips = d / ("chips" + std::to_string(c.id)), job = d / "job.txt";
        std::string out;
        ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "2", "--bad", c.bad}, &out), 0) << out;
        WriteFile(job, "Bad block handling type = " + std::to_string(c.id) + "\n" + c.extra);
        const std::string report = d / "report.json";
        const int rc = Nandprog({"run", job, "--chips", chips, "--image", image, "--ops", "erase,program,verify",
                                 "--blocks", "16", "--fpga", "0xF111", "--report", report},
                                &out);
        ASSERT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("socket index 0 (socket 4): pass"), std::string::npos) << out;
        EXPECT_NE(out.find("socket index 1 (socket 3): pass"), std::string::npos) << out;
        std::ifstream f(report);
        std::stringstream r;
        r << f.rdbuf();
        EXPECT_NE(r.str().find(std::string("\"Bad blocking scheme = ") + c.name + "\""), std::string::npos);
        // Logical block 1, page 0, main area: where the scheme put it (209
        // programs block 0 alone: its second block stays blank).
        const std::vector<uint8_t> want(img.begin() + kBlock, img.begin() + kBlock + 2048);
        for (int s = 0; s < 2; ++s) {
            const std::vector<uint8_t> got = ReadAt(nandprog::ChipFilePath(chips, s), c.second[s] * kBlock, 2048);
            if (c.id == 209) EXPECT_EQ(got, std::vector<uint8_t>(2048, 0xFF)) << "socket " << s;
            else EXPECT_EQ(got, want) << "socket " << s << " block " << c.second[s];
        }
    }
}

// The streaming run cannot leave a page out: an MLC scheme's job on the
// streaming FPGA stops with 553, and runs with "Disable Zorbex" set (the
// README's advice).
TEST(RunSkipSchemes, UnprogrammedPagesNeedZorbexDisabledOnTheStreamingFpga) {
    TestDir d;
    std::vector<uint8_t> img(2 * kBlock, 0xFF);
    for (uint64_t p = 0; p < 2 * 64; ++p)
        for (uint64_t i = 0; i < 2048; ++i) img[p * kPage + i] = static_cast<uint8_t>(p * 5 + i);
    const std::string image = d / "image.bin", chips = d / "chips", job = d / "job.txt";
    WriteFile(image, std::string(img.begin(), img.end()));
    std::string out;
    ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "1"}, &out), 0) << out;
    const std::vector<std::string> run = {"run", job,        "--chips", chips,    "--image",
                                          image, "--blocks", "4",       "--fpga", "0xF112"};
    WriteFile(job, "Bad block handling type = 98\n");
    EXPECT_EQ(Nandprog(run, &out), 2) << out;
    EXPECT_NE(out.find("nandprog: error 553 in program (core/stdnand_zx.cpp line 8913): buf_p != data_pp[0]"),
              std::string::npos)
        << out;
    WriteFile(job, "Bad block handling type = 98\nDisable Zorbex = 1\n");
    EXPECT_EQ(Nandprog(run, &out), 0) << out;
    // Pages 2 to 5 of block 0 stay erased.
    const std::vector<uint8_t> page2 = ReadAt(nandprog::ChipFilePath(chips, 0), 2 * kPage, kPage);
    EXPECT_EQ(page2, std::vector<uint8_t>(kPage, 0xFF));
}

}  // namespace
