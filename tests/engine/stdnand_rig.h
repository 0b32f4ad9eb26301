// A test rig for the NAND engine: the simulated programmer (FPGA and four
// small K9F2G08U0A chips) on the bus, a recording host wired to it, the
// device tables of the K9F2G08U0A with a small block count, and the engine
// built from them in the aligned-buffer stack.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/LM_Phapi.h"
#include "core/NANDAPI.h"
#include "core/stdnand.h"
#include "include/FlashAlg64"
#include "platform/hw.h"
#include "platform/ose.h"
#include "programmer/host/Host.h"
#include "programmer/sim/sim_programmer.h"
#include "raised.h"

namespace rig {

constexpr uint16_t kStandardFpga = 0x0008;
constexpr uint16_t kAcceleratedFpga = 0xF111;

// The host, with what it drives (supplies, pins, socket states) passed on to
// the simulated programmer.
class SimHost : public host::Host {
public:
    explicit SimHost(sim::SimProgrammer& p) : m_sim(p) { Sync(); }
    void Sync() { m_sim.SetActiveMask(ActiveMask()); }
    void SetActive(uint8_t mask) {
        SetActiveMask(mask);
        Sync();
    }

    void Supply1Set(uint16_t v, int w) override {
        Host::Supply1Set(v, w);
        m_sim.SetSupply(1, v);
    }
    void Supply2Set(uint16_t v, int w) override {
        Host::Supply2Set(v, w);
        m_sim.SetSupply(2, v);
    }
    void Supply3Set(uint16_t v, int w) override {
        Host::Supply3Set(v, w);
        m_sim.SetSupply(3, v);
    }
    void PinLevelSet(int pin, int level, int a, int b) override {
        Host::PinLevelSet(pin, level, a, b);
        m_sim.SetPin(pin, level);
    }
    void PinDriverEnableSet(int on) override {
        Host::PinDriverEnableSet(on);
        m_sim.SetPinDrivers(on != 0);
    }
    void SocketStateSet(int state, int socket) override {
        Host::SocketStateSet(state, socket);
        Sync();
    }
    int SocketFailReport(int op, uint8_t mask, uint32_t addr, uint16_t expected) override {
        const int r = Host::SocketFailReport(op, mask, addr, expected);
        Sync();
        return r;
    }
    void DelayUS(uint32_t us) override {
        Host::DelayUS(us);
        m_sim.DelayUs(us);
    }
    void DelayMS(uint32_t ms) override {
        Host::DelayMS(ms);
        m_sim.DelayUs(uint64_t{ms} * 1000);
    }

protected:
    sim::SimProgrammer& m_sim;
};

// The K9F2G08U0A's tables with `blocks` blocks.
struct Tables {
    DEVPARMS parms{};
    StdNandParamsPins ap{};
    std::vector<uint8_t> pins = std::vector<uint8_t>(48 * kDevPinEntryBytes, 0);
    std::vector<uint8_t> sects;

    explicit Tables(uint32_t blocks, uint32_t maxBad = 4) {
        uint8_t* p = parms.bytes;
        devtable::Put32(p, 0x00, 1);
        devtable::Put32(p, DEVPARMS::kAdapter, stdnand_adapter::kSEPinChecked);
        devtable::Put16(p, 0x08, 0x6400);
        devtable::Put16(p, DEVPARMS::kMakerId, 0x00EC);
        devtable::Put16(p, DEVPARMS::kDeviceId, 0x00DA);
        p[DEVPARMS::kBusWidth] = 8;
        devtable::Put32(p, DEVPARMS::kDeviceSize, blocks * 64u * 2112u);
        devtable::Put32(p, DEVPARMS::kNumSectors, blocks);
        devtable::Put16(p, DEVPARMS::kNumPins, 48);
        devtable::Put16(p, DEVPARMS::kSupply1, 330);
        devtable::Put16(p, DEVPARMS::kSupply2, 800);
        devtable::Put16(p, DEVPARMS::kSupply3, 300);
        devtable::Put32(p, DEVPARMS::kEraseTimeout, 3000);
        devtable::Put32(p, DEVPARMS::kProgramTimeout, 750);
        devtable::Put32(p, 0x2C, 3);
        devtable::Put32(p, DEVPARMS::kBBMarkPos, 0x8000);
        devtable::Put32(p, DEVPARMS::kCmdFlags, 1);
        uint8_t* a = ap.bytes;
        const uint32_t words[] = {blocks, blocks, 64,   maxBad, 2048, 64,   3, 30, 500,
                                  0xA6,   0xA7,   0xA5, 0xA4,   8,    0xA9, 0, 0};
        for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) devtable::Put32(a, 4 * i, words[i]);
        ap.scheme_param_name = nullptr;
        sects.resize(size_t{blocks} * kDevSectorEntryBytes);
        for (uint32_t k = 0; k < blocks; ++k) {
            devtable::Put32(sects.data(), 8 * k, k * 0x21000u);
            devtable::Put32(sects.data(), 8 * k + 4, k * 0x21000u + 0x20FFFu);
        }
    }
    DEVPINS* Pins() { return reinterpret_cast<DEVPINS*>(pins.data()); }
    DEVSECTORS* Sects() { return reinterpret_cast<DEVSECTORS*>(sects.data()); }
};

struct Options {
    uint16_t fpga = kStandardFpga;
    uint8_t revision = 0;
    uint32_t blocks = 16;
    uint32_t maxBad = 4;
};

inline sim::SimProgrammer::Config SimConfig(const Options& o) {
    sim::SimProgrammer::Config c;
    c.fpga_code = o.fpga;
    c.fpga_revision = o.revision;
    c.chip_blocks = o.blocks;
    return c;
}

class Rig {
public:
    explicit Rig(const Options& o = Options()) : opts(o), sim(SimConfig(o)), host(sim), tables(o.blocks, o.maxBad) {
        LM_Phapi::ResetForTest();
        StdNand::bDisable_ZX = false;
        hw::SetBus(&sim);
        host.SetParam("Bad block handling type", 0);
        (void)ose::DebugConsoleTake();
    }
    ~Rig() {
        Destroy();
        LM_Phapi::ResetForTest();
        hw::SetBus(nullptr);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Builds the engine and hands it the host (no Initialize yet).
    StdNand* Create() {
        e = StdNand::CreateObj(&tables.parms, tables.Pins(), tables.Sects(), &tables.ap, 0, 0, 0, 0, 0, false);
        if (e) e->ProgApiPtrSet(&host);
        return e;
    }
    // Create and Initialize.
    StdNand* Init() {
        if (!e) Create();
        e->Initialize();
        return e;
    }
    StdNand* Up() {
        Init();
        e->PowerUp();
        return e;
    }
    void Destroy() {
        if (e) TolvAlgorithm::AlgorithmDestruct(static_cast<TolvAlgorithm*>(e));
        e = nullptr;
    }
    // Reads bits 8-9 of the socket-selection register.
    void SetReadSocket(int s) {
        const uint32_t a = fpga_map::kDutSel;
        hw::Write16(a, static_cast<uint16_t>((hw::Read16(a) & ~0x0300u) | (static_cast<uint32_t>(s) & 3) << 8));
    }

    Options opts;
    sim::SimProgrammer sim;
    SimHost host;
    Tables tables;
    StdNand* e = nullptr;
};

// The host's socket-failure reports, one "{op .. mask .. addr .. exp ..}"
// each: the message of a failed expectation.
inline std::string FailureList(const host::Host& h) {
    std::string out;
    char buf[96];
    for (const host::SocketFailure& f : h.Failures()) {
        snprintf(buf, sizeof buf, "{op %d mask 0x%X addr 0x%X exp 0x%X} ", f.dev_op, f.socket_mask, f.address,
                 f.expected);
        out += buf;
    }
    return out;
}

// An image file of `bytes` bytes in pages of 2,112 bytes: the main areas a
// pattern from `seed`, the spare areas erased (no page carries a mark).
inline std::vector<uint8_t> PatternBytes(size_t bytes, uint32_t seed) {
    constexpr size_t kPage = 2112;
    std::vector<uint8_t> img(bytes, 0xFF);
    uint32_t x = seed;
    for (size_t i = 0; i < img.size(); ++i) {
        if (i % kPage >= 2048) continue;
        x = x * 1103515245u + 12345u;
        img[i] = static_cast<uint8_t>(x >> 16);
    }
    return img;
}

// `blocks` blocks of 64 pages of 2,112 bytes, every byte of them (spare
// areas too) the next of a pseudo-random sequence that starts from `x`; the
// caller then erases what must not read as a mark.
inline std::vector<uint8_t> NoiseImage(uint32_t blocks, uint32_t x) {
    std::vector<uint8_t> img(size_t{blocks} * 64 * 2112);
    for (uint8_t& b : img) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return img;
}

// The patterned image of `blocks` blocks of 64 pages.
inline std::vector<uint8_t> PatternImage(uint32_t blocks, uint32_t seed) {
    return PatternBytes(size_t{blocks} * 64 * 2112, seed);
}

// The window of `blocks` blocks of `img` (64 pages of 2,112 bytes each) from
// its block `first`, for logical blocks first .. first + blocks - 1.
inline ImagePageInfo ImageWindow(std::vector<uint8_t>& img, uint32_t first, uint32_t blocks) {
    constexpr size_t kBlock = 64 * 2112;
    ImagePageInfo w{};
    w.beg_data_p = img.data() + size_t{first} * kBlock;
    w.end_data_p = w.beg_data_p + size_t{blocks} * kBlock - 1;
    w.data_offset = first * kBlock;
    w.first_blk = first;
    w.num_blks = blocks;
    w.stream_pos = ~0ull;
    return w;
}

// A window over the whole of `buf` (whole blocks of 64 pages of 2,112
// bytes) for logical blocks first .. first + n - 1, n the blocks it holds.
inline ImagePageInfo OffsetWindow(std::vector<uint8_t>& buf, uint32_t first) {
    constexpr size_t kBlock = 64 * 2112;
    ImagePageInfo w{};
    w.beg_data_p = buf.data();
    w.end_data_p = buf.data() + buf.size() - 1;
    w.data_offset = first * kBlock;
    w.first_blk = first;
    w.num_blks = static_cast<uint32_t>(buf.size() / kBlock);
    w.stream_pos = ~0ull;
    return w;
}

// Raised(r, fn): fn must raise; answers the host's error record.
using testsupport::Raised;

}  // namespace rig
