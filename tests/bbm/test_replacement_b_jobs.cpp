// nandprog run with "WSP NAND Training", "MTK_MTD_MP" (HIFFS), "Lexmark RBA
// style" and "HYUNDAI" chosen by id in their example jobs: four sockets
// with different factory-bad blocks, erase, program and verify of a preview
// of the first blocks; the Lexmark job programmed again with its table read
// back from the chips.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/ChipDir.h"
#include "app/Nandprog.h"
#include "tests/app/RunNandprog.h"
#include "tests/app/TestDir.h"

namespace {

constexpr uint64_t kPage = 2112, kBlock = 64 * kPage;

std::vector<uint8_t> Image(uint32_t blocks) {
    std::vector<uint8_t> img(blocks * kBlock, 0xFF);
    for (uint64_t p = 0; p < blocks * 64ull; ++p)
        for (uint64_t i = 0; i < 2048; ++i) img[p * kPage + i] = static_cast<uint8_t>(p * 7 + i * 3 + (i >> 8));
    return img;
}

// The example job with its scheme id set to `id`.
std::string ExampleJob(const char* name, uint32_t id) {
    std::istringstream in(ReadAll(std::string(NAND_SOURCE_DIR) + "/examples/" + name));
    std::string text, line;
    while (std::getline(in, line))
        text +=
            (line.rfind("Bad block handling type", 0) == 0 ? "Bad block handling type = " + std::to_string(id) : line) +
            "\n";
    return text;
}

struct Job {
    const char* name;
    uint32_t id;
    const char* file;  // the example job
    // Where logical block 3 lands per socket (bad blocks 0:1, 1:3, 2:9, 3:2).
    std::vector<uint32_t> block3;
};

TEST(ReplacementRuns, EachSchemeRunsFromItsJobFile) {
    // Skip style below the first bad block, replacements from each reserve.
    const Job jobs[] = {
        {"WSP NAND Training", 148, "wsp.job", {3, 1966, 3, 3}},
        {"MTK_MTD_MP", 214, "sample.job", {3, 2047, 3, 3}},
        {"Lexmark RBA style", 222, "lexmark_rba.job", {3, 2047, 3, 3}},
        {"HYUNDAI", 218, "sample.job", {3, 2045, 3, 3}},
    };
    for (const Job& j : jobs) {
        SCOPED_TRACE(j.name);
        TestDir d;
        const std::string chips = d / "chips", job = d / "job.txt", image = d / "image.bin", report = d / "report.json";
        std::string out;
        ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "4", "--bad", "0:1,1:3,2:9,3:2"}, &out), 0) << out;
        WriteFile(job, ExampleJob(j.file, j.id));
        std::vector<uint8_t> img = Image(8);
        // A Lexmark image leaves the table sector (page 63, bytes 1,024 ..
        // 1,535 of block 0) erased: its bytes past the entries stay the
        // image's and are read back as entries.
        if (j.id == 222) std::fill(img.begin() + 63 * kPage + 1024, img.begin() + 63 * kPage + 1536, 0xFF);
        WriteFile(image, std::string(img.begin(), img.end()));
        ASSERT_EQ(Nandprog({"run", job, "--chips", chips, "--image", image, "--ops", "erase,program,verify", "--blocks",
                            "8", "--report", report},
                           &out),
                  0)
            << out;
        EXPECT_NE(ReadAll(report).find(std::string("Bad blocking scheme = ") + j.name), std::string::npos);
        for (int s = 0; s < 4; ++s) {
            EXPECT_NE(out.find("socket index " + std::to_string(s) + " (socket " + std::to_string(4 - s) + "): pass"),
                      std::string::npos)
                << out;
            EXPECT_EQ(ReadAt(nandprog::ChipFilePath(chips, s), j.block3[s] * kBlock, kBlock),
                      std::vector<uint8_t>(img.begin() + 3 * kBlock, img.begin() + 4 * kBlock))
                << "socket " << s;
        }
        if (j.id != 222) continue;
        // Programmed chips: the table in block 0 names the bad blocks, also
        // when the job accepts nothing else.
        std::string strict = ExampleJob(j.file, j.id);
        strict.replace(strict.find("bad block detection = 2"), 23, "bad block detection = 1");
        WriteFile(job, strict);
        ASSERT_EQ(Nandprog({"run", job, "--chips", chips, "--image", image, "--ops", "verify", "--blocks", "8"}, &out),
                  0)
            << out;
    }
}

}  // namespace
