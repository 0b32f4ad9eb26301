// FPGA access layer: generations, addresses, control lines, single cycles,
// data and compare loops, external pins, teardown.
#include <cstring>
#include <memory>

#include "tests/engine/test_nandapi_fixture.h"

namespace nandapi_test {
namespace {

// Exercises the FPGA access object against a simulated bus and a recording host, so each effect
// can be read back as a register value, a traced access or a logged host call. A test normally
// brings `api` up with Init or InitWithSm, presets the registers it cares about, makes the call
// and compares what is left. Presets come after Init, because Init itself writes registers. Errors
// are caught by Raised, whose record is compared by code, place and text; code 0 stands for a call
// that raised nothing. The table tests rebuild the object for each row, since flags set by one row
// would otherwise steer the next.
const char* const kFile = "core/NANDAPI.cpp";

// A null host must end Initialize with 1 before the first register access, so tracing is switched
// on ahead of the call and the trace has to stay empty.
TEST_F(NandApiTest, WithoutHostNothingHappens) {
    bus.tracing = true;
    EXPECT_EQ(api->Initialize(nullptr, true), 1);
    EXPECT_TRUE(bus.trace.empty());
    EXPECT_TRUE(host.calls.empty());
}

// Creating an object may only fill in defaults; the hardware is first touched by Initialize. The
// second object is created while the fixture's own is still alive, which is why the stack counter
// is expected at 2 and then back at 1.
TEST_F(NandApiTest, ConstructedStateTouchesNoHardware) {
    bus.tracing = true;
    NANDHardwareAPI* second = NANDHardwareAPI::CreateObj();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(bus.trace.empty());
    EXPECT_EQ(second->m_fpga_version, 12);
    EXPECT_EQ(second->m_data_width, 8);
    EXPECT_EQ(second->m_fpga_revision, 0);
    EXPECT_EQ(second->m_zx_revision, 0);
    EXPECT_FALSE(second->m_sm_available);
    EXPECT_FALSE(second->m_legacy);
    EXPECT_EQ(second->m_gang_port_p, 0u);
    // The object lives in the aligned-buffer stack and leaves it on DeleteObj.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(second);
    EXPECT_GE(p, LM_Phapi::PsHeapBuff);
    EXPECT_LT(p, LM_Phapi::PsHeapBuff + LM_Phapi::kAlignedBufBytes);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 2u);
    second->DeleteObj();
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 1u);
}

// Pins down both the order in which Initialize asks the host for addresses and the member in which
// each answer ends up.
TEST_F(NandApiTest, InitializeTakesAddressesInOrder) {
    ASSERT_EQ(Init(0x10), 0);
    const std::vector<std::string> first3 = {"SingleBaseAddrGet", "GangBaseAddrGet", "CompValueAddrGet"};
    ASSERT_GE(host.calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(host.calls.begin(), host.calls.begin() + 3), first3);
    const std::vector<int> ids = {HWREG_NAND_CTRL,     HWREG_DUT_DATA0,     HWREG_DUT_DATA1,     HWREG_DUT_DATA2,
                                  HWREG_DUT_DATA3,     HWREG_DUT_READBACK0, HWREG_DUT_READBACK1, HWREG_DUT_READBACK2,
                                  HWREG_DUT_READBACK3, HWREG_DUT_DATA_SEL,  HWREG_NAND_MODE,     HWREG_OSC_FREQ,
                                  HWREG_IO_CTRL,       HWREG_BUS_CTRL,      HWREG_SKT_CTRL,      HWREG_FPGA_VERSION};
    // The whole list is compared, so an added, dropped or reordered query fails here even when all
    // the addresses below still come out right.
    EXPECT_EQ(host.reg_queries, ids);

    EXPECT_EQ(api->m_single_port_p, kSinglePort);
    EXPECT_EQ(api->m_gang_port_p, kGangPort);
    EXPECT_EQ(api->m_comp_port_p, kCompValue);
    EXPECT_EQ(api->m_NAND_CTRL_REG, kNandCtrl);
    // The per-socket registers are 4 bytes apart, so index 3 sits at +12 and, on the next line,
    // read-back index 2 at +8.
    EXPECT_EQ(api->m_DUT_DATA_REG[3], kDutData0 + 12);
    EXPECT_EQ(api->m_DUT_READBACK_REG[2], kDutReadback0 + 8);
    // Base-relative and fixed addresses.
    const uint32_t b = kFpgaBase;
    EXPECT_EQ(api->m_EXT_PIN_REG, b + 0xA8);
    EXPECT_EQ(api->m_FPGA_BRAM_p, b + 0x10000);
    EXPECT_EQ(api->m_FPGA_BRAM2_p, b + 0x12000);
    EXPECT_EQ(api->m_FPGA_BRAM3_p, b + 0x14000);
    EXPECT_EQ(api->m_SM_CTRL_REG, b + 0x80);
    EXPECT_EQ(api->m_SM_CONFIG_REG, b + 0x84);
    EXPECT_EQ(api->m_SM_START_ADDR_REG, b + 0x88);
    EXPECT_EQ(api->m_SM_COMP_Q_REG, b + 0x8C);
    EXPECT_EQ(api->m_SM_SWITCH_MASK_REG[0], b + 0x90);
    EXPECT_EQ(api->m_SM_SWITCH_MASK_REG[1], b + 0x94);
    EXPECT_EQ(api->m_SM_SWITCH_MASK_REG[2], b + 0x98);
    EXPECT_EQ(api->m_SM_PIN_ROUTE_REG, b + 0xA0);
    EXPECT_EQ(api->m_SM_BITERR_REG, b + 0xA4);
    EXPECT_EQ(api->m_SM_BUSYWAIT_REG, b + 0xAC);
    EXPECT_EQ(api->m_ZX_OFFSET_REG, b + 0xB0);
    EXPECT_EQ(api->m_ZX_BRAM_ADDR_REG, b + 0x250);
    EXPECT_EQ(api->m_MS_CTRL_REG, 0xFA800218u);
    EXPECT_EQ(api->m_MS_LEN_REG, 0xFA800228u);
    EXPECT_EQ(api->m_MS_LEN2_REG, 0xFA800240u);
    EXPECT_EQ(api->m_flashapi_p, &host);
    EXPECT_TRUE(api->m_legacy);
}

// The FPGA generations by version register (design code in bits 0-15,
// revision in the top byte).
struct VersionCase {
    // Value placed in the version register: 0x0500F110, for example, is design code 0xF110 at
    // revision 5.
    uint32_t reg;
    std::vector<std::string> log;  // event-log lines, in order
    int code;                      // 0: accepted
    // Place recorded in the raised error; it stays 0 in accepted rows.
    int line;
    const char* text;
    // Expected SpeedUpInstalled(). It is already true for 0xF112 at revision 1, which is refused,
    // but still false for 0xF111 at revision 2, so the flag may be set before the revision check
    // raises.
    bool sm;
    bool ext_pins;
    bool zx;
    // Whether the register and BRAM self-tests announce themselves on the debug console. Refused
    // revisions must not get that far, even where `sm` is already true.
    bool self_test;
};

// The rows sit on both sides of each limit: 7 is refused and 8 accepted as a standard design,
// 0xFFF still counts as standard while 0x1000 does not, 0xF111 needs revision 3 and 0xF112 needs
// revision 2. A change to a limit should move the matching pair of rows.
TEST_F(NandApiTest, VersionTable) {
    // clang-format off
    const VersionCase cases[] = {
        {0x00000000,
         {"FPGA version (0x0; revision 0)\n",
          "I expect to see a standard FPGA version 8 or higher, but this is version 0x0\n"},
         553, 215, "wrong FPGA version", false, false, false, false},
        {0x05000007,
         {"FPGA version (0x7; revision 5)\n",
          "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n"},
         553, 215, "wrong FPGA version", false, false, false, false},
        {0x00000008, {"FPGA version (0x8; revision 0)\n", "Using standard FPGA (0x8)\n"}, 0, 0, "", false, false,
         false, false},
        {0x07000FFF, {"FPGA version (0xFFF; revision 7)\n", "Using standard FPGA (0xFFF)\n"}, 0, 0, "", false, false,
         false, false},
        {0x0300F019, {"FPGA version (0xF019; revision 3)\n", "Using Nandx16 TSOP FPGA (0xF019)\n"}, 0, 0, "", false,
         false, false, false},
        {0x0200F111,
         {"FPGA version (0xF111; revision 2)\n", "Using Nand accelerated FPGA (0xF111; revision 2)\n"},
         32, 244, "obsolete FPGA revision 0x2", false, false, false, false},
        {0x0300F111,
         {"FPGA version (0xF111; revision 3)\n", "Using Nand accelerated FPGA (0xF111; revision 3)\n"},
         0, 0, "", true, false, false, true},
        {0x0500F110,
         {"FPGA version (0xF110; revision 5)\n", "Using Nand accelerated FPGA (0xF110; revision 5)\n"},
         0, 0, "", true, true, false, true},
        {0x0100F112, {"FPGA version (0xF112; revision 1)\n", "Using Nand-ZX FPGA (0xF112; revision 1)\n"}, 32, 260,
         "obsolete FPGA revision 0x1", true, false, false, false},
        {0x0200F112, {"FPGA version (0xF112; revision 2)\n", "Using Nand-ZX FPGA (0xF112; revision 2)\n"}, 0, 0,
         "", true, false, true, true},
        // Unlisted codes with a non-zero top nibble: register-driven, no line.
        {0x0100A123, {"FPGA version (0xA123; revision 1)\n"}, 0, 0, "", false, false, false, false},
        {0x00001000, {"FPGA version (0x1000; revision 0)\n"}, 0, 0, "", false, false, false, false},
        {0x0600F113, {"FPGA version (0xF113; revision 6)\n"}, 0, 0, "", false, false, false, false},
    };
    // clang-format on
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "version register 0x" << c.reg);
        // The old object has to leave the aligned-buffer stack before its successor is created; a
        // fresh one also starts with the capability flags down.
        api->DeleteObj();
        api = NANDHardwareAPI::CreateObj();
        host.log.clear();
        (void)ose::DebugConsoleTake();
        // The inner expectation is reached only when Init returns, so accepted rows must return 0
        // while refused rows must leave by raising. Returning an error number instead would fail
        // here.
        const FlashProgError e = Raised([&] { EXPECT_EQ(Init(c.reg), 0); });
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.Line(), c.line);
        EXPECT_EQ(e.Text(), c.text);
        if (c.code) {
            EXPECT_EQ(e.File(), kFile);
        }
        EXPECT_EQ(host.log, c.log);
        EXPECT_EQ(api->SpeedUpInstalled(), c.sm);
        EXPECT_EQ(api->IsDUTSpecificCESupported(), c.ext_pins);
        EXPECT_EQ(api->IsZXSupported(), c.zx);
        const std::string dbg = ose::DebugConsoleTake();
        // Position 0 is demanded, not mere presence: the console was drained just before Init, so
        // the version line has to be the first thing printed.
        EXPECT_EQ(dbg.find(c.log[0]), 0u) << dbg;  // printed on the debug console too
        EXPECT_EQ(dbg.find("FPGARegisterTest\n") != std::string::npos, c.self_test);
        EXPECT_EQ(dbg.find("FPGATest_BRAM\n") != std::string::npos, c.self_test);
        if (c.code == 32) {
            EXPECT_NE(dbg.find(std::string(c.text) + "\n"), std::string::npos);
        }
        // Checked for refused rows too: the design code is stored before it is judged. 0x0200F111
        // leaves 0xF111, without the revision byte.
        EXPECT_EQ(api->m_fpga_version, c.reg & 0xFFFF);
    }
}

// On this design the revision goes to m_zx_revision and m_fpga_revision stays 0, so code that
// tests one of them must not expect the other to follow. The first page buffer moves from +0x10000
// to +0x18000 and the third from +0x14000 to +0x1A400, while the second keeps +0x12000.
TEST_F(NandApiTest, StreamingFpgaMovesPageBuffersAndKeepsItsRevisionApart) {
    ASSERT_EQ(Init(0x0200F112), 0);
    EXPECT_EQ(api->m_zx_revision, 2);
    EXPECT_EQ(api->m_fpga_revision, 0);
    EXPECT_EQ(api->m_FPGA_BRAM_p, kFpgaBase + 0x18000);
    EXPECT_EQ(api->m_FPGA_BRAM3_p, kFpgaBase + 0x1A400);
    EXPECT_EQ(api->m_FPGA_BRAM2_p, kFpgaBase + 0x12000);
}

TEST_F(NandApiTest, InitializeRestoresDefaultWaitStates) {
    // Only bits 4-7 are replaced, so the rest of the chip select's settings survive. Initialize
    // must put back the earlier 3 rather than adopt this 7 as its default.
    bus.mc.SetOr(3, (bus.mc.Or(3) & ~0xF0u) | 0x70);  // the chip select now holds 7 wait states
    ASSERT_EQ(Init(0x10), 0);
    EXPECT_EQ(bus.mc.FpgaWaitStates(1), 3u);  // those found at start-up
}

// Pins 0xA0 to 0xBF map to bit (pin - 0xA0): 0xA5 gives bit 5, which is 0x20, and 0xBF gives the
// top bit. The neighbours 0x9F and 0xC0 give 0, the value callers can take as "no such control
// pin".
TEST(NandApiFree, GetAdxRegValue) {
    const struct {
        int pin;
        uint32_t bit;
    } cases[] = {{0xA0, 0x1}, {0xA4, 0x10}, {0xA5, 0x20}, {0xBF, 0x80000000u}, {0xC0, 0}, {0x9F, 0}, {8, 0}};
    for (const auto& c : cases) EXPECT_EQ(GetAdxRegValue(c.pin), c.bit) << std::hex << c.pin;
}

// ---------------------------------------------------------------- InitPins

struct PinCase {
    const char* name;
    bool legacy;
    // Written straight into m_sm_available after Init, so the state-machine rules for pins can be
    // tested on a standard design.
    bool sm;
    int ce, we, oe, ale, cle;
    int code;  // 0: accepted
    int line;
    const char* text;
    // ale_bit and cle_bit follow GetAdxRegValue: 0xBC is bit 28, hence 0x10000000. In the
    // non-legacy rows kind_bits gains 1 when OE is a programmer pin and 2 when WE is one, so WE 6
    // with OE 0xBB gives 2. pin_route is non-zero only in the two rows with OE on 0xBB.
    uint32_t ale_bit, cle_bit, ctrl_bits, kind_bits, pin_route;
    uint16_t osc_after;  // the oscillator register, which starts at 0xFFFF
};

// The refused rows also show the order of the checks: OE, WE, ALE, then CLE. With OE 0xA7 and WE
// 0xA6 both unsupported, the error names OE. What was accepted before the refusal stays recorded:
// CLE 0xA4 with the state machine leaves kind bits 3 and ALE's 0x40000 in the switch bits.
TEST_F(NandApiTest, InitPinsTable) {
    // clang-format off
    const PinCase cases[] = {
        {"legacy, this device", true, false, 8, 0xA6, 0xA7, 0xA5, 0xA4, 0, 0, "", 0x20, 0x10, 0xF0, 0, 0, 0xFFFF},
        {"legacy, CLE on ALE", true, false, 8, 0xA6, 0xA7, 0xA5, 0xA5, 32, 561, "", 0x20, 0x10, 0xF0, 0, 0, 0xFFFF},
        {"legacy, WE wrong", true, false, 8, 0xBA, 0xA7, 0xA5, 0xA4, 32, 561, "", 0x20, 0x10, 0xF0, 0, 0, 0xFFFF},
        {"not legacy, this device", false, false, 8, 0xA6, 0xA7, 0xA5, 0xA4, 33, 586, "unsupported setting for OE pin",
         0, 0, 0, 0, 0, 0xFFFF},
        {"not legacy, WE 0xA6", false, false, 8, 0xA6, 5, 0xA5, 0xA4, 33, 606, "unsupported setting for WE pin", 0, 0,
         0, 1, 0, 0xFFFF},
        {"programmer pins", false, false, 8, 10, 9, 0xA5, 0xA4, 0, 0, "", 0x20, 0x10, 0, 3, 0, 0xFFFF},
        {"programmer pins, ALE 0xC0", false, false, 8, 6, 5, 0xC0, 0xA4, 33, 616, "unsupported setting for ALE pin", 0,
         0, 0, 3, 0, 0xFFFF},
        {"programmer pins, CLE 0x9F", false, false, 8, 6, 5, 0xA5, 0x9F, 33, 622, "unsupported setting for CLE pin",
         0x20, 0, 0, 3, 0, 0xFFFF},
        {"FPGA strobes, state machine", false, true, 8, 0xBA, 0xBB, 0xBC, 0xBD, 0, 0, "", 0x10000000, 0x20000000,
         0x8000000 | 0x4000000 | 0x10000000 | 0x20000000, 0, 0x400000 | 0x2000000 | 0xC000000, 0xF900},
        {"state machine, ALE B2 CLE B1", false, true, 8, 6, 5, 0xB2, 0xB1, 0, 0, "", 0x40000, 0x20000,
         0x40000 | 0x20000, 3, 0, 0xFFFF},
        {"state machine, ALE BE", false, true, 8, 6, 0xBB, 0xBE, 0xB1, 0, 0, "", 0x40000000, 0x20000,
         0x8000000 | 0x40000000 | 0x20000, 2, 0x400000 | 0x20000000, 0xF800},
        {"state machine, ALE A5", false, true, 8, 6, 5, 0xA5, 0xB1, 33, 648, "unsupported setting for ALE pin", 0, 0,
         0, 3, 0, 0xFFFF},
        {"state machine, CLE A4", false, true, 8, 6, 5, 0xB2, 0xA4, 33, 666, "unsupported setting for CLE pin",
         0x40000, 0, 0x40000, 3, 0, 0xFFFF},
    };
    // clang-format on
    for (const PinCase& c : cases) {
        SCOPED_TRACE(c.name);
        api->DeleteObj();
        api = NANDHardwareAPI::CreateObj();
        ASSERT_EQ(Init(0x10, c.legacy), 0);
        api->m_sm_available = c.sm;
        // The presets make both directions of change visible: registers in which bits should be
        // cleared start with those bits set, and NAND mode starts at 0 so that added bits show.
        // They must follow Init, which would otherwise disturb them.
        bus.Set(kOscFreq, 0xFFFF);
        bus.Set(kIoCtrl, 0xC0);
        bus.Set(kBusCtrl, 0xFF);
        bus.Set(kNandMode, 0);
        bus.Set(kNandCtrl, 0xFFFFFFFFu);
        // The stray 1 must vanish in each row, including legacy and refused ones, so the routing
        // register is cleared before any pin is judged.
        bus.Set(kFpgaBase + 0xA0, 0x1);  // pin routing starts from 0
        host.calls.clear();
        const FlashProgError e = Raised([&] { api->InitPins(c.ce, c.we, c.oe, c.ale, c.cle); });
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.Line(), c.line);
        EXPECT_EQ(e.Text(), c.text);
        if (c.code) {
            EXPECT_EQ(e.File(), kFile);
        }
        EXPECT_EQ(api->m_ctrl_switch_bits, c.ctrl_bits);
        EXPECT_EQ(api->m_pin_kind_bits, c.kind_bits);
        EXPECT_EQ(bus.Get(kFpgaBase + 0xA0), c.pin_route);
        EXPECT_EQ(bus.Get(kOscFreq), c.osc_after);
        ASSERT_FALSE(host.calls.empty());
        // Holds for refused rows as well: the host's pin configuration is reset before the first
        // pin is checked.
        EXPECT_EQ(host.calls[0], "PinConfigInit(16)");
        // The latch bits are compared when all pins were accepted and for the legacy refusal,
        // which comes after both bits are set. The remaining refusals can stop before one or both
        // are assigned, so they are left out.
        if (c.code == 0 || c.line == 561) {
            EXPECT_EQ(api->m_ALE_bit, c.ale_bit);
            EXPECT_EQ(api->m_CLE_bit, c.cle_bit);
        }
        // Refused legacy rows must meet these values too: the legacy registers are already set up
        // when the pin combination is turned down.
        if (c.legacy) {
            // Legacy set-up: I/O control 0x0F and 0x30 set, 0xC0 cleared; bus
            // control bits 0-1 cleared; NAND mode 0x100 and the board's legacy
            // mode (0x10); no pin modes through the host.
            EXPECT_EQ(bus.Get(kIoCtrl), 0x3Fu);
            EXPECT_EQ(bus.Get(kBusCtrl), 0xFCu);
            EXPECT_EQ(bus.Get(kNandMode), 0x110u);
            EXPECT_EQ(host.calls.size(), 1u);
        }
        if (c.code == 0) {
            // Both strobes end inactive in the control register.
            EXPECT_EQ(bus.Get(kNandCtrl), 0xFFFFFFFFu & ~(c.ale_bit | c.cle_bit));
            if (!c.legacy) {
                // The full call list fixes the order as well: both latch pins first, then CE, WE
                // and OE. The two strobes are given mode 4 where the other three get mode 1.
                const std::vector<std::string> modes = {
                    "PinConfigInit(16)",
                    "PinModeSet(0x" + Hex(c.ale) + ",1,0)",
                    "PinModeSet(0x" + Hex(c.cle) + ",1,0)",
                    "PinModeSet(0x" + Hex(c.ce) + ",1,1)",
                    "PinModeSet(0x" + Hex(c.we) + ",4,1)",
                    "PinModeSet(0x" + Hex(c.oe) + ",4,1)",
                };
                EXPECT_EQ(host.calls, modes);
            }
        }
    }
}

// ---------------------------------------------------------------- single cycles

TEST_F(NandApiTest, PinSetLegacyChipEnableDrivesActiveDutsOnly) {
    ASSERT_EQ(Init(0x10, true), 0);
    host.calls.clear();
    // Bits 12-15 are the active mask, one bit per DUT. 0x5000 selects 0 and 2, so driving CE low
    // clears bits 0 and 2 of the control register: 0x3F becomes 0x3A, and DUTs 1 and 3 keep their
    // level.
    bus.Set(kDutSel, 0x5000);  // DUTs 0 and 2 active
    bus.Set(kNandCtrl, 0x3F);
    api->PinSet(PIN_CE, PIN_LEVEL_LOW);
    EXPECT_EQ(bus.Get(kNandCtrl), 0x3Au);
    api->PinSet(PIN_CE, PIN_LEVEL_HIGH);
    EXPECT_EQ(bus.Get(kNandCtrl), 0x3Fu);
    // A level that is neither low nor high raises an error with an empty text, so only its code
    // and place identify it.
    const FlashProgError e = Raised([&] { api->PinSet(PIN_CE, 2); });
    EXPECT_EQ(e.Code(), 553);
    EXPECT_EQ(e.Line(), 420);
    EXPECT_EQ(e.Text(), "");
    EXPECT_TRUE(host.calls.empty());
    // Any other pin goes to the host.
    api->PinSet(PIN_WP, PIN_LEVEL_HIGH);
    EXPECT_EQ(host.calls, std::vector<std::string>{"PinLevelSet(0xC,1,0,0)"});
}

// The counterpart of the legacy case: the control register must stay as it was and CE, pin 0x8,
// travels through the host like any other pin.
TEST_F(NandApiTest, PinSetWithoutLegacyGoesToTheHost) {
    ASSERT_EQ(Init(0x10, false), 0);
    host.calls.clear();
    bus.Set(kNandCtrl, 0x3F);
    api->PinSet(PIN_CE, PIN_LEVEL_LOW);
    EXPECT_EQ(bus.Get(kNandCtrl), 0x3Fu);
    EXPECT_EQ(host.calls, std::vector<std::string>{"PinLevelSet(0x8,0,0,0)"});
}

TEST_F(NandApiTest, AddressCycleWithBytePerSocket) {
    ASSERT_EQ(Init(0x10, true), 0);
    // InitPins is not run here, so the address latch bit is supplied by hand.
    api->m_ALE_bit = 0x20;
    bus.Set(kDutDataSel, 0x1234);
    bus.Set(kNandCtrl, 0x0F);
    uint16_t seen[4] = {};
    uint32_t ctrl_at_cycle = 0, sel_at_cycle = 0;
    // AddrWriteSet puts everything back before it returns, so the state that matters exists only
    // during the gang-port write. The hook samples it at that moment.
    bus.on_write = [&](uint32_t a, uint32_t) {
        if (a == kGangPort) {
            for (int i = 0; i < 4; ++i) seen[i] = static_cast<uint16_t>(bus.Get(kDutData0 + 4u * i));
            ctrl_at_cycle = bus.Get(kNandCtrl);
            sel_at_cycle = bus.Get(kDutDataSel);
        }
        return true;
    };
    const uint16_t addr[4] = {0x11, 0x22, 0x33, 0x44};
    bus.tracing = true;
    api->AddrWriteSet(addr);
    EXPECT_EQ(seen[0], 0x11);
    EXPECT_EQ(seen[1], 0x22);
    EXPECT_EQ(seen[2], 0x33);
    EXPECT_EQ(seen[3], 0x44);
    // 0x0F with the latch bit 0x20 added. The latch has to be raised before the bus cycle and
    // dropped after it, or the chips would not take the bytes as an address.
    EXPECT_EQ(ctrl_at_cycle, 0x2Fu);
    // All data selects are on during the cycle so that each socket gets its own data register; the
    // caller's 0x1234 must be back afterwards.
    EXPECT_EQ(sel_at_cycle, 0xFFFFu);
    EXPECT_EQ(bus.Get(kNandCtrl), 0x0Fu);
    EXPECT_EQ(bus.Get(kDutDataSel), 0x1234u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bus.Get(kDutData0 + 4u * i), 0u);
    // One gang-port cycle, written as 16 bits; the control register as 32.
    const auto gang = bus.At(kGangPort);
    ASSERT_EQ(gang.size(), 1u);
    EXPECT_EQ(gang[0].width, 16);
    for (const Access& x : bus.At(kNandCtrl)) EXPECT_EQ(x.width, 32);
}

TEST_F(NandApiTest, SetDataPinsOnlyInLegacyMode) {
    ASSERT_EQ(Init(0x10, false), 0);
    bus.tracing = true;
    // With tracing on, an empty trace shows that the call does not even read a register outside
    // legacy mode.
    api->SetDataPins(0xFFFF, true);
    EXPECT_TRUE(bus.trace.empty());

    api->m_legacy = true;
    bus.Set(kIoCtrl, 0x3F);
    uint32_t io_at_cycle = 0;
    bus.on_write = [&](uint32_t a, uint32_t) {
        if (a == kGangPort) io_at_cycle = bus.Get(kIoCtrl);
        return true;
    };
    api->SetDataPins(0xA5A5, true);
    // Bit 0x40 of the I/O control register is up only for the length of the cycle, whereas bit
    // 0x40 of the control register is left set.
    EXPECT_EQ(io_at_cycle, 0x7Fu);
    EXPECT_EQ(bus.Get(kIoCtrl), 0x3Fu);
    EXPECT_EQ(bus.Get(kNandCtrl) & 0x40, 0x40u);  // stays set
    ASSERT_EQ(bus.At(kGangPort).size(), 1u);
    EXPECT_EQ(bus.At(kGangPort)[0].value, 0xA5A5u);
    bus.trace.clear();
    // With the second argument false the value is not driven: the gang-port cycle becomes a read.
    api->SetDataPins(0, false);
    ASSERT_EQ(bus.At(kGangPort).size(), 1u);
    EXPECT_EQ(bus.At(kGangPort)[0].kind, 'R');
}

// Each call may change its own bit only. CLE takes 0x0F to 0x1F, ALE then takes it to 0x3F, and
// releasing both returns it to 0x0F.
TEST_F(NandApiTest, CommandAndAddressLatchBits) {
    ASSERT_EQ(Init(0x10, true), 0);
    api->m_CLE_bit = 0x10;
    api->m_ALE_bit = 0x20;
    bus.Set(kNandCtrl, 0x0F);
    api->SetCLE(true);
    EXPECT_EQ(bus.Get(kNandCtrl), 0x1Fu);
    api->SetALE(true);
    EXPECT_EQ(bus.Get(kNandCtrl), 0x3Fu);
    api->SetCLE(false);
    api->SetALE(false);
    EXPECT_EQ(bus.Get(kNandCtrl), 0x0Fu);
}

// ---------------------------------------------------------------- data loops

TEST_F(NandApiTest, DataWritesKeepBufferOrder) {
    ASSERT_EQ(Init(0x10), 0);
    // Aligned buffers of a length that is a multiple of 4 and one that is not.
    alignas(8) const uint8_t bytes[12] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
    // Each byte must become its own 16-bit port write in buffer order, with nothing packed, padded
    // or lost at the tail. The buffer holds 1, 2, 3 and so on, so write k must carry k + 1; for
    // length 7 the last value is 7.
    for (uint32_t n : {8u, 7u}) {
        bus.trace.clear();
        bus.tracing = true;
        api->DataWriteBuff8(bytes, n);
        const auto w = bus.At(kGangPort);
        ASSERT_EQ(w.size(), n);
        for (uint32_t k = 0; k < n; ++k) {
            EXPECT_EQ(w[k].kind, 'W');
            EXPECT_EQ(w[k].width, 16);
            EXPECT_EQ(w[k].value, k + 1u);
        }
    }
    alignas(8) const uint16_t words[4] = {0x1122, 0x3344, 0x5566, 0x7788};
    bus.trace.clear();
    // Tracing is still on from the loop above; only the trace itself was emptied.
    api->DataWriteBuff16(words, 4);
    const auto w = bus.At(kGangPort);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0].value, 0x1122u);
    EXPECT_EQ(w[1].value, 0x3344u);
    EXPECT_EQ(w[3].value, 0x7788u);
}

// Adds scripted chip answers to the fixture: bus.chip[socket][element] is what a socket returns
// during a compare.
class CompareTest : public NandApiTest {
protected:
    // Four chips answering `expected` except where changed.
    void Chips(const std::vector<uint16_t>& expected) {
        for (auto& c : bus.chip) c = expected;
        // A compare advances the cursor by one per element, so Chips has to be called before each
        // new compare; otherwise the next one would start beyond the prepared answers.
        bus.cursor = 0;
    }
};

TEST_F(CompareTest, PlainCompareOrsTheMismatchMasks) {
    ASSERT_EQ(Init(0x10), 0);
    const uint8_t data[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    Chips({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    EXPECT_EQ(api->DataCompareBuff8(data, 6), 0);
    Chips({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    bus.chip[1][2] = 0x23;
    bus.chip[3][5] = 0x00;
    // Bit s of the result stands for socket s. Sockets 1 and 3 differ at different bytes and both
    // must be reported: 0x2 | 0x8 = 0xA.
    EXPECT_EQ(api->DataCompareBuff8(data, 6), 0xA);
    const uint16_t w[3] = {0xFFFF, 0x1234, 0x0000};
    Chips({0xFFFF, 0x1234, 0x0000});
    bus.chip[0][1] = 0x1235;
    EXPECT_EQ(api->DataCompareBuff16(w, 3), 0x1);
    // The mismatch sits at element 1, yet all three elements are clocked, so the compare may not
    // stop at the first difference.
    EXPECT_EQ(bus.cursor, 3u);  // one compare cycle per element
}

struct CountCase {
    const char* name;
    // Wrong bits each socket may have over the whole buffer; a count equal to it still passes.
    int allowed;
    // Wrong answers: socket, element, value XORed into the expected element.
    std::vector<std::array<uint32_t, 3>> faults;
    // Sockets whose count went above `allowed`, one bit each.
    uint16_t mask;
    // Per socket: the element at which the budget was passed, with the bit count at that point
    // from bit 24 up. Sockets within the budget leave their entry alone.
    uint32_t result[4];  // kUntouched where not written
};
// Sentinel that differs from each result expected below, so an entry that was written by mistake
// shows up.
constexpr uint32_t kUntouched = 0xDEADBEEFu;

// In the third row, with a budget of 2, socket 0 has one wrong bit at byte 1 and two more at byte
// 3. The total of 3 exceeds the budget there, giving 3 | 3 << 24, and the eight wrong bits at byte
// 4 no longer count. Socket 3 has exactly 2 and passes.
TEST_F(CompareTest, BitCountingCompare8) {
    // clang-format off
    const CountCase cases[] = {
        {"one wrong bit on socket 1 at byte 5", 0, {{1, 5, 0x01}}, 0x2, {kUntouched, 5 | 1u << 24, kUntouched, kUntouched}},
        {"within the budget", 2, {{0, 1, 0x80}, {3, 7, 0x11}}, 0x0, {kUntouched, kUntouched, kUntouched, kUntouched}},
        {"budget exceeded where the count passes it", 2, {{0, 1, 0x01}, {0, 3, 0x0C}, {0, 4, 0xFF}, {3, 2, 0x03}},
         0x1, {3 | 3u << 24, kUntouched, kUntouched, kUntouched}},
        {"counting stops after the overflow", 1, {{2, 0, 0x07}, {2, 6, 0xFF}}, 0x4,
         {kUntouched, kUntouched, 0 | 3u << 24, kUntouched}},
        {"all sockets", 0, {{0, 0, 1}, {1, 1, 1}, {2, 2, 3}, {3, 7, 0x80}}, 0xF,
         {0 | 1u << 24, 1 | 1u << 24, 2 | 2u << 24, 7 | 1u << 24}},
    };
    // clang-format on
    ASSERT_EQ(Init(0x10), 0);
    const std::vector<uint16_t> expected = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
    uint8_t data[8];
    for (int k = 0; k < 8; ++k) data[k] = static_cast<uint8_t>(expected[k]);
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        Chips(expected);
        for (const auto& f : c.faults) bus.chip[f[0]][f[1]] = static_cast<uint16_t>(expected[f[1]] ^ f[2]);
        uint32_t result[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        bus.trace.clear();
        bus.tracing = true;
        EXPECT_EQ(api->DataCompareBuff8(data, 8, c.allowed, result), c.mask);
        bus.tracing = false;
        for (int s = 0; s < 4; ++s) EXPECT_EQ(result[s], c.result[s]) << "socket " << s;
        // Read-backs only of sockets that mismatched and still counted.
        if (std::string(c.name) == "counting stops after the overflow") {
            // This is socket 2's read-back register. It mismatches at bytes 0 and 6, but the 3
            // wrong bits at byte 0 already exceed the budget of 1, so the second mismatch must not
            // cost another read.
            EXPECT_EQ(bus.At(kDutReadback0 + 8).size(), 1u);
        }
        // Without a result array the answer is the same.
        Chips(expected);
        // Chips has just restored the correct answers along with the cursor, so the faults must be
        // put in again for the run without a result array.
        for (const auto& f : c.faults) bus.chip[f[0]][f[1]] = static_cast<uint16_t>(expected[f[1]] ^ f[2]);
        EXPECT_EQ(api->DataCompareBuff8(data, 8, c.allowed, nullptr), c.mask);
    }
}

// Bits in the high byte must count as well. With a budget of 1, socket 3's two wrong bits at
// element 2 fail and give 2 | 2 << 24, while socket 1's single bit passes. With a budget of 0 that
// single bit at element 3 fails too.
TEST_F(CompareTest, BitCountingCompare16CountsSixteenBits) {
    ASSERT_EQ(Init(0x10), 0);
    const uint16_t data[4] = {0x0000, 0xFFFF, 0x1234, 0x8001};
    Chips({0x0000, 0xFFFF, 0x1234, 0x8001});
    bus.chip[3][2] = 0x1234 ^ 0x8001;  // two wrong bits, one in each byte
    bus.chip[1][3] = 0x8001 ^ 0x0100;  // one in the high byte
    uint32_t result[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    EXPECT_EQ(api->DataCompareBuff16(data, 4, 1, result), 0x8);
    EXPECT_EQ(result[3], 2 | 2u << 24);
    EXPECT_EQ(result[1], kUntouched);
    Chips({0x0000, 0xFFFF, 0x1234, 0x8001});
    bus.chip[1][3] = 0x8001 ^ 0x0100;
    EXPECT_EQ(api->DataCompareBuff16(data, 4, 0, result), 0x2);
    EXPECT_EQ(result[1], 3 | 1u << 24);
}

// ---------------------------------------------------------------- external pins

TEST_F(NandApiTest, ExternalPinsNeedRevisionFive) {
    InitWithSm(4);
    FlashProgError e = Raised([&] { api->ExtPinSet(0xE1, 1, 1); });
    EXPECT_EQ(e.Code(), 32);
    EXPECT_EQ(e.Line(), 334);
    EXPECT_EQ(e.Text(), "assert failed: IsDUTSpecificCESupported()==true");
    e = Raised([&] { api->ExtPinEnable(true); });
    EXPECT_EQ(e.Code(), 32);
    EXPECT_EQ(e.Line(), 372);
    EXPECT_EQ(e.Text(), "assert failed: IsDUTSpecificCESupported()==true");
}

TEST_F(NandApiTest, ExternalPinNibbles) {
    InitWithSm(5);
    // Each pin group owns one nibble of the external pin register. Pins 4 and 8 share the nibble
    // at bit 16, so setting one also moves the other.
    const struct {
        int pin;
        unsigned shift;
    } groups[] = {{0xE1, 0}, {0xE2, 4}, {0xE3, 8}, {0xE4, 12}, {4, 16}, {8, 16}, {26, 20}};
    const uint32_t ext = kFpgaBase + 0xA8;
    for (const auto& g : groups) {
        // The alternating pattern shows that neighbouring nibbles are kept and that only the given
        // bits change. At shift 4 the nibble goes from 0 to 5 and, after clearing 3, to 4; at
        // shift 0 it is already F, so the set is invisible and the clear leaves C.
        bus.Set(ext, 0x0F0F0F0Fu);
        api->ExtPinSet(g.pin, 1, 0x5);
        EXPECT_EQ(bus.Get(ext), 0x0F0F0F0Fu | 0x5u << g.shift) << g.pin;
        api->ExtPinSet(g.pin, 0, 0x3);
        EXPECT_EQ(bus.Get(ext), (0x0F0F0F0Fu | 0x5u << g.shift) & ~(0x3u << g.shift)) << g.pin;
    }
    // A value wider than a nibble stays in its pin group.
    bus.Set(ext, 0);
    api->ExtPinSet(0xE1, 1, 0xFF);
    EXPECT_EQ(bus.Get(ext), 0xFu);

    // An unknown pin and an invalid level share code 39 with no text, so the recorded place is
    // what tells them apart.
    FlashProgError e = Raised([&] { api->ExtPinSet(0xE5, 1, 1); });
    EXPECT_EQ(e.Code(), 39);
    EXPECT_EQ(e.Line(), 345);
    EXPECT_EQ(e.Text(), "");
    e = Raised([&] { api->ExtPinSet(0xE1, 2, 1); });
    EXPECT_EQ(e.Code(), 39);
    EXPECT_EQ(e.Line(), 360);
}

TEST_F(NandApiTest, ExternalPinEnableRaisesThePresentGroups) {
    InitWithSm(5);
    // Three of the presence bits are set, so exactly three nibbles go high; absent groups must
    // stay low. Enabling also adds 0x4000 to the socket control register and leaves the presence
    // bits as they were.
    bus.Set(kSktCtrl, 0x8 | 0x20 | 0x8000);
    api->ExtPinEnable(true);
    EXPECT_EQ(bus.Get(kFpgaBase + 0xA8), 0xFu | 0xF00u | 0xF00000u);
    EXPECT_EQ(bus.Get(kSktCtrl), 0x8u | 0x20 | 0x8000 | 0x4000);
    bus.Set(kSktCtrl, 0xFFFF);
    api->ExtPinEnable(true);
    EXPECT_EQ(bus.Get(kFpgaBase + 0xA8), 0xFFFFFFu);
    // Disabling takes away 0x4000 alone: 0xFFFF becomes 0xBFFF.
    api->ExtPinEnable(false);
    EXPECT_EQ(bus.Get(kSktCtrl), 0xBFFFu);
}

// ---------------------------------------------------------------- teardown

TEST_F(NandApiTest, RestoreDefaultsOnDestruction) {
    ASSERT_EQ(Init(0x10, true), 0);
    api->InitPins(8, 0xA6, 0xA7, 0xA5, 0xA4);
    EXPECT_EQ(bus.Get(kNandMode), 0x110u);
    // Nine wait states stand in for a timing changed during a job; destruction must return the
    // chip select to 3.
    bus.mc.SetOr(3, (bus.mc.Or(3) & ~0xF0u) | 0x90);
    host.calls.clear();
    api->DeleteObj();
    // The object is gone after DeleteObj, so the pointer is dropped to keep anything later from
    // using it.
    api = nullptr;
    EXPECT_EQ(bus.Get(kNandMode), 0u);
    EXPECT_EQ(bus.mc.FpgaWaitStates(1), 3u);
    // Cleared just before DeleteObj, the call list shows that teardown asks the host for this one
    // thing and nothing more.
    EXPECT_EQ(host.calls, std::vector<std::string>{"AccessTimingSet(0)"});
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
}

TEST_F(NandApiTest, DestructorLogsAnErrorInsteadOfRaisingIt) {
    InitWithSm(3);
    // The state machine's compare result does not clear: SM_Clear fails.
    bus.on_read = [](uint32_t a, uint32_t& v) {
        // Each read of the compare result register now answers 1, whatever was written to it.
        if (a == kFpgaBase + 0x8C) v = 1;
    };
    // An exception escaping a destructor would normally end the process, so the failure has to be
    // caught inside and reported on the debug console instead.
    EXPECT_NO_THROW(api->DeleteObj());
    api = nullptr;
    const std::string dbg = ose::DebugConsoleTake();
    EXPECT_NE(dbg.find("Clear: Compare result reset failed"), std::string::npos) << dbg;
    // The failed clear must not cut the teardown short: the object's place in the aligned-buffer
    // stack is still given back.
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
}

// Before Initialize there are no register addresses and no host to restore anything through, so
// deletion must skip the restore step entirely.
TEST_F(NandApiTest, DestructorOfAnUninitialisedObjectTouchesNothing) {
    bus.tracing = true;
    api->DeleteObj();
    api = nullptr;
    EXPECT_TRUE(bus.trace.empty());
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace nandapi_test
