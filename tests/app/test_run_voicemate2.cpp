// The two "Voicemate2" layouts chosen by id in a job file and run through
// `nandprog run` (erase, program, verify) on four chips with different
// factory-bad blocks: every socket passes, and each socket's management page
// is page 0 of block 0 and of the first block of its first group, which the
// socket's bad blocks move. The run covers the fixed regions (90 blocks).
#include <gtest/gtest.h>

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
    std::string job;
    const char* bad;   // --bad: socket index:block
    uint32_t copy[4];  // the block holding the page's second copy, per socket
};

TEST(RunVoicemate2, ChosenByIdInAJobFile) {
    // clang-format off
    const JobCase cases[] = {
        // P0 = 65, or 67 where block 66 is bad.
        {51, "Bad block handling type = 51\nBB: max allowed = 40\nVerify Level = 100\n", "0:5,1:66,2:70,3:80",
         {65, 67, 65, 65}},
        // S0 = 65, or 66 where block 65 is bad.
        {65, ReadAll(std::string(NAND_SOURCE_DIR) + "/examples/voicemate2_languages.job"), "0:5,1:65,2:70,3:80",
         {65, 66, 65, 65}},
    };
    // clang-format on
    TestDir d;
    std::vector<uint8_t> img(4 * kBlock, 0xFF);
    for (uint64_t p = 0; p < 4 * 64; ++p)
        for (uint64_t i = 0; i < 2048; ++i) img[p * kPage + i] = static_cast<uint8_t>(p * 5 + i * 11 + (i >> 7));
    const std::string image = d / "image.bin";
    WriteFile(image, std::string(img.begin(), img.end()));
    const std::vector<uint8_t> marker = {'V', 'o', 'i', 'c', 'e', 'm', 'a', 't', 'e', '2'};
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string chips = d / ("chips" + std::to_string(c.id)), job = d / "job.txt";
        std::string out;
        ASSERT_EQ(Nandprog({"chips", "new", chips, "--bad", c.bad}, &out), 0) << out;
        WriteFile(job, c.job);
        const int rc = Nandprog({"run", job, "--chips", chips, "--image", image, "--ops", "erase,program,verify",
                                 "--blocks", "90", "--fpga", "0xF111"},
                                &out);
        ASSERT_EQ(rc, 0) << out;
        for (int s = 0; s < 4; ++s) {
            const std::string name = nandprog::ChipFilePath(chips, s);
            EXPECT_EQ(ReadAt(name, 0, 10), marker) << "socket " << s;
            EXPECT_EQ(ReadAt(name, c.copy[s] * kBlock, 10), marker) << "socket " << s;
            // Page 1 of logical block 1 is the image's, on block 1.
            const std::vector<uint8_t> want(img.begin() + kBlock + kPage, img.begin() + kBlock + kPage + 2048);
            EXPECT_EQ(ReadAt(name, kBlock + kPage, 2048), want) << "socket " << s;
        }
        EXPECT_NE(out.find("socket index 3 (socket 1): pass"), std::string::npos) << out;
        EXPECT_NE(out.find("socket index 1 (socket 3): pass"), std::string::npos) << out;
    }
}

}  // namespace
