// Saving chips into their files: only the pages that differ from the file
// are written, in place; a chip that differs in half its pages or more is
// replaced whole; a chip whose file could not be read is not saved.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/ChipDir.h"
#include "app/ChipJournal.h"
#include "programmer/sim/nand_chip.h"
#include "tests/app/TestDir.h"

using namespace nandprog;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kPage = 2112;

uint64_t g_in_place = 0;
void CountInPlace(SaveStep step, uint64_t) {
    if (step == SaveStep::kPageInPlace) ++g_in_place;
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// A chip directory with socket0.bin of the device size, every byte 0x00
// (a sparse file: no disk space), and a chip loaded from it.
class ChipJournal : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir);
        fs::resize_file(WriteEmpty(file), kDeviceBytes);
        std::string error;
        ASSERT_TRUE(chip.Load(file, &error)) << error;
        g_in_place = 0;
        SetSaveStepHook(CountInPlace);
    }
    void TearDown() override { SetSaveStepHook(nullptr); }
    static const std::string& WriteEmpty(const std::string& path) {
        WriteFile(path, "");
        return path;
    }
    ChipToSave Save() {
        std::vector<ChipToSave> chips = {{0, &chip, false, {}}};
        SaveChipDir(dir, &chips);
        return chips[0];
    }

    TestDir d;
    const std::string dir = d / "chips", file = ChipFilePath(dir, 0);
    sim::NandChip chip;
};

}  // namespace

TEST_F(ChipJournal, OnlyPagesThatDifferFromTheFileAreWrittenInPlace) {
    const std::vector<uint8_t> zero(kPage, 0x00), pattern(kPage, 0xA5);
    chip.SetPage(10, pattern.data());
    chip.SetPage(11, zero.data());  // changed, but what the file holds
    chip.SetPage(500, pattern.data());
    EXPECT_EQ(chip.ChangedRows(), (std::vector<uint32_t>{10, 11, 500}));
    const ino_t before = Inode(file);
    const ChipToSave c = Save();
    EXPECT_TRUE(c.saved) << c.error;
    EXPECT_EQ(g_in_place, 2u);
    EXPECT_EQ(Inode(file), before);  // the same file, written in place
    EXPECT_EQ(fs::file_size(file), kDeviceBytes);
    EXPECT_EQ(ReadAt(file, 10 * kPage, kPage), pattern);
    EXPECT_EQ(ReadAt(file, 11 * kPage, kPage), zero);
    EXPECT_EQ(ReadAt(file, 500 * kPage, kPage), pattern);
    EXPECT_EQ(ReadAt(file, 9 * kPage, kPage), zero);
    EXPECT_FALSE(fs::exists(JournalPath(dir)));
    EXPECT_TRUE(chip.ChangedRows().empty());
}

TEST_F(ChipJournal, AChipThatDiffersInHalfItsPagesIsReplacedWhole) {
    chip.EraseAll();  // every page 0xFF over a file of 0x00
    const ino_t before = Inode(file);
    const ChipToSave c = Save();
    EXPECT_TRUE(c.saved) << c.error;
    EXPECT_EQ(g_in_place, 0u);
    EXPECT_NE(Inode(file), before);  // a new file renamed over the old one
    EXPECT_EQ(fs::file_size(file), kDeviceBytes);
    EXPECT_EQ(ReadAt(file, 0, kPage), std::vector<uint8_t>(kPage, 0xFF));
    EXPECT_EQ(ReadAt(file, kDeviceBytes - kPage, kPage), std::vector<uint8_t>(kPage, 0xFF));
    EXPECT_FALSE(fs::exists(file + ".tmp"));
    EXPECT_FALSE(fs::exists(JournalPath(dir)));
}

TEST_F(ChipJournal, AChipWhoseFileCouldNotBeReadIsNotSaved) {
    // The file shrinks under the loaded chip: a page past its new end reads
    // as 0xFF and the chip carries the error.
    fs::resize_file(file, 1000 * kPage);
    std::vector<uint8_t> page(kPage);
    chip.CopyPage(2000, page.data());
    EXPECT_EQ(page, std::vector<uint8_t>(kPage, 0xFF));
    ASSERT_FALSE(chip.FileError().empty());
    EXPECT_NE(chip.FileError().find(file), std::string::npos) << chip.FileError();
    const std::vector<uint8_t> pattern(kPage, 0xA5);
    chip.SetPage(3, pattern.data());
    const ChipToSave c = Save();
    EXPECT_FALSE(c.saved);
    EXPECT_EQ(c.error, chip.FileError());
    EXPECT_EQ(ReadAt(file, 3 * kPage, kPage), std::vector<uint8_t>(kPage, 0x00));
    EXPECT_EQ(g_in_place, 0u);
}

TEST_F(ChipJournal, AChipThatFailsInPlaceIsCompletedByTheNextRecovery) {
    // A second chip whose page lies past a file-size limit: its write in
    // place fails after the journal (a few KB) is committed; the first
    // chip's page, below the limit, goes in.
    const std::string file1 = ChipFilePath(dir, 1);
    fs::resize_file(WriteEmpty(file1), kDeviceBytes);
    sim::NandChip chip1;
    std::string error;
    ASSERT_TRUE(chip1.Load(file1, &error)) << error;
    const std::vector<uint8_t> pattern(kPage, 0xA5);
    const uint32_t high_row = 100000;  // 211 MB into the file
    chip.SetPage(10, pattern.data());
    chip1.SetPage(high_row, pattern.data());
    std::vector<ChipToSave> chips = {{0, &chip, false, {}}, {1, &chip1, false, {}}};
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 1u << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    SaveChipDir(dir, &chips);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(chips[0].saved) << chips[0].error;
    EXPECT_FALSE(chips[1].saved);
    EXPECT_EQ(chips[1].error.rfind("write failed: " + file1 + ": ", 0), 0u) << chips[1].error;
    EXPECT_NE(chips[1].error.find("the next run on " + dir + " completes it"), std::string::npos) << chips[1].error;
    EXPECT_EQ(ReadAt(file, 10 * kPage, kPage), pattern);
    EXPECT_EQ(ReadAt(file1, uint64_t{high_row} * kPage, kPage), std::vector<uint8_t>(kPage, 0x00));
    ASSERT_TRUE(fs::exists(JournalPath(dir)));
    ASSERT_TRUE(RecoverChipDir(dir, &error)) << error;
    EXPECT_EQ(ReadAt(file1, uint64_t{high_row} * kPage, kPage), pattern);
    EXPECT_EQ(ReadAt(file, 10 * kPage, kPage), pattern);
    EXPECT_FALSE(fs::exists(JournalPath(dir)));
}
