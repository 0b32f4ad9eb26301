// The FPGA model: bus cycles and sockets, the compare model, the page state
// machine, streaming and the fault hooks of its registers and memories.
#include "programmer/sim/sim_programmer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/FlashProgAPI.h"

namespace sim {
namespace {

using namespace fpga_map;
namespace r = fpga_reg;

constexpr uint32_t kBlocks = 4;

// Only the FPGA identity and the chip size are set; the other Config fields keep their defaults.
// The default pair 0xF111/6 is one of those for which VersionAndFeaturesPerGeneration expects a
// page engine.
SimProgrammer::Config SmallConfig(uint16_t code = 0xF111, uint8_t rev = 6) {
    SimProgrammer::Config c;
    c.fpga_code = code;
    c.fpga_revision = rev;
    c.chip_blocks = kBlocks;
    return c;
}

// Drives the FPGA as the system's register layer does, in legacy pin set-up.
struct Fpga {
    // Held by reference, so the programmer must outlive this helper. FpgaFixture declares prog
    // before f for that reason: members are built in declaration order and destroyed in reverse.
    SimProgrammer& p;
    explicit Fpga(SimProgrammer& prog) : p(prog) {}

    // Legacy pin mode is selected before the chip enables go low because only in that mode do the
    // low four bits of kNandCtrl enable the sockets. No bus cycle is issued here, so the chips'
    // cycle counts are still zero afterwards.
    void PowerUp() {
        p.SetSupply(1, 330);
        p.SetSupply(3, 300);
        p.SetSupply(2, 800);
        p.SetPin(PIN_WP, PIN_LEVEL_HIGH);
        p.Write16(kNandMode, r::kNandModeLegacyPins);
        CeLow(0xF);
    }
    uint32_t Ctrl() { return p.Read32(kNandCtrl); }
    // Bit s stands for socket s and is active low: clearing it enables the socket.
    // Read-modify-write keeps the CLE, ALE and data pin bits that share the register.
    void CeLow(uint8_t mask) { p.Write32(kNandCtrl, Ctrl() & ~uint32_t{mask}); }
    void CeHigh(uint8_t mask) { p.Write32(kNandCtrl, Ctrl() | mask); }
    // The gang write is the bus cycle; the CLE bit around it makes it a command. CLE must drop
    // again, or the address and data cycles that follow would be latched as commands too.
    void Cmd(uint8_t c) {
        p.Write32(kNandCtrl, Ctrl() | r::kNandCtrlCle);
        p.Write16(kGangPort, c);
        p.Write32(kNandCtrl, Ctrl() & ~r::kNandCtrlCle);
    }
    void Addr(uint8_t a) {
        p.Write32(kNandCtrl, Ctrl() | r::kNandCtrlAle);
        p.Write16(kGangPort, a);
        p.Write32(kNandCtrl, Ctrl() & ~r::kNandCtrlAle);
    }
    // Address cycle with a byte per socket.
    void AddrSet(const uint8_t (&a)[4]) {
        // The four data registers lie 4 bytes apart. With kDutDataSel at 0xFFFF each socket takes
        // its byte from its own register, so the 0 given to Addr reaches no socket. Afterwards the
        // old selection is restored, and the registers are zeroed, so a caller that needs them
        // must load them again.
        for (int s = 0; s < 4; ++s) p.Write16(kDutData0 + 4 * s, a[s]);
        const uint16_t sel = p.Read16(kDutDataSel);
        p.Write16(kDutDataSel, 0xFFFF);
        Addr(0);
        p.Write16(kDutDataSel, sel);
        for (int s = 0; s < 4; ++s) p.Write16(kDutData0 + 4 * s, 0);
    }
    // Sends two column bytes and then three row bytes, low byte first. Column 0 and row 0x1234 go
    // out as 00 00 34 12 00.
    void Addr5(uint32_t col, uint32_t row) {
        for (uint32_t b : {col & 0xFF, (col >> 8) & 0xFF, row & 0xFF, (row >> 8) & 0xFF, (row >> 16) & 0xFF})
            Addr(static_cast<uint8_t>(b));
    }
    void Data(uint8_t d) { p.Write16(kGangPort, d); }
    // Precharges the data lines without a bus cycle: the value is written while the pulse bit is
    // up. Only the pulse bit is cleared at the end; the data pins bit stays set in kNandCtrl.
    void SetDataPins(uint16_t v) {
        p.Write32(kNandCtrl, Ctrl() | r::kNandCtrlDataPins);
        p.Write32(kIoCtrl, p.Read32(kIoCtrl) | r::kIoCtrlDataPulse);
        p.Write16(kGangPort, v);
        p.Write32(kIoCtrl, p.Read32(kIoCtrl) & ~r::kIoCtrlDataPulse);
    }
    // Both registers must be loaded before the read, which does the comparing. Bit s of the result
    // is set when socket s differs in a bit that the mask leaves at 0. Each call is one read
    // cycle, so consecutive calls step through consecutive bytes.
    uint16_t Compare(uint16_t value, uint16_t mask) {
        p.Write16(kCompMask, mask);
        p.Write16(kCompValue, value);
        return p.Read16(kGangPort);
    }
    // Gives what socket s returned in the last gang read without advancing the chip, so all four
    // sockets can be looked at between two compares.
    uint16_t Readback(int s) { return p.Read16(kDutReadback0 + 4 * s); }
    // Status polls until no socket is busy; answers the polls needed.
    int WaitReady() {
        // Value 0x40 with mask 0xFFBF compares the ready bit alone, so a socket's result bit stays
        // set while it is busy. The count includes the final ready poll; -1 means 1000 polls were
        // not enough. The compare registers are left changed and the chips are left in status
        // output.
        p.Write16(kCompValue, 0x40);
        p.Write16(kCompMask, static_cast<uint16_t>(~0x40));
        Cmd(0x70);
        for (int i = 1; i <= 1000; ++i)
            if (p.Read16(kGangPort) == 0) return i;
        return -1;
    }
    void ProgramPage(uint32_t row, const std::vector<uint8_t>& data) {
        Cmd(0x80);
        Addr5(0, row);
        for (uint8_t d : data) Data(d);
        Cmd(0x10);
        // A failed ASSERT returns from this helper only; the calling test runs on.
        ASSERT_GT(WaitReady(), 0);
    }
    void ReadPage(uint32_t row) {
        Cmd(0x00);
        Addr5(0, row);
        Cmd(0x30);
        ASSERT_GT(WaitReady(), 0);
        // WaitReady left the chips answering status. This second 0x00 switches them back to data
        // output, so the next read delivers column 0 of the page.
        Cmd(0x00);
    }
};

std::vector<uint8_t> Pattern(uint32_t seed, uint32_t n = kPageBytes) {
    std::vector<uint8_t> v(n);
    // i * 31 repeats every 256 bytes, so i >> 8 is added to make the 256-byte runs differ. With
    // seed 7, byte 0 is 0x77, byte 1 is 0x96 and byte 256 is 0x78.
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 31 + seed * 17 + (i >> 8)) & 0xFF);
    return v;
}

uint64_t ChipCycles(SimProgrammer& p) {
    uint64_t n = 0;
    for (int s = 0; s < 4; ++s) n += p.Chip(s).Stats().cycles;
    return n;
}

struct FpgaFixture : ::testing::Test {
    SimProgrammer prog{SmallConfig()};
    Fpga f{prog};
    void SetUp() override { f.PowerUp(); }
    void ExpectNoProtocolErrors() {
        for (int s = 0; s < 4; ++s) EXPECT_EQ(prog.Chip(s).ErrorCount(), 0u) << "socket " << s;
    }
};

// ---------------------------------------------------------------- compare model

TEST_F(FpgaFixture, CompareRegistersOnlyLatch) {
    const uint64_t before = ChipCycles(prog);
    prog.Write16(kCompValue, 0x00EC);
    prog.Write16(kCompMask, 0xFF00);
    EXPECT_EQ(ChipCycles(prog), before);
    EXPECT_EQ(prog.Read16(kCompValue), 0x00EC);
    EXPECT_EQ(prog.Read16(kCompMask), 0xFF00);
}

TEST_F(FpgaFixture, IdCheckReadsOneByteOfEverySocketPerGangRead) {
    prog.Chip(2).SetWrongId();
    f.Cmd(0x90);
    f.Addr(0x00);
    EXPECT_EQ(f.Compare(0x00EC, 0xFF00), 0);  // maker: every socket
    for (int s = 0; s < 4; ++s) EXPECT_EQ(f.Readback(s) & 0xFF, 0xEC);
    EXPECT_EQ(f.Compare(0x00DA, 0xFF00), 0x4);  // device: socket 2 answers 0xF1
    EXPECT_EQ(f.Readback(2) & 0xFF, 0xF1);
    EXPECT_EQ(f.Readback(0) & 0xFF, 0xDA);
    ExpectNoProtocolErrors();
}

TEST_F(FpgaFixture, MaskBitsAreIgnored) {
    f.Cmd(0x90);
    f.Addr(0x00);
    // 0xEC vs 0xE0: differs in bits 2-3 only; masking them passes.
    EXPECT_EQ(f.Compare(0x00E0, 0xFF0C), 0);
    // The three compares consume the ID bytes 0xEC, 0xDA and 0x10 in turn, so their order matters.
    EXPECT_EQ(f.Compare(0x00DA, 0xFF00), 0);
    EXPECT_EQ(f.Compare(0x0000, 0xFF00), 0xF);  // 0x10 vs 0
}

TEST_F(FpgaFixture, AbsentSocketReadsBackThePrechargedLines) {
    prog.SetPresent(1, false);
    // Two precharge values show that the absent socket returns the lines' state and not a
    // constant. Neither has 0xEC as its low byte, so socket 1 fails the compare both times and the
    // mask is 0x2.
    for (uint16_t pre : {uint16_t{0xFFFF}, uint16_t{0x0000}}) {
        f.Cmd(0x90);
        f.Addr(0x00);
        const uint64_t before = ChipCycles(prog);
        f.SetDataPins(pre);
        EXPECT_EQ(ChipCycles(prog), before) << "a precharge is no bus cycle";
        EXPECT_EQ(f.Compare(0x00EC, 0xFF00), 0x2);
        EXPECT_EQ(f.Readback(1), pre);
        // A present socket drives the low byte; the high byte stays precharged.
        EXPECT_EQ(f.Readback(0), static_cast<uint16_t>((pre & 0xFF00) | 0xEC));
    }
    ExpectNoProtocolErrors();
}

TEST_F(FpgaFixture, SocketTakesPartOnlyWhenActivePoweredAndEnabled) {
    struct Case {
        const char* what;
        void (*setup)(SimProgrammer&, Fpga&);
    };
    // Each case takes out socket 1 alone: active mask 0xD is binary 1101, and CeHigh(0x2) raises
    // only its enable. Lambdas without captures convert to the plain function pointer in Case.
    const Case cases[] = {
        {"inactive", [](SimProgrammer& p, Fpga&) { p.SetActiveMask(0xD); }},
        {"chip enable high", [](SimProgrammer&, Fpga& f) { f.CeHigh(0x2); }},
        {"absent", [](SimProgrammer& p, Fpga&) { p.SetPresent(1, false); }},
    };
    for (const Case& c : cases) {
        SimProgrammer p(SmallConfig());
        Fpga g(p);
        g.PowerUp();
        // Must come after PowerUp, which pulls all four chip enables low and would undo the CeHigh
        // case.
        c.setup(p, g);
        g.ProgramPage(3, Pattern(1, 16));
        EXPECT_EQ(p.Chip(1).Stats().cycles, 0u) << c.what;
        EXPECT_EQ(p.Chip(1).Page(3), nullptr) << c.what;
        EXPECT_NE(p.Chip(0).Page(3), nullptr) << c.what;
    }
    // Unpowered: nothing reaches any chip.
    SimProgrammer p(SmallConfig());
    Fpga g(p);
    g.PowerUp();
    p.SetSupply(1, 0);
    g.Cmd(0x90);
    g.Addr(0);
    EXPECT_EQ(ChipCycles(p), 0u);
}

TEST_F(FpgaFixture, CeFollowsTheHostPinOutsideLegacySetUp) {
    prog.Write16(kNandMode, 0);
    f.Cmd(0x90);
    EXPECT_EQ(ChipCycles(prog), 0u);  // the host's CE pin is high
    prog.SetPin(PIN_CE, PIN_LEVEL_LOW);
    // The command is sent again because the first one, issued with the pin high, reached no chip.
    f.Cmd(0x90);
    f.Addr(0);
    EXPECT_EQ(f.Compare(0x00EC, 0xFF00), 0);
}

TEST_F(FpgaFixture, ReadyPollAnswersTheBusySockets) {
    prog.Chip(3).Timing().program_polls = 4;
    f.Cmd(0x80);
    f.Addr5(0, 0);
    f.Data(0x00);
    f.Cmd(0x10);
    // Same set-up as WaitReady, written out here because the test needs the mask of every single
    // poll.
    prog.Write16(kCompValue, 0x40);
    prog.Write16(kCompMask, static_cast<uint16_t>(~0x40));
    f.Cmd(0x70);
    std::vector<uint16_t> masks;
    for (int i = 0; i < 8; ++i) masks.push_back(prog.Read16(kGangPort));
    // Sockets 0-2 are busy for 2 polls, socket 3 for 4.
    EXPECT_EQ(masks, (std::vector<uint16_t>{0xF, 0xF, 0x8, 0x8, 0, 0, 0, 0}));
    // Erase status: ready, not protected, pass.
    prog.Chip(1).SetEraseFault(0);
    f.Cmd(0x60);
    // Erase takes the three row bytes only, no column. Row 0 lies in block 0, the one given the
    // erase fault on socket 1.
    f.Addr(0), f.Addr(0), f.Addr(0);
    f.Cmd(0xD0);
    f.Cmd(0x70);
    uint16_t m = 0xF;
    prog.Write16(kCompValue, 0xC0);
    // Mask 0xFF3E leaves bits 7, 6 and 0 to compare, and 0xC0 wants them as 1, 1 and 0. A busy
    // socket and a failed one both show as a set bit, so the loop polls on until only the failure
    // is left; socket 1 never clears, and all 20 polls are used.
    prog.Write16(kCompMask, static_cast<uint16_t>(~0xC1));
    for (int i = 0; i < 20 && m; ++i) m = prog.Read16(kGangPort);
    EXPECT_EQ(m, 0x2);
    ExpectNoProtocolErrors();
}

TEST_F(FpgaFixture, PerSocketAddressAndDataCycles) {
    // Each socket gets its own row through the per-socket data registers.
    f.Cmd(0x80);
    f.AddrSet({0, 0, 0, 0});
    f.AddrSet({0, 0, 0, 0});
    f.AddrSet({1, 2, 3, 4});
    f.AddrSet({0, 0, 0, 0});
    f.AddrSet({0, 0, 0, 0});
    for (int s = 0; s < 4; ++s) prog.Write16(kDutData0 + 4 * s, static_cast<uint16_t>(0x10 + s));
    prog.Write16(kDutDataSel, 0xFFFF);
    prog.Write16(kGangPort, 0);
    // Back to gang data before the next command; otherwise each socket would latch its own data
    // register instead of 0x10.
    prog.Write16(kDutDataSel, 0);
    f.Cmd(0x10);
    ASSERT_GT(f.WaitReady(), 0);
    for (int s = 0; s < 4; ++s) {
        ASSERT_NE(prog.Chip(s).Page(1 + s), nullptr) << s;
        EXPECT_EQ(prog.Chip(s).Page(1 + s)[0], 0x10 + s);
    }
    // Per-socket compare: each socket against its own data register.
    f.Cmd(0x00);
    f.AddrSet({0, 0, 0, 0});
    f.AddrSet({0, 0, 0, 0});
    f.AddrSet({1, 2, 3, 4});
    f.AddrSet({0, 0, 0, 0});
    f.AddrSet({0, 0, 0, 0});
    f.Cmd(0x30);
    ASSERT_GT(f.WaitReady(), 0);
    f.Cmd(0x00);
    // AddrSet cleared these registers, so the expected bytes are loaded again. Socket 2 then gets
    // 0x55 although its page holds 0x12, which gives mask 0x4.
    for (int s = 0; s < 4; ++s) prog.Write16(kDutData0 + 4 * s, static_cast<uint16_t>(0x10 + s));
    prog.Write16(kDutData0 + 4 * 2, 0x55);
    prog.Write16(kCompMask, 0xFF00);
    prog.Write16(kNandMode, prog.Read16(kNandMode) | r::kNandModePerSocketCompare);
    EXPECT_EQ(prog.Read16(kGangPort), 0x4);
    prog.Write16(kNandMode, prog.Read16(kNandMode) & ~r::kNandModePerSocketCompare);
    ExpectNoProtocolErrors();
}

TEST(FpgaPerSocketCompare, EngineControlBit3OnEveryGeneration) {
    for (uint16_t code : {uint16_t{0x0008}, uint16_t{0xF111}}) {
        SimProgrammer p(SmallConfig(code, code == 0x0008 ? 0 : 6));
        Fpga f(p);
        f.PowerUp();
        f.Cmd(0x90);
        f.Addr(0x00);
        // Sockets 0 and 3 expect the maker code; 1 and 2 something else.
        const uint16_t expect[4] = {0xEC, 0x12, 0x34, 0xEC};
        for (int s = 0; s < 4; ++s) p.Write16(kDutData0 + 4 * s, expect[s]);
        p.Write16(kCompMask, 0xFF00);
        // The common compare value would pass on every socket. The 0x6 expected below can
        // therefore only come from the per-socket registers, where sockets 1 and 2 hold other
        // values.
        p.Write16(kCompValue, 0xEC);
        p.Write32(kFpgaBase + r::kSmCtrl, p.Read32(kFpgaBase + r::kSmCtrl) | r::kSmPerSocketCompare);
        EXPECT_EQ(p.Read32(kFpgaBase + r::kSmCtrl), r::kSmPerSocketCompare) << std::hex << code;
        EXPECT_EQ(p.Read16(kGangPort), 0x6) << std::hex << code;
        p.Write32(kFpgaBase + r::kSmCtrl, p.Read32(kFpgaBase + r::kSmCtrl) & ~r::kSmPerSocketCompare);
        EXPECT_EQ(p.Read16(kGangPort), 0xF) << "the compare value again: 0xDA differs everywhere";
    }
}

TEST_F(FpgaFixture, RegisterDrivenPageProgramAndVerify) {
    const auto data = Pattern(7);
    prog.Chip(1).AddBitFlip(5, 100, 0x10);
    f.ProgramPage(5, data);
    for (int s = 0; s < 4; ++s) {
        std::vector<uint8_t> got(kPageBytes);
        // CopyPage shows the stored bytes, which match on socket 1 as well: the bit flip appears
        // only when the page is read over the bus.
        prog.Chip(s).CopyPage(5, got.data());
        EXPECT_EQ(got, data) << s;
    }
    f.ReadPage(5);
    uint16_t fail = 0;
    uint32_t first_bad = 0;
    for (uint32_t i = 0; i < kPageBytes; ++i) {
        const uint16_t m = f.Compare(data[i], 0xFF00);
        // Must run before fail is updated, since fail still being 0 marks the first mismatch.
        if (m && !fail) first_bad = i;
        fail |= m;
    }
    EXPECT_EQ(fail, 0x2);
    EXPECT_EQ(first_bad, 100u);
    // The single-socket port reads the read socket's page.
    f.ReadPage(5);
    // Bits 8 and 9 of kDutSel choose the socket behind the single port, here socket 2. The page
    // was read again first because the compare loop had moved the column to the page end.
    prog.Write16(kDutSel, static_cast<uint16_t>((prog.Read16(kDutSel) & ~0x300) | (2 << 8)));
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(prog.Read16(kSinglePort) & 0xFF, data[i]);
    ExpectNoProtocolErrors();
}

TEST_F(FpgaFixture, CleAndAleTogetherIsRecordedByTheChips) {
    prog.Write32(kNandCtrl, f.Ctrl() | r::kNandCtrlCle | r::kNandCtrlAle);
    prog.Write16(kGangPort, 0x00);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(prog.Chip(s).ErrorCount(ProtocolError::kCleAleBoth), 1u);
    EXPECT_EQ(prog.ProtocolErrors(), 4u);
}

TEST_F(FpgaFixture, ChipTimingForAllSockets) {
    ChipTiming t;
    t.program_polls = 7;
    prog.SetChipTiming(t);
    f.Cmd(0x80);
    f.Addr5(0, 0);
    f.Cmd(0x10);
    EXPECT_EQ(f.WaitReady(), 8);  // seven busy polls, then ready
}

TEST_F(FpgaFixture, DeviceTimeCountsCyclesAndBusyTimes) {
    const uint64_t t0 = prog.NowNs();
    f.Cmd(0x90);
    // One gang cycle costs 25 ns however many sockets take it, and the register writes that raise
    // and drop CLE add no time.
    EXPECT_EQ(prog.NowNs() - t0, 25u);
    const uint64_t t1 = prog.NowNs();
    f.ProgramPage(0, Pattern(1));
    // 1 + 5 + 2,112 + 1 cycles, the status command, the polls, tPROG once
    // for all four sockets.
    EXPECT_GE(prog.NowNs() - t1, 200000u + 2119 * 25);
    // Four program times added up would be 800,000 ns, so this upper bound shows that the sockets
    // are busy in parallel.
    EXPECT_LT(prog.NowNs() - t1, 2 * 200000u);
    prog.DelayUs(10);
    EXPECT_GE(prog.NowNs() - t1, 210000u);
}

// ---------------------------------------------------------------- board and registers

TEST(FpgaRegisters, VersionAndFeaturesPerGeneration) {
    struct Gen {
        uint16_t code;
        uint8_t rev;
        bool sm;
        bool zx;
    };
    for (const Gen& g : {Gen{0x0008, 0, false, false}, Gen{0xF019, 1, false, false}, Gen{0xF110, 3, true, false},
                         Gen{0xF111, 6, true, false}, Gen{0xF112, 2, true, true}}) {
        SimProgrammer p(SmallConfig(g.code, g.rev));
        // The code sits in the low 16 bits and the revision in the top byte: 0xF111 with revision
        // 6 reads 0x0600F111.
        EXPECT_EQ(p.Read32(kFpgaVersion), uint32_t{g.code} | uint32_t{g.rev} << 24);
        p.Write32(kFpgaBase + r::kSmConfig, 0x1305);
        // On a generation without the unit, the write is dropped and the register reads 0.
        EXPECT_EQ(p.Read32(kFpgaBase + r::kSmConfig), g.sm ? 0x1305u : 0u) << std::hex << g.code;
        p.Write32(kFpgaBase + r::kBram1, 0x12345678);
        EXPECT_EQ(p.Read32(kFpgaBase + r::kBram1), g.sm ? 0x12345678u : 0u);
        p.Write32(kFpgaBase + r::kZxBramAddr, 0x4000);
        EXPECT_EQ(p.Read32(kFpgaBase + r::kZxBramAddr), g.zx ? 0x4000u : 0u);
        EXPECT_EQ(p.HasPageEngine(), g.sm);
    }
}

TEST(FpgaRegisters, MemoryControllerAndTimer) {
    SimProgrammer p(SmallConfig());
    const uint32_t immr = p.ReadSpr(638);
    EXPECT_EQ(immr & 0xFFFF0000u, kImmrBase);
    const uint32_t base = immr & 0xFFFF0000u;
    EXPECT_EQ(p.Read32(base + 0x118) >> 20, 0xFA4u);  // chip select 3 maps the FPGA
    EXPECT_EQ((p.Read32(base + 0x11C) >> 4) & 0xF, 3u);
    p.Write32(base + 0x11C, (p.Read32(base + 0x11C) & ~0xF0u) | 0x50);
    EXPECT_EQ((p.Read32(base + 0x11C) >> 4) & 0xF, 5u);
    // Two reads with nothing between them must differ, so code that waits for the timer to move
    // makes progress.
    const uint16_t t0 = p.Read16(kTimer);
    const uint16_t t1 = p.Read16(kTimer);
    EXPECT_NE(t0, t1);

    SimProgrammer::Config c = SmallConfig();
    c.board_type = 2;
    SimProgrammer q(c);
    // Board type 2 maps the FPGA through the register at 0x100 instead of the one at 0x118. The
    // base read from p is used for q as well.
    EXPECT_NE(q.Read32(base + 0x118) >> 20, 0xFA4u);
    EXPECT_EQ(q.Read32(base + 0x100) >> 20, 0xFA4u);
}

// The register test of the accelerated FPGA: seven registers read back what
// was written; a stuck bit shows at its register.
int RegisterTest(SimProgrammer& p) {
    const uint32_t regs[7] = {kCompValue,     kDutData0,   kDutData0 + 4, kDutData0 + 8,
                              kDutData0 + 12, kDutDataSel, kBusCtrl};
    uint16_t pattern[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA, 0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
    int code = 0;
    for (int rep = 0; rep < 20; ++rep) {
        for (int j = 0; j < 4; ++j) {
            // All seven registers are written before any is read, each with a different pattern
            // entry, so a write that spills into another register shows too. The result is the
            // 1-based index of the last mismatch found, or 0.
            for (int k = 0; k < 7; ++k) p.Write16(regs[k], pattern[j + k]);
            for (int k = 0; k < 7; ++k) {
                const uint16_t mask = k == 6 ? 0xFF : 0xFFFF;
                if ((p.Read16(regs[k]) & mask) != (pattern[j + k] & mask)) code = k + 1;
            }
        }
        // Moves every pattern on by one for the next round; 0xFFFF wraps to 0.
        for (uint16_t& v : pattern) ++v;
    }
    return code;
}

TEST(FpgaFaults, RegisterTestPassesAndStuckBitsShow) {
    {
        SimProgrammer p(SmallConfig());
        EXPECT_EQ(RegisterTest(p), 0);
    }
    struct Case {
        uint32_t addr;
        uint32_t bits;
        bool level;
        int code;
    };
    // The codes follow the order of regs: kDutData0 + 8 is the fourth entry and so gives 4.
    for (const Case& c : {Case{kCompValue, 0x0001, false, 1}, Case{kDutData0 + 8, 0x8000, true, 4},
                          Case{kDutDataSel, 0x0100, false, 6}, Case{kBusCtrl, 0x0004, true, 7}}) {
        SimProgrammer p(SmallConfig());
        p.AddStuckBits(c.addr, 2, c.bits, c.level);
        EXPECT_EQ(RegisterTest(p), c.code);
        p.ClearFaults();
        EXPECT_EQ(RegisterTest(p), 0);
    }
    // A stuck bit only in the high byte of the bus control register is not
    // seen by the test (it compares the low byte).
    SimProgrammer p(SmallConfig());
    p.AddStuckBits(kBusCtrl, 2, 0x0100, true);
    EXPECT_EQ(RegisterTest(p), 0);
}

TEST(FpgaFaults, RamFaultsStuckAndDataDependent) {
    SimProgrammer p(SmallConfig());
    // The whole buffer is filled before it is checked. The values k * 3 are all different, so two
    // addresses sharing one cell would be noticed.
    for (uint32_t k = 0; k < 2048; ++k) p.Write32(kFpgaBase + r::kBram1 + 4 * k, k * 3);
    for (uint32_t k = 0; k < 2048; ++k) ASSERT_EQ(p.Read32(kFpgaBase + r::kBram1 + 4 * k), k * 3);
    // Stuck-at-1 bit in the address RAM.
    p.AddStuckBits(kFpgaBase + r::kAddrRam + 8, 4, 0x00010000, true);
    p.Write32(kFpgaBase + r::kAddrRam + 8, 0);
    EXPECT_EQ(p.Read32(kFpgaBase + r::kAddrRam + 8), 0x00010000u);
    // Data-dependent: writing 0xAA to a byte of the second buffer stores 0xAB.
    MemFault dd;
    // The trigger is tested on each byte of the 4-byte range separately: a byte equal to 0xAA is
    // stored with bit 0 flipped, others are untouched. The second write swaps the bytes so that
    // all four positions are covered.
    dd.addr = kFpgaBase + r::kBram3 + 16;
    dd.bytes = 4;
    dd.trigger_mask = 0xFF;
    dd.trigger_value = 0xAA;
    dd.flip = 0x01;
    p.AddFault(dd);
    p.Write32(kFpgaBase + r::kBram3 + 16, 0xAA55AA55);
    EXPECT_EQ(p.Read32(kFpgaBase + r::kBram3 + 16), 0xAB55AB55u);
    p.Write32(kFpgaBase + r::kBram3 + 16, 0x55AA55AA);
    EXPECT_EQ(p.Read32(kFpgaBase + r::kBram3 + 16), 0x55AB55ABu);
}

}  // namespace
}  // namespace sim
