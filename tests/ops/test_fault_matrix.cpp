// One fault matrix over the three program and verify engines: the
// register-driven engine (FPGA 0x0008), the page engine (0xF111) and the
// stream from mass storage (0xF112). A job of three blocks under "Skip Bad
// Blocks" on two sockets (logical block b in physical block b) runs erase,
// program and verify through the load module; socket index 1 carries the
// fault. Each row gives what each operation answers, every failure report
// (operation, socket mask, address, expected value) and, for socket index 0,
// its chip byte for byte against the image.
//
// Where the reports come from:
//  - a page's program status is collected once, just before the next page
//    goes out, at the end of a block (page engine, stream) or by the run's
//    final status check, and the report names the page that failed (block
//    << 12 | page) on every engine; the expected value is the status compare
//    value, ready | not protected (0xC0), except on the stream, which
//    reports 0;
//  - an erase status failure names the block (block << 12) with 0xC0;
//  - a chip that never gets ready fails the first device reset of the
//    power-up: a read time-out at address 0, expected 0;
//  - an ID that differs fails the power-up ID check at address 0 with the
//    ID it expected: the maker ID 0xEC for a missing chip (its bus reads
//    0xFF), the device ID 0xDA for a chip with another device ID;
//  - bit flips within "Error bits allowed in one page" pass; beyond it the
//    page fails verify: at its own address with the compare port's last
//    byte (the page's last spare byte, 0xFF) on the register-driven engine,
//    reported before the next page with the compare value the power-up's
//    last ready wait left (the ready bit, 0x40) on the page engine, and
//    before the next page with 0 on the stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LM_Phapi.h"
#include "platform/hw.h"
#include "platform/ose.h"
#include "programmer/host/Job.h"
#include "programmer/host/JobHost.h"
#include "programmer/sim/fault.h"
#include "programmer/sim/sim_programmer.h"

namespace {

constexpr uint32_t kPages = 64, kPageBytes = 2112, kJobBlocks = 3;
constexpr uint64_t kBlockBytes = uint64_t{kPages} * kPageBytes;
constexpr int kProgram = AlgorithmTypes::DEV_OP_PROGRAM, kVerify = AlgorithmTypes::DEV_OP_VERIFY,
              kErase = AlgorithmTypes::DEV_OP_ERASE, kRead = AlgorithmTypes::DEV_OP_READ,
              kId = AlgorithmTypes::DEV_OP_IDCHECK;

struct Report {
    int op;
    uint8_t mask;
    uint32_t address;
    uint16_t expected;
    bool operator==(const Report& o) const {
        return op == o.op && mask == o.mask && address == o.address && expected == o.expected;
    }
};

std::ostream& operator<<(std::ostream& os, const Report& r) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "{op %d, mask 0x%X, address 0x%X, expected 0x%X}", r.op, r.mask, r.address,
                  r.expected);
    return os << buf;
}

// What one engine shows for a row.
struct Outcome {
    int erase, program, verify;  // the operations' answers
    std::vector<Report> reports;
};

struct Row {
    const char* name;
    const char* fault;   // on socket index 1, as nandprog's --fault gives it
    Outcome engines[3];  // 0x0008, 0xF111, 0xF112
};

const uint16_t kEngines[3] = {0x0008, 0xF111, 0xF112};

// clang-format off
const Row kRows[] = {
    {"program fails on the first page of a block", "program:1:1:0",
     {{0, 0, 0, {{kProgram, 2, 0x1000, 0xC0}}},
      {0, 0, 0, {{kProgram, 2, 0x1000, 0xC0}}},
      {0, 0, 0, {{kProgram, 2, 0x1000, 0}}}}},
    {"program fails on a middle page", "program:1:1:30",
     {{0, 0, 0, {{kProgram, 2, 0x101E, 0xC0}}},
      {0, 0, 0, {{kProgram, 2, 0x101E, 0xC0}}},
      {0, 0, 0, {{kProgram, 2, 0x101E, 0}}}}},
    {"program fails on the last page of a block", "program:1:1:63",
     {{0, 0, 0, {{kProgram, 2, 0x103F, 0xC0}}},
      {0, 0, 0, {{kProgram, 2, 0x103F, 0xC0}}},
      {0, 0, 0, {{kProgram, 2, 0x103F, 0}}}}},
    {"program fails on the last page of the run", "program:1:2:63",
     {{0, 0, 0, {{kProgram, 2, 0x203F, 0xC0}}},
      {0, 0, 0, {{kProgram, 2, 0x203F, 0xC0}}},
      {0, 0, 0, {{kProgram, 2, 0x203F, 0}}}}},
    {"erase fails", "erase:1:1",
     {{0, 0, 0, {{kErase, 2, 0x1000, 0xC0}}},
      {0, 0, 0, {{kErase, 2, 0x1000, 0xC0}}},
      {0, 0, 0, {{kErase, 2, 0x1000, 0xC0}}}}},
    {"a chip that never gets ready", "busy:1",
     {{0, 0, 0, {{kRead, 2, 0, 0}}}, {0, 0, 0, {{kRead, 2, 0, 0}}}, {0, 0, 0, {{kRead, 2, 0, 0}}}}},
    {"an absent chip", "absent:1",
     {{0, 0, 0, {{kId, 2, 0, 0xEC}}}, {0, 0, 0, {{kId, 2, 0, 0xEC}}}, {0, 0, 0, {{kId, 2, 0, 0xEC}}}}},
    {"a wrong device ID", "id:1",
     {{0, 0, 0, {{kId, 2, 0, 0xDA}}}, {0, 0, 0, {{kId, 2, 0, 0xDA}}}, {0, 0, 0, {{kId, 2, 0, 0xDA}}}}},
    {"bit flips within the page's allowance", "flip:1:1:5:4", {{0, 0, 0, {}}, {0, 0, 0, {}}, {0, 0, 0, {}}}},
    {"bit flips beyond the page's allowance", "flip:1:1:5:5",
     {{0, 0, 0, {{kVerify, 2, 0x1005, 0xFF}}},
      {0, 0, 0, {{kVerify, 2, 0x1005, 0x40}}},
      {0, 0, 0, {{kVerify, 2, 0x1005, 0}}}}},
};
// clang-format on

std::vector<uint8_t> Image() {
    std::vector<uint8_t> img(kJobBlocks * kBlockBytes, 0xFF);
    for (uint64_t p = 0; p < uint64_t{kJobBlocks} * kPages; ++p)
        for (uint64_t i = 0; i < 2048; ++i) img[p * kPageBytes + i] = static_cast<uint8_t>(p * 13 + i * 5 + (i >> 7));
    return img;
}

// Runs the job; answers the outcome and leaves socket index 0's chip in *chip0.
Outcome RunRow(const Row& row, uint16_t fpga, std::vector<uint8_t>* chip0) {
    sim::SimProgrammer::Config cfg;
    cfg.fpga_code = fpga;
    cfg.fpga_revision = fpga == 0xF112 ? 2 : fpga == 0xF111 ? 6 : 0;
    sim::SimProgrammer simp(cfg);
    simp.SetPresent(2, false);
    simp.SetPresent(3, false);
    sim::Fault fault;
    std::string error;
    EXPECT_TRUE(sim::Fault::Parse(row.fault, &fault, &error)) << error;
    fault.Apply(simp);
    const std::vector<uint8_t> image = Image();
    hw::SetBus(&simp);
    host::JobHost host(simp, image, uint64_t{2048} * kBlockBytes);
    host.SetJobType(JOB_TYPE_PROGRAM);
    host.SetParam("Bad block handling type", 1);
    host.SetParam("Error bits allowed in one page", 4);
    host.SetSockets(0x3);
    for (uint32_t b = kJobBlocks; b < 2048; ++b) {
        host.SectorEnableSet(SECTOR_OP_ERASE, b, 0);
        host.SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    }
    host::JobSettings js;
    js.job_blocks = kJobBlocks;
    js.image = [&image](uint64_t off, uint8_t* dst, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) dst[i] = off + i < image.size() ? image[off + i] : 0xFF;
    };
    js.set_dev_op = [&host](AlgorithmTypes::DEV_OP_E op) { host.SetCurDevOp(op); };
    Outcome out{-1, -1, -1, {}};
    {
        host::JobRunner runner(host, js);
        std::string error;
        host::JobError je;
        EXPECT_TRUE(runner.Load(&error)) << error;
        EXPECT_TRUE(runner.Initialize(&je)) << je.text;
        int* answers[3] = {&out.erase, &out.program, &out.verify};
        const host::JobOp ops[3] = {host::JobOp::Erase, host::JobOp::Program, host::JobOp::Verify};
        for (int k = 0; k < 3; ++k) {
            const host::JobOpResult r = runner.Run(ops[k]);
            EXPECT_FALSE(r.error.raised) << host::JobOpName(ops[k]) << ": " << r.error.text;
            *answers[k] = r.result;
        }
        runner.Unload();
    }
    hw::SetBus(nullptr);
    (void)ose::DebugConsoleTake();
    for (const host::SocketFailure& f : host.Failures())
        out.reports.push_back({f.dev_op, f.socket_mask, f.address, f.expected});
    EXPECT_TRUE(host.Leaks().empty());
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
    chip0->resize(kJobBlocks * kBlockBytes);
    for (uint32_t r = 0; r < kJobBlocks * kPages; ++r) simp.Chip(0).CopyPage(r, chip0->data() + size_t{r} * kPageBytes);
    return out;
}

}  // namespace

TEST(FaultMatrix, EveryEngineReportsTheFaultAndKeepsTheOtherSocket) {
    const std::vector<uint8_t> image = Image();
    for (const Row& row : kRows)
        for (int e = 0; e < 3; ++e) {
            SCOPED_TRACE(testing::Message() << row.name << ", FPGA 0x" << std::hex << kEngines[e]);
            std::vector<uint8_t> chip0;
            const Outcome got = RunRow(row, kEngines[e], &chip0);
            const Outcome& want = row.engines[e];
            EXPECT_EQ(got.erase, want.erase);
            EXPECT_EQ(got.program, want.program);
            EXPECT_EQ(got.verify, want.verify);
            EXPECT_EQ(got.reports, want.reports);
            EXPECT_TRUE(chip0 == image) << "socket index 0 does not hold the image";
        }
}
