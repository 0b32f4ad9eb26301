// The system's engine on the simulated programmer, as a job drives it: the
// chips see only legal command chains (no protocol error) on every FPGA
// generation, the first blocks hold the image, and a chip fault never passes
// silently.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/hw.h"
#include "platform/ose.h"
#include "programmer/host/Job.h"
#include "programmer/host/JobHost.h"
#include "programmer/sim/sim_programmer.h"

namespace {

// Jobs are run through the host layer against a simulated four-socket programmer, and its chips
// are then inspected directly. The fixture builds the image and the programmer and installs the
// programmer as the global bus; a test plants its faults, and Run then sets up a host and a
// runner, executes the listed operations in order and collects what they reported. The programmer
// outlives Run, so a test can compare chip pages with the image and ask for protocol errors
// afterwards. Faults must be planted before Run, because the whole job is over when it returns.
constexpr uint32_t kJobBlocks = 2;
constexpr uint64_t kBlockBytes = uint64_t{sim::kPagesPerBlock} * sim::kPageBytes;

std::vector<uint8_t> MakeImage() {
    std::vector<uint8_t> img(kJobBlocks * kBlockBytes, 0xFF);
    // The spare bytes stay 0xFF, so no page of the image carries a bad-block mark at column 2048.
    // The i >> 11 term shifts the pattern as the offset grows, which helps to tell pages apart:
    // page 0 starts with 0x00, while page 1 starts at offset 2112 with 2112 * 7 + 3, whose low
    // byte is 0xC3.
    for (uint64_t i = 0; i < img.size(); ++i)
        if (i % sim::kPageBytes < sim::kPageMainBytes) img[i] = static_cast<uint8_t>(i * 7 + (i >> 11) * 3);
    return img;
}

struct Gen {
    uint16_t code;
    uint8_t rev;
};

// The results stand in the order of the requested operations and stay empty when initialization
// raised an error. The failures cover the whole job, so a test tells the operations apart by
// dev_op.
struct JobOutcome {
    std::vector<host::JobOpResult> results;
    std::vector<host::SocketFailure> failures;
    std::vector<uint8_t> read;  // what Read windows brought back
};

class EngineJob : public ::testing::TestWithParam<Gen> {
protected:
    void SetUp() override {
        ose::AttachCurrentThread("host");
        image = MakeImage();
        sim::SimProgrammer::Config cfg;
        cfg.fpga_code = GetParam().code;
        cfg.fpga_revision = GetParam().rev;
        prog = std::make_unique<sim::SimProgrammer>(cfg);
        // The bus is a plain pointer to an object that the fixture owns. It has to be installed
        // before Run creates the host and the runner.
        hw::SetBus(prog.get());
        // A factory-bad block outside the job on socket 2.
        prog->Chip(2).MarkFactoryBad(7);
    }
    // The programmer is a fixture member and is destroyed after TearDown, so the global bus is
    // cleared first and is not left pointing at a dead object.
    void TearDown() override { hw::SetBus(nullptr); }

    // Runs a job from load to unload and hands back copies of what it left, since the host and the
    // runner end with this call. The pairs in extra are set after the standard parameters and
    // before the runner loads.
    JobOutcome Run(const std::vector<host::JobOp>& ops,
                   const std::vector<std::pair<const char*, uint32_t>>& extra = {}) {
        JobOutcome out;
        host::JobHost h(*prog, image, sim::kDeviceBytes);
        h.SetJobType(JOB_TYPE_PROGRAM);
        h.SetParam("Bad block handling type", 1);
        h.SetParam("BB: max allowed", 40);
        h.SetParam("Verify Level", 100);
        h.SetParam("Error bits allowed in one page", 0);
        h.SetParam("Check BB Marker In DataFile", 1);
        for (const auto& p : extra) h.SetParam(p.first, p.second);
        h.SetSockets(0xF);
        // Blocks from 2 up are switched off for erase and program, which keeps the job to its two
        // blocks. The index does not pin down physical blocks: the skipped-block test expects
        // socket 2 to hold logical block 1 in physical block 2.
        for (uint32_t b = kJobBlocks; b < sim::kDeviceBlocks; ++b) {
            h.SectorEnableSet(SECTOR_OP_ERASE, b, 0);
            h.SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
        }
        host::JobSettings js;
        js.job_blocks = kJobBlocks;
        js.window_blocks = kJobBlocks;
        // Bytes asked for beyond the image are answered with 0xFF, the erased value, so a read
        // that runs over the end stays inside the vector.
        js.image = [this](uint64_t off, uint8_t* dst, uint64_t n) {
            for (uint64_t i = 0; i < n; ++i) dst[i] = off + i < image.size() ? image[off + i] : 0xFF;
        };
        js.sim_clock_ns = [this] { return prog->NowNs(); };
        // Pieces are appended in the order they arrive and the two leading arguments are ignored,
        // so the result equals the image only if the data comes in ascending order without gaps.
        // The lambda holds a reference to out, which lives until the runner is finished.
        js.read_sink = [&out](uint32_t, uint32_t, const uint8_t* d, uint64_t n) {
            out.read.insert(out.read.end(), d, d + n);
        };
        js.set_dev_op = [&h](AlgorithmTypes::DEV_OP_E op) { h.SetCurDevOp(op); };
        host::JobRunner runner(h, js);
        std::string err;
        host::JobError jerr;
        // These checks are EXPECT and not ASSERT because a fatal assertion needs a function
        // returning void.
        EXPECT_TRUE(runner.Load(&err)) << err;
        EXPECT_TRUE(runner.Initialize(&jerr)) << jerr.text;
        // After a raised initialization error no operation is run. The empty result list then
        // stops the caller at its check of the list's size, before it indexes into it.
        if (!jerr.raised)
            for (host::JobOp op : ops) out.results.push_back(runner.Run(op));
        runner.Unload();
        out.failures = h.Failures();
        return out;
    }

    // The total count decides the test; the event details are printed to help with diagnosis, at
    // most three per socket so that a derailed command chain does not flood the log.
    void ExpectNoProtocolErrors() {
        for (int s = 0; s < 4; ++s) {
            const sim::NandChip& c = prog->Chip(s);
            EXPECT_EQ(c.ErrorCount(), 0u) << "socket " << s;
            for (size_t i = 0; i < c.Events().size() && i < 3; ++i)
                ADD_FAILURE() << "socket " << s << ": " << sim::ProtocolErrorName(c.Events()[i].kind) << " value 0x"
                              << std::hex << int{c.Events()[i].value} << " row 0x" << c.Events()[i].row << " column 0x"
                              << c.Events()[i].column << std::dec << " cycle " << c.Events()[i].cycle;
        }
    }

    std::vector<uint8_t> image;
    std::unique_ptr<sim::SimProgrammer> prog;
};

// The register-driven path and the page engine.
class EngineJobTwoPaths : public EngineJob {};

// The ID check reports success as 1, while the other operations checked here report it as 0. All
// 128 job pages are compared on every socket, spare bytes included. The time bound is 2 * 64 *
// 200,000 ns, so programming must take at least 25.6 ms of device time.
TEST_P(EngineJob, EraseProgramVerifyUseOnlyLegalChains) {
    const JobOutcome o = Run(
        {host::JobOp::IdCheck, host::JobOp::Erase, host::JobOp::BlankCheck, host::JobOp::Program, host::JobOp::Verify});
    ASSERT_EQ(o.results.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(o.results[i].error.raised) << host::JobOpName(o.results[i].op) << ": " << o.results[i].error.text;
        EXPECT_TRUE(o.results[i].ran) << host::JobOpName(o.results[i].op);
    }
    EXPECT_EQ(o.results[0].result, 1);  // ID check passed
    EXPECT_EQ(o.results[2].result, 0);
    EXPECT_EQ(o.results[3].result, 0);
    EXPECT_EQ(o.results[4].result, 0);
    EXPECT_TRUE(o.failures.empty());
    ExpectNoProtocolErrors();
    for (int s = 0; s < 4; ++s) {
        std::vector<uint8_t> page(sim::kPageBytes);
        for (uint32_t row = 0; row < kJobBlocks * sim::kPagesPerBlock; ++row) {
            prog->Chip(s).CopyPage(row, page.data());
            ASSERT_TRUE(std::equal(page.begin(), page.end(), image.begin() + row * sim::kPageBytes))
                << "socket " << s << " row " << row;
        }
    }
    // The device time is the data sheet's: at least tPROG for every page.
    EXPECT_GE(o.results[3].sim_ns, uint64_t{kJobBlocks} * sim::kPagesPerBlock * 200000);
}

// Socket 2 has to shift while its neighbours do not. The bad block takes up rows 64 to 127, so
// logical row 64 is looked for in physical row 128 and row 127 in row 191. Socket 3 serves as the
// control with unshifted rows.
TEST_P(EngineJobTwoPaths, FactoryBadBlockIsSkippedAndKept) {
    prog->Chip(2).MarkFactoryBad(1);
    const JobOutcome o = Run({host::JobOp::Erase, host::JobOp::Program, host::JobOp::Verify, host::JobOp::Read});
    ASSERT_EQ(o.results.size(), 4u);
    for (const host::JobOpResult& r : o.results) {
        EXPECT_FALSE(r.error.raised) << host::JobOpName(r.op) << ": " << r.error.text;
        EXPECT_EQ(r.result, 0) << host::JobOpName(r.op);
    }
    for (const host::SocketFailure& f : o.failures)
        ADD_FAILURE() << "failure op " << f.dev_op << " mask 0x" << std::hex << int{f.socket_mask} << " address 0x"
                      << f.address << " expected 0x" << f.expected;
    ExpectNoProtocolErrors();
    // Socket 2: logical block 1 in physical block 2; block 1 keeps its mark.
    std::vector<uint8_t> page(sim::kPageBytes);
    for (uint32_t row = 0; row < kJobBlocks * sim::kPagesPerBlock; ++row) {
        const uint32_t phys = row < sim::kPagesPerBlock ? row : row + sim::kPagesPerBlock;
        prog->Chip(2).CopyPage(phys, page.data());
        ASSERT_TRUE(std::equal(page.begin(), page.end(), image.begin() + row * sim::kPageBytes)) << "row " << row;
        prog->Chip(3).CopyPage(row, page.data());
        ASSERT_TRUE(std::equal(page.begin(), page.end(), image.begin() + row * sim::kPageBytes)) << "row " << row;
    }
    // Page answers null for a page with nothing stored, so this also catches an erase that wiped
    // the mark, before the pointer is indexed.
    ASSERT_NE(prog->Chip(2).Page(sim::kPagesPerBlock), nullptr);
    EXPECT_EQ(prog->Chip(2).Page(sim::kPagesPerBlock)[sim::kPageMainBytes], 0x00);
    // The read through the single-socket port brings the image back.
    EXPECT_TRUE(o.read == image) << "read " << o.read.size() << " bytes";
}

// The kByte0 mark zeroes a single byte, column 2048 of row 64, and stores nothing in row 65. The
// zeros in the rest of these two pages therefore have to come from the job.
TEST_P(EngineJobTwoPaths, FillBadBlockWithZero) {
    prog->Chip(0).MarkFactoryBad(1, sim::BadMark::kByte0);
    const JobOutcome o = Run({host::JobOp::Erase, host::JobOp::Program}, {{"Fill bad block with zero", 1}});
    ASSERT_EQ(o.results.size(), 2u);
    for (const host::JobOpResult& r : o.results) EXPECT_EQ(r.result, 0) << host::JobOpName(r.op) << r.error.text;
    EXPECT_TRUE(o.failures.empty());
    ExpectNoProtocolErrors();
    // Pages 0 and 1 of the bad block are 0x00 on socket 0 only, spare included.
    for (uint32_t row : {64u, 65u}) {
        ASSERT_NE(prog->Chip(0).Page(row), nullptr);
        for (uint32_t c = 0; c < sim::kPageBytes; ++c) ASSERT_EQ(prog->Chip(0).Page(row)[c], 0x00) << row << " " << c;
    }
    // Socket 1 has a good block 1 and must hold image data there. The expected byte is 0xC6
    // (offset 135,168 gives 0 from the first term and 66 * 3 from the second), so a zero fill that
    // reached this socket would show.
    EXPECT_EQ(prog->Chip(1).Page(64)[0], image[64 * sim::kPageBytes]);
}

// Sockets 0 to 2 may not appear in any failure mask. For socket 3 the loop accepts a failure from
// any operation but needs at least one from the ID check. Zero cycles on chip 3 show that the
// absent chip was never driven, and the image in chip 0 shows that the job went on.
TEST_P(EngineJobTwoPaths, AbsentSocketFailsTheIdCheckOnly) {
    prog->SetPresent(3, false);
    const JobOutcome o = Run({host::JobOp::IdCheck, host::JobOp::Erase, host::JobOp::Program, host::JobOp::Verify});
    ASSERT_EQ(o.results.size(), 4u);
    bool id_fail = false;
    for (const host::SocketFailure& f : o.failures) {
        EXPECT_EQ(f.socket_mask & 0x7, 0) << "op " << f.dev_op;
        id_fail |= f.dev_op == AlgorithmTypes::DEV_OP_IDCHECK && (f.socket_mask & 0x8);
    }
    EXPECT_TRUE(id_fail);
    ExpectNoProtocolErrors();
    EXPECT_EQ(prog->Chip(3).Stats().cycles, 0u);
    std::vector<uint8_t> page(sim::kPageBytes);
    prog->Chip(0).CopyPage(3, page.data());
    EXPECT_TRUE(std::equal(page.begin(), page.end(), image.begin() + 3 * sim::kPageBytes));
}

// The fault sits in block 1, page 5 of socket 1, which is row 69 and mask bit 0x2. The operations'
// result values are left unchecked; what counts is the failure record and the socket it names.
TEST_P(EngineJob, FailingProgramIsReported) {
    prog->Chip(1).SetProgramFault(1, 5);
    const JobOutcome o = Run({host::JobOp::Erase, host::JobOp::Program, host::JobOp::Verify});
    ASSERT_EQ(o.results.size(), 3u);
    bool socket1 = false;
    for (const host::SocketFailure& f : o.failures) {
        EXPECT_EQ(f.socket_mask & ~0x2, 0) << "only socket 1 fails";
        // Reported by the program itself, not only by the verify after it.
        socket1 |= (f.socket_mask & 0x2) != 0 && f.dev_op == AlgorithmTypes::DEV_OP_PROGRAM;
    }
    EXPECT_TRUE(socket1) << "the failed page passed silently";
    ExpectNoProtocolErrors();
}

// Test names may hold just letters, digits and underscores and must be unique in a suite, hence
// code and revision together, as in fpga_F111_rev6.
std::string GenName(const ::testing::TestParamInfo<Gen>& i) {
    char b[32];
    std::snprintf(b, sizeof b, "fpga_%04X_rev%d", i.param.code, i.param.rev);
    return std::string(b);
}

// Tests written for EngineJobTwoPaths belong to that suite alone, although it derives from
// EngineJob. Code 0x0008 has no page engine and so covers the register-driven path; 0xF111 covers
// the engine.
INSTANTIATE_TEST_SUITE_P(Generations, EngineJobTwoPaths, ::testing::Values(Gen{0x0008, 0}, Gen{0xF111, 6}), GenName);

// The clean job and the failing program run on four generations. A new generation needs an entry
// here, and one in the list above if it should also run the bad-block and absent-socket tests.
INSTANTIATE_TEST_SUITE_P(Generations, EngineJob,
                         ::testing::Values(Gen{0x0008, 0}, Gen{0xF111, 6}, Gen{0xF110, 3}, Gen{0xF112, 2}), GenName);

}  // namespace
