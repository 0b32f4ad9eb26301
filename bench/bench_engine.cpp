// The engine's own speed on the null board: per registered scheme with its
// example job, pages programmed and verified per second on the page engine
// (accelerated FPGA) and on the register-driven path (standard FPGA). Each
// iteration programs or verifies one window of four blocks (256 pages); the
// counters give wall time per page and bus accesses per page. Instruction
// counts per page come from bench/callgrind.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/engine_session.h"

namespace {

constexpr uint32_t kWindowBlocks = 4;

void RunEngine(benchmark::State& state, uint32_t scheme, bool page_engine, bool program) {
    std::unique_ptr<perf::EngineSession> s;
    try {
        s.reset(new perf::EngineSession(scheme, page_engine, kWindowBlocks));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        for (auto _ : state) {
        }
        return;
    }
    int result = 0;
    auto before = s->Board().Stats();
    try {
        // The first program after power-up does its first-run work.
        s->Program(0, 1);
        before = s->Board().Stats();
        for (auto _ : state) {
            result |= program ? s->Program(0, kWindowBlocks) : s->Verify(0, kWindowBlocks);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const auto& after = s->Board().Stats();
    const double pages = static_cast<double>(
        program ? (page_engine ? after.sm_programs - before.sm_programs : after.programs - before.programs)
                : (page_engine ? after.sm_compares - before.sm_compares : after.reads - before.reads));
    state.counters["pages"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["accesses_per_page"] =
        pages > 0 ? static_cast<double>(after.accesses - before.accesses) / pages : 0.0;
    state.SetBytesProcessed(static_cast<int64_t>(pages) * perf::kPageBytes);
    if (result != 0) state.SkipWithError(("operation answered " + std::to_string(result)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The schemes register themselves before main, at the module's start-up.
    ose::AttachCurrentThread("host");
    for (const perf::Scheme& sc : perf::RegisteredSchemes()) {
        for (int pe = 1; pe >= 0; --pe) {
            for (int prog = 1; prog >= 0; --prog) {
                const std::string name = std::string("BM_Engine/") + std::to_string(sc.id) + "/" +
                                         (pe ? "page_engine" : "register") + "/" + (prog ? "program" : "verify");
                const uint32_t id = sc.id;
                benchmark::RegisterBenchmark(name.c_str(), [id, pe, prog](benchmark::State& st) {
                    RunEngine(st, id, pe != 0, prog != 0);
                })->Unit(benchmark::kMicrosecond);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
