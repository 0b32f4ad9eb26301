// FPGA access layer: page state machine, streaming registers, self tests
// and defaults.
#include <cstring>
#include <memory>

#include "tests/engine/test_nandapi_fixture.h"

namespace nandapi_test {
namespace {

// Drives the page state machine, the streaming unit and the start-up self tests against a
// simulated register bus, then checks the registers, debug text and errors they leave. A test
// brings the layer up for a chosen revision, presets cells or installs a hook on the bus, makes a
// call and reads the result through bus.Get or the access trace. Cells reached through Get and Set
// bypass hooks and trace, so presets and checks never disturb what is measured. Expected errors
// carry exact line numbers of core/NANDAPI.cpp, so moving code there means updating them here.
const uint32_t kB = kFpgaBase;
const uint32_t kSmCtrl = kB + 0x80, kSmConfig = kB + 0x84, kSmStart = kB + 0x88, kSmCompQ = kB + 0x8C;
const uint32_t kSwitch0 = kB + 0x90, kSwitch1 = kB + 0x94, kSwitch2 = kB + 0x98, kPinRoute = kB + 0xA0;
const uint32_t kBitErr = kB + 0xA4, kBusyWait = kB + 0xAC, kZxOffset = kB + 0xB0, kZxBramAddr = kB + 0x250;
// These four areas all lie inside the RAM range of FpgaBus, so they are word cells of one array:
// an offset that runs past one area lands in the next instead of failing.
const uint32_t kBram = kB + 0x10000, kBram2 = kB + 0x12000, kBram3 = kB + 0x14000, kZxBram = kB + 0x18000;

// Compares the code, line and text of an error caught by Raised. Code 0 stands for no error, and
// then the file name is not checked.
void ExpectError(const FlashProgError& e, int code, int line, const std::string& text) {
    EXPECT_EQ(e.Code(), code);
    EXPECT_EQ(e.Line(), line);
    EXPECT_EQ(e.Text(), text);
    if (code) {
        EXPECT_EQ(e.File(), "core/NANDAPI.cpp");
    }
}

class SmTest : public NandApiTest {
protected:
    // The streaming FPGA, set up by hand (no self test).
    void InitZx(uint8_t revision = 2) {
        // The revision and buffer addresses are overwritten after initialization, so the values
        // set below are the ones that count for streaming tests.
        InitWithSm(0, 0xF112);
        api->m_zx_revision = revision;
        api->m_FPGA_BRAM_p = kZxBram;
        // The second buffer begins 0x2400 bytes into the page RAM, which is the address kB +
        // 0x1A400 that SecondBufferByRevision reads.
        api->m_FPGA_BRAM3_p = kZxBram + 0x2400;
    }
    static NAND_API_PARMS Parms(uint32_t width, uint32_t delay = 0) {
        // Value initialization zeroes the fields not named below, so a test sees no stray
        // settings.
        NAND_API_PARMS p{};
        p.PageSize = 2112;
        p.NumAddrBytes = 5;
        p.DataWidth = width;
        p.WaitStates = 2;
        p.TwoByteReadCmd = true;
        p.uSdelayBusyPoll = delay;
        return p;
    }
};

// ---------------------------------------------------------------- parameters

TEST_F(SmTest, InitNandParametersByWidthAndRevision) {
    const struct {
        uint8_t revision;
        uint32_t width;
        // Written as the OR of its parts: between x8 and x16 only 0x300 against 0x400 differs,
        // while the revision has no influence.
        uint32_t cfg;
        uint32_t second_start;
        // Offsets follow the bus width: 0x2400 for x8 becomes 0x1200 for x16, because the same
        // place is counted in 16-bit units.
        uint32_t zx_second;
        uint32_t data_mask;
    } cases[] = {
        {3, 8, 5 | 0x10 | 0x300 | 0x2000, 0x1000, 0x2400, 0xFF},
        {4, 8, 5 | 0x10 | 0x300 | 0x2000, 0x4000, 0x2400, 0xFF},
        {3, 16, 5 | 0x10 | 0x400 | 0x2000, 0x800, 0x1200, 0xFFFF},
        {4, 16, 5 | 0x10 | 0x400 | 0x2000, 0x1000, 0x1200, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "revision " << int(c.revision) << " x" << c.width);
        InitWithSm(c.revision);
        const NAND_API_PARMS p = Parms(c.width);
        api->SM_InitNandParameters(&p);
        EXPECT_EQ(bus.Get(kSmConfig), c.cfg);
        EXPECT_EQ(bus.Get(kSmStart), 2112u);
        EXPECT_EQ(api->m_second_buf_start, c.second_start);
        EXPECT_EQ(api->m_ZX_second_offset, c.zx_second);
        EXPECT_EQ(api->m_data_mask, c.data_mask);
        EXPECT_EQ(api->m_data_width, c.width);
        // The whole console text is compared, so any extra line, such as a delay warning, fails
        // the case.
        EXPECT_EQ(ose::DebugConsoleTake(),
                  "NandAPI params: PageSize=2112\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=2\n");
    }
}

TEST_F(SmTest, InitNandParametersRefusals) {
    InitWithSm(4);
    NAND_API_PARMS p = Parms(12);
    ExpectError(Raised([&] { api->SM_InitNandParameters(&p); }), 32, 1459, "unsupported data width");

    p = Parms(8);
    // The write to the configuration register is dropped, so the register keeps its old content
    // and the read-back check must raise.
    bus.on_write = [](uint32_t a, uint32_t) { return a != kSmConfig; };
    ExpectError(Raised([&] { api->SM_InitNandParameters(&p); }), 32, 1467, "SM_COUNT_REG verify fail");
    // Zero still gets through to the start register, but the page size 2112 does not, so this
    // failure comes from the second read-back check and not from the first.
    bus.on_write = [](uint32_t a, uint32_t v) { return a != kSmStart || v == 0; };
    ExpectError(Raised([&] { api->SM_InitNandParameters(&p); }), 32, 1473, "m_SM_START_ADDR_REG verify fail");
}

// A delay is programmed only when both the FPGA code and the revision allow it: 0xF110 at 6 and
// 0xF111 at 7 do, 0xF110 at 5 and 0xF112 at 6 do not. The refused cases warn and carry on without
// raising.
TEST_F(SmTest, BusyPollDelayOnlyOnAcceleratedRevisionSix) {
    const struct {
        uint16_t code;
        uint8_t revision;
        bool programmed;
    } cases[] = {{0xF110, 6, true}, {0xF111, 7, true}, {0xF110, 5, false}, {0xF112, 6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " revision " << int(c.revision));
        InitWithSm(c.revision, c.code);
        // Start from zero, so that the refused cases prove the register was left alone.
        bus.Set(kBusyWait, 0);
        const NAND_API_PARMS p = Parms(8, 5);
        api->SM_InitNandParameters(&p);
        const std::string dbg = ose::DebugConsoleTake();
        if (c.programmed) {
            // 5 microseconds at 48 clocks each give 240.
            EXPECT_EQ(bus.Get(kBusyWait), 240u);
            EXPECT_NE(dbg.find("*m_SM_BUSYWAIT_REG = #240(clks at 48Mhz)\n"), std::string::npos) << dbg;
        } else {
            EXPECT_EQ(bus.Get(kBusyWait), 0u);
            EXPECT_NE(dbg.find("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #5!!!!!\n"),
                      std::string::npos)
                << dbg;
        }
    }
    // No delay asked: no warning.
    InitWithSm(5);
    const NAND_API_PARMS p = Parms(8, 0);
    api->SM_InitNandParameters(&p);
    EXPECT_EQ(ose::DebugConsoleTake().find("WARNNING"), std::string::npos);
}

// ---------------------------------------------------------------- buffers

TEST_F(SmTest, CopyToBlockRamKeepsByteOrderAndStopsAtTheEnd) {
    InitWithSm(4);
    // Exactly six bytes on the heap: a read past them is caught by the sanitizer.
    std::unique_ptr<uint8_t[]> src(new uint8_t[6]{0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    // A marker in the third word shows whether the copy writes beyond the two words that six bytes
    // need.
    bus.Set(kBram + 8, 0x5A5A5A5A);
    api->CopyData2BRAM(src.get(), false, 6);
    EXPECT_EQ(bus.Get(kBram), 0x01020304u);
    // The last word has only two source bytes, 05 and 06; the missing ones are filled with 0xFF.
    EXPECT_EQ(bus.Get(kBram + 4), 0x0506FFFFu);
    EXPECT_EQ(bus.Get(kBram + 8), 0x5A5A5A5Au);  // ceil(6 / 4) words only
}

// The second buffer moves with the hardware: 0x1000 bytes after the first at revision 3, a
// separate RAM at revision 4, and the upper half of the page RAM on the streaming FPGA.
TEST_F(SmTest, SecondBufferByRevision) {
    const uint8_t src[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3};
    InitWithSm(3);
    api->CopyData2BRAM(src, true, 8);
    EXPECT_EQ(bus.Get(kBram + 0x1000), 0xA0A1A2A3u);
    EXPECT_EQ(bus.Get(kBram + 0x1004), 0xB0B1B2B3u);
    InitWithSm(4);
    api->CopyData2BRAM(src, true, 8);
    EXPECT_EQ(bus.Get(kBram3), 0xA0A1A2A3u);
    InitZx();
    api->CopyData2BRAM(src, false, 4);
    api->CopyData2BRAM(src + 4, true, 4);
    EXPECT_EQ(bus.Get(kZxBram), 0xA0A1A2A3u);
    EXPECT_EQ(bus.Get(kB + 0x1A400), 0xB0B1B2B3u);
}

// Address words are stored unchanged. The second set starts 0x20 bytes after the first, and five
// words take only 0x14 bytes, so the sets cannot overlap.
TEST_F(SmTest, NandAddressWords) {
    InitWithSm(4);
    const uint32_t a[5] = {0x00000000, 0x00000000, 0x40404040, 0x01020304, 0x00000001};
    const uint32_t b[5] = {1, 2, 3, 4, 5};
    api->SM_SetNandAddr(a, false);
    api->SM_SetNandAddr(b, true);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(bus.Get(kBram2 + 4 * i), a[i]);
        EXPECT_EQ(bus.Get(kBram2 + 0x20 + 4 * i), b[i]);
    }
}

TEST_F(SmTest, StartTransfers) {
    InitWithSm(4);
    const NAND_API_PARMS p = Parms(8);
    api->SM_InitNandParameters(&p);
    // Cleared before a start so that the exact comparison afterwards shows just the bit this call
    // sets: 0x100 for a write, 0x200 or 0x400 for the two kinds of compare.
    bus.Set(kSmCtrl, 0);
    api->SM_DataWriteBuff8(2112, false);
    EXPECT_EQ(bus.Get(kSmStart), 2112u);
    EXPECT_EQ(bus.Get(kSmCtrl), 0x100u);
    bus.Set(kSmCtrl, 0);
    bus.tracing = true;
    // 0x10840 cut to 16 bits is 0x0840; without the cut the extra bit would land in the buffer
    // start field at bit 16.
    api->SM_DataWriteBuff8(0x10840, true);  // the count keeps 16 bits
    // The second buffer's start 0x4000 does not fit bits 16-28: nothing of
    // it spills into bit 30.
    EXPECT_EQ(bus.Get(kSmStart), 0x0840u | 0x20000000u);
    InitWithSm(3);
    api->SM_InitNandParameters(&p);
    api->SM_DataWriteBuff8(2112, true);
    // Count 0x840, second-buffer flag in bit 29 and start 0x1000 shifted to bit 28 add up to
    // 0x30000840.
    EXPECT_EQ(bus.Get(kSmStart), 2112u | 0x20000000u | 0x1000u << 16);
    EXPECT_TRUE(bus.At(kZxOffset).empty());  // not the streaming FPGA
    bus.Set(kSmCtrl, 0);
    EXPECT_EQ(api->SM_DataCompareBuff8(100, false, true), 0);
    EXPECT_EQ(bus.Get(kSmCtrl), 0x200u);
    bus.Set(kSmCtrl, 0);
    api->SM_DataCompareBuff8(100, true, false);
    EXPECT_EQ(bus.Get(kSmCtrl), 0x400u);

    // The streaming FPGA also sets the stream offset of the buffer.
    InitZx();
    api->SM_InitNandParameters(&p);
    // A value that neither buffer uses, so finding 0x2400 and later 0 proves that each call wrote
    // the offset.
    bus.Set(kZxOffset, 0x77);
    api->SM_DataWriteBuff8(2112, true);
    EXPECT_EQ(bus.Get(kZxOffset), 0x2400u);
    api->SM_DataCompareBuff8(2112, false, true);
    EXPECT_EQ(bus.Get(kZxOffset), 0u);
}

TEST_F(SmTest, SwitchMasksAndMultiplexers) {
    InitWithSm(4);
    // Three different values set by hand, so a mask written to the wrong switch register is
    // noticed.
    api->m_data_mask = 0xFF;
    api->m_ctrl_switch_bits = 0x30000;
    api->m_pin_kind_bits = 3;
    // The top two bits start as 01 and bit 0 is set. Selecting 2 must give 0x80000001: the field
    // is replaced, since a plain OR would give 0xC0000001, and bit 0 survives.
    bus.Set(api->m_MS_CTRL_REG, 0x40000001u);
    api->SM_SetSwitchMask(2, 1);
    EXPECT_EQ(bus.Get(kSwitch0), 0xFFu);
    EXPECT_EQ(bus.Get(kSwitch1), 0x30000u);
    EXPECT_EQ(bus.Get(kSwitch2), 3u);
    EXPECT_EQ(bus.Get(kSmCtrl) & 0x20000, 0x20000u);
    EXPECT_EQ(bus.Get(api->m_MS_CTRL_REG), 0x80000001u);
    api->SM_ResetSwitchMask();
    EXPECT_EQ(bus.Get(kSwitch0) | bus.Get(kSwitch1) | bus.Get(kSwitch2), 0u);
    EXPECT_EQ(bus.Get(kSmCtrl) & 0x20000, 0u);
    EXPECT_EQ(bus.Get(api->m_MS_CTRL_REG), 0x00000001u);
    api->SM_SetSwitchMask(0, 0);
    EXPECT_EQ(bus.Get(api->m_MS_CTRL_REG), 0x00000001u);

    // Values outside the accepted selections raise an assertion error instead of reaching the
    // register.
    ExpectError(Raised([&] { api->ZX_SetBRAM_Mux(1); }), 32, 2580, "assert failed: false");
    ExpectError(Raised([&] { api->ZX_DataInputSel(2); }), 32, 2657, "assert failed: false");

    api->SM_SetInterleavedVerify(true);
    EXPECT_EQ(bus.Get(kSmConfig) & 0x20, 0x20u);
    api->SM_SetInterleavedVerify(false);
    EXPECT_EQ(bus.Get(kSmConfig) & 0x20, 0u);
}

// ---------------------------------------------------------------- results

TEST_F(SmTest, ResultReaders) {
    // Status byte that stays in the control register, compare result, and
    // the answers of the program and compare readers.
    const struct {
        const char* name;
        // Low byte of the control register. Bit 0 reports a time-out of the machine, and bits 4 to
        // 7 report time-outs of DUTs 0 to 3.
        uint32_t status;
        uint32_t comp_q;
        // A DUT time-out appears in both halves of the answer: status 0x40 is mask 0x4 and gives
        // 0x44. The compare reader also ORs in the miscompare mask, so 0x2 turns that into 0x46. A
        // failure of the whole machine gives 0xFF.
        uint8_t prog;
        uint8_t ver;
        const char* prog_text;
        const char* ver_text;
        // clang-format off
    } cases[] = {
        {"idle", 0, 0, 0, 0, "", ""},
        {"idle, DUTs 1 and 3 miscompare", 0, 0xA, 0, 0xA, "", ""},
        {"machine time-out", 0x01, 0, 0xFF, 0xFF, "ProgData_GetResult: SM timeout\n", "VerData_GetResult: SM timeout\n"},
        {"DUT 0 time-out", 0x10, 0, 0x11, 0x11, "ProgData_GetResult: DUT timeout, mask 0x1\n",
         "VerData_GetResult: DUT timeout, mask 0x1\n"},
        {"DUT 2 time-out with a miscompare", 0x40, 0x2, 0x44, 0x46, "ProgData_GetResult: DUT timeout, mask 0x4\n",
         "VerData_GetResult: DUT timeout, mask 0x4\n"},
        {"unexpected", 0x02, 0, 0xFF, 0xFF, "ProgData_GetResult: unexpected failure \n",
         "VerData_GetResult: unexpected failure \n"},
    };
    // clang-format on
    InitWithSm(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The status is forced on each read, so it survives the reset pulse and the reader has to
        // run into its poll limit.
        bus.on_read = [&](uint32_t a, uint32_t& v) {
            if (a == kSmCtrl) v = (v & ~0xFFu) | c.status;
            if (a == kSmCompQ) v = c.comp_q;
        };
        (void)ose::DebugConsoleTake();
        bus.trace.clear();
        bus.tracing = true;
        EXPECT_EQ(api->SM_ProgData_GetResult(), c.prog);
        bus.tracing = false;
        EXPECT_EQ(ose::DebugConsoleTake(), c.prog_text);
        const auto ctrl_writes = [&] {
            // Keeps just the reset bit of each write, so a proper pulse reads as 0x10000 followed
            // by 0.
            std::vector<uint32_t> w;
            for (const Access& x : bus.At(kSmCtrl))
                if (x.kind == 'W') w.push_back(x.value & 0x10000);
            return w;
        };
        if (c.status) {
            // Bounded poll, then the reset pulse.
            EXPECT_EQ(bus.At(kSmCtrl).size(), 1000001u + 4u);
            EXPECT_EQ(ctrl_writes(), (std::vector<uint32_t>{0x10000, 0}));
        } else {
            // An idle machine is recognized on the first read, with no reset pulse.
            EXPECT_EQ(bus.At(kSmCtrl).size(), 1u);
        }
        bus.trace.clear();
        bus.tracing = true;
        EXPECT_EQ(api->SM_VerData_GetResult(), c.ver);
        bus.tracing = false;
        EXPECT_EQ(ose::DebugConsoleTake(), c.ver_text);
        if (c.status) {
            size_t reads = 0;
            for (const Access& x : bus.At(kSmCtrl)) reads += x.kind == 'R';
            // The compare reader gives up after a tenth of the program reader's polls. Only reads
            // are counted here, hence 2 for the pulse and not 4.
            EXPECT_EQ(reads, 100001u + 2u);
            EXPECT_EQ(ctrl_writes(), (std::vector<uint32_t>{0x10000, 0}));
        }
    }
    bus.Set(kSmCtrl, 0);
    // With the machine idle, a compare result with a bit beyond the four DUTs is refused by an
    // error, not returned as a mask.
    bus.on_read = [](uint32_t a, uint32_t& v) {
        if (a == kSmCompQ) v = 0x100;
    };
    ExpectError(Raised([&] { api->SM_VerData_GetResult(); }), 32, 2026, "VerData_GetResult: invalid SM_COMP_Q_REG");
    EXPECT_NE(ose::DebugConsoleTake().find("VerData_GetResult: SM_COMP_Q_REG return 0x100\n"), std::string::npos);
}

TEST_F(SmTest, ClearHoldsResetForOneTimerTick) {
    InitWithSm(4);
    bus.Set(kSmCtrl, 0x1FF);
    bus.Set(kSmStart, 0x1234);
    bus.timer = 0x1000;
    // Captured inside the timer read, the only moment at which the short reset pulse can be seen
    // from outside.
    uint32_t ctrl_at_tick = 0;
    bus.on_read = [&](uint32_t a, uint32_t&) {
        if (a == NANDHardwareAPI::TIMER_COUNTER) ctrl_at_tick = bus.Get(kSmCtrl);
    };
    api->SM_Clear();
    EXPECT_EQ(ctrl_at_tick & 0x10000, 0x10000u);  // reset held while the timer is read
    EXPECT_EQ(bus.Get(kSmCtrl), 0u);
    EXPECT_EQ(bus.Get(kSmStart), 0u);
    // The first read answers 0x1000 and the second 0x1001, which ends the wait; each read advances
    // the timer, leaving 0x1002.
    EXPECT_EQ(bus.timer, 0x1002);  // t0, then the next tick
    // A wrap from 0xFFFF ends the wait as well.
    bus.timer = 0xFFFF;
    api->SM_Clear();
    EXPECT_EQ(bus.timer, 1);
    // A counter that never moves does not hang the clear.
    bus.timer_frozen = true;
    // There is nothing to compare: the test passes by returning, which needs a limit on the wait.
    api->SM_Clear();
}

// Forces one register at a time to a value that a completed clear cannot leave, so each read-back
// check is reached with the earlier ones passing.
TEST_F(SmTest, ClearFaults) {
    const struct {
        uint32_t reg;
        uint32_t value;
        int line;
        const char* text;
    } cases[] = {
        {kSmCtrl, 0x1, 1653, "Clear: SM busy fail"},
        {kSmCtrl, 0x100, 1656, "Clear: SM reset failed"},
        {kSmCompQ, 0x4, 1659, "Clear: Compare result reset failed"},
        {kBitErr, 0x80, 1662, "Clear: BitError result reset failed"},
    };
    InitWithSm(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bus.on_read = [&](uint32_t a, uint32_t& v) {
            if (a == c.reg) v = c.value;
        };
        ExpectError(Raised([&] { api->SM_Clear(); }), 32, c.line, c.text);
    }
    // The hook refers to the loop variable, which no longer exists here, so it must go before
    // anything reads the bus again.
    bus.on_read = nullptr;
}

TEST_F(SmTest, FpgaDefaults) {
    InitWithSm(5);
    // Filled with ones first, so that reading 0 afterwards shows a real write and not an untouched
    // cell.
    for (uint32_t a : {kSmConfig, kSmStart, kSwitch0, kSwitch1, kSwitch2, kPinRoute}) bus.Set(a, 0xFFFF);
    // Two bits are set and only 0x4000 may go; 0x8 must still be there after the defaults.
    bus.Set(kSktCtrl, 0x4008);
    api->SetFPGADefaults();
    for (uint32_t a : {kSmConfig, kSmStart, kSwitch0, kSwitch1, kSwitch2, kPinRoute}) EXPECT_EQ(bus.Get(a), 0u);
    EXPECT_EQ(bus.Get(kSktCtrl), 0x8u);  // external pins off (revision 5)

    // A switch mask that keeps a bit.
    bus.on_write = [](uint32_t a, uint32_t) { return a != kSwitch1; };
    // Set bypasses the hook, so the bit gets in although writes by the layer are dropped.
    bus.Set(kSwitch1, 0x10);
    ExpectError(Raised([&] { api->SetFPGADefaults(); }), 32, 1713, "SetFPGADefaults: Register reset fail");
}

// ---------------------------------------------------------------- streaming

TEST_F(SmTest, StreamStartOperations) {
    InitZx();
    NAND_API_PARMS p = Parms(16);
    api->SM_InitNandParameters(&p);
    bus.Set(kSmCtrl, 0);
    api->ZX_StartOp(AlgorithmTypes::DEV_OP_PROGRAM, 100, NANDHardwareAPI::ZX_PAGE_RAM_SIZE + 4, true, true, true);
    // 100 units of 16 bits are 200 bytes, and both length registers take the byte count.
    EXPECT_EQ(bus.Get(api->m_MS_LEN_REG), 200u);
    EXPECT_EQ(bus.Get(api->m_MS_LEN2_REG), 200u);
    EXPECT_EQ(bus.Get(kSmStart), 100u | 0x20000000u);
    // The byte address wraps at the page RAM size, leaving 4, which is offset 2 in 16-bit units.
    EXPECT_EQ(bus.Get(kZxOffset), 2u);
    EXPECT_EQ(bus.Get(kSmCtrl), 0x100u);

    p = Parms(8);
    api->SM_InitNandParameters(&p);
    const struct {
        AlgorithmTypes::DEV_OP_E op;
        bool first;
        uint32_t ctrl;
    } ops[] = {{AlgorithmTypes::DEV_OP_VERIFY, true, 0x200},
               {AlgorithmTypes::DEV_OP_BLANKCHECK, false, 0x400},
               {AlgorithmTypes::DEV_OP_ERASE, true, 0}};
    for (const auto& o : ops) {
        bus.Set(kSmCtrl, 0);
        // A marker value: with the last two flags off, the length must not be rewritten.
        bus.Set(api->m_MS_LEN_REG, 7);
        api->ZX_StartOp(o.op, 0x840, 0x100, o.first, false, false);
        EXPECT_EQ(bus.Get(kSmCtrl), o.ctrl);
        EXPECT_EQ(bus.Get(kSmStart), 0x840u);
        EXPECT_EQ(bus.Get(kZxOffset), 0x100u);
        EXPECT_EQ(bus.Get(api->m_MS_LEN_REG), 7u);  // length kept
    }
    // Bit 0 marks the machine as running, and a new start is refused with an error.
    bus.Set(kSmCtrl, 0x1);
    ExpectError(Raised([&] { api->ZX_StartOp(AlgorithmTypes::DEV_OP_PROGRAM, 1, 0, true, true, false); }), 32, 1798,
                "ZX_StartOp: SM is busy!");
}

TEST_F(SmTest, CopyFromPageRamWrapsAndKeepsByteOrder) {
    InitZx();
    // Eight bytes starting at the last word of the window: the first four come from the end and
    // the rest from its beginning.
    const uint32_t last = NANDHardwareAPI::ZX_PAGE_RAM_WINDOW + NANDHardwareAPI::ZX_PAGE_RAM_SIZE - 4;
    bus.Set(last, 0x11223344);
    bus.Set(NANDHardwareAPI::ZX_PAGE_RAM_WINDOW, 0x55667788);
    uint8_t dst[8] = {};
    api->ZX_CopyBRAMBuffer(dst, 8, NANDHardwareAPI::ZX_PAGE_RAM_SIZE - 4, true);
    const uint8_t want[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(std::memcmp(dst, want, 8), 0);
    EXPECT_EQ(bus.Get(api->m_MS_LEN_REG), 8u);
    EXPECT_EQ(bus.Get(api->m_MS_LEN2_REG), 8u);
    // An address beyond the RAM wraps too.
    std::memset(dst, 0, 8);
    // Twice the RAM size reduces to address 0, so the word 0x55667788 is read again.
    api->ZX_CopyBRAMBuffer(dst, 4, 2 * NANDHardwareAPI::ZX_PAGE_RAM_SIZE, false);
    EXPECT_EQ(dst[0], 0x55);
    EXPECT_EQ(dst[3], 0x88);

    // Copies go word by word, so both the length and the address must be multiples of 4; 6 leaves
    // a remainder of 2 and is refused.
    ExpectError(Raised([&] { api->ZX_CopyBRAMBuffer(dst, 6, 0, false); }), 32, 1866, "assert failed: (nBytes%4)==0");
    ExpectError(Raised([&] { api->ZX_CopyBRAMBuffer(dst, 4, 2, false); }), 32, 1867, "assert failed: (byte_addr%4)==0");
}

TEST_F(SmTest, MassStorageBramAddress) {
    InitZx();
    const uint32_t ms = api->m_MS_CTRL_REG;
    api->ZX_MassStorageSetBRAMAddr(0x1204);
    // The argument is doubled on its way to the register: 0x1204 becomes 0x2408.
    EXPECT_EQ(bus.Get(kZxBramAddr), 0x2408u);

    bus.Set(ms, 0x400);
    ExpectError(Raised([&] { api->ZX_MassStorageSetBRAMAddr(1); }), 553, 2615, "SM_BUSY\n");
    // Busy from the third poll after the write.
    bus.Set(ms, 0);
    int polls = 0;
    bus.on_read = [&](uint32_t a, uint32_t& v) {
        // Read 1 is the check before the write. Reads 2, 3 and 4 are polls 0, 1 and 2, so busy on
        // the fourth read is reported as i=002.
        if (a == ms && ++polls >= 4) v |= 0x400;
    };
    ExpectError(Raised([&] { api->ZX_MassStorageSetBRAMAddr(1); }), 553, 2628, "SM_BUSY: i=002\n");
    // The address register reads back wrong (its low 3 bits do not count).
    int reads = 0;
    // The first twelve reads differ only in the low three bits and must be accepted. The
    // thirteenth flips bit 4, and counting from 0 makes that i=012.
    bus.on_read = [&](uint32_t a, uint32_t& v) {
        if (a == kZxBramAddr && ++reads > 12) v ^= 0x10;
        if (a == kZxBramAddr && reads <= 12) v |= 0x7;
    };
    ExpectError(Raised([&] { api->ZX_MassStorageSetBRAMAddr(0x40); }), 553, 2638, "i=012\n");
}

TEST_F(SmTest, MassStorageLoadAndWait) {
    InitZx();
    const uint32_t ms = api->m_MS_CTRL_REG;
    // All six page-count bits start set, so the new count has to replace the field; bits 31 and 23
    // must be kept.
    bus.Set(ms, 0x80800000u | 0x3F000000u);
    api->SD_MassStorageLoad(5);
    // The field holds the page count minus one, so 5 pages are stored as 4, next to the start bit
    // 0x20000.
    EXPECT_EQ(bus.Get(ms), 0x80800000u | 4u << 24 | 0x20000);
    bus.Set(ms, 0x4000);
    // A bool argument picks the overload that chooses the buffer through bit 0x4000; an integer
    // gives a page count. Changing the argument type changes the call.
    api->SD_MassStorageLoad(false);
    EXPECT_EQ(bus.Get(ms), 0x20000u);
    api->SD_MassStorageLoad(true);
    EXPECT_EQ(bus.Get(ms), 0x24000u);
    EXPECT_TRUE(api->ZX_MassStorageGetCurrentBRAMBuffer());
    bus.Set(ms, 0xC0000000u);
    api->SD_MassStorageSetNumPages(64);
    // 64 pages are stored as 63, which fills the field with 0x3F000000 below the two bits already
    // set.
    EXPECT_EQ(bus.Get(ms), 0xFF000000u);
    api->ZX_MassStorageSetAddrWrapMode(1);
    EXPECT_EQ(bus.Get(ms) & 0x800000, 0x800000u);
    api->ZX_Reset();
    EXPECT_EQ(bus.Get(ms), 0x0F000000u);  // wrap off, multiplexer normal, 16 pages

    bus.Set(ms, 0x400);
    ExpectError(Raised([&] { api->SD_MassStorageLoad(2); }), 553, 2506, "");

    const struct {
        uint32_t value;
        int line;
    } waits[] = {{0x000, 0}, {0x400, 2543}, {0x800, 2550}, {0x1000, 2555}, {0x2000, 2560}, {0x3800, 2550}};
    for (const auto& w : waits) {
        bus.Set(ms, w.value);
        ExpectError(Raised([&] { api->SD_MassStorageWaitDone(); }), w.line ? 553 : 0, w.line, "");
    }
    // Busy for a while, then done.
    int polls = 0;
    bus.Set(ms, 0);
    bus.on_read = [&](uint32_t a, uint32_t& v) {
        // The first 999 reads are busy and the 1,000th is idle, so the count also shows that
        // polling stops at once.
        if (a == ms && ++polls < 1000) v |= 0x400;
    };
    api->SD_MassStorageWaitDone();
    EXPECT_EQ(polls, 1000);
}

// ---------------------------------------------------------------- self tests

class SelfTest : public NandApiTest {
protected:
    // Initialize over a faulty bus; answers the error (code 0: passed).
    FlashProgError Run(uint32_t version) {
        // The self tests run during initialization, so each run needs a new object. The host's
        // records are emptied so that allocation checks cover this run alone.
        api->DeleteObj();
        api = NANDHardwareAPI::CreateObj();
        host.live.clear();
        host.allocs.clear();
        (void)ose::DebugConsoleTake();
        return Raised([&] { Init(version); });
    }
};

TEST_F(SelfTest, PassesOnSoundHardwareAndAdvancesThePattern) {
    // The pattern is static and keeps advancing across objects and tests, so only the difference
    // from this copy can be checked.
    uint16_t before[11];
    std::memcpy(before, NANDHardwareAPI::RegTestPattern, sizeof before);
    bus.Set(kCompValue, 0x1111);
    bus.Set(kDutDataSel, 0x2222);
    bus.Set(kBusCtrl, 0x0033);
    for (uint32_t version : {0x0300F111u, 0x0400F110u, 0x0200F112u}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        ExpectError(Run(version), 0, 0, "");
        EXPECT_TRUE(host.live.empty());  // the test buffer went back
        ASSERT_EQ(host.allocs.size(), 1u);
        // 4,608 words are 18,432 bytes, both 0x2400-byte halves of the streaming page RAM.
        EXPECT_GE(host.allocs[0], 4608u * 4);  // covers the streaming page RAM
        // The registers are restored and the RAMs cleared.
        EXPECT_EQ(bus.Get(kCompValue), 0x1111u);
        EXPECT_EQ(bus.Get(kDutDataSel), 0x2222u);
        EXPECT_EQ(bus.Get(kBusCtrl), 0x33u);
        for (uint32_t k = 0; k < 4608; ++k) ASSERT_EQ(bus.Get(api->m_FPGA_BRAM_p + 4 * k), 0u) << k;
        for (uint32_t k = 0; k < 16; ++k) ASSERT_EQ(bus.Get(kBram2 + 4 * k), 0u) << k;
    }
    // Three runs of 1,000 passes.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(NANDHardwareAPI::RegTestPattern[i], static_cast<uint16_t>(before[i] + 3000)) << i;
}

TEST_F(SelfTest, RegisterFaults) {
    const struct {
        const char* name;
        uint32_t reg;
        uint16_t stuck_bits;  // bits that read as 0 whatever is written
        // Codes follow the order of the tests: 1 for the compare port, 2 to 5 for DUTs 0 to 3,
        // then 6 and 7. Code 0 expects a pass, because the high byte of bus control is not
        // compared.
        int code;
        // clang-format off
    } cases[] = {
        {"compare port", kCompValue, 0x0001, 1},   {"DUT 0 data", kDutData0, 0x8000, 2},
        {"DUT 2 data", kDutData0 + 8, 0x0100, 4}, {"DUT 3 data", kDutData0 + 12, 0x0010, 5},
        {"data select", kDutDataSel, 0x4000, 6},  {"bus control", kBusCtrl, 0x0002, 7},
        {"bus control high byte", kBusCtrl, 0xFF00, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus.on_read = [&](uint32_t a, uint32_t& v) {
            if (a == c.reg) v &= ~static_cast<uint32_t>(c.stuck_bits);
        };
        const FlashProgError e = Run(0x0300F111);
        if (c.code) {
            ExpectError(e, 32, 2186, "FPGARegisterTest failed - code " + std::to_string(c.code) + "\n");
            // A register failure ends the sequence, so no block RAM test may have left its text on
            // the console.
            EXPECT_EQ(ose::DebugConsoleTake().find("FPGATest_BRAM"), std::string::npos);
        } else {
            ExpectError(e, 0, 0, "");
        }
    }
    bus.on_read = nullptr;
}

TEST_F(SelfTest, BlockRamFaults) {
    // A cell that loses bits (address test) or that corrupts one value only
    // (data test: the pattern's first word 0x12345678 lands at word 0 of the
    // first buffer, of the address RAM and, with word 2,048, of the second).
    const struct {
        const char* name;
        uint32_t version;
        uint32_t addr;
        uint32_t stuck;    // bits read as 0
        uint32_t pattern;  // a value that reads back changed (0: none)
        // Expected failure code: 1 and 2 from the address test, 50 to 52 from the data test, 3 for
        // streaming data, and 0 for a pass.
        int code;
    } cases[] = {
        {"first buffer cell", 0x0300F111, kBram + 4 * 5, 0x100, 0, 1},
        {"first buffer last word", 0x0400F111, kBram + 4 * 2047, 0x1, 0, 1},
        {"second buffer cell", 0x0400F111, kBram3 + 4 * 9, 0x4, 0, 2},
        {"second buffer unused before revision 4", 0x0300F111, kBram3 + 4 * 9, 0x4, 0, 0},
        {"first buffer value", 0x0400F110, kBram, 0, 0x12345678, 50},
        {"address RAM value", 0x0400F110, kBram2, 0, 0x12345678, 51},
        {"second buffer value", 0x0400F110, kBram3, 0, 0x12345678, 52},
        {"streaming page RAM last word", 0x0200F112, kZxBram + 4 * 4607, 0x80, 0, 2},
        {"streaming page RAM value", 0x0200F112, kZxBram, 0, 0x12345678, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus.on_read = [&](uint32_t a, uint32_t& v) {
            if (a != c.addr) return;
            v &= ~c.stuck;
            // Only the one pattern value changes, 0x12345678 into 0x12355678, so the cell gets
            // through the address test and fails in the data test.
            if (c.pattern && v == c.pattern) v ^= 0x00010000;
        };
        const FlashProgError e = Run(c.version);
        if (c.code) {
            ExpectError(e, 32, 2365, "Reset to solve: BRAM failed - code " + std::to_string(c.code));
        } else {
            ExpectError(e, 0, 0, "");
        }
        EXPECT_TRUE(host.live.empty());  // the test buffer went back on failure too
    }
    bus.on_read = nullptr;
}

TEST_F(SelfTest, NoMemoryForTheTestBuffer) {
    // Run clears the host's records but not this flag, so the refusal is still in force during
    // initialization.
    host.refuse_alloc = true;
    const FlashProgError e = Run(0x0300F111);
    EXPECT_EQ(e.Code(), 553);
    EXPECT_EQ(e.Line(), 2290);
    host.refuse_alloc = false;
}

}  // namespace
}  // namespace nandapi_test
