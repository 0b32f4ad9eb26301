// The K9F2G08U0A model on its own: command chains, protocol errors, program
// rules, busy and time, faults, chip files.
#include "programmer/sim/nand_chip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sim {
namespace {

// Short text scripts of bus cycles drive a small simulated NAND chip, and the tests check what it
// answers, stores and counts. RunScript turns each token into pin levels and one access, or into a
// status poll loop for W, and Addr5 supplies the five address tokens in between. The fixture gives
// each test a fresh chip that is powered, enabled and not write-protected; the chip file tests
// build their own chips and have to set these pins themselves. Illegal cycles do not stop a
// script: the chip records them, and a test has to ask for the error count.
constexpr uint32_t kBlocks = 4;  // a small chip: 256 pages

// Runs a script of bus cycles on the chip. Tokens: Cxx command, Axx address,
// Dxx data write, Bxx a write with CLE and ALE both high, Rxx a read that must
// answer xx, R?? a read whose answer is not checked, W a status command and
// polls until ready. Answers the number of mismatching reads (each reported).
int RunScript(NandChip& chip, const std::string& script) {
    std::istringstream in(script);
    std::string tok;
    int bad = 0;
    while (in >> tok) {
        const char op = tok[0];
        const std::string arg = tok.substr(1);
        auto hex = [&] { return static_cast<uint8_t>(std::stoul(arg, nullptr, 16)); };
        // Both latch pins drop before every token, so each token states its own pins and a D or R
        // after a C is a plain data cycle.
        chip.SetCle(false);
        chip.SetAle(false);
        switch (op) {
        case 'C':
            chip.SetCle(true);
            chip.Write(hex());
            break;
        case 'A':
            chip.SetAle(true);
            chip.Write(hex());
            break;
        case 'D': chip.Write(hex()); break;
        case 'B':
            chip.SetCle(true);
            chip.SetAle(true);
            chip.Write(hex());
            break;
        case 'R': {
            const uint8_t v = chip.Read();
            if (arg != "??" && v != hex()) {
                ADD_FAILURE() << "token " << tok << " read 0x" << std::hex << int{v};
                ++bad;
            }
            break;
        }
        // The status command leaves the chip answering status. A script that wants page data after
        // W therefore has to send C00 first, as kReadPage0 does.
        case 'W': {
            chip.SetCle(true);
            chip.Write(0x70);
            chip.SetCle(false);
            int polls = 0;
            // The limit keeps a chip that never gets ready from hanging the test. A ready answer
            // on the 1000th read leaves polls at 999 and passes; 1000 busy answers bring it to
            // 1000 and fail.
            while (!(chip.Read() & kStatusReady) && ++polls < 1000) {
            }
            if (polls >= 1000) {
                ADD_FAILURE() << "never ready";
                ++bad;
            }
            break;
        }
        default: ADD_FAILURE() << "bad token " << tok; ++bad;
        }
    }
    // The pins are left low so that a test can go on with chip.Read() directly and get a data or
    // status cycle.
    chip.SetCle(false);
    chip.SetAle(false);
    return bad;
}

// Five address cycles of column col and row row.
std::string Addr5(uint32_t col, uint32_t row) {
    // The column goes first, low byte before high, then the row in three bytes: column 0x800 and
    // row 0x41 give A00 A08 A41 A00 A00. The blanks at both ends keep the tokens apart when the
    // text is joined to others. Out-of-range values pass through unchanged, which the range cases
    // rely on.
    char b[64];
    std::snprintf(b, sizeof b, " A%02X A%02X A%02X A%02X A%02X ", col & 0xFF, (col >> 8) & 0xFF, row & 0xFF,
                  (row >> 8) & 0xFF, (row >> 16) & 0xFF);
    return b;
}

// The clock is declared before the chip because the chip is constructed with its address. Without
// power or chip enable the cycles would be ignored, and with write protect low program and erase
// would be refused.
struct ChipFixture : ::testing::Test {
    SimClock clock;
    NandChip chip{&clock, kBlocks};
    void SetUp() override {
        chip.SetPower(true);
        chip.SetCeLow(true);
        chip.SetWpHigh(true);
    }
};

// For a legal script the error field is not read and is left value-initialized.
struct SequenceCase {
    const char* name;
    std::string script;
    bool legal;
    ProtocolError error;  // the one error an illegal sequence raises
};

// Adding the parameter interface to the fixture lets the table cases share the chip set-up with
// the TEST_F tests.
class ChipSequence : public ChipFixture, public ::testing::WithParamInterface<SequenceCase> {};

// An illegal script must raise its error once and nothing else, so follow-up errors from a chip
// that recovers badly also fail the case. Reads inside the script are checked as well, for legal
// and illegal scripts alike.
TEST_P(ChipSequence, RaisesExactlyItsError) {
    const SequenceCase& c = GetParam();
    EXPECT_EQ(RunScript(chip, c.script), 0);
    if (c.legal) {
        EXPECT_EQ(chip.ErrorCount(), 0u) << (chip.Events().empty() ? "" : ProtocolErrorName(chip.Events()[0].kind));
    } else {
        EXPECT_EQ(chip.ErrorCount(c.error), 1u) << ProtocolErrorName(c.error);
        EXPECT_EQ(chip.ErrorCount(), 1u);
        ASSERT_FALSE(chip.Events().empty());
        EXPECT_EQ(chip.Events()[0].kind, c.error);
    }
}

// Leaves 0x12 and 0x34 in columns 0 and 1 of row 0. Many cases build on these two bytes.
const std::string kProgPage0 = " C80" + Addr5(0, 0) + "D12 D34 C10 W ";
// The last C00 switches from status back to page data, so the next read answers column 0.
const std::string kReadPage0 = " C00" + Addr5(0, 0) + "C30 W C00 ";

// Programming can just clear bits: in program_is_and 0x12 & 0xF0 gives 0x10 and 0x34 & 0x0F gives
// 0x04. The range cases sit right at the edge: column 2111 is the last of a page and 2112 is
// refused, and with 4 blocks row 256 is the first one beyond the chip. A page takes four programs
// without an erase, and the fifth is an error. An unconfirmed erase may be followed by a status
// command, but a read command counts as abandoning it.
INSTANTIATE_TEST_SUITE_P(
    Table, ChipSequence,
    ::testing::Values(
        SequenceCase{"read_id", "C90 A00 REC RDA R10 R95 R44", true, {}},
        SequenceCase{"reset_status_live_while_busy", "CFF C70 R80 RC0", true, {}},
        SequenceCase{"program_then_read_back", kProgPage0 + kReadPage0 + " R12 R34 RFF", true, {}},
        SequenceCase{"status_then_00_returns_to_data", kReadPage0 + " RFF C70 RC0 C00 RFF", true, {}},
        SequenceCase{"status_then_00_then_address_is_a_new_read",
                     kProgPage0 + kReadPage0 + " R12 C70 RC0 C00" + Addr5(1, 0) + "C30 W C00 R34",
                     true,
                     {}},
        SequenceCase{"random_data_input",
                     "C80" + Addr5(0, 1) + "D11 C85 A10 A00 D22 C10 W " + "C00" + Addr5(0x10, 1) + "C30 W C00 R22 RFF",
                     true,
                     {}},
        SequenceCase{
            "random_data_output", kProgPage0 + kReadPage0 + " C05 A01 A00 CE0 R34 C05 A00 A00 CE0 R12", true, {}},
        SequenceCase{
            "program_is_and", kProgPage0 + "C80" + Addr5(0, 0) + "DF0 D0F C10 W " + kReadPage0 + " R10 R04", true, {}},
        SequenceCase{"erase_clears", kProgPage0 + "C60 A00 A00 A00 CD0 W" + kReadPage0 + " RFF RFF", true, {}},
        SequenceCase{"read_setup_then_status_then_read", "CFF W C70 RC0 C00" + Addr5(0, 0) + "C70 RC0 C00", true, {}},
        SequenceCase{"spare_column_2111", "C80" + Addr5(2111, 2) + "D00 C10 W ", true, {}},
        SequenceCase{"unknown_command", "C23", false, ProtocolError::kUnknownCommand},
        SequenceCase{"confirm_without_address", "C30", false, ProtocolError::kUnexpectedCommand},
        SequenceCase{"program_confirm_in_read_chain", "C00" + Addr5(0, 0) + "C10", false,
                     ProtocolError::kUnexpectedCommand},
        SequenceCase{"random_out_confirm_alone", "CE0", false, ProtocolError::kUnexpectedCommand},
        SequenceCase{"cle_and_ale_high", "B00", false, ProtocolError::kCleAleBoth},
        SequenceCase{"address_in_idle", "A00", false, ProtocolError::kUnexpectedAddress},
        SequenceCase{"sixth_address_cycle", "C00" + Addr5(0, 0) + "A00", false, ProtocolError::kUnexpectedAddress},
        SequenceCase{"data_outside_program", "D00", false, ProtocolError::kUnexpectedDataIn},
        SequenceCase{"read_in_idle", "R??", false, ProtocolError::kUnexpectedDataOut},
        SequenceCase{"command_while_busy", "C80" + Addr5(0, 0) + "D00 C10 C00", false,
                     ProtocolError::kCommandWhileBusy},
        SequenceCase{"read_while_busy", "C00" + Addr5(0, 0) + "C30 R??", false, ProtocolError::kCycleWhileBusy},
        SequenceCase{"column_2112", "C80" + Addr5(2112, 0), false, ProtocolError::kColumnRange},
        SequenceCase{"data_past_page_end", "C80" + Addr5(2111, 0) + "D00 D00", false, ProtocolError::kColumnRange},
        SequenceCase{"row_beyond_device", "C80" + Addr5(0, kBlocks * 64) + "C10", false, ProtocolError::kRowRange},
        SequenceCase{"fifth_partial_program", kProgPage0 + kProgPage0 + kProgPage0 + kProgPage0 + kProgPage0, false,
                     ProtocolError::kPartialProgramLimit},
        SequenceCase{"page_below_programmed_page", "C80" + Addr5(0, 5) + "D00 C10 W C80" + Addr5(0, 4) + "D00 C10 W",
                     false, ProtocolError::kOutOfOrderProgram},
        SequenceCase{"program_left_unconfirmed", "C80" + Addr5(0, 0) + "D00 C00", false,
                     ProtocolError::kAbandonedChain},
        SequenceCase{"erase_left_unconfirmed", "C60 A00 A00 A00 C70", true, {}},
        SequenceCase{"erase_abandoned_by_read", "C60 A00 A00 A00 C00", false, ProtocolError::kAbandonedChain},
        SequenceCase{"read_id_address_20", "C90 A20", false, ProtocolError::kIdAddress}),
    [](const ::testing::TestParamInfo<SequenceCase>& i) { return std::string(i.param.name); });

TEST_F(ChipFixture, ProgramStoresBytesAtColumnsAndPagesOfRows) {
    // Row 0x41 = block 1 page 1; column 0x800 = first spare byte.
    ASSERT_EQ(RunScript(chip, "C80" + Addr5(0x800, 0x41) + "DA5 C10 W "), 0);
    // Page answers null when nothing is stored for a row, so this must stop the test before the
    // indexing below.
    ASSERT_NE(chip.Page(0x41), nullptr);
    EXPECT_EQ(chip.Page(0x41)[0x800], 0xA5);
    EXPECT_EQ(chip.Page(0x41)[0x7FF], 0xFF);
    EXPECT_EQ(chip.ProgrammedPages(), 1u);
    // Erasing row 0x40's block (any page address in the block) frees it.
    ASSERT_EQ(RunScript(chip, "C60 A7F A00 A00 CD0 W"), 0);
    // The erase was addressed with row 0x7F, the last page of block 1 (rows 64 to 127), yet it
    // freed row 0x41.
    EXPECT_EQ(chip.ProgrammedPages(), 0u);
    EXPECT_EQ(chip.ErrorCount(), 0u);
}

// Programming 0xFF clears no bit, so the page remains unstored and Page answers null, but the
// command still counts as a program.
TEST_F(ChipFixture, AllOnesProgramTakesNoMemory) {
    ASSERT_EQ(RunScript(chip, "C80" + Addr5(0, 3) + "DFF DFF C10 W "), 0);
    EXPECT_EQ(chip.Page(3), nullptr);
    EXPECT_EQ(chip.Stats().programs, 1u);
}

// Status 0x40 is ready with bit 7 clear, against 0xC0 on a writable chip, and the fail bit stays
// clear too. A refused program or erase is not a protocol error. Column 2 would read 0x00 had the
// program gone through.
TEST_F(ChipFixture, WriteProtectStopsProgramAndErase) {
    ASSERT_EQ(RunScript(chip, kProgPage0), 0);
    chip.SetWpHigh(false);
    // No busy period, status bit 7 clear.
    ASSERT_EQ(RunScript(chip, "C80" + Addr5(2, 0) + "D00 C10 C70 R40"), 0);
    ASSERT_EQ(RunScript(chip, "C60 A00 A00 A00 CD0 C70 R40"), 0);
    EXPECT_EQ(chip.Page(0)[0], 0x12);
    EXPECT_EQ(chip.Page(0)[2], 0xFF);
    EXPECT_EQ(chip.ErrorCount(), 0u);
}

// Busy is measured in status polls: five answers of 0x80, then 0xC0. Device time moves separately,
// by at least 200 us for a program, 1.5 ms for an erase and 25 us for a read. The upper bound on
// the read shows that it is not charged the time of a program.
TEST_F(ChipFixture, BusyEndsAfterTheConfiguredPollsAndAdvancesDeviceTime) {
    chip.Timing().program_polls = 5;
    const uint64_t t0 = clock.ns;
    ASSERT_EQ(RunScript(chip, "C80" + Addr5(0, 0) + "D00 C10 C70 R80 R80 R80 R80 R80 RC0"), 0);
    EXPECT_GE(clock.ns - t0, 200000u);
    const uint64_t t1 = clock.ns;
    ASSERT_EQ(RunScript(chip, "C60 A00 A00 A00 CD0 W"), 0);
    EXPECT_GE(clock.ns - t1, 1500000u);
    const uint64_t t2 = clock.ns;
    ASSERT_EQ(RunScript(chip, kReadPage0), 0);
    EXPECT_GE(clock.ns - t2, 25000u);
    EXPECT_LT(clock.ns - t2, 200000u);
}

// Data can be read straight after C30, with no status poll in between. With the default timing the
// same read is the table's read_while_busy error.
TEST_F(ChipFixture, ZeroPollsMeansReadyAtOnce) {
    chip.Timing().read_polls = 0;
    ASSERT_EQ(RunScript(chip, "C00" + Addr5(0, 0) + "C30 RFF RFF"), 0);
    EXPECT_EQ(chip.ErrorCount(), 0u);
}

// C23 and A00 would each raise an error if the chip took them, and the data read has to answer
// 0xFF. Chip enable goes back low before power is cut, so the second script tests the missing
// power alone.
TEST_F(ChipFixture, IgnoresCyclesWithoutPowerOrChipEnable) {
    chip.SetCeLow(false);
    EXPECT_EQ(RunScript(chip, "C23 A00 RFF"), 0);
    chip.SetCeLow(true);
    chip.SetPower(false);
    EXPECT_EQ(RunScript(chip, "C23 A00 RFF"), 0);
    EXPECT_EQ(chip.ErrorCount(), 0u);
    EXPECT_EQ(chip.Stats().cycles, 0u);
}

// The full mark zeroes the 64 spare bytes of the block's first two pages and leaves the main area
// at 0xFF. The kByte0 mark touches one byte of the first page, so row 129 stays unstored.
TEST_F(ChipFixture, FactoryBadMarks) {
    chip.MarkFactoryBad(1, BadMark::kFullSpare);
    chip.MarkFactoryBad(2, BadMark::kByte0);
    for (uint32_t page = 0; page < 2; ++page) {
        const uint8_t* p = chip.Page(64 + page);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[2047], 0xFF);
        for (uint32_t c = 2048; c < kPageBytes; ++c) ASSERT_EQ(p[c], 0x00) << c;
    }
    ASSERT_NE(chip.Page(128), nullptr);
    EXPECT_EQ(chip.Page(128)[2048], 0x00);
    EXPECT_EQ(chip.Page(128)[2049], 0xFF);
    EXPECT_EQ(chip.Page(129), nullptr);
    // The mark reads back at column 2048 of page 0.
    ASSERT_EQ(RunScript(chip, "C00" + Addr5(2048, 128) + "C30 W C00 R00 RFF"), 0);
}

TEST_F(ChipFixture, FactoryBadBlockIsExemptFromProgramOrderUntilErased) {
    chip.MarkFactoryBad(1);  // pages 64 and 65 hold the marks
    EXPECT_TRUE(chip.FactoryBad(1));
    // Zeros over the marked pages, page 0 after page 1: allowed in a bad block.
    ASSERT_EQ(RunScript(chip, "C80" + Addr5(0, 64) + "D00 C10 W C80" + Addr5(0, 65) + "D00 C10 W "), 0);
    EXPECT_EQ(chip.ErrorCount(), 0u);
    ASSERT_EQ(RunScript(chip, "C60 A40 A00 A00 CD0 W"), 0);
    // The erase ends the block's special status. From here the normal order rule applies, and
    // programming page 1 before page 0 counts as one error.
    EXPECT_FALSE(chip.FactoryBad(1));
    ASSERT_EQ(RunScript(chip, "C80" + Addr5(0, 65) + "D00 C10 W C80" + Addr5(0, 64) + "D00 C10 W "), 0);
    EXPECT_EQ(chip.ErrorCount(ProtocolError::kOutOfOrderProgram), 1u);
}

// The fail bit is bit 0 of the status, hence 0xC1 instead of 0xC0. A failed page stays unstored.
// The two counted failures are row 1, hit by the single-page fault, and row 73, hit by the fault
// on the whole of block 1.
TEST_F(ChipFixture, ProgramFaultSetsFailAndWritesNothing) {
    chip.SetProgramFault(0, 1);
    ASSERT_EQ(RunScript(chip, "C80" + Addr5(0, 0) + "D00 C10 W C70 RC0"), 0);  // page 0 passes
    ASSERT_EQ(RunScript(chip, "C80" + Addr5(0, 1) + "D00 C10 W C70 RC1"), 0);  // page 1 fails
    EXPECT_EQ(chip.Page(1), nullptr);
    ASSERT_EQ(RunScript(chip, "CFF W C70 RC0"), 0);  // reset clears the fail bit
    chip.SetProgramFault(1);                         // every page of block 1
    ASSERT_EQ(RunScript(chip, "C80" + Addr5(0, 64 + 9) + "D00 C10 W C70 RC1"), 0);
    EXPECT_EQ(chip.Stats().program_failures, 2u);
}

// The failed erase reports 0xC1 and must leave the stored page in place.
TEST_F(ChipFixture, EraseFaultKeepsTheBlock) {
    ASSERT_EQ(RunScript(chip, kProgPage0), 0);
    chip.SetEraseFault(0);
    ASSERT_EQ(RunScript(chip, "C60 A00 A00 A00 CD0 W C70 RC1"), 0);
    EXPECT_NE(chip.Page(0), nullptr);
}

// A block that goes bad during a job: its programs fail from the third on,
// its erases from the second; attempts and hits are counted apart.
TEST_F(ChipFixture, CountedFaultsFailFromTheNthAttemptOn) {
    using Site = sim::NandChip::FaultSite;
    // Page -1 stands for any page of the block, and 3 is the first attempt that fails. Pages 0 and
    // 1 are attempts 1 and 2 and pass; pages 2 and 3 fail, which gives 4 attempts and 2 hits. The
    // reset at the start of each script clears the fail bit of the program before.
    chip.SetProgramFault(0, -1, 3);
    const char* expect[] = {"RC0", "RC0", "RC1", "RC1"};
    for (uint32_t page = 0; page < 4; ++page)
        ASSERT_EQ(RunScript(chip, "CFF W C80" + Addr5(0, page) + "D00 C10 W C70 " + expect[page]), 0) << page;
    EXPECT_NE(chip.Page(1), nullptr);
    EXPECT_EQ(chip.Page(2), nullptr);
    EXPECT_EQ(chip.FaultAttempts(Site::kProgramBlock, 0), 4u);
    EXPECT_EQ(chip.FaultHits(Site::kProgramBlock, 0), 2u);

    // Both erases address row 0x40, so they count against block 1: the first passes and the second
    // fails.
    chip.SetEraseFault(1, 2);
    ASSERT_EQ(RunScript(chip, "CFF W C60 A40 A00 A00 CD0 W C70 RC0"), 0);
    ASSERT_EQ(RunScript(chip, "CFF W C60 A40 A00 A00 CD0 W C70 RC1"), 0);
    EXPECT_EQ(chip.FaultAttempts(Site::kErase, 1), 2u);
    EXPECT_EQ(chip.FaultHits(Site::kErase, 1), 1u);
    EXPECT_EQ(chip.FaultAttempts(Site::kErase, 0), 0u);  // no fault there: not counted
}

// The scripts end on C70 and avoid W, whose poll loop would report a failure here. The test then
// reads the status itself, before and after a reset.
TEST_F(ChipFixture, NeverReadyStaysBusyThroughReset) {
    chip.SetNeverReady(true);
    ASSERT_EQ(RunScript(chip, "C80" + Addr5(0, 0) + "D00 C10 C70"), 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(chip.Read() & kStatusReady, 0);
    ASSERT_EQ(RunScript(chip, "CFF C70"), 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(chip.Read() & kStatusReady, 0);
}

// The flips are applied on the way out, so both passes see the same wrong bits: 0x34 reads as
// 0x35, and two erased bytes read as 0xFD and 0xFB. The difference count starts at column 2 and so
// finds two, because the third flip is in column 1. The stored byte is still 0x34 at the end.
TEST_F(ChipFixture, BitFlipsOnEveryReadNotInTheArray) {
    ASSERT_EQ(RunScript(chip, kProgPage0), 0);
    chip.AddBitFlips(0, 3);  // columns 1, 132, 263; bits 0, 1, 2
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(RunScript(chip, kReadPage0), 0);
        std::vector<uint8_t> got(kPageBytes);
        chip.DataOutBulk(got.data(), kPageBytes);
        EXPECT_EQ(got[0], 0x12);
        EXPECT_EQ(got[1], 0x34 ^ 0x01);
        EXPECT_EQ(got[132], 0xFF ^ 0x02);
        EXPECT_EQ(got[263], 0xFF ^ 0x04);
        int diff = 0;
        for (uint32_t i = 2; i < kPageBytes; ++i) diff += got[i] != 0xFF;
        EXPECT_EQ(diff, 2);
    }
    EXPECT_EQ(chip.Page(0)[1], 0x34);
}

// The first ID byte stays 0xEC and the second changes from 0xDA to 0xF1. ClearFaults has to bring
// the right one back.
TEST_F(ChipFixture, WrongId) {
    chip.SetWrongId();
    ASSERT_EQ(RunScript(chip, "C90 A00 REC RF1"), 0);
    chip.ClearFaults();
    ASSERT_EQ(RunScript(chip, "C90 A00 REC RDA"), 0);
}

// Command, Address and DataInBulk go to the chip without the pins. The page is written in bulk and
// read back with single cycles, so the two ways must agree on the column counter and on the data.
TEST_F(ChipFixture, BulkDataMatchesSingleCycles) {
    std::vector<uint8_t> data(kPageBytes);
    for (uint32_t i = 0; i < kPageBytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    chip.Command(0x80);
    // Two column bytes of 0, then the row bytes 7, 0, 0: the start of row 7.
    for (uint8_t a : {0, 0, 7, 0, 0}) chip.Address(a);
    chip.DataInBulk(data.data(), kPageBytes);
    chip.Command(0x10);
    ASSERT_EQ(RunScript(chip, "W"), 0);
    std::vector<uint8_t> page(kPageBytes);
    chip.CopyPage(7, page.data());
    EXPECT_EQ(page, data);
    ASSERT_EQ(RunScript(chip, "C00" + Addr5(0, 7) + "C30 W C00"), 0);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(chip.Read(), data[i]);
    EXPECT_EQ(chip.ErrorCount(), 0u);
}

// A file of this process's own: test runs of other builds share the
// temporary directory.
std::string ScratchPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(static_cast<long>(::getpid())) + "-" + name;
}

// A chip can be made without a clock. The file is a flat copy of the array, 4 * 64 * 2112 =
// 540,672 bytes, with row 65 starting at byte 137,280.
TEST(ChipFile, SaveLoadRoundTripAndSizeCheck) {
    const std::string path = ScratchPath("sim_chip_file_test.bin");
    NandChip a(nullptr, kBlocks);
    std::vector<uint8_t> page(kPageBytes);
    for (uint32_t i = 0; i < kPageBytes; ++i) page[i] = static_cast<uint8_t>(i);
    a.SetPage(65, page.data());
    a.MarkFactoryBad(3);
    std::string err;
    ASSERT_TRUE(a.Save(path, &err)) << err;
    {
        std::ifstream f(path, std::ios::binary | std::ios::ate);
        EXPECT_EQ(static_cast<uint64_t>(f.tellg()), uint64_t{kBlocks} * 64 * kPageBytes);
        // Erased pages are 0xFF in the file; row 65 sits at 65 x 2,112.
        f.seekg(0);
        std::vector<char> all(static_cast<size_t>(kBlocks) * 64 * kPageBytes);
        f.read(all.data(), static_cast<std::streamsize>(all.size()));
        EXPECT_EQ(static_cast<uint8_t>(all[0]), 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(all[65 * kPageBytes + 5]), 5);
    }
    NandChip b(nullptr, kBlocks);
    ASSERT_TRUE(b.Load(path, &err)) << err;
    // The three pages are row 65 and rows 192 and 193, the two that the default factory mark
    // writes in block 3.
    EXPECT_EQ(b.ProgrammedPages(), 3u);
    std::vector<uint8_t> got(kPageBytes);
    b.CopyPage(65, got.data());
    EXPECT_EQ(got, page);
    EXPECT_EQ(b.Page(192)[2048], 0x00);
    // A file has no history: a non-0xFF byte at column 2048 of page 0 or 1
    // is a factory mark (row 65 carries 0x00 there).
    EXPECT_TRUE(b.FactoryBad(3));
    EXPECT_TRUE(b.FactoryBad(1));
    EXPECT_FALSE(b.FactoryBad(0));

    // A file of another size is refused and the chip keeps its content.
    NandChip c(nullptr, kBlocks + 1);
    c.SetPage(1, page.data());
    EXPECT_FALSE(c.Load(path, &err));
    EXPECT_NE(err.find("size"), std::string::npos);
    EXPECT_NE(c.Page(1), nullptr);
    EXPECT_FALSE(c.Load(path + ".missing", &err));
    std::remove(path.c_str());
}

TEST(ChipFile, LoadedPagesCountAsProgrammed) {
    // A page that holds data in the file counts as programmed once: a page
    // below it in its block is out of order.
    const std::string path = ScratchPath("sim_chip_file_order.bin");
    NandChip a(nullptr, kBlocks);
    std::vector<uint8_t> page(kPageBytes, 0x00);
    a.SetPage(10, page.data());
    std::string err;
    ASSERT_TRUE(a.Save(path, &err)) << err;
    NandChip b(nullptr, kBlocks);
    ASSERT_TRUE(b.Load(path, &err)) << err;
    // This chip does not come from the fixture. Without power and chip enable it would ignore the
    // script, and the expected error would not appear.
    b.SetPower(true);
    b.SetCeLow(true);
    b.SetWpHigh(true);
    ASSERT_EQ(RunScript(b, "C80" + Addr5(0, 9) + "D00 C10 W "), 0);
    EXPECT_EQ(b.ErrorCount(ProtocolError::kOutOfOrderProgram), 1u);
    std::remove(path.c_str());
}

TEST(ChipFile, ChangedRowsAreThePagesErasedOrWrittenSinceLoadOrSave) {
    const std::string path = ScratchPath("sim_chip_file_changed.bin");
    NandChip a(nullptr, kBlocks);
    std::vector<uint8_t> data(kPageBytes, 0x3C);
    a.SetPage(70, data.data());
    std::string err;
    ASSERT_TRUE(a.Save(path, &err)) << err;
    NandChip b(nullptr, kBlocks);
    ASSERT_TRUE(b.Load(path, &err)) << err;
    EXPECT_TRUE(b.ChangedRows().empty());
    // Reading changes nothing; an erase changes its block's 64 pages; a
    // program its page (page 2 of block 0).
    std::vector<uint8_t> got(kPageBytes);
    b.CopyPage(70, got.data());
    EXPECT_EQ(got, data);
    b.SetPower(true);
    b.SetCeLow(true);
    b.SetWpHigh(true);
    ASSERT_EQ(RunScript(b, "C60 A40 A00 A00 CD0 W"), 0);
    ASSERT_EQ(RunScript(b, "C80" + Addr5(0, 2) + "D12 C10 W"), 0);
    // The rows are expected in ascending order and not in the order of the changes: page 2 was
    // written last but comes first. Rows 64 to 127 are all listed, although row 70 was the one
    // among them that held data.
    std::vector<uint32_t> want = {2};
    for (uint32_t r = 64; r < 128; ++r) want.push_back(r);
    EXPECT_EQ(b.ChangedRows(), want);
    EXPECT_EQ(b.Page(70), nullptr);
    // Marking the chip as saved empties the list of changed rows and leaves the stored pages as
    // they are.
    b.MarkSaved();
    EXPECT_TRUE(b.ChangedRows().empty());
    EXPECT_EQ(b.Page(2)[0], 0x12);
    EXPECT_EQ(b.ErrorCount(), 0u);
    std::remove(path.c_str());
}

TEST_F(ChipFixture, StorageFreedByAnEraseIsUsedAgainWithoutMixingPages) {
    // Pages of two blocks, one block erased, new pages written: each page
    // holds its own bytes and the erased ones read 0xFF.
    std::vector<uint8_t> page(kPageBytes);
    for (uint32_t r = 0; r < 2 * kPagesPerBlock; ++r) {
        // Each page is filled with its own row number. The highest is 191 (0xBF), so no written
        // page can be mistaken for an erased one.
        std::fill(page.begin(), page.end(), static_cast<uint8_t>(r));
        chip.SetPage(r, page.data());
    }
    ASSERT_EQ(RunScript(chip, "C60 A00 A00 A00 CD0 W"), 0);  // block 0
    for (uint32_t r = 2 * kPagesPerBlock; r < 3 * kPagesPerBlock; ++r) {
        std::fill(page.begin(), page.end(), static_cast<uint8_t>(r));
        chip.SetPage(r, page.data());
    }
    // 128 pages were stored, 64 were erased and 64 more were written, so the count is back at 128.
    // An erased row still tied to storage that was handed out again would read a value from 0x80
    // up in the loop below instead of 0xFF.
    EXPECT_EQ(chip.ProgrammedPages(), 2 * kPagesPerBlock);
    for (uint32_t r = 0; r < 3 * kPagesPerBlock; ++r) {
        chip.CopyPage(r, page.data());
        const uint8_t want = r < kPagesPerBlock ? 0xFF : static_cast<uint8_t>(r);
        EXPECT_EQ(page, std::vector<uint8_t>(kPageBytes, want)) << "row " << r;
    }
}

}  // namespace
}  // namespace sim
