// nandprog run with the example job of the partition schemes: the job file's
// table (unused entries written 0xFFFFFFFF) reaches the scheme, each chip
// skips its own bad block inside the partition, and a preview of 4 blocks
// programs and verifies just those.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/ChipDir.h"
#include "app/Nandprog.h"
#include "tests/app/RunNandprog.h"
#include "tests/app/TestDir.h"

namespace {

constexpr uint64_t kPage = 2112, kBlock = 64 * kPage;

}  // namespace

TEST(RunPartitionJob, TheExampleJobProgramsEachChipAroundItsBadBlock) {
    TestDir d;
    const std::string chips = d / "chips", image = d / "image.bin", report = d / "report.json";
    const std::string job = std::string(NAND_SOURCE_DIR) + "/examples/qmp_partitions.job";
    std::string out;
    ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "2", "--bad", "0:1,1:2"}, &out), 0) << out;
    std::vector<uint8_t> img(4 * kBlock, 0xFF);
    for (uint64_t p = 0; p < 4 * 64; ++p)
        for (uint64_t i = 2; i < 2048; ++i) img[p * kPage + i] = static_cast<uint8_t>(p * 5 + i * 3);
    WriteFile(image, std::string(img.begin(), img.end()));

    ASSERT_EQ(Nandprog({"run", job, "--chips", chips, "--image", image, "--ops", "erase,program,verify", "--blocks",
                        "4", "--fpga", "0xF111", "--report", report},
                       &out),
              0)
        << out;
    std::ifstream r(report);
    std::stringstream text;
    text << r.rdbuf();
    EXPECT_NE(text.str().find("\"Bad blocking scheme = Qualcomm Multiple Partition style\""), std::string::npos);
    // Socket index 0 has block 1 bad, socket index 1 block 2: logical blocks
    // 0 .. 3 of the partition land on the good blocks in order.
    const std::vector<std::vector<uint32_t>> place = {{0, 2, 3, 4}, {0, 1, 3, 4}};
    for (int s = 0; s < 2; ++s)
        for (uint32_t l = 0; l < 4; ++l)
            EXPECT_EQ(ReadAt(nandprog::ChipFilePath(chips, s), place[s][l] * kBlock, kBlock),
                      std::vector<uint8_t>(img.begin() + l * kBlock, img.begin() + (l + 1) * kBlock))
                << "socket " << s << ", logical block " << l;
}
