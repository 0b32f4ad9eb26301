// nandprog run with bad input: a clear one-line error, exit status 2, and
// nothing changed (the chip file is not touched, nothing is written).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/ChipDir.h"
#include "app/Nandprog.h"
#include "tests/app/RunNandprog.h"
#include "tests/app/TestDir.h"

using namespace nandprog;
namespace fs = std::filesystem;

namespace {}  // namespace

// Takes one valid chip and job, runs a table of commands that each have one thing wrong, and
// compares the chip with its state from before the runs.
TEST(RunInput, BadInputIsRefusedAndChangesNothing) {
    TestDir d;
    const std::string chips = d / "chips", job = d / "job.txt", out_dir = d / "out", report = d / "r.json";
    std::string out, err;
    ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "1", "--bad", "0:3"}, &out, &err), 0) << err;
    const std::string chip = ChipFilePath(chips, 0);
    const auto chip_time = fs::last_write_time(chip);
    // Pages 0 and 1 of block 3, the one made bad above: 3 * 64 pages of 2112 bytes put its start
    // at byte 405504.
    const std::vector<uint8_t> chip_mark = ReadAt(chip, 3 * 64 * 2112, 2 * 2112);

    WriteFile(job, "Bad block handling type = 1\n");
    WriteFile(d / "badjob.txt", "# job\nBad block handling type = 1\nVerify Level 100\n");
    WriteFile(d / "good.bin", std::string(2 * 2112, '\x5A'));
    WriteFile(d / "zero.bin", "");
    // One byte short of two pages, 4223 instead of 4224, so only the whole-page rule is broken.
    WriteFile(d / "short.bin", std::string(2 * 2112 - 1, '\x5A'));
    fs::create_directories(d / "empty");
    fs::create_directories(d / "small");
    fs::create_directories(d / "dangling");
    // Socket 0 gets a valid chip file so that the link for socket 1 is the only thing wrong. An
    // existence test that follows links reports such a link as absent, which would look the same
    // as an empty socket.
    fs::copy_file(chip, d / "dangling/socket0.bin");
    fs::create_symlink(d / "gone.bin", d / "dangling/socket1.bin");
    WriteFile(d / "small/socket0.bin", std::string(1000, '\xFF'));
    // Larger than the device by one page (sparse: costs no disk space).
    WriteFile(d / "huge.bin", "");
    // The size is still a whole number of pages, so this image reaches the capacity limit instead
    // of failing the page rule: 2048 * 64 * 2112 is 276824064.
    fs::resize_file(d / "huge.bin", 276824064ull + 2112);

    // The two fault rows with a bad socket fail differently: erase:4:1 is no valid spec at all,
    // while busy:1 is well formed but the directory holds only socket 0.
    struct Case {
        std::vector<std::string> args;
        const char* want;
    } cases[] = {
        {{"run", d / "nojob.txt", "--chips", chips}, "cannot open job file"},
        {{"run", d / "badjob.txt", "--chips", chips}, "badjob.txt: line 3: expected 'name = value'"},
        {{"run", job, "--chips", chips, "--ops", "erase,zap"}, "unknown operation \"zap\""},
        {{"run", job, "--chips", d / "nodir"}, "does not exist"},
        {{"run", job, "--chips", d / "empty"}, "missing chip file"},
        {{"run", job, "--chips", d / "small"}, "has 1000 bytes, not 276824064"},
        {{"run", job, "--chips", d / "dangling"}, "socket1.bin is a symbolic link to a missing file"},
        {{"run", job, "--chips", chips, "--image", d / "short.bin"}, "not a whole number of 2112-byte pages"},
        {{"run", job, "--chips", chips, "--image", d / "huge.bin"}, "more than the device's 276824064"},
        {{"run", job, "--chips", chips, "--image", d / "none.bin"}, "does not exist"},
        {{"run", job, "--chips", chips, "--image", ""}, "--image needs a file name"},
        {{"run", job, "--chips", chips, "--image", d / "zero.bin"}, "zero.bin is empty"},
        {{"run", job, "--chips", chips, "--fault", "flip:0:1"}, "bad fault \"flip:0:1\""},
        {{"run", job, "--chips", chips, "--fault", "erase:4:1"}, "bad fault \"erase:4:1\""},
        {{"run", job, "--chips", chips, "--fault", "busy:1"}, "names socket index 1"},
        {{"run", job, "--chips", chips, "--ops", "read"}, "needs --out DIR"},
        {{"run", job, "--chips", chips, "--fpga", "0x10F111"}, "design code is 16 bits"},
    };
    for (Case& c : cases) {
        c.args.push_back("--report");
        c.args.push_back(report);
        // After the two additions, the third word from the end is the case's own last word. It is
        // "read" only in the row that expects the missing --out message, so that row must not be
        // given one.
        if (c.args[c.args.size() - 3] != "read") {
            c.args.push_back("--out");
            c.args.push_back(out_dir + "_x");
        }
        EXPECT_EQ(Nandprog(c.args, &out, &err), 2) << c.want;
        EXPECT_NE(err.find(c.want), std::string::npos) << "want: " << c.want << "\ngot: " << err;
        // One line naming the problem (usage text only for command-line errors).
        EXPECT_EQ(err.rfind("nandprog: ", 0), 0u) << err;
        EXPECT_FALSE(fs::exists(report)) << c.want;
    }
    EXPECT_FALSE(fs::exists(out_dir));
    EXPECT_TRUE(fs::last_write_time(chip) == chip_time);
    // A write within the clock's resolution could leave the file time unchanged, so the marked
    // pages and the file size are compared as well.
    EXPECT_EQ(ReadAt(chip, 3 * 64 * 2112, 2 * 2112), chip_mark);
    EXPECT_EQ(fs::file_size(chip), 276824064u);
}
