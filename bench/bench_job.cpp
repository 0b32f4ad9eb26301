// Whole jobs on the simulated programmer through the engine: erase, program
// and verify of a device in four sockets, on the page engine (accelerated
// FPGA 0xF111), on the streaming FPGA (0xF112: program and verify stream the
// image from mass storage) and on the register-driven path (standard FPGA), with the
// sample job (scheme "Skip Bad Blocks"). Counters: wall time and simulated
// device time of each operation (the device time of the operation alone:
// the power-up and power-down around it, measured by an ID check job, are
// taken off), the data-sheet limit of the same work (data transfer at 25 ns
// a byte, tPROG 200 us, tR 25 us, tBERS 1.5 ms, summed over every page
// programmed and read and every block erased, as a chip counted them: the
// scheme decides how many blocks the image takes, and the whole-device erase
// also erases the blocks beyond them), how far the device time is above it, and the wall time of program
// plus verify. BM_Job/<engine>/full is the whole device (2,048 blocks,
// 1.1 GB of content over the four chips); BM_Job/<engine>/16 the first 16
// blocks, for a short run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine_session.h"
#include "programmer/host/Job.h"
#include "programmer/host/JobHost.h"
#include "programmer/sim/sim_programmer.h"

namespace {

constexpr double kByteNs = 25, kProgUs = 200, kReadUs = 25, kEraseMs = 1.5;

const std::vector<uint8_t>& Image(uint32_t blocks) {
    static std::vector<uint8_t> image;
    const size_t bytes = static_cast<size_t>(blocks) * perf::kBlockBytes;
    if (image.size() != bytes) {
        image.assign(bytes, 0xFF);
        perf::FillImage(image.data(), 0, image.size());
    }
    return image;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

enum class Engine { kPageEngine, kStreaming, kRegister };

const char* EngineName(Engine e) {
    switch (e) {
    case Engine::kPageEngine: return "page_engine";
    case Engine::kStreaming: return "streaming";
    case Engine::kRegister: return "register";
    }
    return "";
}

void RunJob(benchmark::State& state, Engine engine, uint32_t blocks) {
    const std::vector<uint8_t>& image = Image(blocks);
    for (auto _ : state) {
        sim::SimProgrammer::Config cfg;
        cfg.fpga_code = engine == Engine::kPageEngine ? 0xF111 : engine == Engine::kStreaming ? 0xF112 : 0x0008;
        cfg.fpga_revision = engine == Engine::kPageEngine ? 6 : engine == Engine::kStreaming ? 2 : 0;
        auto prog = std::make_unique<sim::SimProgrammer>(cfg);
        hw::SetBus(prog.get());
        host::JobHost host(*prog, image, sim::kDeviceBytes);
        host.SetJobType(JOB_TYPE_PROGRAM);
        for (const perf::JobParam& p : perf::ExampleJob(1, nullptr)) {
            if (p.text) host.SetStringParam(p.name, p.str);
            else host.SetParam(p.name, p.value);
        }
        host.SetSockets(0xF);
        for (uint32_t b = blocks; b < sim::kDeviceBlocks; ++b) {
            host.SectorEnableSet(SECTOR_OP_ERASE, b, 0);
            host.SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
        }
        host::JobSettings js;
        js.job_blocks = blocks;
        js.image = [&image](uint64_t off, uint8_t* dst, uint64_t n) {
            for (uint64_t i = 0; i < n; ++i) dst[i] = off + i < image.size() ? image[off + i] : 0xFF;
        };
        js.sim_clock_ns = [&prog] { return prog->NowNs(); };
        js.set_dev_op = [&host](AlgorithmTypes::DEV_OP_E op) { host.SetCurDevOp(op); };

        host::JobRunner runner(host, js);
        std::string err;
        host::JobError jerr;
        if (!runner.Load(&err) || !runner.Initialize(&jerr)) {
            state.SkipWithError(("set-up failed: " + err + jerr.text).c_str());
            break;
        }
        // Power-up and power-down around every operation: an ID check job.
        const sim::NandChip::Counters c0 = prog->Chip(0).Stats();
        const host::JobOpResult frame = runner.Run(host::JobOp::IdCheck);
        const uint64_t frame_reads = prog->Chip(0).Stats().page_reads - c0.page_reads;
        double wall[3] = {}, device[3] = {};
        bool failed = frame.error.raised || frame.result != 1;
        if (failed) state.SkipWithError("ID check failed");
        const host::JobOp ops[3] = {host::JobOp::Erase, host::JobOp::Program, host::JobOp::Verify};
        // The work each operation did on the chips (socket 0 stands for all four).
        uint64_t erased = 0, programmed = 0, read = 0;
        for (int i = 0; i < 3 && !failed; ++i) {
            const sim::NandChip::Counters before = prog->Chip(0).Stats();
            const auto t0 = std::chrono::steady_clock::now();
            const host::JobOpResult r = runner.Run(ops[i]);
            wall[i] = Seconds(std::chrono::steady_clock::now() - t0);
            device[i] = (static_cast<double>(r.sim_ns) - static_cast<double>(frame.sim_ns)) / 1e9;
            const sim::NandChip::Counters& after = prog->Chip(0).Stats();
            if (ops[i] == host::JobOp::Erase) erased = after.erases - before.erases;
            if (ops[i] == host::JobOp::Program) programmed = after.programs - before.programs;
            if (ops[i] == host::JobOp::Verify) read = after.page_reads - before.page_reads - frame_reads;
            if (r.error.raised || r.result != 0) {
                state.SkipWithError(
                    (std::string(host::JobOpName(ops[i])) + " failed: " + std::to_string(r.result) + " " + r.error.text)
                        .c_str());
                failed = true;
            }
        }
        runner.Unload();
        hw::SetBus(nullptr);
        if (failed) break;
        const double transfer_s = perf::kPageBytes * kByteNs * 1e-9;
        const double sheet = static_cast<double>(erased) * kEraseMs * 1e-3 +
                             static_cast<double>(programmed) * (transfer_s + kProgUs * 1e-6) +
                             static_cast<double>(read) * (transfer_s + kReadUs * 1e-6);
        const double dev = device[0] + device[1] + device[2];
        state.counters["erase_wall_s"] = wall[0];
        state.counters["erase_device_s"] = device[0];
        state.counters["program_wall_s"] = wall[1];
        state.counters["program_device_s"] = device[1];
        state.counters["verify_wall_s"] = wall[2];
        state.counters["verify_device_s"] = device[2];
        state.counters["device_s"] = dev;
        state.counters["blocks_erased"] = static_cast<double>(erased);
        state.counters["pages_programmed"] = static_cast<double>(programmed);
        state.counters["pages_verified"] = static_cast<double>(read);
        state.counters["datasheet_s"] = sheet;
        state.counters["device_over_datasheet_pct"] = 100.0 * (dev - sheet) / sheet;
        state.counters["prog_verify_wall_s"] = wall[1] + wall[2];
    }
}

}  // namespace

int main(int argc, char** argv) {
    ose::AttachCurrentThread("host");
    for (Engine e : {Engine::kPageEngine, Engine::kStreaming, Engine::kRegister}) {
        for (uint32_t blocks : {16u, 2048u}) {
            const std::string name =
                std::string("BM_Job/") + EngineName(e) + "/" + (blocks == 2048 ? "full" : std::to_string(blocks));
            benchmark::RegisterBenchmark(name.c_str(), [e, blocks](benchmark::State& st) { RunJob(st, e, blocks); })
                ->Iterations(1)
                ->Unit(benchmark::kSecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
