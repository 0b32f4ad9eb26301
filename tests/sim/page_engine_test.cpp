// The FPGA's page state machine and its mass-storage stream, driven through
// their registers and memories.
#include <gtest/gtest.h>

#include <vector>

#include "platform/FlashProgAPI.h"
#include "programmer/sim/sim_programmer.h"

namespace sim {
namespace {

using namespace fpga_map;
namespace r = fpga_reg;

constexpr uint32_t kBlocks = 4;
constexpr uint32_t kCfg = 5 | 0x10 | 0x300;  // 5 address bytes, read confirm, x8

struct Engine : ::testing::Test {
    std::unique_ptr<SimProgrammer> prog;

    void Make(uint16_t code = 0xF111, uint8_t rev = 6) {
        SimProgrammer::Config c;
        c.fpga_code = code;
        c.fpga_revision = rev;
        c.chip_blocks = kBlocks;
        prog.reset(new SimProgrammer(c));
        prog->SetSupply(1, 330);
        prog->SetPin(PIN_WP, PIN_LEVEL_HIGH);
        prog->Write16(kNandMode, r::kNandModeLegacyPins);
        prog->Write32(kNandCtrl, 0);  // every chip enable low
        W(r::kSmConfig, kCfg);
        W(r::kSmSwitchMask0, 0xFF);
    }
    void SetUp() override { Make(); }

    void W(uint32_t off, uint32_t v) { prog->Write32(kFpgaBase + off, v); }
    uint32_t R(uint32_t off) { return prog->Read32(kFpgaBase + off); }

    // The five address words for a row per socket (column 0).
    void SetAddr(const uint32_t (&rows)[4], bool second = false) {
        uint32_t w[5] = {0, 0, 0, 0, 0};
        for (int s = 0; s < 4; ++s) {
            w[2] |= (rows[s] & 0xFF) << (8 * s);
            w[3] |= ((rows[s] >> 8) & 0xFF) << (8 * s);
            w[4] |= ((rows[s] >> 16) & 0xFF) << (8 * s);
        }
        for (int c = 0; c < 5; ++c) W(r::kAddrRam + (second ? 0x20 : 0) + 4 * c, w[c]);
    }
    // Copies bytes into a page memory as 32-bit big-endian words.
    void CopyIn(uint32_t off, const std::vector<uint8_t>& data) {
        for (size_t i = 0; i < data.size(); i += 4) {
            uint32_t v = 0;
            for (size_t k = 0; k < 4; ++k) v = v << 8 | (i + k < data.size() ? data[i + k] : 0xFF);
            W(off + static_cast<uint32_t>(i), v);
        }
    }
    void Start(uint32_t bits, uint32_t words = kPageBytes, uint32_t start_extra = 0) {
        W(r::kSmStartAddr, (words & 0xFFFF) | start_extra);
        W(r::kSmCtrl, R(r::kSmCtrl) | bits);
    }
    uint32_t Status() { return R(r::kSmCtrl) & 0xFF; }
    void Clear() {
        W(r::kSmCtrl, R(r::kSmCtrl) | r::kSmReset);
        W(r::kSmCtrl, 0);
    }
    std::vector<uint8_t> PageOf(int s, uint32_t row) {
        std::vector<uint8_t> v(kPageBytes);
        prog->Chip(s).CopyPage(row, v.data());
        return v;
    }
    void ExpectNoProtocolErrors() {
        for (int s = 0; s < 4; ++s) EXPECT_EQ(prog->Chip(s).ErrorCount(), 0u) << "socket " << s;
    }
};

std::vector<uint8_t> Pattern(uint32_t seed, uint32_t n = kPageBytes) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 13 + seed * 101 + (i >> 7)) & 0xFF);
    return v;
}

TEST_F(Engine, ProgramsEverySocketAtItsRowThenCompares) {
    const auto data = Pattern(1);
    SetAddr({1, 2, 3, 65});
    CopyIn(r::kBram1, data);
    Start(r::kSmStartProgram);
    EXPECT_EQ(Status(), 0u);
    EXPECT_EQ(R(r::kSmCompQ), 0u);
    EXPECT_EQ(PageOf(0, 1), data);
    EXPECT_EQ(PageOf(1, 2), data);
    EXPECT_EQ(PageOf(2, 3), data);
    EXPECT_EQ(PageOf(3, 65), data);
    EXPECT_EQ(prog->Chip(0).Page(2), nullptr);

    Start(r::kSmStartCompare1);
    EXPECT_EQ(Status(), 0u);
    EXPECT_EQ(R(r::kSmCompQ), 0u);
    EXPECT_EQ(R(r::kSmBitErr), 0u);

    // Three flipped bits on socket 2, twenty on socket 0 (counted up to 15).
    prog->Chip(2).AddBitFlips(3, 3);
    prog->Chip(0).AddBitFlips(1, 20);
    Start(r::kSmStartCompare1);
    EXPECT_EQ(R(r::kSmCompQ), 0x5u);
    EXPECT_EQ(R(r::kSmBitErr), 0x30Fu);
    ExpectNoProtocolErrors();
}

TEST_F(Engine, ComparesTheFirstWordsOnly) {
    const auto data = Pattern(2);
    SetAddr({0, 0, 0, 0});
    CopyIn(r::kBram1, data);
    Start(r::kSmStartProgram);
    // The spare area differs in the buffer; a compare of the main area passes.
    auto other = data;
    other[2100] ^= 0xFF;
    CopyIn(r::kBram1, other);
    Start(r::kSmStartCompare1, kPageMainBytes);
    EXPECT_EQ(R(r::kSmCompQ), 0u);
    Start(r::kSmStartCompare1);
    EXPECT_EQ(R(r::kSmCompQ), 0xFu);
    EXPECT_EQ(R(r::kSmBitErr), 0x8888u);
}

TEST_F(Engine, SecondBufferByRevision) {
    // Revision 4 and up: the second buffer is its own memory, started at 0x4000.
    const auto a = Pattern(3), b = Pattern(4);
    CopyIn(r::kBram1, a);
    CopyIn(r::kBram3, b);
    SetAddr({4, 4, 4, 4}, true);
    Start(r::kSmStartProgram, kPageBytes, 0x20000000u | 0x4000u << 16);
    EXPECT_EQ(PageOf(1, 4), b);
    // Revision 3: the second buffer is 0x1000 bytes into the first.
    Make(0xF110, 3);
    std::vector<uint8_t> both(0x1000 + kPageBytes);
    for (size_t i = 0; i < both.size(); ++i) both[i] = i < 0x1000 ? 0x11 : b[i - 0x1000];
    CopyIn(r::kBram1, both);
    SetAddr({5, 5, 5, 5}, true);
    Start(r::kSmStartProgram, kPageBytes, 0x20000000u | 0x1000u << 16);
    EXPECT_EQ(PageOf(2, 5), b);
}

TEST_F(Engine, FailedProgramSetsTheCompareResultBit) {
    prog->Chip(1).SetProgramFault(0, 7);
    SetAddr({7, 7, 7, 7});
    CopyIn(r::kBram1, Pattern(5));
    Start(r::kSmStartProgram);
    EXPECT_EQ(Status(), 0u);
    EXPECT_EQ(R(r::kSmCompQ), 0x2u);
    // Write protect: no socket programs, each fails.
    prog->SetPin(PIN_WP, PIN_LEVEL_LOW);
    SetAddr({8, 8, 8, 8});
    Start(r::kSmStartProgram);
    EXPECT_EQ(R(r::kSmCompQ), 0xFu);
    EXPECT_EQ(prog->Chip(0).Page(8), nullptr);
}

TEST_F(Engine, NeverReadySocketTimesOutUntilReset) {
    prog->Chip(2).SetNeverReady(true);
    prog->SetPageEnginePollLimit(1000);
    SetAddr({9, 9, 9, 9});
    CopyIn(r::kBram1, Pattern(6));
    Start(r::kSmStartProgram);
    EXPECT_EQ(Status(), 0x40u);  // time-out of DUT 2, not busy
    EXPECT_EQ(R(r::kSmCtrl) & 0xFF, 0x40u);
    Clear();
    EXPECT_EQ(R(r::kSmCtrl), 0u);
    EXPECT_EQ(R(r::kSmCompQ), 0u);
    Start(r::kSmStartCompare1);
    EXPECT_EQ(Status(), 0x40u);
}

TEST_F(Engine, InterleavedVerifyCatchesAFlakyRead) {
    prog->Chip(3).AddBitFlip(10, 5, 0x80);
    W(r::kSmConfig, kCfg | 0x20);
    SetAddr({10, 10, 10, 10});
    CopyIn(r::kBram1, Pattern(7));
    Start(r::kSmStartProgram);
    EXPECT_EQ(R(r::kSmCompQ), 0x8u);
    EXPECT_EQ(R(r::kSmBitErr), 0x1000u);
    ExpectNoProtocolErrors();
}

TEST_F(Engine, OnlyTakingPartSocketsAreWorked) {
    prog->SetActiveMask(0x5);
    prog->Write32(kNandCtrl, 0x4);  // socket 2's chip enable high
    SetAddr({11, 11, 11, 11});
    CopyIn(r::kBram1, Pattern(8));
    Start(r::kSmStartProgram);
    EXPECT_NE(prog->Chip(0).Page(11), nullptr);
    for (int s : {1, 2, 3}) EXPECT_EQ(prog->Chip(s).Page(11), nullptr) << s;
    // Socket 2 is active but its chip does not answer: it fails, never passes.
    EXPECT_EQ(R(r::kSmCompQ), 0x4u);
    Start(r::kSmStartCompare1);
    EXPECT_EQ(R(r::kSmCompQ), 0x4u);
    EXPECT_EQ(R(r::kSmBitErr), 0xF00u);
}

TEST_F(Engine, AbsentSocketFailsProgramAndCompare) {
    prog->SetPresent(3, false);
    SetAddr({15, 15, 15, 15});
    CopyIn(r::kBram1, Pattern(10));
    Start(r::kSmStartProgram);
    EXPECT_EQ(Status(), 0u);
    EXPECT_EQ(R(r::kSmCompQ), 0x8u);
    Start(r::kSmStartCompare1);
    EXPECT_EQ(R(r::kSmCompQ), 0x8u);
    // An erased page is no exception: the lines carry the last command
    // driven (0x00), not 0xFF.
    CopyIn(r::kBram1, std::vector<uint8_t>(kPageBytes, 0xFF));
    Start(r::kSmStartCompare1);
    EXPECT_EQ(R(r::kSmCompQ) & 0x8u, 0x8u);
}

TEST_F(Engine, DeviceTimeAndBusyPollDelay) {
    SetAddr({12, 12, 12, 12});
    CopyIn(r::kBram1, Pattern(9));
    uint64_t t0 = prog->NowNs();
    Start(r::kSmStartProgram);
    const uint64_t plain = prog->NowNs() - t0;
    EXPECT_GE(plain, 200000u + kPageBytes * 25);
    EXPECT_LT(plain, 300000u);
    // A delay shorter than the program time hides in it; a longer one shows.
    W(r::kSmBusyWait, 240);  // 5 us at 48 MHz
    SetAddr({13, 13, 13, 13});
    t0 = prog->NowNs();
    Start(r::kSmStartProgram);
    EXPECT_EQ(prog->NowNs() - t0, plain);
    W(r::kSmBusyWait, 48 * 300);
    SetAddr({14, 14, 14, 14});
    t0 = prog->NowNs();
    Start(r::kSmStartProgram);
    EXPECT_GT(prog->NowNs() - t0, plain + 90000);
    EXPECT_GE(prog->NowNs() - t0, 300000u + kPageBytes * 25);
}

TEST_F(Engine, ClearAndHang) {
    // The reset sequence: reset bit, one timer tick, 0: every result clear.
    SetAddr({14, 14, 14, 14});
    prog->Chip(0).SetProgramFault(0, 14);
    Start(r::kSmStartProgram);
    ASSERT_NE(R(r::kSmCompQ), 0u);
    W(r::kSmCtrl, R(r::kSmCtrl) | r::kSmReset);
    const uint16_t t0 = prog->Read16(kTimer);
    uint16_t t = t0;
    for (int i = 0; i < 10 && t == t0; ++i) t = prog->Read16(kTimer);
    EXPECT_NE(t, t0);
    W(r::kSmCtrl, 0);
    EXPECT_EQ(R(r::kSmCtrl), 0u);
    EXPECT_EQ(R(r::kSmCompQ), 0u);
    EXPECT_EQ(R(r::kSmBitErr), 0u);
    prog->SetPageEngineHang(true);
    Start(r::kSmStartCompare1);
    EXPECT_EQ(Status() & r::kSmBusy, r::kSmBusy);
    Clear();
    EXPECT_EQ(R(r::kSmCtrl), 0u);
}

TEST_F(Engine, ResultRegisterFaults) {
    // A stuck compare-result bit survives the reset; a stuck read-back bit
    // shows in every compare cycle.
    prog->AddStuckBits(kFpgaBase + r::kSmCompQ, 4, 0x1, true);
    Clear();
    EXPECT_EQ(R(r::kSmCompQ), 0x1u);
    prog->ClearFaults();
    Clear();
    EXPECT_EQ(R(r::kSmCompQ), 0x0u);
    prog->AddStuckBits(kDutReadback0 + 4, 2, 0x0004, false);
    prog->Write16(kCompValue, 0xEC);
    prog->Write16(kCompMask, 0xFF00);
    prog->Write32(kNandCtrl, r::kNandCtrlCle);
    prog->Write16(kGangPort, 0x90);
    prog->Write32(kNandCtrl, r::kNandCtrlAle);
    prog->Write16(kGangPort, 0x00);
    prog->Write32(kNandCtrl, 0);
    (void)prog->Read16(kGangPort);
    EXPECT_EQ(prog->Read16(kDutReadback0) & 0xFF, 0xEC);
    EXPECT_EQ(prog->Read16(kDutReadback0 + 4) & 0xFF, 0xE8);  // bit 2 stuck at 0
}

TEST_F(Engine, BlankCheckAgainstAnErasedPage) {
    CopyIn(r::kBram1, std::vector<uint8_t>(kPageBytes, 0xFF));
    SetAddr({20, 20, 20, 20});
    Start(r::kSmStartCompare1);
    EXPECT_EQ(R(r::kSmCompQ), 0u);
    prog->Chip(1).MarkFactoryBad(0, BadMark::kByte0);
    SetAddr({0, 0, 0, 0});
    Start(r::kSmStartCompare1);
    EXPECT_EQ(R(r::kSmCompQ), 0x2u);
    EXPECT_EQ(R(r::kSmBitErr), 0x80u);
}

// ---------------------------------------------------------------- stream

struct Stream : Engine {
    std::vector<uint8_t> image;
    std::unique_ptr<MemoryByteSource> source;
    void SetUp() override {
        Make(0xF112, 2);
        image.resize(40 * kPageBytes);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 7 + (i >> 9)) & 0xFF);
        source.reset(new MemoryByteSource(image));
        prog->SetStream(source.get());
    }
    uint8_t PageRam(uint32_t addr) {
        const uint32_t w = prog->Read32(kStreamWindow + (addr & ~3u));
        return static_cast<uint8_t>(w >> (8 * (3 - (addr & 3))));
    }
    uint32_t Ms() { return prog->Read32(kMsCtrl); }
    void Load(int pages) {
        prog->Write32(kMsCtrl, (Ms() & ~(0x3Fu << 24)) | uint32_t(pages - 1) << 24 | r::kMsStartLoad);
    }
};

TEST_F(Stream, SeekPrimesTheFirst8KAndLoadsAppend) {
    const uint64_t pos = 3 * kPageBytes;
    prog->StreamSeek(pos);
    EXPECT_EQ(prog->StreamPosition(), pos);
    for (uint32_t a : {0u, 1u, 100u, 0x1FFFu}) EXPECT_EQ(PageRam(a), image[pos + a]) << a;
    prog->Write32(kMsCtrl, Ms() | r::kMsWrap);
    W(r::kZxBramAddr, 0x2000 * 2);
    Load(4);  // 2,048 bytes at 0x2000
    for (uint32_t a : {0x2000u, 0x27FFu}) EXPECT_EQ(PageRam(a), image[pos + a]) << a;
    EXPECT_EQ(PageRam(0x2800), 0x00);  // not loaded yet
    Load(1);                           // the next 512 follow
    EXPECT_EQ(PageRam(0x2800), image[pos + 0x2800]);
    EXPECT_EQ(prog->StreamLoads(), 2u);
    EXPECT_EQ(Ms() & (r::kMsBusy | r::kMsErrors), 0u);
}

TEST_F(Stream, BufferBitPrimesAtTheSecondHalf) {
    prog->Write32(kMsCtrl, Ms() | r::kMsBuffer);
    prog->StreamSeek(kPageBytes);
    EXPECT_EQ(PageRam(0x2000), image[kPageBytes]);
    EXPECT_EQ(PageRam(0x3FFF), image[kPageBytes + 0x1FFF]);
}

TEST_F(Stream, WrapModeWrapsAtTheRamEnd) {
    prog->StreamSeek(0);
    W(r::kZxBramAddr, 0x4600 * 2);
    prog->Write32(kMsCtrl, Ms() | r::kMsWrap);
    Load(2);  // 1,024 bytes at 0x4600: 512 to the end, 512 from 0
    EXPECT_EQ(PageRam(0x47FF), image[0x2000 + 0x1FF]);
    EXPECT_EQ(PageRam(0x0000), image[0x2000 + 0x200]);
    EXPECT_EQ(PageRam(0x01FF), image[0x2000 + 0x3FF]);
    // Without wrap mode the end of the RAM stops the load.
    prog->StreamSeek(0);
    W(r::kZxBramAddr, 0x4600 * 2);
    prog->Write32(kMsCtrl, Ms() & ~r::kMsWrap);
    Load(2);
    EXPECT_EQ(PageRam(0x0000), image[0]);
}

TEST_F(Stream, InjectedErrorsAndStuckBusy) {
    prog->InjectStreamErrors(0x1000);
    EXPECT_EQ(Ms() & r::kMsErrors, 0u);  // from the next load on
    Load(1);
    EXPECT_EQ(Ms() & r::kMsErrors, 0x1000u);
    prog->InjectStreamErrors(0);
    EXPECT_EQ(Ms() & r::kMsErrors, 0u);
    prog->SetStreamStuckBusy(true);
    EXPECT_EQ(Ms() & r::kMsBusy, r::kMsBusy);
}

TEST_F(Stream, PageEngineTakesPagesFromThePageRamAtTheStreamOffset) {
    prog->StreamSeek(0);
    SetAddr({0, 0, 0, 0});
    W(r::kZxOffset, 0);
    Start(r::kSmStartProgram);
    EXPECT_EQ(PageOf(0, 0), std::vector<uint8_t>(image.begin(), image.begin() + kPageBytes));
    prog->Write32(kMsCtrl, Ms() | r::kMsWrap);
    W(r::kZxBramAddr, 0x2000 * 2);
    Load(32);  // 16 K more: the RAM wraps and holds the stream up to 0x6000
    // Page 8 lies at 8 x 2,112 = 0x4200 and runs over the RAM's end.
    SetAddr({1, 1, 1, 1}, true);
    W(r::kZxOffset, 8 * kPageBytes);
    Start(r::kSmStartProgram, kPageBytes, 0x20000000u);
    const std::vector<uint8_t> page8(image.begin() + 8 * kPageBytes, image.begin() + 9 * kPageBytes);
    std::vector<uint8_t> from_ram(kPageBytes);
    for (uint32_t i = 0; i < kPageBytes; ++i) from_ram[i] = PageRam((8 * kPageBytes + i) % r::kPageRamBytes);
    EXPECT_EQ(PageOf(3, 1), from_ram);
    // What wrapped in at the start is stream data beyond 0x4800.
    EXPECT_EQ(from_ram[0x4800 - 8 * kPageBytes], image[0x4800]);
    EXPECT_EQ(from_ram, page8);
    Start(r::kSmStartCompare1, kPageBytes, 0x20000000u);
    EXPECT_EQ(R(r::kSmCompQ), 0u);
    ExpectNoProtocolErrors();
}

}  // namespace
}  // namespace sim
