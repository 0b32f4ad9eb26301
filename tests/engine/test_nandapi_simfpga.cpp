// The FPGA access layer against the simulated programmer: generations and
// self tests, each injected register or RAM fault with its code, and the
// bit-counting compare over real chips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/LM_Phapi.h"
#include "core/NANDAPI.h"
#include "platform/fpga_map.h"
#include "platform/hw.h"
#include "platform/ose.h"
#include "programmer/host/Host.h"
#include "programmer/sim/sim_programmer.h"

namespace {

using namespace fpga_map;
namespace r = sim::fpga_reg;

// What one Initialize call threw; it stays 0, 0 and empty when the call returns normally, so code
// 0 stands for success in the tests.
struct Outcome {
    int code = 0;
    int line = 0;
    std::string text;
};

// There is no SetUp here: a test picks its FPGA by calling Build and then Init. Between the two it
// may still alter the simulator, which is how faults get in ahead of the self tests that
// Initialize runs.
class SimFpgaTest : public ::testing::Test {
protected:
    // The bus and the host are registered, and the aligned-buffer stack is reset, before CreateObj
    // takes its object from that stack. When a test builds again, it calls TearDown first, because
    // assigning prog destroys the old simulator while the bus holds just a raw pointer to it.
    void Build(uint16_t code, uint8_t revision) {
        sim::SimProgrammer::Config c;
        c.fpga_code = code;
        c.fpga_revision = revision;
        c.chip_blocks = 4;
        prog = std::make_unique<sim::SimProgrammer>(c);
        hw::SetBus(prog.get());
        LM_Phapi::ResetForTest();
        host.SetCallLog(false);
        LM_Phapi::LMRegisterAPI(&host);
        api = NANDHardwareAPI::CreateObj();
        (void)ose::DebugConsoleTake();
    }
    // Turns a FlashProgError into values the tests can compare. Other exception types pass through
    // and fail the test. Initialize's return value is dropped, so code 0 proves no more than that
    // nothing was thrown.
    Outcome Init(bool legacy = true) {
        Outcome o;
        try {
            api->Initialize(&host, legacy);
        } catch (const FlashProgError& e) {
            o = {e.Code(), e.Line(), e.Text()};
        }
        return o;
    }
    // Runs more than once: the looping tests call it before each Build, even the first, and the
    // framework calls it again at the end. The null check and the reset of api keep a second call
    // from deleting the object twice. The object is deleted while the bus and its stack are still
    // in place.
    void TearDown() override {
        if (api) api->DeleteObj();
        api = nullptr;
        hw::SetBus(nullptr);
        LM_Phapi::ResetForTest();
        (void)ose::DebugConsoleTake();
    }

    std::unique_ptr<sim::SimProgrammer> prog;
    host::Host host;
    NANDHardwareAPI* api = nullptr;
};

TEST_F(SimFpgaTest, GenerationsAndSelfTests) {
    const struct {
        uint16_t code;
        uint8_t revision;
        bool sm;
        bool zx;
    } cases[] = {
        {0x0008, 0, false, false}, {0xF019, 1, false, false}, {0xF110, 3, true, false},
        {0xF111, 4, true, false},  {0xF111, 6, true, false},  {0xF112, 2, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " revision " << int(c.revision));
        TearDown();
        Build(c.code, c.revision);
        const Outcome o = Init();
        EXPECT_EQ(o.code, 0) << o.line << " " << o.text;
        EXPECT_EQ(api->SpeedUpInstalled(), c.sm);
        EXPECT_EQ(api->IsZXSupported(), c.zx);
        // Build drained the console, so this text comes from this case's Init alone. The buffer
        // test must have announced itself exactly on the FPGAs that have the page state machine.
        const std::string dbg = ose::DebugConsoleTake();
        EXPECT_EQ(dbg.find("FPGATest_BRAM\n") != std::string::npos, c.sm) << dbg;
        EXPECT_TRUE(host.Leaks().empty());
        if (c.sm) {
            // The defaults and parameters of the page state machine take.
            api->SetFPGADefaults();
            NAND_API_PARMS p{2112, 5, 8, 0, true, 0};
            api->SM_InitNandParameters(&p);
            api->SM_Clear();
        }
    }
}

TEST_F(SimFpgaTest, InjectedFaultsGiveTheirCodes) {
    const uint32_t b = kFpgaBase;
    struct Case {
        const char* name;
        uint16_t code;
        uint8_t revision;
        sim::MemFault fault;
        int line;
        const char* text;
    };
    // A bit that is 0 in and_mask can't hold a 1: 0xFE forces bit 0 low, 0x7F forces bit 7 low.
    auto stuck = [](uint32_t addr, uint32_t bytes, uint8_t and_mask) {
        sim::MemFault f;
        f.addr = addr;
        f.bytes = bytes;
        f.and_mask = and_mask;
        return f;
    };
    // The first byte of the first pattern word (0x12345678) is 0x12; the
    // address test never writes it there (word 0 is always 0).
    auto on_value = [](uint32_t addr) {
        // The fault acts when the byte equals 0x12 and turns it into 0x13. Other values survive,
        // so the address test passes and the later pattern test has to find it, which gives these
        // cases codes of their own.
        sim::MemFault f;
        f.addr = addr;
        f.trigger_mask = 0xFF;
        f.trigger_value = 0x12;
        f.flip = 0x01;
        return f;
    };
    // Words are big-endian, so + 3 selects the least significant byte of a 32-bit word. The codes
    // depend on the FPGA: code 2 means the second buffer on 0xF111 but the page RAM on 0xF112.
    const Case cases[] = {
        {"compare port", 0xF111, 4, stuck(kCompValue + 1, 1, 0xFE), 2186, "FPGARegisterTest failed - code 1\n"},
        {"DUT 2 data", 0xF111, 4, stuck(kDutData0 + 8, 1, 0x7F), 2186, "FPGARegisterTest failed - code 4\n"},
        {"bus control", 0xF111, 4, stuck(kBusCtrl + 1, 1, 0xFB), 2186, "FPGARegisterTest failed - code 7\n"},
        {"first buffer", 0xF111, 4, stuck(b + r::kBram1 + 4 * 100 + 3, 1, 0xEF), 2365,
         "Reset to solve: BRAM failed - code 1"},
        {"second buffer", 0xF111, 4, stuck(b + r::kBram3 + 4 * 7 + 3, 1, 0xFD), 2365,
         "Reset to solve: BRAM failed - code 2"},
        {"first buffer, value", 0xF110, 4, on_value(b + r::kBram1), 2365, "Reset to solve: BRAM failed - code 50"},
        {"address RAM, value", 0xF110, 4, on_value(b + r::kAddrRam), 2365, "Reset to solve: BRAM failed - code 51"},
        {"second buffer, value", 0xF110, 4, on_value(b + r::kBram3), 2365, "Reset to solve: BRAM failed - code 52"},
        {"page RAM end", 0xF112, 2, stuck(b + r::kPageRam + 4 * 4607 + 3, 1, 0xFE), 2365,
         "Reset to solve: BRAM failed - code 2"},
        {"page RAM, value", 0xF112, 2, on_value(b + r::kPageRam), 2365, "Reset to solve: BRAM failed - code 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        Build(c.code, c.revision);
        // Must sit between Build, which starts with a fresh simulator and so drops the previous
        // case's fault, and Init, which runs the tests that trip over it.
        prog->AddFault(c.fault);
        const Outcome o = Init();
        EXPECT_EQ(o.code, 32);
        EXPECT_EQ(o.line, c.line);
        EXPECT_EQ(o.text, c.text);
        EXPECT_TRUE(host.Leaks().empty());  // the test buffer went back
    }
}

// A page read on all four chips, then the bit-counting compare of its first
// bytes: one socket within the budget, one beyond it.
TEST_F(SimFpgaTest, BitCountingCompareOverChips) {
    Build(0xF111, 4);
    ASSERT_EQ(Init(true).code, 0);
    prog->SetSupply(1, 330);
    prog->SetActiveMask(0xF);
    std::vector<uint8_t> page(sim::kPageBytes);
    // Neighbouring bytes differ by 7 modulo 256, so a compare shifted by one byte would mismatch
    // everywhere.
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 + 3);
    for (int s = 0; s < 4; ++s) {
        prog->Chip(s).SetPage(0, page.data());
        prog->Chip(s).Timing().read_polls = 0;
    }
    prog->Chip(1).AddBitFlip(0, 3, 0x01);  // 1 bit
    prog->Chip(2).AddBitFlip(0, 2, 0x03);  // 2 bits at byte 2
    prog->Chip(2).AddBitFlip(0, 9, 0x80);  // and a third at byte 9

    api->InitPins(PIN_CE, PIN_WE, PIN_RE, PIN_ALE, PIN_CLE);
    api->PinSet(PIN_CE, PIN_LEVEL_LOW);
    hw::Write16(kCompMask, 0xFF00);  // compare the low byte
    const uint8_t read_cmd = 0x00, confirm = 0x30, status = 0x70;
    const uint8_t addr[5] = {0, 0, 0, 0, 0};
    api->SetCLE(true);
    api->DataWriteBuff8(&read_cmd, 1);
    api->SetCLE(false);
    api->SetALE(true);
    api->DataWriteBuff8(addr, 5);
    api->SetALE(false);
    api->SetCLE(true);
    api->DataWriteBuff8(&confirm, 1);
    // After the status command the chips put out their status byte instead of page data, which
    // lets the loop below wait for them.
    api->DataWriteBuff8(&status, 1);
    api->SetCLE(false);
    // Wait for ready on every socket through the status compare.
    hw::Write16(kCompValue, 0x40);
    // Bits set in the mask are left out of the compare. ~0x40 leaves bit 6, the NAND ready bit, so
    // the gang port reads 0 once all four sockets have it set.
    hw::Write16(kCompMask, static_cast<uint16_t>(~0x40));
    int polls = 0;
    while (hw::Read16(kGangPort) != 0 && ++polls < 100) {
    }
    // A chip that never becomes ready ends the loop with polls at 100 and fails here instead of
    // hanging.
    ASSERT_LT(polls, 100);
    api->SetCLE(true);
    // A bare read command, without address cycles, switches the chips from status back to data
    // output of the page already loaded.
    api->DataWriteBuff8(&read_cmd, 1);
    api->SetCLE(false);
    // Without this the compare would still look at bit 6 alone and miss the flips.
    hw::Write16(kCompMask, 0xFF00);

    uint32_t result[4] = {0, 0, 0, 0};
    // The budget is 2 bits over 16 bytes. Socket 1 has one wrong bit and passes with result 0.
    // Socket 2 reaches 2 at byte 2, still allowed, and 3 at byte 9, so its bit (0x4) is returned
    // and its result is 0x03000009: the count in the top byte, the offset below.
    EXPECT_EQ(api->DataCompareBuff8(page.data(), 16, 2, result), 0x4);
    EXPECT_EQ(result[2], 9u | 3u << 24);
    EXPECT_EQ(result[1], 0u);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(prog->Chip(s).ErrorCount(), 0u) << s;
}

}  // namespace

namespace {

// Two pages programmed through the page state machine, one from each
// ping-pong buffer, then compared through it.
class SimPageEngineTest : public SimFpgaTest {
protected:
    // Programs pages 0 and 1 on all four sockets, checks the chips directly, then compares the
    // same pages through the state machine. Init must succeed first, as it runs the buffer self
    // tests.
    void ProgramAndCompare(uint16_t code, uint8_t revision) {
        Build(code, revision);
        ASSERT_EQ(Init(true).code, 0);
        prog->SetSupply(1, 330);
        prog->SetActiveMask(0xF);
        // Write protect is active low on NAND chips; programming needs it high.
        prog->SetPin(PIN_WP, PIN_LEVEL_HIGH);
        api->InitPins(PIN_CE, PIN_WE, PIN_RE, PIN_ALE, PIN_CLE);
        api->SetFPGADefaults();
        NAND_API_PARMS p{2112, 5, 8, 0, true, 0};
        api->SM_InitNandParameters(&p);
        api->PinSet(PIN_CE, PIN_LEVEL_LOW);
        hw::Write16(kCompMask, 0xFF00);

        std::vector<uint8_t> data[2];
        for (int pg = 0; pg < 2; ++pg) {
            data[pg].resize(sim::kPageBytes);
            // At any offset the two pages differ by 101 modulo 256 (byte 0 is 5 and 106), so data
            // taken from the wrong buffer can't pass.
            for (size_t i = 0; i < data[pg].size(); ++i) data[pg][i] = static_cast<uint8_t>(i * 13 + 5 + 101 * pg);
        }
        // Address words: two column cycles, then the row bytes; each word
        // carries the cycle's byte for socket i in bits 8i..8i+7.
        auto addr = [](uint32_t row, uint32_t* w) {
            w[0] = 0;
            w[1] = 0;
            // The multiplication copies one byte into all four lanes: row 1 gives 0x01010101, so
            // every socket gets the same page.
            w[2] = (row & 0xFF) * 0x01010101u;
            w[3] = ((row >> 8) & 0xFF) * 0x01010101u;
            w[4] = ((row >> 16) & 0xFF) * 0x01010101u;
        };
        api->SM_SetSwitchMask(2, 1);
        for (int pg = 0; pg < 2; ++pg) {
            // Page 0 uses one buffer and page 1 the other. The address, the data and the start
            // call must all name the same bank.
            const bool bank = pg == 1;
            uint32_t w[5];
            addr(static_cast<uint32_t>(pg), w);
            api->SM_SetNandAddr(w, bank);
            api->CopyData2BRAM(data[pg].data(), bank, sim::kPageBytes);
            api->SM_DataWriteBuff8(sim::kPageBytes, bank);
            EXPECT_EQ(api->SM_ProgData_GetResult(), 0) << pg;
        }
        api->SM_ResetSwitchMask();
        std::vector<uint8_t> got(sim::kPageBytes);
        for (int s = 0; s < 4; ++s)
            for (int pg = 0; pg < 2; ++pg) {
                // Reads the chip model without going through the layer, so an error made alike in
                // programming and comparing can't cancel out.
                prog->Chip(s).CopyPage(static_cast<uint32_t>(pg), got.data());
                EXPECT_EQ(got, data[pg]) << "socket " << s << " page " << pg;
            }

        // Compare both pages; a flipped bit on socket 2 in page 1 shows.
        prog->Chip(2).AddBitFlip(1, 100, 0x10);
        api->SM_SetSwitchMask(2, 1);
        for (int pg = 0; pg < 2; ++pg) {
            const bool bank = pg == 1;
            uint32_t w[5];
            addr(static_cast<uint32_t>(pg), w);
            api->SM_SetNandAddr(w, bank);
            api->CopyData2BRAM(data[pg].data(), bank, sim::kPageBytes);
            api->SM_DataCompareBuff8(sim::kPageBytes, bank, true);
            // The flip changes byte 100 of page 1 on socket 2 from 0x7E to 0x6E, so page 1 reports
            // bit 2 and page 0 stays at 0.
            EXPECT_EQ(api->SM_VerData_GetResult(), pg == 1 ? 0x4 : 0x0) << pg;
        }
        api->SM_ResetSwitchMask();
        for (int s = 0; s < 4; ++s) EXPECT_EQ(prog->Chip(s).ErrorCount(), 0u) << s;
    }
};

TEST_F(SimPageEngineTest, PingPongRevision3) { ProgramAndCompare(0xF110, 3); }
TEST_F(SimPageEngineTest, PingPongRevision6) { ProgramAndCompare(0xF111, 6); }

}  // namespace
