// Test doubles for the FPGA access layer: a programmer bus with plain
// registers, block RAMs, the controller's timer and memory controller, a
// compare model, access trace and fault hooks; and a host that records what
// the layer asks of it.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/LM_Phapi.h"
#include "core/NANDAPI.h"
#include "platform/FlashProgAPI.h"
#include "platform/board.h"
#include "platform/fpga_map.h"
#include "platform/hw.h"
#include "platform/ose.h"
#include "raised.h"

namespace nandapi_test {

using namespace fpga_map;

// Simulates the programmer's hardware and host so that the access layer can run without a board.
// FpgaBus sends each access either to the memory controller, the timer, the compare model or plain
// cells, applies the fault hooks and, when tracing, appends an Access. RecordingHost writes down
// the calls it receives, hands out register addresses and memory, and turns a raised error into a
// FlashProgError exception that a test catches. Both keep their state in public members, which
// tests preset and inspect directly.
struct Access {
    char kind;  // 'R' or 'W'
    int width;  // 16 or 32
    uint32_t addr;
    uint32_t value;
};

class FpgaBus : public hw::Bus {
public:
    static constexpr uint32_t kRamBase = kFpgaBase + 0x10000;  // page buffers, address RAM, streaming page RAM
    static constexpr uint32_t kRamBytes = 0x10000;

    // Sizes are in bytes and cells are 32 bits wide, hence the division by 4.
    FpgaBus() : ram(kRamBytes / 4, 0), window(NANDHardwareAPI::ZX_PAGE_RAM_SIZE / 4, 0) { mc.ConfigureBoard(1, 3); }

    // Plain register and RAM cells (no hooks, no trace).
    uint32_t Get(uint32_t a) const {
        if (InRam(a)) return ram[(a - kRamBase) / 4];
        if (InWindow(a)) return window[(a - NANDHardwareAPI::ZX_PAGE_RAM_WINDOW) / 4];
        auto it = regs.find(a);
        return it == regs.end() ? 0 : it->second;
    }
    // Works even while on_write drops writes, so a test can plant a value that the layer cannot
    // change.
    void Set(uint32_t a, uint32_t v) {
        if (InRam(a)) ram[(a - kRamBase) / 4] = v;
        else if (InWindow(a)) window[(a - NANDHardwareAPI::ZX_PAGE_RAM_WINDOW) / 4] = v;
        else regs[a] = v;
    }

    uint32_t Read32(uint32_t a) override { return Read(a, 32); }
    uint16_t Read16(uint32_t a) override { return static_cast<uint16_t>(Read(a, 16)); }
    void Write32(uint32_t a, uint32_t v) override { Write(a, v, 32); }
    void Write16(uint32_t a, uint16_t v) override { Write(a, v, 16); }
    // Special register 638 is IMMR on the MPC8xx, the base of its internal registers; other
    // numbers read as 0.
    uint32_t ReadSpr(uint32_t spr) override { return spr == 638 ? mc.Immr() : 0; }

    // Fault hooks: change the value a read answers; answer false to drop a write.
    std::function<void(uint32_t addr, uint32_t& value)> on_read;
    // Called for memory controller writes too. A dropped write still shows in the trace, because
    // it is recorded first.
    std::function<bool(uint32_t addr, uint32_t value)> on_write;

    // The trace grows with each access and has no limit, so it is switched on only around the
    // calls under test.
    bool tracing = false;
    std::vector<Access> trace;
    // Accesses of the trace to one address, in order.
    std::vector<Access> At(uint32_t a) const {
        std::vector<Access> out;
        for (const Access& x : trace)
            if (x.addr == a) out.push_back(x);
        return out;
    }
    std::vector<Access> Writes() const {
        std::vector<Access> out;
        for (const Access& x : trace)
            if (x.kind == 'W') out.push_back(x);
        return out;
    }

    // The compare model: each write of the compare port is one read cycle in
    // which DUT i answers chip[i][cursor]; the gang port then reads the mask
    // of DUTs whose answer differs from the written value.
    std::vector<uint16_t> chip[4];
    // Counts the writes of the compare port, so it is one past the cycle whose answers can be read
    // back.
    size_t cursor = 0;
    uint16_t last_mismatch = 0;

    // The controller's timer: advances by one on every read unless frozen.
    bool timer_frozen = false;
    // Sixteen bits wide, so it wraps from 0xFFFF to 0 as tests of the wait loops need.
    uint16_t timer = 0;

    board::Mpc8xxMemoryController mc;
    std::vector<uint32_t> ram;
    // Separate storage from ram: a word written to the streaming page RAM does not appear in this
    // window, and a test has to fill each by itself.
    std::vector<uint32_t> window;
    std::unordered_map<uint32_t, uint32_t> regs;

private:
    // The subtraction is unsigned, so an address below the base wraps to a huge number and one
    // comparison covers both ends.
    static bool InRam(uint32_t a) { return a - kRamBase < kRamBytes; }
    static bool InWindow(uint32_t a) {
        return a - NANDHardwareAPI::ZX_PAGE_RAM_WINDOW < NANDHardwareAPI::ZX_PAGE_RAM_SIZE;
    }

    // The order of the branches matters: the timer and compare ports must be caught before the
    // plain cells. While chip[0] is empty, the compare ports act as ordinary registers.
    uint32_t Read(uint32_t a, int width) {
        uint32_t v;
        if (mc.Contains(a)) {
            v = width == 32 ? mc.Read32(a) : mc.Read16(a);
        } else if (a == NANDHardwareAPI::TIMER_COUNTER) {
            v = timer;
            if (!timer_frozen) ++timer;
        } else if (a == kGangPort && !chip[0].empty()) {
            v = last_mismatch;
        } else if (a >= kDutReadback0 && a < kDutReadback0 + 16 && !chip[0].empty()) {
            const int i = static_cast<int>((a - kDutReadback0) / 4);
            // The write has already advanced the cursor, so after the first one it is 1 and entry
            // 0 is the answer. Each chip list must reach as far as the cycles read back.
            v = cursor ? chip[i][cursor - 1] : 0;
        } else {
            v = Get(a);
        }
        if (width == 16) v &= 0xFFFF;
        if (on_read) on_read(a, v);
        // Masked again because the hook may have set bits that a 16-bit read cannot deliver; the
        // trace then holds what the caller receives.
        if (width == 16) v &= 0xFFFF;
        if (tracing) trace.push_back({'R', width, a, v});
        return v;
    }

    void Write(uint32_t a, uint32_t v, int width) {
        if (tracing) trace.push_back({'W', width, a, v});
        if (on_write && !on_write(a, v)) return;
        if (mc.Contains(a)) {
            if (width == 32) mc.Write32(a, v);
            else mc.Write16(a, static_cast<uint16_t>(v));
            // Controller registers live in mc alone and are not copied to the plain cells.
            return;
        }
        if (a == kCompValue && !chip[0].empty()) {
            // The mask is rebuilt for each cycle: if DUTs 1 and 3 differ from the written value it
            // becomes 0xA. A DUT whose list has ended counts as matching.
            last_mismatch = 0;
            for (int i = 0; i < 4; ++i)
                if (cursor < chip[i].size() && chip[i][cursor] != static_cast<uint16_t>(v))
                    last_mismatch = static_cast<uint16_t>(last_mismatch | (1u << i));
            ++cursor;
        }
        // The compare value is stored as well, so Get returns the last word written.
        Set(a, v);
    }
};

class RecordingHost : public FlashProgAPI {
public:
    std::vector<std::string> calls;  // every call but EvtLogPost, MemAlloc and MemFree, as text
    std::vector<std::string> log;    // EvtLogPost lines
    std::vector<int> reg_queries;    // RegAddrGet ids in order
    std::map<void*, uint32_t> live;  // MemAlloc blocks not freed yet
    std::vector<uint32_t> allocs;    // sizes asked of MemAlloc

    // A format may use fewer than four numbers, as printf ignores surplus arguments. Text beyond
    // 95 characters is cut off.
    void Note(const char* fmt, int a = 0, int b = 0, int c = 0, int d = 0) {
        char t[96];
        std::snprintf(t, sizeof t, fmt, a, b, c, d);
        calls.push_back(t);
    }

    void Supply1Set(uint16_t v, int w) override { Note("Supply1Set(%d,%d)", v, w); }
    void Supply2Set(uint16_t v, int w) override { Note("Supply2Set(%d,%d)", v, w); }
    void Supply3Set(uint16_t v, int w) override { Note("Supply3Set(%d,%d)", v, w); }
    void PinLevelSet(int pin, int level, int a3, int a4) override {
        Note("PinLevelSet(0x%X,%d,%d,%d)", pin, level, a3, a4);
    }
    int SysEventGet() override { return 0; }
    void PinModeSet(int pin, int kind, int level) override { Note("PinModeSet(0x%X,%d,%d)", pin, kind, level); }
    void DelayUS(uint32_t) override {}
    void DelayMS(uint32_t) override {}
    uint32_t DevBaseAddrGet() override {
        Note("DevBaseAddrGet");
        return kDevBase;
    }
    uint32_t GangBaseAddrGet() override {
        Note("GangBaseAddrGet");
        return kGangPort;
    }
    uint32_t CompValueAddrGet() override {
        Note("CompValueAddrGet");
        return kCompValue;
    }
    uint32_t CompMaskAddrGet() override {
        Note("CompMaskAddrGet");
        return kCompMask;
    }
    const char* InfoStrGet(int) override { return ""; }
    int InfoValueGet(int) override { return 1; }
    uint32_t SingleBaseAddrGet() override {
        Note("SingleBaseAddrGet");
        return kSinglePort;
    }
    void PinConfigInit(int v) override { Note("PinConfigInit(%d)", v); }
    int SocketFailReport(int, uint8_t, uint32_t, uint16_t) override { return 1; }
    int SectorEnableGet(int, uint32_t) override { return 1; }
    void SectorEnableSet(int, uint32_t, int) override {}
    void AccessTimingSet(int v) override { Note("AccessTimingSet(%d)", v); }
    void* MemAlloc(uint32_t bytes) override {
        // Recorded before the refusal, so a failed request still shows its size here but never
        // enters live.
        allocs.push_back(bytes);
        if (refuse_alloc) return nullptr;
        // The block is not zeroed, so code under test cannot count on cleared memory.
        void* p = new uint8_t[bytes];
        live[p] = bytes;
        return p;
    }
    void MemFree(void* block) override {
        // Taking the block out of the map is what lets a test detect a leak: live must be empty at
        // the end.
        live.erase(block);
        delete[] static_cast<uint8_t*>(block);
    }
    int SFValueGet(const char*, uint32_t*) override { return 0; }
    int SFStringGet(const char*, char**) override { return 0; }
    void EvtLogPost(const char* text) override { log.push_back(text); }
    int PinPresentGet(int) override { return 1; }
    [[noreturn]] void ErrorRaise(int code, int line, const char* file, const char* message) override {
        // Throwing keeps the promise not to return. Null strings become empty ones, since a
        // std::string must not be built from null.
        throw FlashProgError(code, line, file ? file : "", message ? message : "");
    }
    void SocketStateSet(int, int) override {}
    // Hands out the address of the member, so a change to cur_op by either side is seen by the
    // other.
    AlgorithmTypes::DEV_OP_E* CurDevOpGet() override { return &cur_op; }
    int SocketStateGet(int) override { return SOCKET_STATE_ACTIVE; }
    uint32_t WorkspaceGet(void** buffer) override {
        *buffer = nullptr;
        return 0;
    }
    uint32_t ImageBufGet(uint64_t, void**, uint32_t) override { return 0; }
    void AccessModeSet(int) override {}
    uint32_t RegAddrGet(int id) override {
        // Noted before the lookup, so ids without an address are listed as well.
        reg_queries.push_back(id);
        switch (id) {
        case HWREG_DUT_DATA0:
        case HWREG_DUT_DATA1:
        case HWREG_DUT_DATA2:
        // Relies on consecutive ids: DUT 2 is two ids after the first and gets kDutData0 + 8.
        case HWREG_DUT_DATA3: return kDutData0 + 4u * static_cast<uint32_t>(id - HWREG_DUT_DATA0);
        case HWREG_NAND_CTRL: return kNandCtrl;
        case HWREG_SKT_CTRL: return kSktCtrl;
        case HWREG_DUT_SEL: return kDutSel;
        case HWREG_DUT_DATA_SEL: return kDutDataSel;
        case HWREG_IO_CTRL: return kIoCtrl;
        case HWREG_BUS_CTRL: return kBusCtrl;
        case HWREG_FPGA_VERSION: return kFpgaVersion;
        case HWREG_DUT_READBACK0:
        case HWREG_DUT_READBACK1:
        case HWREG_DUT_READBACK2:
        case HWREG_DUT_READBACK3: return kDutReadback0 + 4u * static_cast<uint32_t>(id - HWREG_DUT_READBACK0);
        case HWREG_OSC_FREQ: return kOscFreq;
        case HWREG_NAND_MODE: return kNandMode;
        default: return 0;
        }
    }
    void BBScanNotify(int) override {}
    void PinDriverEnableSet(int) override {}
    void SectorEnableUpdate() override {}
    int JobTypeGet() override { return JOB_TYPE_PROGRAM; }
    int MassStorageCtl(int, uint64_t*, uint64_t*, uint64_t*) override { return 1; }

    bool refuse_alloc = false;
    AlgorithmTypes::DEV_OP_E cur_op = AlgorithmTypes::DEV_OP_NONE;
};

inline std::string Hex(int v) {
    char t[16];
    // The cast prints negative numbers as 32-bit patterns, so -1 becomes FFFFFFFF.
    std::snprintf(t, sizeof t, "%X", static_cast<unsigned>(v));
    return t;
}

// Raised(f): the host error f raised (code 0 when none).
using testsupport::Raised;

}  // namespace nandapi_test
