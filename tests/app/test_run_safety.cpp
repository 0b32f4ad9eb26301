// What nandprog must never do to the user's files: leave a chip file short,
// torn or mixed after an interruption or a failed write; let two runs work on
// one chip directory; report a save that failed as done; overwrite an input
// with its report.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app/ChipDir.h"
#include "app/ChipJournal.h"
#include "app/Nandprog.h"
#include "tests/app/RunNandprog.h"
#include "tests/app/TestDir.h"

using namespace nandprog;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kPage = 2112, kBlock = 64 * kPage, kChipBytes = 2048 * kBlock;

// One block of the image: main areas of 0x5A bytes, blank spare areas (a
// spare byte 0 other than 0xFF would be a bad-block mark).
std::vector<uint8_t> ImageBlock() {
    std::vector<uint8_t> b(kBlock, 0xFF);
    for (uint64_t p = 0; p < 64; ++p) std::fill(b.begin() + p * kPage, b.begin() + p * kPage + 2048, 0x5A);
    return b;
}

// Two blank chips with block 3 factory-bad on both, a "Skip Bad Blocks" job
// and a one-block image.
class RunSafety : public ::testing::Test {
protected:
    void SetUp() override {
        std::string out, err;
        ASSERT_EQ(Nandprog({"chips", "new", chips, "--sockets", "2", "--bad", "0:3,1:3"}, &out, &err), 0) << err;
        WriteFile(job, "Bad block handling type = 1\n");
        const std::vector<uint8_t> img = ImageBlock();
        WriteFile(image, std::string(img.begin(), img.end()));
    }

    std::vector<std::string> Run(std::vector<std::string> extra = {}) const {
        std::vector<std::string> a = {"run", job, "--chips", chips, "--image", image, "--blocks", "2"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    // Each chip file is whole and holds either the blank chip or the
    // programmed one (block 0 the image); the factory mark of block 3 is kept.
    void ExpectChipsWholeOldOrNew(const char* when) {
        for (int s = 0; s < 2; ++s) {
            const std::string f = ChipFilePath(chips, s);
            SCOPED_TRACE(std::string(when) + ", " + f);
            ASSERT_EQ(fs::file_size(f), kChipBytes);
            const std::vector<uint8_t> b0 = ReadAt(f, 0, kBlock);
            const bool old_content = b0 == std::vector<uint8_t>(kBlock, 0xFF);
            const bool new_content = b0 == ImageBlock();
            EXPECT_TRUE(old_content || new_content);
            EXPECT_EQ(ReadAt(f, 3 * kBlock + 2048, 64), std::vector<uint8_t>(64, 0x00));
        }
    }

    TestDir d;
    const std::string chips = d / "chips", job = d / "job.txt", image = d / "image.bin";
};

// Runs nandprog in a child process; answers its exit status.
template <typename F>
int InChild(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST_F(RunSafety, AKilledRunLeavesEveryChipFileWholeOldOrNew) {
    // Killed as soon as the save begins (a chip file changes or a new file
    // appears beside them), a little later, and much later: never a short or
    // torn file.
    auto dir_state = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(chips)) names.push_back(e.path().string());
        std::error_code ec;
        return std::make_pair(names.size(), fs::last_write_time(ChipFilePath(chips, 0), ec));
    };
    for (int delay_ms : {0, 30, 300}) {
        const auto quiet = dir_state();
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::string out, err;
            ::_exit(Nandprog(Run(), &out, &err));
        }
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        int status = 0;
        bool ended = false;
        while (dir_state() == quiet && std::chrono::steady_clock::now() < give_up) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        // What a run on the directory sees: first it completes a save the
        // killed run committed (or drops one it did not).
        std::string out, err;
        EXPECT_EQ(Nandprog({"run", job, "--chips", chips, "--ops", "idcheck"}, &out, &err), 0) << err;
        ExpectChipsWholeOldOrNew(("killed " + std::to_string(delay_ms) + " ms into the save").c_str());
        EXPECT_FALSE(fs::exists(JournalPath(chips)));
        // The next run starts cleanly and finishes what was lost.
        EXPECT_EQ(Nandprog(Run(), &out, &err), 0) << err;
        EXPECT_FALSE(fs::exists(ChipFilePath(chips, 0) + ".tmp"));
        EXPECT_FALSE(fs::exists(JournalPath(chips)));
        ExpectChipsWholeOldOrNew("after the next run");
        EXPECT_EQ(ReadAt(ChipFilePath(chips, 1), 0, kBlock), ImageBlock());
        // Back to blank for the next round.
        EXPECT_EQ(Nandprog({"run", job, "--chips", chips, "--ops", "erase", "--blocks", "2"}, &out, &err), 0) << err;
    }
}

// Stopped at each moment of the save: the chip files a run then sees are
// both the blank chips (stopped before the journal was committed) or both
// the programmed ones (after). The job changes block 0 of each chip: 64
// pages, so socket index 0's records and pages come first, 1 to 64.
TEST_F(RunSafety, AStopAtEachMomentOfTheSaveLeavesOldOrNewChips) {
    static SaveStep stop_step;
    static uint64_t stop_n;
    struct Case {
        SaveStep step;
        uint64_t n;
        bool new_content;
        const char* what;
    } cases[] = {
        {SaveStep::kJournalRecord, 1, false, "the journal's first record"},
        {SaveStep::kJournalRecord, 128, false, "the journal's last record, before its commit"},
        {SaveStep::kJournalCommitted, 128, true, "the journal committed"},
        {SaveStep::kPageInPlace, 1, true, "the first page in place"},
        {SaveStep::kPageInPlace, 70, true, "socket index 1's sixth page in place"},
        {SaveStep::kChipsFlushed, 128, true, "every page in place, the journal not yet removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stop_step = c.step;
        stop_n = c.n;
        const int rc = InChild([&] {
            SetSaveStepHook([](SaveStep step, uint64_t n) {
                if (step == stop_step && n == stop_n) ::raise(SIGKILL);
            });
            std::string o, e;
            return Nandprog(Run(), &o, &e);
        });
        EXPECT_EQ(rc, 128 + SIGKILL);
        std::string out, err;
        EXPECT_EQ(Nandprog({"run", job, "--chips", chips, "--ops", "idcheck"}, &out, &err), 0) << err;
        EXPECT_FALSE(fs::exists(JournalPath(chips)));
        ExpectChipsWholeOldOrNew(c.what);
        const std::vector<uint8_t> want = c.new_content ? ImageBlock() : std::vector<uint8_t>(kBlock, 0xFF);
        for (int s = 0; s < 2; ++s) EXPECT_EQ(ReadAt(ChipFilePath(chips, s), 0, kBlock), want) << "socket index " << s;
        EXPECT_EQ(Nandprog({"run", job, "--chips", chips, "--ops", "erase", "--blocks", "2"}, &out, &err), 0) << err;
    }
}

// A journal that is not whole (cut short, or a byte changed) is dropped and
// touches no chip file; a whole one is written into them.
TEST_F(RunSafety, OnlyAWholeCommittedJournalIsWrittenIntoTheChips) {
    const int rc = InChild([&] {
        SetSaveStepHook([](SaveStep step, uint64_t) {
            if (step == SaveStep::kJournalCommitted) ::raise(SIGKILL);
        });
        std::string o, e;
        return Nandprog(Run(), &o, &e);
    });
    ASSERT_EQ(rc, 128 + SIGKILL);
    const std::string journal = ReadAll(JournalPath(chips));
    // 16 bytes of header, 128 records of 8 + 2,112 bytes, 24 of commit.
    ASSERT_EQ(journal.size(), 16u + 128u * 2120u + 24u);
    struct Case {
        const char* what;
        std::string content;
        bool applied;
    } cases[] = {
        {"without its last byte", journal.substr(0, journal.size() - 1), false},
        {"without its commit record", journal.substr(0, journal.size() - 24), false},
        {"a page byte changed", journal, false},
        {"a row beyond the device", journal, false},
        {"whole", journal, true},
    };
    cases[2].content[16 + 8 + 100] ^= 0x01;
    cases[3].content[16 + 4 + 3] = 0x7F;  // row of the first record, high byte
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(JournalPath(chips), c.content);
        std::string out, err;
        EXPECT_EQ(Nandprog({"run", job, "--chips", chips, "--ops", "idcheck"}, &out, &err), 0) << err;
        EXPECT_FALSE(fs::exists(JournalPath(chips)));
        const std::vector<uint8_t> want = c.applied ? ImageBlock() : std::vector<uint8_t>(kBlock, 0xFF);
        for (int s = 0; s < 2; ++s) EXPECT_EQ(ReadAt(ChipFilePath(chips, s), 0, kBlock), want) << "socket index " << s;
        ExpectChipsWholeOldOrNew(c.what);
    }
}

TEST_F(RunSafety, AFailedSaveIsReportedAndLeavesTheOldFiles) {
    // A file-size limit makes every write past 64 KiB fail, as a full disk
    // does: the save's journal of two blocks per chip (270 KB each) cannot
    // be written; the report stays below it.
    const std::string report = d / "r.json";
    std::string out, err;
    const int rc = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {1u << 16, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 99;
        std::string o, e;
        const int r = Nandprog(Run({"--report", report}), &o, &e);
        // The child's output goes back through a file.
        WriteFile(d / "child.txt", o + "\n--\n" + e);
        return r;
    });
    ASSERT_NE(rc, 99) << "setrlimit refused";
    EXPECT_EQ(rc, kExitJobError);
    const std::string text = ReadAll(d / "child.txt");
    EXPECT_NE(text.find("(NOT all saved)"), std::string::npos) << text;
    EXPECT_NE(text.find("not saved: write failed: " + ChipFilePath(chips, 0)), std::string::npos) << text;
    EXPECT_NE(text.find("not saved: write failed: " + ChipFilePath(chips, 1)), std::string::npos) << text;
    EXPECT_NE(text.find("nandprog: chip file(s) not saved: "), std::string::npos) << text;
    const std::string json = ReadAll(report);
    EXPECT_NE(json.find("\"chip_file_state\": \"not saved\""), std::string::npos) << json;
    EXPECT_EQ(json.find("\"chip_file_state\": \"saved\""), std::string::npos) << json;
    ExpectChipsWholeOldOrNew("after the failed save");
    EXPECT_EQ(ReadAt(ChipFilePath(chips, 0), 0, kBlock), std::vector<uint8_t>(kBlock, 0xFF));
    EXPECT_FALSE(fs::exists(ChipFilePath(chips, 0) + ".tmp"));
}

TEST_F(RunSafety, ADirectoryThatCannotBeWrittenIsRefusedBeforeTheJob) {
    // Read-only for a user who is not its owner (root writes everywhere, so
    // the run is made as nobody).
    fs::permissions(chips, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(d.str(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const auto before = fs::last_write_time(ChipFilePath(chips, 0));
    const int rc = InChild([&] {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 99;
        std::string o, e;
        const int r = Nandprog(Run(), &o, &e);
        if (e.find("chip directory " + chips + " cannot be written") == std::string::npos) return 98;
        return r;
    });
    fs::permissions(chips, fs::perms::owner_all, fs::perm_options::add);
    ASSERT_NE(rc, 99) << "cannot drop privileges";
    EXPECT_NE(rc, 98) << "refused with another message";
    EXPECT_EQ(rc, kExitJobError);
    EXPECT_TRUE(fs::last_write_time(ChipFilePath(chips, 0)) == before);
}

TEST_F(RunSafety, ASecondRunOnTheSameDirectoryIsRefusedAtOnce) {
    ChipDirLock held;
    std::string error, out, err;
    ASSERT_TRUE(held.Acquire(chips, &error)) << error;
    const auto before = fs::last_write_time(ChipFilePath(chips, 0));
    EXPECT_EQ(Nandprog(Run(), &out, &err), kExitJobError);
    EXPECT_EQ(err, "nandprog: chip directory " + chips + " is in use by another nandprog (try again when it ends)\n");
    EXPECT_TRUE(fs::last_write_time(ChipFilePath(chips, 0)) == before);
    // chips new takes the same lock.
    const std::string other = d / "other";
    fs::create_directories(other);
    ChipDirLock held_other;
    ASSERT_TRUE(held_other.Acquire(other, &error)) << error;
    EXPECT_EQ(Nandprog({"chips", "new", other, "--sockets", "1"}, &out, &err), kExitJobError);
    EXPECT_NE(err.find("is in use by another nandprog"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(ChipFilePath(other, 0)));
}

TEST_F(RunSafety, TheReportNeverReplacesAnInput) {
    fs::create_hard_link(job, d / "job-link.txt");
    const std::string job_before = ReadAll(job);
    struct Case {
        std::string report;
        const char* want;
    } cases[] = {
        {ChipFilePath(chips, 0), "is a chip file"},
        {ChipFilePath(chips, 1), "is a chip file"},
        {d / "chips/../chips/socket1.bin", "is a chip file"},
        {job, "is the job file"},
        {d / "job-link.txt", "is the job file"},
        {image, "is the image"},
    };
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(Nandprog(Run({"--report", c.report}), &out, &err), kExitJobError) << c.report;
        EXPECT_NE(err.find(c.want), std::string::npos) << err;
    }
    EXPECT_EQ(ReadAll(job), job_before);
    EXPECT_EQ(fs::file_size(ChipFilePath(chips, 0)), kChipBytes);
    EXPECT_EQ(fs::file_size(image), kBlock);
}

TEST_F(RunSafety, AReadAppearsUnderItsNameOnlyWhenWhole) {
    const std::string out_dir = d / "out", final_name = out_dir + "/read-socket0.bin";
    std::string out, err;
    ASSERT_EQ(Nandprog(Run(), &out, &err), 0) << err;
    // Killed while the read is under way: nothing under the final name.
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::string o, e;
        ::_exit(Nandprog({"run", job, "--chips", chips, "--ops", "read", "--out", out_dir}, &o, &e));
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int status = 0;
    bool ended = false;
    while (!fs::exists(final_name + ".part") && std::chrono::steady_clock::now() < give_up) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        EXPECT_FALSE(fs::exists(final_name));
    }
    // A whole read: the final name holds the device, no temporary is left.
    EXPECT_EQ(Nandprog({"run", job, "--chips", chips, "--ops", "read", "--blocks", "1", "--out", out_dir}, &out, &err),
              0)
        << err;
    EXPECT_EQ(ReadAt(final_name, 0, kBlock), ImageBlock());
    EXPECT_FALSE(fs::exists(final_name + ".part"));
    EXPECT_NE(out.find("read socket index 0 into " + final_name), std::string::npos) << out;
}
