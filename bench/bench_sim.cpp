// The simulated programmer's speed: single register-driven bus cycles, and a
// whole device (2,048 blocks) programmed and verified in four sockets, once
// through the page state machine and once through the register-driven path,
// driving the FPGA's registers as the system's register layer does. Each
// full-device run reports its wall time and the device time the same work
// takes on the real programmer (counters *_device_s).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/FlashProgAPI.h"
#include "platform/hw.h"
#include "programmer/sim/sim_programmer.h"

namespace {

using namespace sim;
using namespace fpga_map;
namespace r = fpga_reg;

constexpr uint32_t kPatterns = 64;

std::vector<std::vector<uint8_t>> MakePatterns() {
    std::vector<std::vector<uint8_t>> p(kPatterns, std::vector<uint8_t>(kPageBytes));
    for (uint32_t k = 0; k < kPatterns; ++k)
        for (uint32_t i = 0; i < kPageBytes; ++i) p[k][i] = static_cast<uint8_t>((i * 37 + k * 11 + (i >> 5)) & 0xFF);
    return p;
}

std::unique_ptr<SimProgrammer> MakeProgrammer(uint32_t blocks = kDeviceBlocks) {
    SimProgrammer::Config c;
    c.fpga_code = 0xF111;
    c.fpga_revision = 6;
    c.chip_blocks = blocks;
    std::unique_ptr<SimProgrammer> p(new SimProgrammer(c));
    p->SetSupply(1, 330);
    p->SetPin(PIN_WP, PIN_LEVEL_HIGH);
    hw::SetBus(p.get());
    hw::Write16(kNandMode, r::kNandModeLegacyPins);
    hw::Write32(kNandCtrl, 0);  // every chip enable low
    return p;
}

inline void Cmd(uint8_t c) {
    hw::Write32(kNandCtrl, r::kNandCtrlCle);
    hw::Write16(kGangPort, c);
    hw::Write32(kNandCtrl, 0);
}

inline void Addr5(uint32_t row) {
    hw::Write32(kNandCtrl, r::kNandCtrlAle);
    for (uint32_t b : {0u, 0u, row & 0xFF, (row >> 8) & 0xFF, (row >> 16) & 0xFF})
        hw::Write16(kGangPort, static_cast<uint16_t>(b));
    hw::Write32(kNandCtrl, 0);
}

inline bool WaitReady() {
    hw::Write16(kCompValue, 0x40);
    hw::Write16(kCompMask, static_cast<uint16_t>(~0x40));
    Cmd(0x70);
    for (int i = 0; i < 1000; ++i)
        if (hw::Read16(kGangPort) == 0) return true;
    return false;
}

void ReportRun(benchmark::State& state, const SimProgrammer& p, double prog_wall, double prog_dev, double ver_wall,
               double ver_dev, bool ok) {
    state.counters["program_wall_s"] = prog_wall;
    state.counters["program_device_s"] = prog_dev;
    state.counters["verify_wall_s"] = ver_wall;
    state.counters["verify_device_s"] = ver_dev;
    uint64_t errors = 0;
    for (int s = 0; s < 4; ++s) errors += p.Chip(s).ErrorCount();
    state.counters["protocol_errors"] = static_cast<double>(errors);
    if (!ok) state.SkipWithError("verify failed");
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A whole device through the page state machine: per page the address RAM,
// a copy of the page into block RAM in 32-bit words, the start, the result.
void BM_FullDevicePageEngine(benchmark::State& state) {
    const auto patterns = MakePatterns();
    for (auto _ : state) {
        auto p = MakeProgrammer();
        hw::Write32(kFpgaBase + r::kSmConfig, 5 | 0x10 | 0x300);
        hw::Write32(kFpgaBase + r::kSmSwitchMask0, 0xFF);
        const uint32_t pages = p->Chip(0).Pages();
        auto run = [&](uint32_t start) {
            bool ok = true;
            for (uint32_t row = 0; row < pages; ++row) {
                const uint32_t bank = row & 1;
                const uint32_t w = (row & 0xFF) * 0x01010101u;
                hw::Write32(kFpgaBase + r::kAddrRam + 0x20 * bank + 0, 0);
                hw::Write32(kFpgaBase + r::kAddrRam + 0x20 * bank + 4, 0);
                hw::Write32(kFpgaBase + r::kAddrRam + 0x20 * bank + 8, w);
                hw::Write32(kFpgaBase + r::kAddrRam + 0x20 * bank + 12, ((row >> 8) & 0xFF) * 0x01010101u);
                hw::Write32(kFpgaBase + r::kAddrRam + 0x20 * bank + 16, ((row >> 16) & 0xFF) * 0x01010101u);
                const uint8_t* d = patterns[row % kPatterns].data();
                const uint32_t buf = bank ? r::kBram3 : r::kBram1;
                for (uint32_t i = 0; i < kPageBytes; i += 4)
                    hw::Write32(kFpgaBase + buf + i,
                                uint32_t{d[i]} << 24 | uint32_t{d[i + 1]} << 16 | uint32_t{d[i + 2]} << 8 | d[i + 3]);
                hw::Write32(kFpgaBase + r::kSmStartAddr, kPageBytes | (bank ? 0x20000000u | 0x4000u << 16 : 0));
                hw::Write32(kFpgaBase + r::kSmCtrl, hw::Read32(kFpgaBase + r::kSmCtrl) | start);
                while (hw::Read32(kFpgaBase + r::kSmCtrl) & 0xFF) {
                }
                if (hw::Read32(kFpgaBase + r::kSmCompQ)) ok = false;
            }
            return ok;
        };
        auto t0 = std::chrono::steady_clock::now();
        const uint64_t d0 = p->NowNs();
        bool ok = run(r::kSmStartProgram);
        auto t1 = std::chrono::steady_clock::now();
        const uint64_t d1 = p->NowNs();
        ok = run(r::kSmStartCompare1) && ok;
        auto t2 = std::chrono::steady_clock::now();
        ReportRun(state, *p, Seconds(t0, t1), (d1 - d0) * 1e-9, Seconds(t1, t2), (p->NowNs() - d1) * 1e-9, ok);
        hw::SetBus(nullptr);
    }
}
BENCHMARK(BM_FullDevicePageEngine)->Iterations(1)->Unit(benchmark::kSecond);

// A whole device through the registers: command, address, 2,112 data
// cycles, confirm and status polls per page; the verify reads each page and
// compares it word by word (compare value, gang read).
void BM_FullDeviceRegisterDriven(benchmark::State& state) {
    const auto patterns = MakePatterns();
    for (auto _ : state) {
        auto p = MakeProgrammer();
        const uint32_t pages = p->Chip(0).Pages();
        auto t0 = std::chrono::steady_clock::now();
        const uint64_t d0 = p->NowNs();
        bool ok = true;
        for (uint32_t row = 0; row < pages; ++row) {
            const uint8_t* d = patterns[row % kPatterns].data();
            Cmd(0x80);
            Addr5(row);
            for (uint32_t i = 0; i < kPageBytes; ++i) hw::Write16(kGangPort, d[i]);
            Cmd(0x10);
            ok = WaitReady() && ok;
        }
        auto t1 = std::chrono::steady_clock::now();
        const uint64_t d1 = p->NowNs();
        hw::Write16(kCompMask, 0xFF00);
        for (uint32_t row = 0; row < pages; ++row) {
            const uint8_t* d = patterns[row % kPatterns].data();
            Cmd(0x00);
            Addr5(row);
            Cmd(0x30);
            ok = WaitReady() && ok;
            Cmd(0x00);
            hw::Write16(kCompMask, 0xFF00);
            uint16_t fail = 0;
            for (uint32_t i = 0; i < kPageBytes; ++i) {
                hw::Write16(kCompValue, d[i]);
                fail |= hw::Read16(kGangPort);
            }
            if (fail) ok = false;
        }
        auto t2 = std::chrono::steady_clock::now();
        ReportRun(state, *p, Seconds(t0, t1), (d1 - d0) * 1e-9, Seconds(t1, t2), (p->NowNs() - d1) * 1e-9, ok);
        hw::SetBus(nullptr);
    }
}
BENCHMARK(BM_FullDeviceRegisterDriven)->Iterations(1)->Unit(benchmark::kSecond);

// One register-driven data cycle on four sockets (a program's data input).
void BM_GangDataWrite(benchmark::State& state) {
    auto p = MakeProgrammer(4);
    uint32_t n = 0;
    for (auto _ : state) {
        if ((n & 2047) == 0) {  // a new program chain keeps the column in the page
            Cmd(0x80);
            Addr5(0);
        }
        hw::Write16(kGangPort, static_cast<uint16_t>(n++ & 0xFF));
    }
    state.SetItemsProcessed(state.iterations());
    hw::SetBus(nullptr);
}
BENCHMARK(BM_GangDataWrite);

// One compare cycle on four sockets: the compare value, then the gang read.
void BM_GangCompare(benchmark::State& state) {
    auto p = MakeProgrammer(4);
    Cmd(0x00);
    Addr5(0);
    Cmd(0x30);
    WaitReady();
    Cmd(0x00);
    hw::Write16(kCompMask, 0xFF00);
    uint32_t n = 0;
    uint16_t acc = 0;
    for (auto _ : state) {
        if ((++n & 2047) == 0) {
            Cmd(0x05);  // back to column 0
            hw::Write32(kNandCtrl, r::kNandCtrlAle);
            hw::Write16(kGangPort, 0);
            hw::Write16(kGangPort, 0);
            hw::Write32(kNandCtrl, 0);
            Cmd(0xE0);
        }
        hw::Write16(kCompValue, 0xFF);
        acc |= hw::Read16(kGangPort);
    }
    benchmark::DoNotOptimize(acc);
    state.SetItemsProcessed(state.iterations());
    hw::SetBus(nullptr);
}
BENCHMARK(BM_GangCompare);

}  // namespace
