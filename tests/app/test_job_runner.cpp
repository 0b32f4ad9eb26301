// The job driver against an algorithm object of the test's own: the call
// order of a job, the image windows, errors caught at each call.
#include <gtest/gtest.h>

#include <cstring>

#include "include/FlashAlg64"
#include "programmer/host/Host.h"
#include "programmer/host/Job.h"

namespace {

// Drives host::JobRunner with a recording algorithm in place of a real one. Fixture supplies the
// host API, the job settings and callbacks that produce the image and collect what is read. The
// runner calls FakeAlg, which logs the name of each call and copies each window it is handed, and
// the tests then compare these logs with the JobOpResult. Each test sets the API pointer on the
// algorithm and hands the algorithm to the runner before calling Run.
constexpr uint32_t kBlockBytes = 16;

// What one Program, Verify or Read call was given. The bytes are copied at the time of the call,
// so later writes to the runner's buffer don't change them.
struct Window {
    uint32_t first, num, offset, offset_hi;
    uint64_t bytes, stream_pos;
    uint8_t source;
    std::vector<uint8_t> data;
};

// Program, Verify, Read and PowerUp/PowerDown recorded; Erase, IDCheck and
// BlankCheck are left to FlashAlg64's defaults (error 33).
class FakeAlg : public FlashAlg64 {
public:
    FakeAlg() : FlashAlg64(nullptr, nullptr, nullptr, ALGO_TYPE_FLASH, PROG_API_TYPE_DEFAULT) {}
    void PowerUp() override {
        // Logged before the error is raised, so a failed power-up still shows in the call list.
        calls.push_back("PowerUp");
        if (fail_power_up) ProgApiPtrGet()->ErrorRaise(553, 4052, "core/stdnand.cpp", "Unknown error calling ResetDie");
    }
    void PowerDown() override { calls.push_back("PowerDown"); }
    void Initialize() override { calls.push_back("Initialize"); }
    int Program(ImagePageInfo& ipi) override { return Take("Program", ipi); }
    int Verify(ImagePageInfo& ipi) override { return Take("Verify", ipi); }
    int Read(ImagePageInfo& ipi) override {
        // Take must come first: it records the buffer as the runner handed it over, before the
        // next line writes to it.
        int r = Take("Read", ipi);
        // Only one block is filled, whatever the window's size, and its value tells which block
        // the window started at: 0xA2 for a window starting at block 2.
        std::memset(ipi.beg_data_p, static_cast<int>(0xA0 + ipi.first_blk), kBlockBytes);  // the first block read
        return r;
    }
    // Returns the configured answer on call number answer_at, counted from 1 over all three
    // operations, and 0 otherwise. With answer_at left at 0 it never matches, because the window
    // is added before the comparison.
    int Take(const char* op, ImagePageInfo& ipi) {
        calls.push_back(op);
        Window w{ipi.first_blk,
                 ipi.num_blks,
                 ipi.data_offset,
                 ipi.data_offset_hi,
                 static_cast<uint64_t>(ipi.end_data_p - ipi.beg_data_p) + 1,
                 ipi.stream_pos,
                 ipi.data_source,
                 {}};
        // end_data_p points at the last byte, not past it, hence the + 1 here and in the byte
        // count above.
        w.data.assign(ipi.beg_data_p, ipi.end_data_p + 1);
        windows.push_back(w);
        return windows.size() == answer_at ? answer : 0;
    }
    ProgAPI* ProgApiPtrGet() { return m_api_p_for_test; }
    // Passes the pointer on to the base class and keeps a second copy, which PowerUp uses to raise
    // its error.
    void ProgApiPtrSet(ProgAPI* api) override {
        FlashAlg64::ProgApiPtrSet(api);
        m_api_p_for_test = api;
    }

    std::vector<std::string> calls;
    std::vector<Window> windows;
    size_t answer_at = 0;
    int answer = 0;
    bool fail_power_up = false;
    ProgAPI* m_api_p_for_test = nullptr;
};

// The callbacks made by Settings capture this, so the fixture must outlive the runner; the tests
// declare it first for that reason to hold.
struct Fixture {
    host::Host api;
    FakeAlg alg;
    std::vector<AlgorithmTypes::DEV_OP_E> devops;
    std::vector<std::vector<uint8_t>> read;
    uint64_t clock = 0;
    host::JobSettings Settings(uint32_t blocks, uint32_t window) {
        host::JobSettings s;
        s.device_blocks = 8;
        s.block_bytes = kBlockBytes;
        s.job_blocks = blocks;
        s.window_blocks = window;
        // Each image byte is the low 8 bits of its own offset, so a window filled from the wrong
        // place is noticed.
        s.image = [](uint64_t off, uint8_t* dst, uint64_t n) {
            for (uint64_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(off + i);
        };
        s.set_dev_op = [this](AlgorithmTypes::DEV_OP_E op) { devops.push_back(op); };
        // Copies the bytes, so the test can look at them after the run.
        s.read_sink = [this](uint32_t, uint32_t, const uint8_t* d, uint64_t n) { read.emplace_back(d, d + n); };
        // Each reading moves the clock on by 1000 ns, so two successive readings differ by exactly
        // the 1000 that the Program test expects.
        s.sim_clock_ns = [this] { return clock += 1000; };
        return s;
    }
};

}  // namespace

TEST(JobRunner, ProgramHandsTheImageOverInWindows) {
    Fixture f;
    f.alg.ProgApiPtrSet(&f.api);
    host::JobRunner run(f.api, f.Settings(5, 2));
    run.UseAlgorithmForTest(&f.alg);
    host::JobError e;
    // Initialize is a separate step that Run doesn't take by itself: the tests that leave it out
    // see their call list begin with PowerUp.
    ASSERT_TRUE(run.Initialize(&e));
    host::JobOpResult r = run.Run(host::JobOp::Program);
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.result, 0);
    EXPECT_FALSE(r.error.raised);
    EXPECT_EQ(r.windows, 3u);
    EXPECT_EQ(f.alg.calls,
              (std::vector<std::string>{"Initialize", "PowerUp", "Program", "Program", "Program", "PowerDown"}));
    ASSERT_EQ(f.alg.windows.size(), 3u);
    // Five blocks in windows of two give blocks 0-1, 2-3 and a short last window with block 4
    // alone, at byte offsets 0, 32 and 64.
    const uint32_t first[] = {0, 2, 4}, num[] = {2, 2, 1};
    for (size_t i = 0; i < 3; ++i) {
        const Window& w = f.alg.windows[i];
        EXPECT_EQ(w.first, first[i]);
        EXPECT_EQ(w.num, num[i]);
        EXPECT_EQ(w.offset, first[i] * kBlockBytes);
        EXPECT_EQ(w.offset_hi, 0u);
        EXPECT_EQ(w.bytes, num[i] * kBlockBytes);
        EXPECT_EQ(w.stream_pos, ~uint64_t{0});
        EXPECT_EQ(w.source, 0);
        for (size_t k = 0; k < w.data.size(); ++k) ASSERT_EQ(w.data[k], static_cast<uint8_t>(w.offset + k));
    }
    for (auto op : f.devops) EXPECT_TRUE(op == AlgorithmTypes::DEV_OP_PROGRAM || op == AlgorithmTypes::DEV_OP_NONE);
    // Whatever was set during the run, the device operation must be back at NONE when it ends.
    EXPECT_EQ(f.devops.back(), AlgorithmTypes::DEV_OP_NONE);
    EXPECT_EQ(r.sim_ns, 1000u);
}

TEST(JobRunner, AFailingWindowEndsTheOperationWithItsAnswer) {
    Fixture f;
    f.alg.ProgApiPtrSet(&f.api);
    // Eight blocks make four windows; the second one answers 11, so the last two must not be
    // handed over.
    f.alg.answer_at = 2;
    f.alg.answer = 11;
    host::JobRunner run(f.api, f.Settings(8, 2));
    run.UseAlgorithmForTest(&f.alg);
    host::JobOpResult r = run.Run(host::JobOp::Verify);
    EXPECT_EQ(r.result, 11);
    EXPECT_EQ(r.windows, 2u);
    EXPECT_EQ(f.alg.calls.back(), "PowerDown");
}

TEST(JobRunner, ReadWindowsStartBlankAndGoToTheSink) {
    Fixture f;
    f.alg.ProgApiPtrSet(&f.api);
    host::JobRunner run(f.api, f.Settings(3, 2));
    run.UseAlgorithmForTest(&f.alg);
    host::JobOpResult r = run.Run(host::JobOp::Read);
    EXPECT_EQ(r.result, 0);
    ASSERT_EQ(f.alg.windows.size(), 2u);
    // Recorded before the fake wrote its block, so this shows that the runner fills a read buffer
    // with 0xFF first.
    for (const Window& w : f.alg.windows) EXPECT_EQ(w.data, std::vector<uint8_t>(w.bytes, 0xFF));
    ASSERT_EQ(f.read.size(), 2u);
    std::vector<uint8_t> want0(2 * kBlockBytes, 0xFF), want1(kBlockBytes, 0xFF);
    // The first window has two blocks and only block 0 is written, so its second half keeps 0xFF.
    // The second window is block 2 alone and is filled completely.
    std::fill(want0.begin(), want0.begin() + kBlockBytes, 0xA0);
    std::fill(want1.begin(), want1.end(), 0xA2);
    EXPECT_EQ(f.read[0], want0);
    EXPECT_EQ(f.read[1], want1);
}

TEST(JobRunner, ErrorsAreCaughtAtEachCallAndPowerDownStillRuns) {
    {
        // An operation the algorithm does not build: FlashAlg64's default, error 33.
        Fixture f;
        f.alg.ProgApiPtrSet(&f.api);
        host::JobRunner run(f.api, f.Settings(8, 2));
        run.UseAlgorithmForTest(&f.alg);
        host::JobOpResult r = run.Run(host::JobOp::Erase);
        // The operation counts as run because power-up succeeded, even though the call itself
        // raised an error.
        EXPECT_TRUE(r.ran);
        ASSERT_TRUE(r.error.raised);
        EXPECT_EQ(r.error.call, "erase");
        EXPECT_EQ(r.error.code, 33);
        EXPECT_EQ(r.error.line, 53);
        EXPECT_EQ(r.error.file, "include/FlashAlg64");
        // Erase is missing from the list because the fake doesn't override it and so has nothing
        // that logs it.
        EXPECT_EQ(f.alg.calls, (std::vector<std::string>{"PowerUp", "PowerDown"}));
    }
    {
        Fixture f;
        f.alg.ProgApiPtrSet(&f.api);
        f.alg.fail_power_up = true;
        host::JobRunner run(f.api, f.Settings(8, 2));
        run.UseAlgorithmForTest(&f.alg);
        host::JobOpResult r = run.Run(host::JobOp::Program);
        // An error in PowerUp keeps the operation from being called at all, so no window is
        // recorded, yet PowerDown still follows.
        EXPECT_FALSE(r.ran);
        ASSERT_TRUE(r.error.raised);
        EXPECT_EQ(r.error.call, "PowerUp");
        EXPECT_EQ(r.error.code, 553);
        EXPECT_EQ(r.error.line, 4052);
        EXPECT_EQ(r.error.file, "core/stdnand.cpp");
        EXPECT_EQ(r.error.text, "Unknown error calling ResetDie");
        EXPECT_TRUE(f.alg.windows.empty());
        EXPECT_EQ(f.alg.calls, (std::vector<std::string>{"PowerUp", "PowerDown"}));
    }
}
