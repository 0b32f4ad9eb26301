// The controller-board helper against the board model and the recording host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LM_Phapi.h"
#include "platform/board.h"
#include "platform/fpga_map.h"
#include "platform/hw.h"
#include "platform/ose.h"
#include "programmer/host/Host.h"

namespace {

// Drives the static board helper and its global object against a modelled board and a host that
// records calls, errors and event-log lines. The fixture resets the helper, puts the board on the
// bus and empties the console; registering the host then runs the set-up that reads the board.
// Results are checked in the helper's own fields, in the board's registers and in the host's
// records or the console text. Once a host is registered, failing calls are expected to throw
// FlashProgError, with code and line compared as fixed numbers.
const char* const kFile = "core/LM_Phapi.cpp";
constexpr uint32_t kImmrBase = 0xFA200000u;
constexpr uint32_t kOR0 = kImmrBase + 0x104;
// Option registers lie 8 bytes apart: 0x104 + 3 * 8 = 0x11C.
constexpr uint32_t kOR3 = kImmrBase + 0x11C;

// The helper's state is static and outlives a test, so it is reset on both sides of each one;
// otherwise a registration from an earlier test would keep the set-up from running again.
class Phapi : public ::testing::Test {
protected:
    void SetUp() override {
        LM_Phapi::ResetForTest();
        hw::SetBus(&board);
        // Discards text left from before, because many tests compare the console with an exact
        // string.
        ose::DebugConsoleTake();
    }
    void TearDown() override {
        LM_Phapi::ResetForTest();
        // The bus lets go of the board while it still exists; the fixture's members are destroyed
        // only after TearDown.
        hw::SetBus(nullptr);
    }
    // Registers the host; the first registration sets the board up.
    void Register() { LM_Phapi::LMRegisterAPI(&host); }

    board::ControllerBoard board{1, 3};
    host::Host host;
};

TEST_F(Phapi, TheBoardObjectIsTheFirstStaticInitialiser) {
    // Must hold before slot 0 is read. The language leaves the order of static objects across
    // source files open, so the first place cannot be taken for granted.
    ASSERT_GE(ose::StaticInitCount(), 1u);
    EXPECT_STREQ(ose::StaticInitAt(0), "theLM_Phapi");
}

TEST_F(Phapi, InitializeAsksTheHostInOrderAndDerivesTheScopeRegister) {
    Register();
    ASSERT_TRUE(LM_Phapi::m_initialized);
    // Keeps only the address requests, in the order they were made; other calls recorded during
    // the set-up do not matter here.
    std::vector<std::string> asked;
    for (const std::string& c : host.Calls())
        if (c.rfind("RegAddrGet", 0) == 0 || c.find("AddrGet") != std::string::npos) asked.push_back(c);
    const std::vector<std::string> expected = {
        "RegAddrGet(6)",     "RegAddrGet(5)",      "RegAddrGet(26)",    "RegAddrGet(12)", "SingleBaseAddrGet()",
        "GangBaseAddrGet()", "CompValueAddrGet()", "CompMaskAddrGet()", "RegAddrGet(8)",  "RegAddrGet(21)"};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(theLM_Phapi.m_dutSel_p, fpga_map::kDutSel);
    EXPECT_EQ(theLM_Phapi.m_scopeReg_p, 0xFA40000Cu);
    EXPECT_EQ(theLM_Phapi.m_gangSktBase, fpga_map::kGangPort);
    // The debug parameter was absent: left as it was.
    EXPECT_FALSE(theLM_Phapi.m_debugToEvtLog);
    // Every fail status is cleared.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(theLM_Phapi.m_sktFailStatus[i].op, AlgorithmTypes::DEV_OP_NONE);

    // A second registration only replaces the host.
    host::Host other;
    LM_Phapi::LMRegisterAPI(&other);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &other);
    EXPECT_EQ(other.CallCount("RegAddrGet"), 0u);
    // Null is ignored rather than stored, so the helper keeps a host to report to.
    LM_Phapi::LMRegisterAPI(nullptr);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &other);
}

TEST_F(Phapi, DebugParameterIsRead) {
    // Has to come before Register, because the parameter is read during the set-up.
    host.SetParam("Debug Messages in Eventlog", 1);
    Register();
    EXPECT_TRUE(theLM_Phapi.m_debugToEvtLog);
    // Debug texts now go to the event log, cut into lines.
    LM_Phapi::LmDebugPrintf("value=%d\nnext\n", 5);
    // One entry per line, without its line feed; the feed at the end of the text adds no empty
    // third entry.
    EXPECT_EQ(host.EventLog(), (std::vector<std::string>{"value=5", "next"}));
    EXPECT_EQ(ose::DebugConsoleTake().find("value=5"), std::string::npos);
}

TEST_F(Phapi, DebugTextsGoToTheConsoleWithoutTheParameter) {
    Register();
    LM_Phapi::LmDebugPrintf("value=%d\n", 5);
    EXPECT_TRUE(host.EventLog().empty());
    EXPECT_NE(ose::DebugConsoleTake().find("value=5\n"), std::string::npos);
}

struct BoardCase {
    int type;
    uint32_t ws;
    uint32_t expect_type;
    uint32_t expect_ws;
};

TEST_F(Phapi, BoardTypeAndWaitStatesFromTheMemoryController) {
    const BoardCase cases[] = {
        {1, 3, 1, 3}, {1, 0, 1, 0}, {1, 15, 1, 15}, {2, 5, 2, 5}, {2, 12, 2, 12},
    };
    for (const BoardCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " ws " + std::to_string(c.ws));
        // Without the reset the next registration would only swap the host, and the type and wait
        // states of the previous case would remain.
        LM_Phapi::ResetForTest();
        board.MemoryController().ConfigureBoard(c.type, c.ws);
        host::Host h;
        LM_Phapi::LMRegisterAPI(&h);
        EXPECT_TRUE(h.Errors().empty());
        EXPECT_EQ(theLM_Phapi.m_boardType, c.expect_type);
        EXPECT_EQ(theLM_Phapi.m_fpgaWaitStates, c.expect_ws);
    }
}

TEST_F(Phapi, UnrecognisedBoardRaises37) {
    board.MemoryController().ConfigureBoard(0, 3);
    EXPECT_THROW(Register(), FlashProgError);
    // The host is already in place when the set-up fails, so the error is recorded there although
    // the registration ends in an exception and m_initialized stays false.
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0].code, 37);
    EXPECT_EQ(host.Errors()[0].line, 240);
    EXPECT_EQ(host.Errors()[0].file, kFile);
    EXPECT_EQ(host.Errors()[0].text, "unable to determine Controller Board type");
    EXPECT_FALSE(LM_Phapi::m_initialized);
    EXPECT_EQ(theLM_Phapi.m_boardType, 0u);
}

TEST_F(Phapi, InternalRegisterBaseIgnoresTheLowHalfOfImmr) {
    // Only the upper half counts: 0xFA20FFFF gives the base 0xFA200000. With the low half kept,
    // the board's option registers would be looked for at the wrong addresses and the type not
    // recognised.
    board.MemoryController().SetImmr(0xFA20FFFFu);
    Register();
    EXPECT_EQ(theLM_Phapi.m_boardType, 1u);
}

// One call with its board set-up and expected result. or_after is compared on the error rows too,
// where it is the start-up value 0xFFFF0036: a refused call leaves the register as it was.
struct WsCase {
    const char* name;
    int board;
    bool patch;
    int ws;
    int err_code;  // 0: none
    int err_line;
    uint32_t or_after;  // the FPGA's option register afterwards (when no error)
    bool patched_text;
};

TEST_F(Phapi, SetFPGAAccessWS) {
    // Option registers as the board model sets them: 0xFFFF0006 | ws << 4 | patch.
    const WsCase cases[] = {
        {"type 1 sets bits 4-7 of OR3", 1, false, 9, 0, 0, 0xFFFF0096u, false},
        {"restore the start-up value", 1, false, -1, 0, 0, 0xFFFF0036u, false},
        {"type 1 clears the patch bit", 1, true, 2, 0, 0, 0xFFFF0026u, true},
        {"type 2 writes OR0 and keeps bit 15", 2, true, 4, 0, 0, 0xFFFF8046u, false},
        {"16 is out of range", 1, false, 16, 39, 298, 0xFFFF0036u, false},
        {"-2 is out of range", 1, false, -2, 39, 298, 0xFFFF0036u, false},
    };
    for (const WsCase& c : cases) {
        SCOPED_TRACE(c.name);
        LM_Phapi::ResetForTest();
        board.MemoryController().ConfigureBoard(c.board, 3, c.patch);
        host::Host h;
        LM_Phapi::LMRegisterAPI(&h);
        // Drops what the set-up printed, so the search below sees only the text of the call under
        // test.
        ose::DebugConsoleTake();
        if (c.err_code != 0) {
            EXPECT_THROW(theLM_Phapi.SetFPGAAccessWS(c.ws), FlashProgError);
            ASSERT_EQ(h.Errors().size(), 1u);
            EXPECT_EQ(h.Errors()[0].code, c.err_code);
            EXPECT_EQ(h.Errors()[0].line, c.err_line);
            EXPECT_EQ(h.Errors()[0].text, "");
        } else {
            theLM_Phapi.SetFPGAAccessWS(c.ws);
            EXPECT_TRUE(h.Errors().empty());
        }
        // The FPGA's option register depends on the board: OR3 on type 1, OR0 on type 2.
        EXPECT_EQ(board.Read32(c.board == 1 ? kOR3 : kOR0), c.or_after);
        EXPECT_EQ(ose::DebugConsoleTake().find("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n") !=
                      std::string::npos,
                  c.patched_text);
    }
}

TEST_F(Phapi, SetFPGAAccessWSRestoreOutOfRangeAndUnknownBoard) {
    Register();
    theLM_Phapi.m_fpgaWaitStates = 20;
    EXPECT_THROW(theLM_Phapi.SetFPGAAccessWS(-1), FlashProgError);
    EXPECT_EQ(host.Errors().back().code, 39);
    EXPECT_EQ(host.Errors().back().line, 320);

    theLM_Phapi.m_boardType = 0;
    // The count taken before the call shows that an unknown board is refused before any register
    // is written.
    const unsigned writes = board.Writes();
    EXPECT_THROW(theLM_Phapi.SetFPGAAccessWS(3), FlashProgError);
    EXPECT_EQ(host.Errors().back().code, 37);
    EXPECT_EQ(host.Errors().back().line, 291);
    EXPECT_EQ(host.Errors().back().text, "unknown Controller Board type");
    EXPECT_EQ(board.Writes(), writes);
}

// ---------------------------------------------------------------- aligned-buffer stack

TEST_F(Phapi, AlignedBufferSizesRoundUpToFour) {
    Register();
    // Sizes 0, 1, 5 and 8 take 4, 4, 8 and 8 bytes. Even an empty request uses up four bytes, so
    // it gets an address that no other entry shares.
    uint8_t* a = static_cast<uint8_t*>(LM_Phapi::AlignedBufGet(0));
    uint8_t* b = static_cast<uint8_t*>(LM_Phapi::AlignedBufGet(1));
    uint8_t* c = static_cast<uint8_t*>(LM_Phapi::AlignedBufGet(5));
    uint8_t* d = static_cast<uint8_t*>(LM_Phapi::AlignedBufGet(8));
    EXPECT_EQ(a, LM_Phapi::PsHeapBuff);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);  // objects of any alignment fit at the start
    EXPECT_EQ(b - a, 4);
    EXPECT_EQ(c - b, 4);
    EXPECT_EQ(d - c, 8);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 4u);
    // The entry one past the top marks the next free place, so the size of the top element is the
    // difference of two neighbouring entries.
    EXPECT_EQ(LM_Phapi::pPsElements[4] - d, 8);
}

TEST_F(Phapi, AlignedBufferHoldsThirteenAndRefusesTheFourteenth) {
    Register();
    for (int i = 0; i < 13; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(16), nullptr) << i;
    // The limit here is the number of entries, not the space: 13 * 16 = 208 of the 14336 bytes are
    // in use. The refused request leaves the count at 13.
    EXPECT_THROW(LM_Phapi::AlignedBufGet(16), FlashProgError);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0].code, 31);
    EXPECT_EQ(host.Errors()[0].line, 136);
    EXPECT_EQ(host.Errors()[0].file, kFile);
    EXPECT_EQ(host.Errors()[0].text, "too many elements allocated");
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 13u);
}

TEST_F(Phapi, AlignedBufferToTheExactEndFitsOneMoreByteDoesNot) {
    Register();
    ASSERT_NE(LM_Phapi::AlignedBufGet(100), nullptr);
    // After the first 100 bytes 14236 are left, and this asks for 14237. The message quotes the
    // request as given, not rounded up to 14240, and the count stays at 1.
    EXPECT_THROW(LM_Phapi::AlignedBufGet(14336 - 100 + 1), FlashProgError);
    EXPECT_EQ(host.Errors().back().code, 31);
    EXPECT_EQ(host.Errors().back().line, 153);
    EXPECT_EQ(host.Errors().back().text, "unable to alloc 14237 bytes");
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 1u);
    void* last = LM_Phapi::AlignedBufGet(14336 - 100);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(LM_Phapi::pPsElements[2], LM_Phapi::PsHeapBuff + 14336);
    // A huge request cannot wrap around.
    LM_Phapi::AlignedBufFree(last);
    // Rounded up to four in 32 bits, this size would become 0 and seem to fit, so it has to be
    // refused by its real size.
    EXPECT_THROW(LM_Phapi::AlignedBufGet(0xFFFFFFFFu), FlashProgError);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 1u);
}

TEST_F(Phapi, AlignedBufferFreeAlwaysPopsTheTop) {
    Register();
    // Free does not look up the pointer it is given, so callers must free in the reverse order of
    // their requests. Freeing a while b is on top would release b's place and leave a booked.
    void* a = LM_Phapi::AlignedBufGet(40);
    void* b = LM_Phapi::AlignedBufGet(40);
    int unrelated = 0;
    LM_Phapi::AlignedBufFree(&unrelated);  // not on the stack: still the top goes
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 1u);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), b);  // b's place is free again
    LM_Phapi::AlignedBufFree(a);               // pops b's replacement
    LM_Phapi::AlignedBufFree(nullptr);         // pops a
    LM_Phapi::AlignedBufFree(nullptr);         // empty: nothing
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(4), a);
}

TEST_F(Phapi, ErrorsBeforeAHostArePrintedAndTheRequestFails) {
    for (int i = 0; i < 13; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(4), nullptr);
    // With no host to raise the error, the request comes back as null, so code that runs before
    // registration has to check the result.
    EXPECT_EQ(LM_Phapi::AlignedBufGet(4), nullptr);
    EXPECT_EQ(ose::DebugConsoleTake(), "Error at core/LM_Phapi.cpp line 136: too many elements allocated\n");
    // Without a text the message ends after the line number, with no colon.
    LM_Phapi::ExceptionThrow(39, 298, "core/X.cpp", nullptr);
    EXPECT_EQ(ose::DebugConsoleTake(), "Error at core/X.cpp line 298\n");
}

TEST_F(Phapi, ExcErrorMsgNeverReturns) {
    Register();
    // The call must leave by an exception; reaching FAIL means that it returned.
    try {
        ExcErrorMsg(32, 77, "bbm/X.cpp", "assert failed: x");
        FAIL() << "returned";
    } catch (const FlashProgError& e) {
        EXPECT_EQ(e.Code(), 32);
        EXPECT_EQ(e.Line(), 77);
        EXPECT_EQ(e.File(), "bbm/X.cpp");
        EXPECT_EQ(e.Text(), "assert failed: x");
    }
    // Without a host it prints and still does not return.
    LM_Phapi::ResetForTest();
    ose::DebugConsoleTake();
    // ExceptionThrow merely prints and returns when no host is registered, so ExcErrorMsg has to
    // throw by itself here. Code placed after it may rely on never being reached.
    EXPECT_THROW(ExcErrorMsg(32, 78, "bbm/X.cpp", "assert failed: y"), FlashProgError);
    EXPECT_EQ(ose::DebugConsoleTake(), "Error at bbm/X.cpp line 78: assert failed: y\n");
}

// ---------------------------------------------------------------- sockets

TEST_F(Phapi, ActiveMaskIsBits12To15) {
    Register();
    // The top four bits of 0xA123 are 1010, the mask 0xA; mirrored they read 0101, the 0x5
    // expected in socket-number order.
    board.Poke16(fpga_map::kDutSel, 0xA123);
    EXPECT_EQ(theLM_Phapi.ActiveDUTMaskGet(), 0xAu);
    EXPECT_EQ(ActiveDUTMaskGet(), 0xAu);
    EXPECT_EQ(ActiveSocketMaskGet(), 0x5u);            // socket-number order: bits reversed
    EXPECT_EQ(theLM_Phapi.ActiveReadSocketGet(), 3u);  // read socket index 1
}

TEST_F(Phapi, FailStatusSetTouchesOnlyTheSocketsOfTheMask) {
    Register();
    // Mask 0x5 is binary 0101 and names socket indexes 0 and 2; indexes 1 and 3 keep their cleared
    // state.
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::DEV_OP_PROGRAM, 0x5, 0x12345);
    AlgorithmTypes::DEV_OP_E op;
    uint64_t addr;
    const AlgorithmTypes::DEV_OP_E expect_op[4] = {AlgorithmTypes::DEV_OP_PROGRAM, AlgorithmTypes::DEV_OP_NONE,
                                                   AlgorithmTypes::DEV_OP_PROGRAM, AlgorithmTypes::DEV_OP_NONE};
    for (int i = 0; i < 4; ++i) {
        theLM_Phapi.SocketFailStatusGet(i, op, addr);
        EXPECT_EQ(op, expect_op[i]) << i;
        EXPECT_EQ(addr, i % 2 == 0 ? 0x12345u : 0u) << i;
    }
    // Mask bits above the four sockets name no socket and change nothing.
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::DEV_OP_ERASE, 0xF0, 0x999);
    for (int i = 0; i < 4; ++i) {
        theLM_Phapi.SocketFailStatusGet(i, op, addr);
        EXPECT_EQ(op, expect_op[i]) << i;
    }
    theLM_Phapi.SocketFailStatusClear();
    theLM_Phapi.SocketFailStatusGet(2, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);
    EXPECT_EQ(addr, 0u);
}

TEST_F(Phapi, FailStatusGetOutsideTheFourSocketsIsAnAssertion) {
    Register();
    // Start values that differ from a cleared status, so the last two checks can show that a
    // refused index leaves both outputs untouched.
    AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::DEV_OP_READ;
    uint64_t addr = 7;
    EXPECT_THROW(theLM_Phapi.SocketFailStatusGet(-1, op, addr), FlashProgError);
    EXPECT_EQ(host.Errors().back().code, 32);
    EXPECT_EQ(host.Errors().back().text, "assert failed: nDUT>=0");
    EXPECT_THROW(theLM_Phapi.SocketFailStatusGet(4, op, addr), FlashProgError);
    EXPECT_EQ(host.Errors().back().text, "assert failed: nDUT<MAX_SOCKET_NUM");
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(addr, 7u);
}

TEST_F(Phapi, SocketModeAccessors) {
    Register();
    // Presets the byte-swap bit, which both socket modes must carry over. The steps below build on
    // each other's register values, so their order matters.
    board.Poke16(fpga_map::kDutSel, 0x0800);
    theLM_Phapi.SetSingleSktMode(3);
    // 0x4A00 is 0x4000 for socket index 2, the preset 0x0800, and 0x0200 for read index 2 in bits
    // 8 and 9.
    EXPECT_EQ(board.Peek16(fpga_map::kDutSel), 0x4A00u);  // socket index 2, alone; byte swap kept
    EXPECT_EQ(board.Peek16(fpga_map::kSktCtrl) & 0x200, 0x200u);
    uint16_t dut = 0;
    EXPECT_TRUE(theLM_Phapi.ActiveReadDUTGet(&dut));
    EXPECT_EQ(dut, 3u);
    theLM_Phapi.SetGangSktMode(0xF);
    // Gang mode replaces the four mask bits with 0xF and leaves the rest: 0xF000 | 0x0A00.
    EXPECT_EQ(board.Peek16(fpga_map::kDutSel), 0xFA00u);
    EXPECT_EQ(board.Peek16(fpga_map::kSktCtrl) & 0x200, 0u);
    // Four sockets make 0xF the largest mask and 4 the highest socket number, so 16 and 5 are
    // refused.
    EXPECT_THROW(theLM_Phapi.SetGangSktMode(16), FlashProgError);
    EXPECT_EQ(host.Errors().back().code, 39);
    EXPECT_THROW(theLM_Phapi.SetSingleSktMode(5), FlashProgError);
    EXPECT_EQ(host.Errors().back().code, 39);

    theLM_Phapi.SetNandLegacyMode(true);
    EXPECT_EQ(board.Peek16(fpga_map::kNandMode), 0x10u);
    // The two shift settings exclude each other: 1 sets 0x400, and 0 clears it and sets 0x02. The
    // legacy bit 0x10 stays through both, and clearing it later leaves the shift bit alone.
    theLM_Phapi.Set32BitAddressShift(1);
    EXPECT_EQ(board.Peek16(fpga_map::kNandMode), 0x410u);
    theLM_Phapi.Set32BitAddressShift(0);
    EXPECT_EQ(board.Peek16(fpga_map::kNandMode), 0x12u);
    theLM_Phapi.SetNandLegacyMode(false);
    EXPECT_EQ(board.Peek16(fpga_map::kNandMode), 0x02u);

    board.Poke32(fpga_map::kOscFreq, 0x12345678u);
    // The frequency replaces bits 16 to 23 only: 0x12345678 becomes 0x12215678.
    theLM_Phapi.OSC_Control_A31(true, static_cast<AlgorithmTypes::OSC_FREQ_E>(0x21));
    EXPECT_EQ(board.Peek32(fpga_map::kOscFreq), 0x12215678u);
    EXPECT_EQ(board.Peek16(fpga_map::kSktCtrl) & 0x1000, 0x1000u);
    theLM_Phapi.OSC_Control_A31(false, AlgorithmTypes::OSC_FREQ_0);
    EXPECT_EQ(board.Peek32(fpga_map::kIoCtrl) & 0x80000000u, 0x80000000u);
    EXPECT_EQ(board.Peek16(fpga_map::kSktCtrl) & 0x1000, 0u);

    board.Poke32(fpga_map::kFpgaVersion, 0x0300F111u);
    // The answer is the low half of the register; the 0x0300 above it is dropped.
    EXPECT_EQ(theLM_Phapi.FPGAVerGet(), 0xF111u);
    ScopePinSet(true);
    EXPECT_EQ(board.Peek16(0xFA40000Cu), 0x80u);
}

// ---------------------------------------------------------------- event log

struct SplitCase {
    const char* name;
    // Borrowed pointer: for the long rows it points into s85, s86 and s171, so those strings must
    // outlive the table.
    const char* text;
    std::vector<std::string> lines;
};

TEST_F(Phapi, Post2EvtLogSplitsLinesAndCutsAt85) {
    // Lengths around the cut: 85 fits in one entry, 86 leaves one character for a second, and 171
    // gives 85 + 85 + 1.
    const std::string s85(85, 'a');
    const std::string s86 = std::string(85, 'b') + "c";
    const std::string s171 = std::string(170, 'd') + "e";
    const SplitCase cases[] = {
        {"one line", "hello", {"hello"}},
        {"line feeds", "one\ntwo\n", {"one", "two"}},
        {"carriage returns without line feeds", "one\rtwo\r", {"one", "two"}},
        {"crlf", "one\r\ntwo\r\n", {"one", "two"}},
        {"runs give no empty lines", "\n\none\n\n\r\ntwo", {"one", "two"}},
        {"exactly 85", s85.c_str(), {s85}},
        {"86 is cut", s86.c_str(), {std::string(85, 'b'), "c"}},
        {"two cuts", s171.c_str(), {std::string(85, 'd'), std::string(85, 'd'), "e"}},
        {"empty", "", {}},
        {"only line ends", "\r\n\n", {}},
    };
    Register();
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The host is shared by all cases, so the entries of the previous one have to go first.
        host.ClearRecords();
        LM_Phapi::Post2EvtLog(c.text);
        EXPECT_EQ(host.EventLog(), c.lines);
        EXPECT_TRUE(host.Faults().empty());
    }
}

// ---------------------------------------------------------------- callbacks, clock, records

int g_callbacks = 0;
void CountCallback() { ++g_callbacks; }

TEST_F(Phapi, InitCallbacksRunAtInitializeAndAreBounded) {
    g_callbacks = 0;
    // Ten slots are filled, the fifth with null. A null takes up a slot but is not called, which
    // is why the count is 10 and the set-up runs 9 callbacks. The eleventh is turned away with a
    // message.
    for (int i = 0; i < 10; ++i) LM_Phapi::InitCallbackSet(i == 4 ? nullptr : CountCallback);
    ose::DebugConsoleTake();
    LM_Phapi::InitCallbackSet(CountCallback);
    EXPECT_EQ(ose::DebugConsoleTake(), "LM_Phapi::InitCallbackSet: Max exceeded\n");
    EXPECT_EQ(LM_Phapi::nNumInitCB, 10);
    Register();
    EXPECT_EQ(g_callbacks, 9);
    const std::string console = ose::DebugConsoleTake();
    EXPECT_NE(console.find("LM_Phapi: InitializeCallBack_0\n"), std::string::npos);
    EXPECT_NE(console.find("LM_Phapi: InitializeCallBack_9\n"), std::string::npos);
}

uint32_t g_us = 0;
uint32_t FakeClock() { return g_us; }

TEST_F(Phapi, ClockMSCarriesOverTheWrapOfTheMicrosecondClock) {
    ose::SetClockForTest(FakeClock);
    g_us = 0xFFFFFC18u;  // 4,294,966,296 us
    EXPECT_EQ(theLM_Phapi.ClockMS(), 4294966u);
    g_us = 2000;  // wrapped
    // A reading lower than the last one means the 32-bit clock wrapped, which adds 2^32 / 1000 =
    // 4294967 whole milliseconds to the 2 of the new round. A wrap can be noticed only between two
    // calls.
    EXPECT_EQ(theLM_Phapi.ClockMS(), 4294967u + 2u);
    g_us = 5000;
    // The reading rose from 2000 to 5000, so no second wrap is added.
    EXPECT_EQ(theLM_Phapi.ClockMS(), 4294967u + 5u);
    // The replacement clock is global and TearDown does not undo it, so the test has to.
    ose::SetClockForTest(nullptr);
}

TEST_F(Phapi, MallocRecords) {
    int a = 0, b = 0;
    // The name is a temporary that ends with this statement, so the record must hold its own copy,
    // cut to 99 characters.
    LM_Phapi::AddMallocInfo(&a, 12, std::string(150, 'f').c_str());
    LM_Phapi::AddMallocInfo(&b, 34, "bbm/B.cpp");
    ASSERT_EQ(LM_Phapi::MallocInfo.Count(), 2u);
    EXPECT_EQ(std::string(LM_Phapi::MallocInfo.At(0)->file), std::string(99, 'f'));
    LM_Phapi::RemoveMallocInfo(&a);
    EXPECT_EQ(LM_Phapi::MallocInfo.Count(), 1u);
    ose::DebugConsoleTake();
    // Removing an unknown pointer prints a message and raises nothing.
    LM_Phapi::RemoveMallocInfo(&a);
    EXPECT_EQ(ose::DebugConsoleTake(), "DynPtrArray::Remove: element not in list\n");
    LM_Phapi::DumpMallocInfo();
    const std::string dump = ose::DebugConsoleTake();
    // rfind with position 0 is a prefix test; the address that follows differs from run to run and
    // is not compared.
    EXPECT_EQ(dump.rfind("DumpMallocInfo:\nMALLOC: p=0x", 0), 0u);
    EXPECT_NE(dump.find(", bbm/B.cpp line 34\n"), std::string::npos);
}

}  // namespace
