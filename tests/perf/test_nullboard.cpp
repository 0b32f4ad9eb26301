// The null board answers the way the system's FPGA layer and engine need to
// run without chips: registers and memories read back, every compare equal,
// the page state machine done at once, the stream never busy.
#include "programmer/nullboard/NullBoard.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fpga_map.h"

namespace {

using nullboard::NullBoard;
constexpr uint32_t B = fpga_map::kFpgaBase;

class NullBoardTest : public ::testing::Test {
protected:
    void SetUp() override { hw::SetBus(&board); }
    void TearDown() override { hw::SetBus(nullptr); }
    NullBoard board;
};

TEST_F(NullBoardTest, RegistersAndMemoriesReadBackBigEndian) {
    // The registers the self test exercises, and the page memories.
    const uint32_t regs16[] = {fpga_map::kCompValue,     fpga_map::kCompMask,   fpga_map::kDutData0,
                               fpga_map::kDutData0 + 12, fpga_map::kDutDataSel, fpga_map::kBusCtrl,
                               fpga_map::kNandMode};
    for (uint32_t a : regs16) {
        hw::Write16(a, 0xA55A);
        EXPECT_EQ(hw::Read16(a), 0xA55A) << std::hex << a;
    }
    // A 32-bit word is seen as two 16-bit halves, most significant first.
    const uint32_t words[] = {
        B + 0x84, B + 0x88, B + 0x90, B + 0x250, B + 0x10000, B + 0x12000, B + 0x14000 + 0x1FFC, B + 0x18000 + 0x47FC};
    for (uint32_t a : words) {
        hw::Write32(a, 0x12345678u);
        EXPECT_EQ(hw::Read32(a), 0x12345678u) << std::hex << a;
        EXPECT_EQ(hw::Read16(a), 0x1234) << std::hex << a;
        EXPECT_EQ(hw::Read16(a + 2), 0x5678) << std::hex << a;
    }
}

TEST_F(NullBoardTest, VersionShowsTheGenerationAndIsReadOnly) {
    EXPECT_EQ(hw::Read32(fpga_map::kFpgaVersion), 0x0600F111u);
    hw::Write32(fpga_map::kFpgaVersion, 0);
    EXPECT_EQ(hw::Read32(fpga_map::kFpgaVersion), 0x0600F111u);
    board.SetGeneration(0x0008, 0);
    EXPECT_EQ(hw::Read32(fpga_map::kFpgaVersion), 0x0008u);
    NullBoard zx(NullBoard::Config{0xF112, 2, 1, 3});
    EXPECT_EQ(zx.Read32(fpga_map::kFpgaVersion), 0x0200F112u);
}

TEST_F(NullBoardTest, EveryCompareIsEqual) {
    // Status poll: ready, not protected, passed, under any mask.
    hw::Write16(fpga_map::kCompValue, 0xC0);
    hw::Write16(fpga_map::kCompMask, 0xFF3E);
    EXPECT_EQ(hw::Read16(fpga_map::kGangPort), 0);
    // An ID byte: no socket mismatches, each socket's read-back is the byte.
    hw::Write16(fpga_map::kCompValue, 0xEC);
    EXPECT_EQ(hw::Read16(fpga_map::kGangPort), 0);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(hw::Read16(fpga_map::kDutReadback0 + 4 * s), 0xEC) << s;
    EXPECT_EQ(board.Stats().compares, 2u);
    // Writes of the gang port are cycles on the sockets that leave nothing;
    // those with CLE high (0x10 of the NAND control) are commands.
    hw::Write16(fpga_map::kGangPort, 0x80);
    hw::Write32(fpga_map::kNandCtrl, 0x10);
    for (uint16_t cmd : {0x10, 0x30, 0x30, 0xD0, 0x70}) hw::Write16(fpga_map::kGangPort, cmd);
    hw::Write32(fpga_map::kNandCtrl, 0);
    hw::Write16(fpga_map::kGangPort, 0x10);  // data, not a command
    EXPECT_EQ(board.Stats().gang_writes, 7u);
    EXPECT_EQ(board.Stats().programs, 1u);
    EXPECT_EQ(board.Stats().reads, 2u);
    EXPECT_EQ(board.Stats().erases, 1u);
    EXPECT_EQ(hw::Read16(fpga_map::kGangPort), 0);
    // A read from the single-socket port is an erased word.
    EXPECT_EQ(hw::Read16(fpga_map::kSinglePort), 0xFFFF);
}

TEST_F(NullBoardTest, PageEngineIsDoneAtOnce) {
    const uint32_t ctrl = B + 0x80, compq = B + 0x8C, biterr = B + 0xA4;
    hw::Set32(ctrl, 0x100);  // start a program
    EXPECT_EQ(hw::Read32(ctrl) & 0xFF, 0u);
    hw::Set32(ctrl, 0x200);  // and a compare
    EXPECT_EQ(hw::Read32(ctrl) & 0xFF, 0u);
    EXPECT_EQ(hw::Read32(ctrl), 0u);  // the start bits do not stay
    EXPECT_EQ(board.Stats().sm_programs, 1u);
    EXPECT_EQ(board.Stats().sm_compares, 1u);
    // The compare and bit-error results are always clear, whatever is written.
    hw::Write32(compq, 0xF);
    hw::Write32(biterr, 0xFFFF);
    EXPECT_EQ(hw::Read32(compq), 0u);
    EXPECT_EQ(hw::Read32(biterr), 0u);
    // The reset pulse and a clear leave the register at 0, as the clear checks.
    hw::Set32(ctrl, 0x10000);
    hw::Write32(ctrl, 0);
    EXPECT_EQ(hw::Read32(ctrl), 0u);
    // The status bits never read back, the command bits do.
    hw::Write32(ctrl, 0x200F1);
    EXPECT_EQ(hw::Read32(ctrl), 0x20000u);
}

TEST_F(NullBoardTest, StreamNeverBusyAndItsWindowIsThePageRam) {
    hw::Write32(fpga_map::kMsCtrl, 0x7C00 | 0x20000 | 0x800000);  // busy, errors, buffer 1
    EXPECT_EQ(hw::Read32(fpga_map::kMsCtrl), 0x820000u | 0x4000u);
    EXPECT_EQ(hw::Read16(fpga_map::kMsCtrl + 2), 0x4000u);
    hw::Write32(B + 0x18000 + 0x100, 0xCAFEF00Du);
    EXPECT_EQ(hw::Read32(fpga_map::kStreamWindow + 0x100), 0xCAFEF00Du);
    hw::Write32(fpga_map::kMsLen, 0x840);
    EXPECT_EQ(hw::Read32(fpga_map::kMsLen), 0x840u);
}

TEST_F(NullBoardTest, FourSocketsSelectedAtStart) {
    EXPECT_EQ(hw::Read16(fpga_map::kDutSel) & 0xF000, 0xF000);
    NullBoard two(NullBoard::Config{0xF111, 6, 1, 3, 0x5});
    EXPECT_EQ(two.Read16(fpga_map::kDutSel), 0x5000);
}

TEST_F(NullBoardTest, ControllerBoardAndTimer) {
    const uint32_t immr = hw::ReadSpr(638);
    EXPECT_EQ(immr, 0xFA200030u);
    const uint32_t base = immr & 0xFFFF0000u;
    // Type 1: the FPGA on chip select 3, with the configured wait states.
    EXPECT_EQ(hw::Read32(base + 0x100 + 8 * 3) >> 20, 0xFA4u);
    EXPECT_EQ((hw::Read32(base + 0x104 + 8 * 3) >> 4) & 0xF, 3u);
    hw::Write32(base + 0x104 + 8 * 3, 0xFFFF0056u);
    EXPECT_EQ(hw::Read32(base + 0x104 + 8 * 3), 0xFFFF0056u);
    // The timer moves on every read, so a wait for one tick ends.
    const uint16_t t0 = hw::Read16(base + 0x99C);
    EXPECT_NE(hw::Read16(base + 0x99C), t0);
    // Nothing else answers.
    EXPECT_EQ(hw::Read32(0x10000000u), 0u);
    hw::Write32(0x10000000u, 1);
    EXPECT_EQ(hw::Read32(0x10000000u), 0u);
    EXPECT_EQ(hw::Read32(B + 0x1C800), 0u);
}

}  // namespace

// The FPGA access layer runs on the null board as on a real accelerated
// FPGA: its register and memory self tests pass, and a page programmed and
// compared through the page state machine, a status poll and a counted
// compare all pass on every socket.
#include "core/LM_Phapi.h"
#include "core/NANDAPI.h"
#include "programmer/host/Host.h"

namespace {

class LayerOnNullBoard : public ::testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override {
        LM_Phapi::ResetForTest();
        board.SetGeneration(GetParam(), GetParam() == 0xF112 ? 2 : 6);
        hw::SetBus(&board);
        host.SetCallLog(false);
        LM_Phapi::LMRegisterAPI(&host);
        api = NANDHardwareAPI::CreateObj();
    }
    void TearDown() override {
        if (api) api->DeleteObj();
        hw::SetBus(nullptr);
        LM_Phapi::ResetForTest();
    }
    nullboard::NullBoard board;
    host::Host host;
    NANDHardwareAPI* api = nullptr;
};

TEST_P(LayerOnNullBoard, SelfTestsAndPageTransfersPass) {
    ASSERT_EQ(api->Initialize(&host, true), 0);
    EXPECT_TRUE(api->SpeedUpInstalled());
    api->InitPins(8, 0xA6, 0xA7, 0xA5, 0xA4);
    NAND_API_PARMS p{2112, 5, 8, 3, true, 0};
    api->SM_InitNandParameters(&p);
    api->SetFPGADefaults();
    EXPECT_TRUE(host.Errors().empty());

    uint8_t page[2112];
    for (unsigned i = 0; i < sizeof page; ++i) page[i] = static_cast<uint8_t>(i * 7);
    const uint32_t addr[5] = {0, 0, 0x40, 0, 0};
    api->SM_SetSwitchMask(2, 1);
    for (int bank = 0; bank < 2; ++bank) {
        api->SM_SetNandAddr(addr, bank != 0);
        api->CopyData2BRAM(page, bank != 0, sizeof page);
        api->SM_DataWriteBuff8(sizeof page, bank != 0);
        EXPECT_EQ(api->SM_ProgData_GetResult(), 0) << bank;
        api->SM_DataCompareBuff8(sizeof page, bank != 0, true);
        EXPECT_EQ(api->SM_VerData_GetResult(), 0) << bank;
    }
    api->SM_ResetSwitchMask();
    EXPECT_EQ(board.Stats().sm_programs, 2u);
    EXPECT_EQ(board.Stats().sm_compares, 2u);

    // Register-driven: the data loop, a counted compare with no allowance.
    api->DataWriteBuff8(page, sizeof page);
    EXPECT_EQ(api->DataCompareBuff8(page, sizeof page), 0);
    uint32_t result[4] = {7, 7, 7, 7};
    EXPECT_EQ(api->DataCompareBuff8(page, sizeof page, 0, result), 0);
    EXPECT_EQ(result[0], 7u);
}

INSTANTIATE_TEST_SUITE_P(Generations, LayerOnNullBoard, ::testing::Values(0xF111, 0xF112));

}  // namespace

namespace {

// A block fill of the page memories lands as the word-by-word writes would;
// outside them it goes word by word through the registers' rules.
TEST(NullBoardBlock, FillMatchesWordWrites) {
    nullboard::NullBoard a, b;
    uint8_t src[64];
    for (int i = 0; i < 64; ++i) src[i] = static_cast<uint8_t>(0xA0 + i);
    const uint32_t bram = fpga_map::kFpgaBase + 0x14000 - 8;  // across the address RAM / second buffer boundary
    hw::SetBus(&a);
    hw::WriteBlock32(bram, src, 16);
    hw::SetBus(&b);
    for (int w = 0; w < 16; ++w)
        hw::Write32(bram + 4 * w, uint32_t{src[4 * w]} << 24 | uint32_t{src[4 * w + 1]} << 16 |
                                      uint32_t{src[4 * w + 2]} << 8 | src[4 * w + 3]);
    hw::SetBus(nullptr);
    EXPECT_EQ(a.Stats().accesses, 16u);  // one access per word either way
    EXPECT_EQ(b.Stats().accesses, 16u);
    for (int w = 0; w < 16; ++w) EXPECT_EQ(a.Read32(bram + 4 * w), b.Read32(bram + 4 * w)) << w;
    EXPECT_EQ(a.Read16(bram), 0xA0A1);
    // The last words of the page RAM, and a block that would run past it:
    // nothing beyond the memory is touched.
    const uint32_t end = fpga_map::kFpgaBase + 0x1C800;
    a.WriteBlock32(end - 8, src, 4);
    EXPECT_EQ(a.Read32(end - 8), 0xA0A1A2A3u);
    EXPECT_EQ(a.Read32(end - 4), 0xA4A5A6A7u);
    EXPECT_EQ(a.Read32(end), 0u);
    // A block over the gang port is that many data cycles.
    const uint64_t cycles = a.Stats().gang_writes;
    a.WriteBlock32(fpga_map::kGangPort, src, 1);
    EXPECT_EQ(a.Stats().gang_writes, cycles + 1);
}

// Runs of data and compare cycles and block reads are counted as the single
// accesses they stand for; the compare value register keeps the last value.
TEST(NullBoardBlock, RunsCountAsSingleAccesses) {
    nullboard::NullBoard a, b;
    const uint8_t cmds[5] = {0x80, 0x10, 0x30, 0xD0, 0x00};
    const uint16_t words[3] = {0x1234, 0x0010, 0xFFFF};
    using C = nullboard::NullBoard::Counters;
    auto same = [](const C& x, const C& y) {
        EXPECT_EQ(x.accesses, y.accesses);
        EXPECT_EQ(x.gang_writes, y.gang_writes);
        EXPECT_EQ(x.compares, y.compares);
        EXPECT_EQ(x.programs, y.programs);
        EXPECT_EQ(x.reads, y.reads);
        EXPECT_EQ(x.erases, y.erases);
    };
    for (nullboard::NullBoard* p : {&a, &b}) p->Write32(fpga_map::kNandCtrl, 0x10);  // CLE high: commands
    a.WriteRepeat8(fpga_map::kGangPort, cmds, 5);
    b.hw::Bus::WriteRepeat8(fpga_map::kGangPort, cmds, 5);
    a.WriteRepeat16(fpga_map::kGangPort, words, 3);
    b.hw::Bus::WriteRepeat16(fpga_map::kGangPort, words, 3);
    same(a.Stats(), b.Stats());
    EXPECT_EQ(a.Stats().gang_writes, 8u);
    EXPECT_EQ(a.Stats().programs, 2u);  // 0x10 twice (0x0010 in the low byte)
    EXPECT_EQ(a.Stats().reads, 1u);
    EXPECT_EQ(a.Stats().erases, 1u);

    uint16_t ma = 0xFFFF, mb = 0xFFFF;
    EXPECT_EQ(a.CompareRun8(fpga_map::kCompValue, fpga_map::kGangPort, cmds, 5, &ma), 5u);
    EXPECT_EQ(b.hw::Bus::CompareRun8(fpga_map::kCompValue, fpga_map::kGangPort, cmds, 5, &mb), 5u);
    EXPECT_EQ(a.CompareRun16(fpga_map::kCompValue, fpga_map::kGangPort, words, 3, &ma), 3u);
    EXPECT_EQ(b.hw::Bus::CompareRun16(fpga_map::kCompValue, fpga_map::kGangPort, words, 3, &mb), 3u);
    EXPECT_EQ(ma, 0);
    EXPECT_EQ(mb, 0);
    same(a.Stats(), b.Stats());
    EXPECT_EQ(a.Stats().compares, 8u);
    for (nullboard::NullBoard* p : {&a, &b}) {
        EXPECT_EQ(p->Read16(fpga_map::kCompValue), 0xFFFF);
        EXPECT_EQ(p->Read16(fpga_map::kDutReadback0 + 8), 0xFFFF);  // an equal socket returned the value
    }

    // Reads of the single-socket port answer erased words.
    uint8_t in[6] = {};
    a.ReadRepeat8(fpga_map::kSinglePort, in, 2);
    b.hw::Bus::ReadRepeat8(fpga_map::kSinglePort, in, 2);
    a.ReadRepeat16(fpga_map::kSinglePort, in, 3);
    b.hw::Bus::ReadRepeat16(fpga_map::kSinglePort, in, 3);
    EXPECT_EQ(std::vector<uint8_t>(in, in + 6), std::vector<uint8_t>(6, 0xFF));
    EXPECT_EQ(a.Stats().single_reads, 5u);
    EXPECT_EQ(a.Stats().single_reads, b.Stats().single_reads);
    same(a.Stats(), b.Stats());

    // A block read of the page RAM through the stream window.
    const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    a.WriteBlock32(fpga_map::kFpgaBase + 0x18000 + 0x40, src, 2);
    uint8_t got[8] = {};
    const uint64_t before = a.Stats().accesses;
    a.ReadBlock32(fpga_map::kStreamWindow + 0x40, got, 2);
    EXPECT_EQ(a.Stats().accesses, before + 2);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 8), std::vector<uint8_t>(src, src + 8));
}

}  // namespace
