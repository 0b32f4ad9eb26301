// The simulated programmer's block paths (block-RAM fills and reads, runs of
// data and compare cycles) against the same work done one access at a time:
// two programmers set up alike, one driven each way, must end in the same
// state (counters, device time, registers, memories, chips), on a page and
// with faults.
#include <gtest/gtest.h>

#include <vector>

#include "platform/FlashProgAPI.h"
#include "programmer/sim/sim_programmer.h"

namespace sim {
namespace {

using namespace fpga_map;
namespace r = fpga_reg;

constexpr uint32_t kBlocks = 4;
constexpr uint32_t kRow = 70;                // block 1, page 6
constexpr uint32_t kCfg = 5 | 0x10 | 0x300;  // 5 address bytes, read confirm, x8

std::vector<uint8_t> Pattern(uint32_t seed, uint32_t n = kPageBytes) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed * 13 + (i >> 9));
    return v;
}

// A programmer powered, in the legacy pin set-up, every chip enabled.
std::unique_ptr<SimProgrammer> Make(uint16_t code = 0xF111, uint8_t rev = 6) {
    SimProgrammer::Config c;
    c.fpga_code = code;
    c.fpga_revision = rev;
    c.chip_blocks = kBlocks;
    std::unique_ptr<SimProgrammer> p(new SimProgrammer(c));
    p->SetSupply(1, 330);
    p->SetPin(PIN_WP, PIN_LEVEL_HIGH);
    p->Write16(kNandMode, r::kNandModeLegacyPins);
    p->Write32(kNandCtrl, 0);
    return p;
}

// Everything a sequence of accesses can leave behind. Reading the memories
// back counts accesses too, alike on both sides, after the counters.
void ExpectSameState(SimProgrammer& a, SimProgrammer& b) {
    const auto& sa = a.Stats();
    const auto& sb = b.Stats();
    EXPECT_EQ(sa.bus_cycles, sb.bus_cycles);
    EXPECT_EQ(sa.register_accesses, sb.register_accesses);
    EXPECT_EQ(sa.precharges, sb.precharges);
    EXPECT_EQ(sa.sm_programs, sb.sm_programs);
    EXPECT_EQ(sa.sm_compares, sb.sm_compares);
    EXPECT_EQ(sa.unmapped, sb.unmapped);
    EXPECT_EQ(a.NowNs(), b.NowNs());
    for (int s = 0; s < 4; ++s) {
        const auto& ca = a.Chip(s).Stats();
        const auto& cb = b.Chip(s).Stats();
        EXPECT_EQ(ca.cycles, cb.cycles) << s;
        EXPECT_EQ(ca.programs, cb.programs) << s;
        EXPECT_EQ(ca.page_reads, cb.page_reads) << s;
        EXPECT_EQ(ca.status_polls, cb.status_polls) << s;
        EXPECT_EQ(a.Chip(s).ErrorCount(), b.Chip(s).ErrorCount()) << s;
        for (uint32_t row = 0; row < a.Chip(s).Pages(); ++row) {
            std::vector<uint8_t> pa(kPageBytes), pb(kPageBytes);
            a.Chip(s).CopyPage(row, pa.data());
            b.Chip(s).CopyPage(row, pb.data());
            ASSERT_EQ(pa, pb) << "socket " << s << " row " << row;
        }
    }
    for (uint32_t off = 0; off < r::kMemEnd; off += 4)
        ASSERT_EQ(a.Read32(kFpgaBase + off), b.Read32(kFpgaBase + off)) << std::hex << off;
}

void WordFill(SimProgrammer& p, uint32_t addr, const std::vector<uint8_t>& d) {
    for (size_t i = 0; i + 4 <= d.size(); i += 4)
        p.Write32(addr + static_cast<uint32_t>(i),
                  uint32_t{d[i]} << 24 | uint32_t{d[i + 1]} << 16 | uint32_t{d[i + 2]} << 8 | d[i + 3]);
}

// The page engine's program of row kRow on every socket from the first buffer.
void SmProgram(SimProgrammer& p) {
    p.Write32(kFpgaBase + r::kSmConfig, kCfg);
    p.Write32(kFpgaBase + r::kSmSwitchMask0, 0xFF);
    const uint32_t rows = kRow & 0xFF;
    const uint32_t w[5] = {0, 0, rows * 0x01010101u, 0, 0};
    for (uint32_t c = 0; c < 5; ++c) p.Write32(kFpgaBase + r::kAddrRam + 4 * c, w[c]);
    p.Write32(kFpgaBase + r::kSmStartAddr, kPageBytes);
    p.Write32(kFpgaBase + r::kSmCtrl, p.Read32(kFpgaBase + r::kSmCtrl) | r::kSmStartProgram);
}

TEST(SimBlockPaths, PageFillProgramsAsWordWrites) {
    const auto data = Pattern(3);
    struct Case {
        const char* name;
        bool stuck;      // a stuck-at-1 bit in the first buffer
        bool triggered;  // a data-dependent fault there
    };
    for (const Case& c :
         {Case{"plain", false, false}, Case{"stuck bit", true, false}, Case{"data fault", false, true}}) {
        SCOPED_TRACE(c.name);
        auto block = Make(), words = Make();
        for (SimProgrammer* p : {block.get(), words.get()}) {
            // Byte 101 of the page: bit 0 stuck high (0x00010000 of the word at 100).
            if (c.stuck) p->AddStuckBits(kFpgaBase + r::kBram1 + 100, 4, 0x00010000, true);
            if (c.triggered) {
                MemFault f;
                f.addr = kFpgaBase + r::kBram1 + 200;
                f.bytes = 8;
                f.trigger_mask = 0x0F;
                f.trigger_value = data[203] & 0x0F;  // byte 203 triggers it (and any other alike)
                f.flip = 0x80;
                p->AddFault(f);
            }
        }
        block->WriteBlock32(kFpgaBase + r::kBram1, data.data(), kPageBytes / 4);
        WordFill(*words, kFpgaBase + r::kBram1, data);
        SmProgram(*block);
        SmProgram(*words);
        EXPECT_EQ(block->Stats().sm_programs, 1u);
        std::vector<uint8_t> got(kPageBytes);
        block->Chip(2).CopyPage(kRow, got.data());
        if (c.stuck) {
            EXPECT_EQ(got[101], data[101] | 0x01);
        } else if (c.triggered) {
            EXPECT_EQ(got[203], data[203] ^ 0x80);
        } else {
            EXPECT_EQ(got, data);
        }
        ExpectSameState(*block, *words);
    }
}

TEST(SimBlockPaths, FillsOutsideThePageMemoriesGoWordByWord) {
    const auto data = Pattern(5, 64);
    struct Case {
        const char* name;
        uint16_t code;
        uint32_t addr;
    };
    for (const Case& c :
         {Case{"no page engine", 0x0008, kFpgaBase + r::kBram1}, Case{"unaligned", 0xF111, kFpgaBase + r::kBram1 + 2},
          Case{"past the memories' end", 0xF111, kFpgaBase + r::kMemEnd - 32},
          Case{"stream window", 0xF112, kStreamWindow + 0x100},
          Case{"past the stream window's end", 0xF112, kStreamWindow + 0x4800 - 32},
          Case{"stream window without streaming", 0xF111, kStreamWindow},
          Case{"registers", 0xF111, kFpgaBase + 0x80}}) {
        SCOPED_TRACE(c.name);
        auto block = Make(c.code), words = Make(c.code);
        block->WriteBlock32(c.addr, data.data(), 16);
        WordFill(*words, c.addr, data);
        ExpectSameState(*block, *words);
        std::vector<uint8_t> a(64, 0xEE), b(64, 0xEE);
        block->ReadBlock32(c.addr, a.data(), 16);
        words->hw::Bus::ReadBlock32(c.addr, b.data(), 16);
        EXPECT_EQ(a, b);
        ExpectSameState(*block, *words);
    }
}

TEST(SimBlockPaths, StreamWindowReadsAsWordReads) {
    auto p = Make(0xF112, 2);
    const auto image = Pattern(9, 0x4000);
    MemoryByteSource src(image);
    p->SetStream(&src);  // the first 0x2000 bytes land at page-RAM address 0
    std::vector<uint8_t> a(0x100), b(0x100);
    const auto before = p->Stats();
    p->ReadBlock32(kStreamWindow + 0x40, a.data(), 0x40);
    const auto mid = p->Stats();
    p->hw::Bus::ReadBlock32(kStreamWindow + 0x40, b.data(), 0x40);
    EXPECT_EQ(a, std::vector<uint8_t>(image.begin() + 0x40, image.begin() + 0x140));
    EXPECT_EQ(a, b);
    // The window's reads are not register accesses, either way.
    EXPECT_EQ(mid.register_accesses, before.register_accesses);
    EXPECT_EQ(p->Stats().register_accesses, before.register_accesses);
    EXPECT_EQ(p->Stats().unmapped, 0u);
}

// A register-driven page: command, address, the data as one run or byte by
// byte, confirm, then a compare of the page read back.
struct Driver {
    SimProgrammer& p;
    void Cycle(uint32_t line, uint8_t v) {
        p.Write32(kNandCtrl, p.Read32(kNandCtrl) | line);
        p.Write16(kGangPort, v);
        p.Write32(kNandCtrl, p.Read32(kNandCtrl) & ~line);
    }
    void Address(uint32_t row) {
        for (uint32_t b : {0u, 0u, row & 0xFF, (row >> 8) & 0xFF, (row >> 16) & 0xFF})
            Cycle(r::kNandCtrlAle, static_cast<uint8_t>(b));
    }
    void Wait() {
        p.Write16(kCompValue, 0x40);
        p.Write16(kCompMask, static_cast<uint16_t>(~0x40));
        Cycle(r::kNandCtrlCle, 0x70);
        for (int i = 0; i < 1000 && p.Read16(kGangPort); ++i) {
        }
    }
    void Program(const std::vector<uint8_t>& d, bool run) {
        Cycle(r::kNandCtrlCle, 0x80);
        Address(kRow);
        if (run) p.WriteRepeat8(kGangPort, d.data(), static_cast<uint32_t>(d.size()));
        else p.hw::Bus::WriteRepeat8(kGangPort, d.data(), static_cast<uint32_t>(d.size()));
        Cycle(r::kNandCtrlCle, 0x10);
        Wait();
    }
    void ReadPage() {
        Cycle(r::kNandCtrlCle, 0x00);
        Address(kRow);
        Cycle(r::kNandCtrlCle, 0x30);
        Wait();
        Cycle(r::kNandCtrlCle, 0x00);
        p.Write16(kCompMask, 0xFF00);
    }
    // The compare cycles of the page from `from` on: the index of the first
    // mismatch (the run's answer) and its mask.
    uint32_t Compare(const std::vector<uint8_t>& d, uint32_t from, bool run, uint16_t* mask) {
        const uint32_t n = static_cast<uint32_t>(d.size()) - from;
        return run ? p.CompareRun8(kCompValue, kGangPort, d.data() + from, n, mask)
                   : p.hw::Bus::CompareRun8(kCompValue, kGangPort, d.data() + from, n, mask);
    }
};

TEST(SimBlockPaths, RegisterDrivenPageAndCompareRunsAsSingleCycles) {
    const auto data = Pattern(11);
    struct Case {
        const char* name;
        bool faults;  // a register fault elsewhere: every access takes the decoding way
    };
    for (const Case& c : {Case{"plain", false}, Case{"with a register fault", true}}) {
        SCOPED_TRACE(c.name);
        auto a = Make(), b = Make();
        Driver run{*a}, single{*b};
        for (SimProgrammer* p : {a.get(), b.get()}) {
            p->Chip(1).AddBitFlip(kRow, 100, 0x10);
            p->Chip(3).AddBitFlip(kRow, 2000, 0x03);
            if (c.faults) p->AddStuckBits(kFpgaBase + r::kSmPinRoute, 4, 0x1, true);
        }
        run.Program(data, true);
        single.Program(data, false);
        std::vector<uint8_t> got(kPageBytes);
        a->Chip(0).CopyPage(kRow, got.data());
        EXPECT_EQ(got, data);
        ExpectSameState(*a, *b);

        run.ReadPage();
        single.ReadPage();
        // Socket 1 differs at byte 100, socket 3 at byte 2000, nothing after.
        const uint32_t want[3][2] = {{100, 0x2}, {2000, 0x8}, {kPageBytes, 0}};
        uint32_t from = 0;
        for (const auto& w : want) {
            uint16_t ma = 0xFFFF, mb = 0xFFFF;
            const uint32_t ia = from + run.Compare(data, from, true, &ma);
            const uint32_t ib = from + single.Compare(data, from, false, &mb);
            EXPECT_EQ(ia, w[0]);
            EXPECT_EQ(ma, w[1]);
            EXPECT_EQ(ib, ia);
            EXPECT_EQ(mb, ma);
            // The differing socket's read-back register holds what it returned.
            for (SimProgrammer* p : {a.get(), b.get()}) {
                if (w[1] == 0x2) {
                    EXPECT_EQ(p->Read16(kDutReadback0 + 4), data[100] ^ 0x10);
                } else if (w[1] == 0x8) {
                    EXPECT_EQ(p->Read16(kDutReadback0 + 12), data[2000] ^ 0x03);
                }
            }
            from = ia + 1;
        }
        EXPECT_EQ(a->Read16(kCompValue), data.back());
        EXPECT_EQ(b->Read16(kCompValue), data.back());

        // The page again, read through the single-socket port from socket 1
        // (with its flipped bit), as one run and read by read.
        std::vector<uint8_t> ra(kPageBytes), rb(kPageBytes);
        for (SimProgrammer* p : {a.get(), b.get()}) {
            p->SetReadSocket(1);
            (p == a.get() ? run : single).ReadPage();
        }
        a->ReadRepeat8(kSinglePort, ra.data(), kPageBytes);
        b->hw::Bus::ReadRepeat8(kSinglePort, rb.data(), kPageBytes);
        auto flipped = data;
        flipped[100] ^= 0x10;
        EXPECT_EQ(ra, flipped);
        EXPECT_EQ(rb, ra);
        ExpectSameState(*a, *b);
    }
}

TEST(SimBlockPaths, DataRunsWithPerSocketDataAndPulsedPins) {
    const uint16_t words[6] = {0x1234, 0x00A5, 0xFF5A, 0x0001, 0x8000, 0x7F7F};
    struct Case {
        const char* name;
        uint32_t addr;
        bool per_socket;
        bool pulsed;
    };
    for (const Case& c : {Case{"per-socket data", kGangPort, true, false}, Case{"pulsed pins", kGangPort, false, true},
                          Case{"another register", kDutData0 + 4, false, false}}) {
        SCOPED_TRACE(c.name);
        auto a = Make(), b = Make();
        for (SimProgrammer* p : {a.get(), b.get()}) {
            p->Write32(kNandCtrl, r::kNandCtrlCle);
            p->Write16(kGangPort, 0x80);  // data input of row 0 follows
            p->Write32(kNandCtrl, 0);
            if (c.per_socket) {
                p->Write16(kDutData0 + 8, 0x00C3);
                p->Write16(kDutDataSel, 0x4);
            }
            if (c.pulsed) {
                p->Write32(kNandCtrl, r::kNandCtrlDataPins);
                p->Write32(kIoCtrl, r::kIoCtrlDataPulse);
            }
        }
        a->WriteRepeat16(c.addr, words, 6);
        b->hw::Bus::WriteRepeat16(c.addr, words, 6);
        ExpectSameState(*a, *b);
    }
}

}  // namespace
}  // namespace sim
