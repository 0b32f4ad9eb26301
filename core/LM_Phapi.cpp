// The controller-board helper. Its single instance is the module's first
// static object: this source is linked first.
#include "core/LM_Phapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/hw.h"
#include "platform/ose.h"

namespace {

const char* const kFile = "core/LM_Phapi.cpp";

// Internal-register base and the memory controller's chip-select registers.
constexpr uint32_t kSprImmr = 638;
// These are offsets from ImmrBase(). A BR and an OR with the same number describe one chip select:
// pair 3 is used on board type 1, pair 0 on type 2.
constexpr uint32_t kBR0 = 0x100;
constexpr uint32_t kOR0 = 0x104;
constexpr uint32_t kBR3 = 0x118;
constexpr uint32_t kOR3 = 0x11C;
constexpr uint32_t kFpgaBaseTop12 = 0xFA4;  // the FPGA at 0xFA400000
constexpr uint32_t kOrWaitStates = 0xF0;
constexpr uint32_t kOrPatch = 0x8000;

// Register bits.
constexpr uint16_t kDutSelActiveMask = 0xF000;
// With the mask 0xF000 this turns a register value of 0x5000 into the socket mask 5.
constexpr unsigned kDutSelActiveShift = 12;
constexpr uint16_t kDutSelReadSocket = 0x0300;
constexpr unsigned kDutSelReadShift = 8;
constexpr uint16_t kDutSelByteSwap = 0x0800;
constexpr uint16_t kSktCtrlSingle = 0x0200;
constexpr uint16_t kSktCtrlGangWS = 0x0080;
constexpr uint16_t kSktCtrlOscEnable = 0x1000;
constexpr uint16_t kNandModeLegacy = 0x0010;
constexpr uint16_t kNandModeAddrShift = 0x0002;
constexpr uint16_t kNandModeAddrShift32 = 0x0400;
constexpr uint32_t kIoCtrlOscOff = 0x80000000u;
constexpr uint32_t kOscFreqField = 0x00FF0000u;
constexpr uint16_t kScopePin = 0x0080;

// Source lines of the errors this helper raises where no fixed line exists
// (argument checks of the accessors nothing in the system calls).
constexpr int kLineGangMask = 470;
constexpr int kLineSingleSkt = 490;
constexpr int kLineFailStatusLow = 520;
constexpr int kLineFailStatusHigh = 521;

// Longest piece posted to the event log in one call, not counting the terminating zero.
constexpr size_t kEvtLogLine = 85;

// Drops the low 16 bits, so the base is always on a 64 KB boundary and the register offsets can
// simply be added.
uint32_t ImmrBase() { return hw::ReadSpr(kSprImmr) & 0xFFFF0000u; }

}  // namespace

// ---------------------------------------------------------------- statics

bool LM_Phapi::m_initialized = false;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
void (*LM_Phapi::InitializeCallBacks[kMaxInitCallbacks])() = {};
int LM_Phapi::nNumInitCB = 0;
alignas(16) uint8_t LM_Phapi::PsHeapBuff[kAlignedBufBytes];
// One slot more than the maximum: entry n is where buffer n starts and entry n + 1 where the next
// would start, so the last permitted buffer still needs a slot behind it.
uint8_t* LM_Phapi::pPsElements[kAlignedBufMaxElements + 1] = {};
uint32_t LM_Phapi::pPSCurPtrNum = 0;
const char* const LM_Phapi::SFDebugMsg = "Debug Messages in Eventlog";
DynPtrArray LM_Phapi::MallocInfo;

// Defined after the statics above so that they are initialized before this constructor runs, and
// destroyed only after this object.
LM_Phapi theLM_Phapi;

// ---------------------------------------------------------------- DynPtrArray

DynPtrArray::~DynPtrArray() { Clear(); }

// Resets the pointer and both counters together, so a repeated Clear or a later Add starts from an
// empty list.
void DynPtrArray::Clear() {
    delete[] m_items;
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}

// Records an address without owning it. A full list doubles, 0 to 16 to 32 and so on, and moves
// its records, so no pointer to a record may be kept across a call. The file name is copied into
// the record, cut to the size of its field; null becomes an empty name.
void DynPtrArray::Add(void* address, int line, const char* file) {
    if (m_count == m_capacity) {
        const unsigned cap = m_capacity ? m_capacity * 2 : 16;
        Record* items = new Record[cap];
        for (unsigned i = 0; i < m_count; ++i) items[i] = m_items[i];
        delete[] m_items;
        m_items = items;
        m_capacity = cap;
    }
    Record& r = m_items[m_count++];
    r.address = address;
    r.line = line;
    std::snprintf(r.file, sizeof r.file, "%s", file ? file : "");
}

// Removes the earliest record with this address and closes the gap, so the rest keep their order.
// If an address was added twice, the second record stays.
void DynPtrArray::Remove(void* address) {
    for (unsigned i = 0; i < m_count; ++i) {
        if (m_items[i].address == address) {
            for (unsigned j = i + 1; j < m_count; ++j) m_items[j - 1] = m_items[j];
            --m_count;
            return;
        }
    }
    dbgprintf("DynPtrArray::Remove: element not in list\n");
}

void DynPtrArray::Dump() const {
    for (unsigned i = 0; i < m_count; ++i)
        dbgprintf("MALLOC: p=0x%X, %s line %d\n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_items[i].address)), m_items[i].file,
                  m_items[i].line);
}

// ---------------------------------------------------------------- construction

LM_Phapi::LM_Phapi()
    : m_fpgaWaitStates(8),
      m_boardType(0),
      m_dutSel_p(0),
      m_sktCtrl_p(0),
      m_ioCtrl_p(0),
      m_oscFreq_p(0),
      m_nandMode_p(0),
      m_fpgaVersion_p(0),
      m_scopeReg_p(0),
      m_singleSktBase(0),
      m_gangSktBase(0),
      m_compValue_p(0),
      m_compMask_p(0),
      m_debugToEvtLog(false),
      m_sktFailStatus{} {
    ose::NoteStaticInit("theLM_Phapi");
}

LM_Phapi::~LM_Phapi() = default;

// Brings the statics and the instance back to their start values without destroying anything; a
// field added to the class needs a line here too. Buffers handed out earlier count as free
// afterwards, and the contents of PsHeapBuff are not wiped.
void LM_Phapi::ResetForTest() {
    m_initialized = false;
    m_flashapi_p = nullptr;
    m_BBMgr_p = nullptr;
    for (auto& cb : InitializeCallBacks) cb = nullptr;
    nNumInitCB = 0;
    pPSCurPtrNum = 0;
    for (auto& e : pPsElements) e = nullptr;
    MallocInfo.Clear();
    LM_Phapi& p = theLM_Phapi;
    p.m_fpgaWaitStates = 8;
    p.m_boardType = 0;
    p.m_dutSel_p = p.m_sktCtrl_p = p.m_ioCtrl_p = p.m_oscFreq_p = 0;
    p.m_nandMode_p = p.m_fpgaVersion_p = p.m_scopeReg_p = 0;
    p.m_singleSktBase = p.m_gangSktBase = p.m_compValue_p = p.m_compMask_p = 0;
    p.m_debugToEvtLog = false;
    for (auto& s : p.m_sktFailStatus) s = SktFailStatus{};
    p.m_clockLastUs = 0;
    p.m_clockCarryMs = 0;
}

// ---------------------------------------------------------------- host link and set-up

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) {
    // Null is ignored, so a working host is not lost. A second host replaces the pointer, but the
    // register addresses read from the first one stay, because set-up runs only while
    // m_initialized is false.
    if (api == nullptr) return;
    m_flashapi_p = api;
    if (!m_initialized) theLM_Phapi.Initialize();
}

void LM_Phapi::RegisterAPI(BadBlockMgr* mgr) { m_BBMgr_p = mgr; }

void LM_Phapi::Initialize() {
    FlashProgAPI* api = m_flashapi_p;
    if (api == nullptr) return;  // nothing to ask yet

    m_dutSel_p = api->RegAddrGet(HWREG_DUT_SEL);
    m_sktCtrl_p = api->RegAddrGet(HWREG_SKT_CTRL);
    m_nandMode_p = api->RegAddrGet(HWREG_NAND_MODE);
    m_fpgaVersion_p = api->RegAddrGet(HWREG_FPGA_VERSION);
    // Not asked from the host but derived: the same 64 KB block as the DUT select register, at
    // offset 0x000C. It therefore has to follow the reading of m_dutSel_p.
    m_scopeReg_p = (m_dutSel_p & 0xFFFF0000u) | 0x000Cu;
    m_singleSktBase = api->SingleBaseAddrGet();
    m_gangSktBase = api->GangBaseAddrGet();
    m_compValue_p = api->CompValueAddrGet();
    m_compMask_p = api->CompMaskAddrGet();
    m_ioCtrl_p = api->RegAddrGet(HWREG_IO_CTRL);
    m_oscFreq_p = api->RegAddrGet(HWREG_OSC_FREQ);

    // The board type: which chip select maps the FPGA.
    const uint32_t base = ImmrBase();
    // The top 12 bits decide: a BR value of 0xFA400001 shifted right by 20 gives 0xFA4. Chip
    // select 3 is tried first, so it wins if both match.
    if ((hw::Read32(base + kBR3) >> 20) == kFpgaBaseTop12) {
        m_boardType = 1;
        // Keeps the wait states found at start, bits 4 to 7 of the OR register, so that
        // SetFPGAAccessWS(-1) can restore them later. A field of 0x80 gives 8.
        m_fpgaWaitStates = (hw::Read32(base + kOR3) & kOrWaitStates) >> 4;
    } else if ((hw::Read32(base + kBR0) >> 20) == kFpgaBaseTop12) {
        m_boardType = 2;
        m_fpgaWaitStates = (hw::Read32(base + kOR0) & kOrWaitStates) >> 4;
    } else {
        m_boardType = 0;
        // If the report returns, set-up carries on with board type 0, and SetFPGAAccessWS then
        // refuses to touch the controller.
        ExceptionThrow(ALGERR_BOARD_TYPE, 240, kFile, "unable to determine Controller Board type");
    }

    uint32_t debug = 0;
    // If the host does not know the value, the flag keeps its earlier state.
    if (api->SFValueGet(SFDebugMsg, &debug)) m_debugToEvtLog = debug != 0;

    SocketFailStatusClear();
    // Set before the callbacks run: a callback that calls a function such as ActiveDUTMaskGet
    // would otherwise enter Initialize again.
    m_initialized = true;

    for (int i = 0; i < nNumInitCB; ++i) {
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", i);
        if (InitializeCallBacks[i] != nullptr) InitializeCallBacks[i]();
    }
}

void LM_Phapi::InitCallbackSet(void (*fn)()) {
    // Callbacks run in the order of registration, and the same function may be entered twice. One
    // added after set-up is stored but not called here, so register before the host is linked.
    // When the table is full the callback is dropped with a message.
    if (nNumInitCB >= kMaxInitCallbacks) {
        dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    InitializeCallBacks[nNumInitCB++] = fn;
}

// ---------------------------------------------------------------- errors

void LM_Phapi::ExceptionThrow(int code, int line, const char* file, const char* message) {
    // Despite its name this contains no throw: unless ErrorRaise ends the call, it prints and
    // returns. Callers must therefore leave by themselves after it, as the accessors below do.
    if (m_flashapi_p != nullptr) m_flashapi_p->ErrorRaise(code, line, file, message);
    if (message != nullptr) dbgprintf("Error at %s line %d: %s\n", file ? file : "", line, message);
    else dbgprintf("Error at %s line %d\n", file ? file : "", line);
}

void ExcErrorMsg(int code, int line, const char* file, const char* message) {
    // Gives set-up a chance before the report; without a host, Initialize returns at once. In
    // contrast to ExceptionThrow, this function does not return to its caller.
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    if (LM_Phapi::m_flashapi_p != nullptr) LM_Phapi::m_flashapi_p->ErrorRaise(code, line, file, message);
    // No host to end the call: print the error and end it with the
    // platform's exception, so that the caller never goes on.
    LM_Phapi::ExceptionThrow(code, line, file, message);
    throw FlashProgError(code, line, file ? file : "", message ? message : "");
}

// ---------------------------------------------------------------- wait states

void LM_Phapi::SetFPGAAccessWS(int ws) {
    // Needs a board type found by Initialize, since the type selects which OR register is written.
    if (m_boardType != 1 && m_boardType != 2) {
        ExceptionThrow(ALGERR_BOARD_TYPE, 291, kFile, "unknown Controller Board type");
        return;
    }
    // -1 asks for the value saved at start; other values must lie in 0 to 15 because the field has
    // four bits.
    if (ws == -1) {
        ws = static_cast<int>(m_fpgaWaitStates);
        if (ws < 0 || ws > 15) {
            ExceptionThrow(ALGERR_ARG_RANGE, 320, kFile, nullptr);
            return;
        }
    } else if (ws < 0 || ws > 15) {
        ExceptionThrow(ALGERR_ARG_RANGE, 298, kFile, nullptr);
        return;
    }
    const uint32_t opt = ImmrBase() + (m_boardType == 1 ? kOR3 : kOR0);
    // Replaces just the four wait-state bits: ws 5 puts 0x50 into the field and leaves the rest of
    // the register alone.
    uint32_t v = (hw::Read32(opt) & ~kOrWaitStates) | (static_cast<uint32_t>(ws) << 4);
    hw::Write32(opt, v);
    // On board type 1 the new wait states are written first, and bit 0x8000, if set, is then
    // cleared by a second write.
    if (m_boardType == 1 && (v & kOrPatch)) {
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        v &= ~kOrPatch;
        hw::Write32(opt, v);
    }
}

void LM_Phapi::SetNandLegacyMode(bool on) {
    if (on) hw::Set16(m_nandMode_p, kNandModeLegacy);
    else hw::Clear16(m_nandMode_p, kNandModeLegacy);
}

// ---------------------------------------------------------------- sockets

uint16_t LM_Phapi::ActiveDUTMaskGet() {
    return static_cast<uint16_t>((hw::Read16(m_dutSel_p) & kDutSelActiveMask) >> kDutSelActiveShift);
}

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t socket_mask, uint64_t address) {
    // Only the four sockets have an entry; higher mask bits name no socket.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        // Several sockets may be named at once: mask 5 marks entries 0 and 2. A later failure
        // overwrites the earlier one of that socket.
        if (socket_mask & (1u << i)) {
            m_sktFailStatus[i].op = op;
            m_sktFailStatus[i].address = address;
        }
    }
}

void LM_Phapi::SocketFailStatusClear() {
    for (auto& s : m_sktFailStatus) {
        s.op = AlgorithmTypes::DEV_OP_NONE;
        s.address = 0;
    }
}

void LM_Phapi::SocketFailStatusGet(int socket_index, AlgorithmTypes::DEV_OP_E& op, uint64_t& address) {
    // On a bad index op and address are left unchanged, so the caller should give them values
    // beforehand.
    if (socket_index < 0) {
        ExceptionThrow(ALGERR_ASSERT, kLineFailStatusLow, kFile, "assert failed: nDUT>=0");
        return;
    }
    if (socket_index >= MAX_SOCKET_NUM) {
        ExceptionThrow(ALGERR_ASSERT, kLineFailStatusHigh, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
        return;
    }
    op = m_sktFailStatus[socket_index].op;
    address = m_sktFailStatus[socket_index].address;
}

// ---------------------------------------------------------------- aligned-buffer stack

void* LM_Phapi::AlignedBufGet(unsigned size) {
    // With no buffer in use, entry 0 is set to the first 4-byte boundary of the heap; this also
    // covers the very first call.
    if (pPSCurPtrNum == 0) {
        const uintptr_t start = (reinterpret_cast<uintptr_t>(PsHeapBuff) + 3u) & ~static_cast<uintptr_t>(3u);
        pPsElements[0] = PsHeapBuff + (start - reinterpret_cast<uintptr_t>(PsHeapBuff));
    }
    if (pPSCurPtrNum >= kAlignedBufMaxElements) {
        ExceptionThrow(ALGERR_ALIGNED_BUF, 136, kFile, "too many elements allocated");
        return nullptr;
    }
    // An empty request still takes a byte, so two live buffers never share an address.
    const unsigned length = size == 0 ? 1u : size;
    uint8_t* start = pPsElements[pPSCurPtrNum];
    const uint64_t start_off = static_cast<uint64_t>(start - PsHeapBuff);
    // The end is rounded up to a multiple of 4, which keeps the next start aligned: 5 bytes from
    // offset 0 end at 8, and a request of 0 ends at 4. The sum is made in 64 bits so that a huge
    // size cannot wrap round and pass the check below.
    const uint64_t end_off = (start_off + length + 3u) & ~static_cast<uint64_t>(3u);
    if (end_off > kAlignedBufBytes) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "unable to alloc %d bytes", static_cast<int>(length));
        ExceptionThrow(ALGERR_ALIGNED_BUF, 153, kFile, msg);
        return nullptr;
    }
    // Nothing is changed until both checks have passed, so a refused request leaves the stack as
    // it was.
    ++pPSCurPtrNum;
    pPsElements[pPSCurPtrNum] = PsHeapBuff + end_off;
    return start;
}

// Buffers must be given back in the reverse order of AlignedBufGet. Only the count drops; the
// start address stays in its slot and the next request gets it again. On an empty stack nothing
// happens.
void LM_Phapi::AlignedBufFree(void*) {
    // Always the most recent buffer, whatever the pointer.
    if (pPSCurPtrNum > 0) --pPSCurPtrNum;
}

// ---------------------------------------------------------------- small accessors

uint16_t LM_Phapi::FPGAVerGet() { return static_cast<uint16_t>(hw::Read32(m_fpgaVersion_p) & 0xFFFFu); }

void LM_Phapi::EnableHWByteSwap(bool on) {
    if (on) hw::Set16(m_dutSel_p, kDutSelByteSwap);
    else hw::Clear16(m_dutSel_p, kDutSelByteSwap);
}

// The bit is set when the request equals the current byte-swap state, so its sense flips with the
// swap: with swap on, on sets it; with swap off, on clears it. Call this after EnableHWByteSwap,
// which does not update the bit.
void LM_Phapi::EnableAddressShift(bool on) {
    const bool swap = (hw::Read16(m_dutSel_p) & kDutSelByteSwap) != 0;
    if (on == swap) hw::Set16(m_nandMode_p, kNandModeAddrShift);
    else hw::Clear16(m_nandMode_p, kNandModeAddrShift);
}

void LM_Phapi::Set32BitAddressShift(int mode) {
    // Both bits are cleared first so that they are never left set together. Mode 1 sets the 32-bit
    // one, mode 0 the ordinary one, and other values leave both off.
    hw::Clear16(m_nandMode_p, kNandModeAddrShift32 | kNandModeAddrShift);
    if (mode == 1) hw::Set16(m_nandMode_p, kNandModeAddrShift32);
    else if (mode == 0) hw::Set16(m_nandMode_p, kNandModeAddrShift);
}

bool LM_Phapi::ActiveReadDUTGet(uint16_t* dut) {
    const uint16_t sel = hw::Read16(m_dutSel_p);
    // The field counts from 0 and the result from 1: 0x0200 gives 3. The number is filled in even
    // in gang mode; the return value tells whether single mode is on.
    if (dut != nullptr) *dut = static_cast<uint16_t>(((sel & kDutSelReadSocket) >> kDutSelReadShift) + 1);
    return (hw::Read16(m_sktCtrl_p) & kSktCtrlSingle) != 0;
}

// Socket order is the DUT order mirrored: bit i moves to bit 3 - i, so DUT mask 0x1 becomes 0x8
// and 0x3 becomes 0xC.
uint16_t LM_Phapi::ActiveSocketMaskGet() {
    const uint16_t m = ActiveDUTMaskGet();
    uint16_t r = 0;
    for (int i = 0; i < 4; ++i)
        if (m & (1u << i)) r = static_cast<uint16_t>(r | (1u << (3 - i)));
    return r;
}

uint16_t LM_Phapi::ActiveReadSocketGet() {
    const uint16_t sel = hw::Read16(m_dutSel_p);
    // Mirrored and counted from 1, in step with ActiveSocketMaskGet: field 0 gives socket 4 and
    // field 3 gives socket 1.
    return static_cast<uint16_t>(4 - ((sel & kDutSelReadSocket) >> kDutSelReadShift));
}

void LM_Phapi::SetGNGWSBit(bool on) {
    if (on) hw::Set16(m_sktCtrl_p, kSktCtrlGangWS);
    else hw::Clear16(m_sktCtrl_p, kSktCtrlGangWS);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq) {
    if (on) {
        // The frequency is in place before the enable bit is set. Switching off goes the other way
        // round: the enable bit falls first, then the off bit is set.
        hw::Clear32(m_ioCtrl_p, kIoCtrlOscOff);
        const uint32_t osc =
            (hw::Read32(m_oscFreq_p) & ~kOscFreqField) | ((static_cast<uint32_t>(freq) << 16) & kOscFreqField);
        hw::Write32(m_oscFreq_p, osc);
        hw::Set16(m_sktCtrl_p, kSktCtrlOscEnable);
    } else {
        hw::Clear16(m_sktCtrl_p, kSktCtrlOscEnable);
        hw::Set32(m_ioCtrl_p, kIoCtrlOscOff);
    }
}

void LM_Phapi::SetGangSktMode(uint16_t mask) {
    // Four bits are available; a larger mask would be shifted out of the register. A mask of 0 is
    // accepted and leaves no socket active.
    if (mask > 15) {
        ExceptionThrow(ALGERR_ARG_RANGE, kLineGangMask, kFile, nullptr);
        return;
    }
    hw::Clear16(m_sktCtrl_p, kSktCtrlSingle);
    const uint16_t sel = hw::Read16(m_dutSel_p);
    // Keeps the read-socket and byte-swap bits: mask 5 on 0x0B00 gives 0x5B00.
    hw::Write16(m_dutSel_p, static_cast<uint16_t>((sel & ~kDutSelActiveMask) | (mask << kDutSelActiveShift)));
}

void LM_Phapi::SetSingleSktMode(uint16_t n) {
    // n counts from 1. 0 is accepted too: it switches to single mode and leaves the socket
    // selection as it is.
    if (n > 4) {
        ExceptionThrow(ALGERR_ARG_RANGE, kLineSingleSkt, kFile, nullptr);
        return;
    }
    hw::Set16(m_sktCtrl_p, kSktCtrlSingle);
    if (n >= 1) {
        const uint16_t idx = static_cast<uint16_t>(n - 1);
        const uint16_t sel = hw::Read16(m_dutSel_p);
        // The active bit and the read socket change in one write, so they always name the same
        // socket: n 3 gives index 2, hence 0x0200 and 0x4000.
        hw::Write16(m_dutSel_p, static_cast<uint16_t>((sel & ~(kDutSelActiveMask | kDutSelReadSocket)) |
                                                      (idx << kDutSelReadShift) | ((1u << idx) << kDutSelActiveShift)));
    }
}

void LM_Phapi::ScopePinSet(bool on) {
    if (on) hw::Set16(m_scopeReg_p, kScopePin);
    else hw::Clear16(m_scopeReg_p, kScopePin);
}

uint32_t LM_Phapi::ClockMS() {
    const uint32_t now = ose::clock_us();
    // A smaller reading than last time means the 32-bit counter has wrapped; 2^32 microseconds are
    // 4294967 whole milliseconds. Only one wrap can be seen between two calls, so call this at
    // least once in about 71 minutes.
    if (now < m_clockLastUs) m_clockCarryMs += 4294967u;  // one wrap of the microsecond clock
    m_clockLastUs = now;
    return m_clockCarryMs + now / 1000u;
}

// ---------------------------------------------------------------- allocation records

void LM_Phapi::AddMallocInfo(void* address, int line, const char* file) { MallocInfo.Add(address, line, file); }
void LM_Phapi::RemoveMallocInfo(void* address) { MallocInfo.Remove(address); }
void LM_Phapi::DumpMallocInfo() {
    dbgprintf("DumpMallocInfo:\n");
    MallocInfo.Dump();
}

// ---------------------------------------------------------------- debug output and event log

void LM_Phapi::LmDebugPrintf(const char* fmt, ...) {
    char buf[1000];
    va_list ap;
    va_start(ap, fmt);
    // Longer text is cut to 999 characters. The result is then passed on as an argument to "%s",
    // so percent signs in it are not read as a format again.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (m_initialized && theLM_Phapi.m_debugToEvtLog) Post2EvtLog(buf);
    else dbgprintf("%s", buf);
}

void LM_Phapi::Post2EvtLog(const char* text) {
    if (text == nullptr) return;
    // Lines end at line feeds; a text without one is split at carriage
    // returns. Runs of line ends give no empty lines.
    const char sep = std::strchr(text, '\n') != nullptr ? '\n' : '\r';
    const char* p = text;
    while (*p != '\0') {
        while (*p == '\n' || *p == '\r') ++p;
        // Only line ends were left, so nothing more is posted. Past this point p is on a real
        // character, which makes each piece non-empty and lets the loop advance.
        if (*p == '\0') break;
        const char* end = p;
        while (*end != '\0' && *end != sep) ++end;
        const char* stop = end;
        while (stop > p && (stop[-1] == '\r' || stop[-1] == '\n')) --stop;
        // Long lines are cut without regard to words: 200 characters go out as 85, 85 and 30.
        for (const char* q = p; q < stop; q += kEvtLogLine) {
            const size_t n = static_cast<size_t>(stop - q) < kEvtLogLine ? static_cast<size_t>(stop - q) : kEvtLogLine;
            char line[kEvtLogLine + 1];
            std::memcpy(line, q, n);
            line[n] = '\0';
            if (m_flashapi_p != nullptr) m_flashapi_p->EvtLogPost(line);
            else dbgprintf("%s\n", line);
        }
        p = end;
    }
}

// ---------------------------------------------------------------- free functions

uint16_t ActiveDUTMaskGet() {
    // Sets the helper up on first use. A host must have been registered, since Initialize returns
    // without one and the register address stays 0.
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    return theLM_Phapi.ActiveDUTMaskGet();
}

uint16_t ActiveSocketMaskGet() {
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    return theLM_Phapi.ActiveSocketMaskGet();
}

// Without a host the answer is 0, and no set-up is started.
int SysEvtChk() { return LM_Phapi::m_flashapi_p != nullptr ? LM_Phapi::m_flashapi_p->SysEventGet() : 0; }

// Unlike the two mask functions above, this and the two base-address functions do not start
// set-up; they work with the addresses from the last Initialize, which are 0 before it.
void ScopePinSet(bool on) { theLM_Phapi.ScopePinSet(on); }
uint32_t SingleSktBaseAddrGet() { return theLM_Phapi.SingleSktBaseAddrGet(); }
uint32_t GangSktBaseAddrGet() { return theLM_Phapi.GangSktBaseAddrGet(); }
