// A long run: module lives back to back on the simulated programmer (load,
// Initialize, erase, program, verify, unload), each with a scheme drawn from
// the built schemes, an FPGA generation, a small image, factory-bad blocks
// and at most one injected fault. After each life the host holds no buffer
// of the module's, the aligned-buffer stack is empty, and every socket
// without a fault passed: its chip verified against what the scheme lays
// out, with no failure report.
//
// Slow under the sanitizers and qemu, so it runs only when NAND_LONG_RUN
// gives the number of lives (CI runs 200 in an optimised native build).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/scheme_cases.h"
#include "core/LM_Phapi.h"
#include "platform/hw.h"
#include "platform/ose.h"
#include "programmer/host/Job.h"
#include "programmer/host/JobHost.h"
#include "programmer/sim/sim_programmer.h"

namespace {

constexpr uint32_t kBlocks = 2048, kPages = 64, kPageBytes = 2112;
constexpr uint64_t kBlockBytes = uint64_t{kPages} * kPageBytes;

// The schemes that take part: built, with a row that runs on any device size
// (no geometry or image of its own).
std::vector<const bbmtest::SchemeCase*> Drawable() {
    std::vector<const bbmtest::SchemeCase*> out;
    const bbmtest::Geometry plain;
    for (int i = 0; i < BadBlockMgr::RegisteredCount(); ++i) {
        void* slot = nullptr;
        BadBlockMgr::BBQueryFunc q = BadBlockMgr::RegisteredQuery(i);
        if (q == nullptr || !q(BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID, &slot)) continue;
        const bbmtest::SchemeCase* c = bbmtest::SchemeCaseFor(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)));
        if (c == nullptr || c->buildImage != nullptr || c->geometry.dev_blocks != plain.dev_blocks ||
            c->geometry.pages_per_blk != plain.pages_per_blk)
            continue;
        // Parameters that name blocks or bytes of the kit's small device
        // (partition tables, areas) do not describe this one.
        static const char* const kPortable[] = {"Disable Zorbex", "Bad Block Marker Offset", "BB: max allowed"};
        bool portable = true;
        for (const auto& kv : c->params)
            portable = portable && std::any_of(std::begin(kPortable), std::end(kPortable),
                                               [&](const char* n) { return kv.first == n; });
        if (!portable) continue;
        out.push_back(c);
    }
    return out;
}

enum class FaultKind { None, Program, Erase, Busy, Absent, Flip };

struct Life {
    const bbmtest::SchemeCase* scheme;
    uint16_t fpga;
    int sockets;
    uint32_t imageBlocks;
    std::vector<uint32_t> bad[4];
    FaultKind fault = FaultKind::None;
    int faultSocket = 0;
    uint32_t faultBlock = 0, faultPage = 0;
};

std::string Describe(const Life& l) {
    std::string t = "scheme " + std::to_string(l.scheme->id) + ", fpga " + std::to_string(l.fpga) + ", " +
                    std::to_string(l.sockets) + " socket(s), image " + std::to_string(l.imageBlocks) +
                    " block(s), fault " + std::to_string(static_cast<int>(l.fault)) + " on socket " +
                    std::to_string(l.faultSocket) + " block " + std::to_string(l.faultBlock) + ", bad:";
    for (int s = 0; s < l.sockets; ++s) {
        t += " [";
        for (uint32_t b : l.bad[s]) t += std::to_string(b) + " ";
        t += "]";
    }
    return t;
}

Life Draw(bbmtest::PatternGen& gen, const std::vector<const bbmtest::SchemeCase*>& schemes) {
    static const uint16_t kFpgas[] = {0x0008, 0xF111, 0xF112};
    Life l;
    l.scheme = schemes[gen.Below(static_cast<uint32_t>(schemes.size()))];
    l.fpga = kFpgas[gen.Below(3)];
    l.sockets = 1 + static_cast<int>(gen.Below(4));
    l.imageBlocks = 1 + gen.Below(4);
    // A few factory-bad blocks among the first ones (never block 0, which
    // the device guarantees good, nor a block the scheme requires good):
    // within every scheme's allowance. None for a scheme that writes through
    // bad blocks: its erase wipes their marks, and the power-down scan fails
    // the socket for that.
    const uint32_t first = std::max<uint32_t>(1, l.scheme->goodFirstBlocks);
    for (int s = 0; s < l.sockets; ++s) {
        const uint32_t n = l.scheme->avoidsBadBlocks ? gen.Below(3) : 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t b = first + gen.Below(8);
            if (std::find(l.bad[s].begin(), l.bad[s].end(), b) == l.bad[s].end()) l.bad[s].push_back(b);
        }
    }
    if (gen.Below(2) == 0) {
        l.fault = static_cast<FaultKind>(1 + gen.Below(5));
        l.faultSocket = static_cast<int>(gen.Below(static_cast<uint32_t>(l.sockets)));
        l.faultBlock = gen.Below(l.imageBlocks + 2);
        l.faultPage = gen.Below(kPages);
    }
    return l;
}

// One module life; answers the text of what went wrong ("" when nothing).
std::string Live(const Life& l) {
    sim::SimProgrammer::Config cfg;
    cfg.fpga_code = l.fpga;
    cfg.fpga_revision = l.fpga == 0xF112 ? 2 : l.fpga == 0xF111 ? 6 : 0;
    sim::SimProgrammer simp(cfg);
    for (int s = 0; s < 4; ++s) {
        if (s >= l.sockets) {
            simp.SetPresent(s, false);
            continue;
        }
        for (uint32_t b : l.bad[s]) simp.Chip(s).MarkFactoryBad(b);
    }
    sim::NandChip& fc = simp.Chip(l.faultSocket);
    switch (l.fault) {
    case FaultKind::None: break;
    case FaultKind::Program: fc.SetProgramFault(l.faultBlock, static_cast<int>(l.faultPage)); break;
    case FaultKind::Erase: fc.SetEraseFault(l.faultBlock); break;
    case FaultKind::Busy: fc.SetNeverReady(true); break;
    case FaultKind::Absent: simp.SetPresent(l.faultSocket, false); break;
    case FaultKind::Flip: fc.AddBitFlips(l.faultBlock * kPages + l.faultPage, 3); break;
    }
    // The image: each page's main area a pattern, its spare area blank.
    std::vector<uint8_t> image(l.imageBlocks * kBlockBytes, 0xFF);
    for (uint64_t p = 0; p < uint64_t{l.imageBlocks} * kPages; ++p)
        for (uint64_t i = 0; i < 2048; ++i) image[p * kPageBytes + i] = static_cast<uint8_t>(p * 31 + i * 7 + l.fpga);

    hw::SetBus(&simp);
    host::JobHost host(simp, image, uint64_t{kBlocks} * kBlockBytes);
    host.SetJobType(JOB_TYPE_PROGRAM);
    host.SetParam("Bad block handling type", l.scheme->id);
    for (const auto& kv : l.scheme->params) host.SetParam(kv.first, kv.second);
    for (const auto& kv : l.scheme->texts) host.SetStringParam(kv.first, kv.second);
    host.SetSockets(static_cast<uint8_t>((1u << l.sockets) - 1u));
    // A short job: programmed and verified up to a few blocks past the image,
    // erased where its blocks can land.
    const uint32_t jobBlocks = l.imageBlocks + 2;
    for (uint32_t b = jobBlocks + 8; b < kBlocks; ++b) host.SectorEnableSet(SECTOR_OP_ERASE, b, 0);
    for (uint32_t b = jobBlocks; b < kBlocks; ++b) host.SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);

    host::JobSettings js;
    js.job_blocks = jobBlocks;
    js.image = [&image](uint64_t off, uint8_t* dst, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) dst[i] = off + i < image.size() ? image[off + i] : 0xFF;
    };
    js.set_dev_op = [&host](AlgorithmTypes::DEV_OP_E op) { host.SetCurDevOp(op); };

    std::string wrong;
    {
        host::JobRunner runner(host, js);
        std::string loadError;
        host::JobError error;
        if (!runner.Load(&loadError)) {
            wrong = "load: " + loadError;
        } else if (!runner.Initialize(&error)) {
            wrong = "Initialize raised " + std::to_string(error.code) + " at " + error.file + ":" +
                    std::to_string(error.line) + ": " + error.text;
        } else {
            for (host::JobOp op : {host::JobOp::Erase, host::JobOp::Program, host::JobOp::Verify}) {
                if (host.ActiveMask() == 0) break;
                const host::JobOpResult r = runner.Run(op);
                // A fault that takes the only socket out ends the job with an
                // error (the device reset finds no socket answering).
                if (r.error.raised && !(l.sockets == 1 && l.fault != FaultKind::None)) {
                    wrong = std::string(host::JobOpName(op)) + " raised " + std::to_string(r.error.code) + " at " +
                            r.error.file + ":" + std::to_string(r.error.line) + ": " + r.error.text;
                    break;
                }
            }
        }
        runner.Unload();
    }
    hw::SetBus(nullptr);
    (void)ose::DebugConsoleTake();

    if (!host.Leaks().empty()) wrong += "; " + std::to_string(host.Leaks().size()) + " host buffer(s) left";
    if (LM_Phapi::pPSCurPtrNum != 0)
        wrong += "; aligned-buffer stack holds " + std::to_string(LM_Phapi::pPSCurPtrNum) + " buffer(s)";
    // Only the faulted socket may fail.
    const uint8_t allowed = l.fault == FaultKind::None ? 0 : static_cast<uint8_t>(1u << l.faultSocket);
    for (const host::SocketFailure& f : host.Failures())
        if (f.socket_mask & ~allowed)
            wrong += "; failure report op " + std::to_string(f.dev_op) + " sockets " + std::to_string(f.socket_mask) +
                     " address " + std::to_string(f.address);
    return wrong;
}

}  // namespace

TEST(LongRun, ModuleLivesBackToBack) {
    const char* env = std::getenv("NAND_LONG_RUN");
    if (env == nullptr || std::atoi(env) <= 0) GTEST_SKIP() << "set NAND_LONG_RUN to the number of lives";
    const int lives = std::atoi(env);
    // A row's parameters are made for the kit's small device; a scheme whose
    // row does not configure this device (a clean life fails) sits out the
    // draw, named here.
    std::vector<const bbmtest::SchemeCase*> schemes;
    for (const bbmtest::SchemeCase* c : Drawable()) {
        Life clean;
        clean.scheme = c;
        clean.fpga = 0xF111;
        clean.sockets = 2;
        clean.imageBlocks = 2;
        const std::string why = Live(clean);
        if (why.empty()) schemes.push_back(c);
        else std::printf("long run: scheme %u sits out: %s\n", c->id, why.c_str());
    }
    ASSERT_FALSE(schemes.empty());
    bbmtest::PatternGen gen(20261231u);
    const auto t0 = std::chrono::steady_clock::now();
    int faulted = 0;
    std::vector<int> perScheme(256, 0);
    for (int i = 0; i < lives; ++i) {
        const Life l = Draw(gen, schemes);
        faulted += l.fault != FaultKind::None;
        ++perScheme[l.scheme->id & 0xFF];
        EXPECT_EQ(Live(l), "") << "life " << i << ": " << Describe(l);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int distinct = 0;
    for (int n : perScheme) distinct += n != 0;
    std::printf("long run: %d lives in %.1f s, %d with a fault, %d of %zu drawable schemes drawn\n", lives, s, faulted,
                distinct, schemes.size());
}
