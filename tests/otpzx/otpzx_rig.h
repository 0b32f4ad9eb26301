// Test rig for the OTP area and the streaming run: the simulated programmer
// (FPGA and four small K9F2G08U0A chips), a recording host wired to it whose
// mass storage is the simulated FPGA's stream, and a test device: the
// K9F2G08U0A with a few blocks and, after the blocks in the sector map, two
// OTP sectors reached by the chip model's OTP mode (entry command 0x29).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/LM_Phapi.h"
#include "core/NANDAPI.h"
#include "core/stdnand.h"
#include "engine/stdnand_rig.h"
#include "include/FlashAlg64"
#include "platform/hw.h"
#include "platform/ose.h"
#include "programmer/host/Host.h"
#include "programmer/sim/byte_source.h"
#include "programmer/sim/sim_programmer.h"
#include "raised.h"

namespace otpzx {

constexpr uint16_t kAcceleratedFpga = 0xF111;
constexpr uint16_t kStreamingFpga = 0xF112;
constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kBlockBytes = kPageBytes * kPagesPerBlock;  // 0x21000

// The host; supplies, pins, socket states and the mass storage act on the
// simulated programmer.
class SimHost : public rig::SimHost {
public:
    explicit SimHost(sim::SimProgrammer& p) : rig::SimHost(p) {}

    // One stream (1), the simulated FPGA's; the query answers its position.
    int MassStorageCtl(int cmd, uint64_t* stream, uint64_t* position, uint64_t* extra) override {
        Host::MassStorageCtl(cmd, stream, position, extra);
        switch (cmd) {
        case MS_CMD_QUERY:
            if (stream) *stream = queryStream;
            if (position) *position = m_sim.StreamPosition();
            return 1;
        case MS_CMD_SEEK:
            if (failSeek || !stream || *stream != 1 || !position) return 0;
            return m_sim.StreamSeek(*position) ? 1 : 0;
        case MS_CMD_POS_SET:
            if (!stream || *stream != 1 || !position) return 0;
            return m_sim.StreamPositionSet(*position) ? 1 : 0;
        default: return 0;
        }
    }
    unsigned MassStorageCalls(int cmd) const {
        unsigned n = 0;
        const std::string head = "MassStorageCtl(" + std::to_string(cmd) + ",";
        for (const std::string& c : Calls())
            if (c.compare(0, head.size(), head) == 0) ++n;
        return n;
    }

    uint64_t queryStream = 1;
    bool failSeek = false;
};

// The OTP sectors of the test device: sector numbers `blocks` and
// `blocks` + 1 (the first 0x800 bytes, the second 0x100), on block 0 page 2
// and on block 2 page 3, both from column 0.
struct OtpDef {
    NAND_OTP_Sector sectors[2];
    NAND_OTP_Info info;
    static constexpr uint32_t kSize0 = 0x800;
    static constexpr uint32_t kSize1 = 0x100;
    explicit OtpDef(uint32_t blocks) {
        sectors[0] = NAND_OTP_Sector{blocks, 0, 2, 0};
        sectors[1] = NAND_OTP_Sector{blocks + 1, 2, 3, 0};
        memset(&info, 0, sizeof info);
        info.sector_count = 2;
        info.entry_len = 1;
        // Bytes beyond entry_len are not sent (the chip would record 0xEE as
        // an unknown command).
        info.entry_cmds[0] = 0x29;
        for (int k = 1; k < 14; ++k) info.entry_cmds[k] = 0xEE;
        info.flags = 0x03;
        info.read_confirm_cmd = 0x30;
        info.prog_confirm_cmd = 0x10;
        info.sectors = sectors;
    }
};

// The device's tables with `blocks` blocks, followed in the sector map by
// the two OTP sectors.
struct Tables : rig::Tables {
    Tables(uint32_t blocks, uint32_t maxBad) : rig::Tables(blocks, maxBad) {
        devtable::Put32(parms.bytes, DEVPARMS::kNumSectors, blocks + 2);
        sects.resize(size_t{blocks + 2} * kDevSectorEntryBytes);
        const uint32_t otp0 = blocks * kBlockBytes;
        devtable::Put32(sects.data(), 8 * blocks, otp0);
        devtable::Put32(sects.data(), 8 * blocks + 4, otp0 + OtpDef::kSize0 - 1);
        devtable::Put32(sects.data(), 8 * (blocks + 1), otp0 + OtpDef::kSize0);
        devtable::Put32(sects.data(), 8 * (blocks + 1) + 4, otp0 + OtpDef::kSize0 + OtpDef::kSize1 - 1);
    }
};

struct Options {
    uint16_t fpga = kStreamingFpga;
    uint8_t revision = 2;
    uint32_t blocks = 6;
    uint32_t maxBad = 2;
    uint32_t scheme = 0;  // "Bad block handling type"
    bool otp = false;     // the device definition describes the OTP area
};

inline sim::SimProgrammer::Config SimConfig(const Options& o) {
    sim::SimProgrammer::Config c;
    c.fpga_code = o.fpga;
    c.fpga_revision = o.revision;
    c.chip_blocks = o.blocks;
    return c;
}

// Deterministic image bytes (no page is all 0xFF; the spare byte the
// bad-block mark check reads stays 0xFF).
inline std::vector<uint8_t> MakeImage(uint32_t blocks, uint32_t seed) {
    std::vector<uint8_t> img = rig::NoiseImage(blocks, seed * 2654435761u + 1);
    for (size_t pg = 0; pg < img.size() / kPageBytes; ++pg) img[pg * kPageBytes + 2048] = 0xFF;
    return img;
}

class Rig {
public:
    explicit Rig(const Options& o = Options())
        : opts(o), sim(SimConfig(o)), host(sim), tables(o.blocks, o.maxBad), otpDef(o.blocks) {
        LM_Phapi::ResetForTest();
        StdNand::bDisable_ZX = false;
        hw::SetBus(&sim);
        host.SetParam("Bad block handling type", o.scheme);
        (void)ose::DebugConsoleTake();
    }
    ~Rig() {
        Destroy();
        sim.SetStream(nullptr);
        LM_Phapi::ResetForTest();
        StdNand::bDisable_ZX = false;
        hw::SetBus(nullptr);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    StdNand* Create() {
        if (opts.otp)
            e = StdNand::CreateObj(&tables.parms, tables.Pins(), tables.Sects(), &tables.ap, &otpDef.info, 0, 0, 0, 0,
                                   0, false);
        else e = StdNand::CreateObj(&tables.parms, tables.Pins(), tables.Sects(), &tables.ap, 0, 0, 0, 0, 0, false);
        if (e) e->ProgApiPtrSet(&host);
        return e;
    }
    StdNand* Up() {
        if (!e) Create();
        e->Initialize();
        e->PowerUp();
        return e;
    }
    void Destroy() {
        if (e) TolvAlgorithm::AlgorithmDestruct(static_cast<TolvAlgorithm*>(e));
        e = nullptr;
    }
    // The job's image, which is also the mass storage's stream.
    void SetImage(std::vector<uint8_t> img) {
        image = std::move(img);
        source.reset(new sim::MemoryByteSource(image));
        sim.SetStream(source.get());
    }
    // A window over image bytes [offset, offset + bytes) holding blocks
    // [first, first + n); source 4: from the stream.
    ImagePageInfo Window(uint32_t first, uint32_t n, bool stream, uint64_t offset = 0, uint64_t bytes = 0) {
        ImagePageInfo w;
        memset(&w, 0, sizeof w);
        if (bytes == 0) bytes = image.size() - offset;
        w.beg_data_p = image.data() + offset;
        w.end_data_p = image.data() + offset + bytes - 1;
        w.data_offset = static_cast<uint32_t>(offset);
        w.data_offset_hi = static_cast<uint32_t>(offset >> 32);
        w.first_blk = first;
        w.num_blks = n;
        w.data_source = stream ? IMAGE_SOURCE_MASS_STORAGE : 0;
        w.stream_pos = ~0ull;
        return w;
    }
    // Socket s's page (block, page) as the chip holds it.
    std::vector<uint8_t> ChipPage(int s, uint32_t blk, uint32_t page) {
        std::vector<uint8_t> v(kPageBytes);
        sim.Chip(s).CopyPage(blk * kPagesPerBlock + page, v.data());
        return v;
    }
    uint64_t ProtocolErrors() {
        uint64_t n = 0;
        for (int s = 0; s < 4; ++s) n += sim.Chip(s).ErrorCount();
        return n;
    }

    Options opts;
    sim::SimProgrammer sim;
    SimHost host;
    Tables tables;
    OtpDef otpDef;
    std::vector<uint8_t> image;
    std::unique_ptr<sim::MemoryByteSource> source;
    StdNand* e = nullptr;
};

// Raised(r, fn): fn must raise; answers the host's error record.
using testsupport::Raised;

}  // namespace otpzx
