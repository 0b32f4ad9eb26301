// The simulated programmer: the FPGA that drives four sockets, the chips in
// them and the controller's internal registers, as one device on the bus.
//
// Addresses: the FPGA's register block at fpga_map::kFpgaBase (chip select
// 3), host-located registers and ports as fpga_map.h places them, the page
// state machine's registers and page memories at their fixed offsets, the
// mass-storage stream registers at 0xFA8002xx and its page-RAM window at
// 0xFA824000, the MPC8xx internal registers at the IMMR base (memory
// controller, 16-bit timer at +0x99C).
//
// The bus model of the sockets:
// - A socket takes part in a bus cycle when it is active in the
//   socket-selection register (bits 12-15), powered (supply 1 on), present,
//   and its chip enable is low. Chip enable comes from bits 0-3 of the NAND
//   control register while the legacy pin set-up is on (NAND mode 0x100),
//   otherwise from the host's CE pin.
// - A write of the gang data port is one write cycle on every socket taking
//   part, with CLE and ALE from the NAND control register. While the data
//   select register is non-zero, socket i whose bit is set receives its own
//   data register instead of the written value. While the data pins are
//   pulsed (0x40 in both the NAND control and the I/O control register) a
//   write only precharges the sockets' data lines.
// - Writing the compare value or the compare mask only latches it. Each read
//   of the gang data port is one read cycle on every active socket: the value
//   each returns goes to its read-back register, and the read answers the
//   mask of active sockets whose value differs from the compare value in a
//   bit the compare mask does not ignore (mask bit set = ignored). With bit 3
//   of the engine-control register (the page state machine's control
//   register, present on every generation for this bit; also bit 3 of the
//   NAND mode register) set, each socket is compared with its own data
//   register.
//   An 8-bit chip drives the low byte; the high byte, and the whole value of
//   a socket that does not drive (absent, off, chip enable high), is what was
//   last driven on that socket's lines.
// - A read of the single-socket port is one read cycle on the read socket
//   (bits 8-9 of the socket-selection register).
//
// The page state machine (0xF110, 0xF111, 0xF112) runs a transfer when a
// start bit is written to its control register, on the sockets taking part:
// - program (0x100): command 0x80, the address bytes of the buffer's set in
//   the address RAM (cycle c of socket s in bits 8s..8s+7 of word c), the
//   page from the buffer, 0x10, the busy-poll delay (revision 6 of
//   0xF110/0xF111), then status polls until ready. A socket that stays busy
//   sets its time-out bit (4 + s of the status byte); a status with the fail
//   bit set or the not-protected bit clear sets its bit in the compare
//   result. With interleaved verify (configuration 0x20) each socket that
//   programmed is compared as below.
// - compare, first mode (0x200): command 0x00, the address, 0x30 when the
//   configuration asks for it, ready wait, 0x00, then the words compared
//   with the buffer; second mode (0x400): the compare alone, on the data the
//   chips output now. A socket that differs sets its compare-result bit and
//   its 4-bit count of wrong bits (at most 15).
// An active socket whose chip does not answer reads what the machine last
// drove on its lines, so it fails instead of passing. Results are cleared by
// every start and by the reset bit. The buffer: the first (0x10000), or with
// 0x20000000 in the start register the second (0x14000 from revision 4 on,
// else the start field into the first); on the streaming design every page
// comes from the page RAM at the stream offset register, wrapping at 0x4800.
// The transfer runs at once; its device time is added to the clock.
//
// The stream (0xF112): see SetStream. A load starts with 0x20000 in the
// stream control; it never stays busy unless SetStreamStuckBusy.
//
// Every bus cycle that reaches the sockets costs 25 ns of device time.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/board.h"
#include "platform/fpga_map.h"
#include "platform/hw.h"
#include "programmer/sim/byte_source.h"
#include "programmer/sim/nand_chip.h"
#include "programmer/sim/sim_clock.h"

namespace sim {

// Offsets of the fixed registers and memories of the FPGA block.
namespace fpga_reg {
constexpr uint32_t kSmCtrl = 0x80;         // page state machine control and status (32-bit)
constexpr uint32_t kSmConfig = 0x84;       // configuration
constexpr uint32_t kSmStartAddr = 0x88;    // transfer count and buffer start
constexpr uint32_t kSmCompQ = 0x8C;        // compare result, bit i = DUT i
constexpr uint32_t kSmSwitchMask0 = 0x90;  // switch masks (data, control, pin kinds)
constexpr uint32_t kSmSwitchMask1 = 0x94;
constexpr uint32_t kSmSwitchMask2 = 0x98;
constexpr uint32_t kSmPinRoute = 0xA0;
constexpr uint32_t kSmBitErr = 0xA4;  // bit errors, 4 bits per DUT (DUT s in bits 4s..4s+3)
constexpr uint32_t kExtPin = 0xA8;
constexpr uint32_t kSmBusyWait = 0xAC;   // delay before the busy poll, 48 MHz clocks
constexpr uint32_t kZxOffset = 0xB0;     // stream page-RAM offset of a transfer
constexpr uint32_t kZxBramAddr = 0x250;  // stream load address (bytes x 2)

constexpr uint32_t kMemBase = 0x10000;  // page memories, from here
constexpr uint32_t kBram1 = 0x10000;    // first page buffer (standard layout)
constexpr uint32_t kAddrRam = 0x12000;  // NAND address RAM: 5 words per buffer, second set at +0x20
constexpr uint32_t kBram3 = 0x14000;    // second page buffer (revision 4 and up)
constexpr uint32_t kPageRam = 0x18000;  // streaming page RAM (0x4800 bytes)
constexpr uint32_t kPageRamBytes = 0x4800;
constexpr uint32_t kMemEnd = kPageRam + kPageRamBytes;

// Bits.
constexpr uint32_t kNandCtrlCeMask = 0x0F;  // CE# of DUT 0-3, 1 = high
constexpr uint32_t kNandCtrlCle = 0x10;
constexpr uint32_t kNandCtrlAle = 0x20;
constexpr uint32_t kNandCtrlDataPins = 0x40;
constexpr uint32_t kIoCtrlDataPulse = 0x40;
constexpr uint16_t kNandModeLegacyPins = 0x100;
constexpr uint16_t kNandModePerSocketCompare = 0x8;
constexpr uint32_t kSmBusy = 0x1;
constexpr uint32_t kSmPerSocketCompare = 0x8;
constexpr uint32_t kSmStartProgram = 0x100;
constexpr uint32_t kSmStartCompare1 = 0x200;  // read command, address, confirm, wait, compare
constexpr uint32_t kSmStartCompare2 = 0x400;  // compare the data the chips output now
constexpr uint32_t kSmReset = 0x10000;
constexpr uint32_t kSmStreamInput = 0x20000;
constexpr uint32_t kMsBusy = 0x400;
constexpr uint32_t kMsErrors = 0x800 | 0x1000 | 0x2000;
constexpr uint32_t kMsBuffer = 0x4000;
constexpr uint32_t kMsStartLoad = 0x20000;
constexpr uint32_t kMsWrap = 0x800000;
}  // namespace fpga_reg

// A fault of a register or memory byte, applied whenever the byte is
// written: stored = (v & and_mask) | or_mask, and when trigger_mask is not 0
// and (v & trigger_mask) == trigger_value, the stored byte is XORed with flip.
struct MemFault {
    uint32_t addr = 0;   // bus address of the first byte
    uint32_t bytes = 1;  // bytes covered
    uint8_t and_mask = 0xFF;
    uint8_t or_mask = 0;
    uint8_t trigger_mask = 0;
    uint8_t trigger_value = 0;
    uint8_t flip = 0;
};

class SimProgrammer : public hw::Bus {
public:
    struct Config {
        uint16_t fpga_code = 0xF111;  // 0x0008 standard, 0xF019 x16 TSOP, 0xF110/0xF111 accelerated, 0xF112 streaming
        uint8_t fpga_revision = 6;
        int board_type = 1;  // 1: FPGA on chip select 3, 2: on chip select 0
        uint32_t wait_states = 3;
        uint32_t chip_blocks = kDeviceBlocks;
    };

    SimProgrammer();
    explicit SimProgrammer(const Config& config);
    SimProgrammer(const SimProgrammer&) = delete;
    SimProgrammer& operator=(const SimProgrammer&) = delete;

    // The generation the version register shows; its features follow.
    void SetGeneration(uint16_t code, uint8_t revision);
    uint16_t FpgaCode() const { return m_code; }
    uint8_t FpgaRevision() const { return m_revision; }
    bool HasPageEngine() const { return m_has_sm; }
    bool HasStreaming() const { return m_has_zx; }

    NandChip& Chip(int socket) { return *m_chips[socket & 3]; }
    const NandChip& Chip(int socket) const { return *m_chips[socket & 3]; }
    // Busy polls and data-sheet times of all four chips.
    void SetChipTiming(const ChipTiming& t) {
        for (auto& c : m_chips) c->Timing() = t;
    }
    // Protocol errors the four chips recorded.
    uint64_t ProtocolErrors() const {
        uint64_t n = 0;
        for (const auto& c : m_chips) n += c->ErrorCount();
        return n;
    }
    void SetPresent(int socket, bool present);
    bool Present(int socket) const { return m_present[socket & 3]; }

    // What the host drives: supplies (Supply1Set..Supply3Set; supply 1 powers
    // the chips), pins (PinLevelSet: PIN_WP for every socket, PIN_CE outside
    // the legacy pin set-up), the pin drivers (PinDriverEnableSet).
    void SetSupply(int n, uint16_t value);
    uint16_t Supply(int n) const { return (n >= 1 && n <= 3) ? m_supply[n - 1] : 0; }
    void SetPin(int pin, int level);
    void SetPinDrivers(bool on) { m_pin_drivers = on; }
    bool PinDrivers() const { return m_pin_drivers; }
    // The active-socket mask of the socket-selection register (bit i =
    // socket index i), as the host's socket states set it.
    uint16_t ActiveMask() const;
    void SetActiveMask(uint16_t mask);
    // The socket the single-socket read port reads (bits 8-9 of the
    // socket-selection register), as the host's AccessModeSet chooses it.
    void SetReadSocket(int socket) {
        const uint32_t off = fpga_map::kDutSel - fpga_map::kFpgaBase;
        Put16(off, static_cast<uint16_t>((Get16(off) & ~0x300u) | (socket & 3) << 8));
    }

    // Device time.
    SimClock& Clock() { return m_clock; }
    uint64_t NowNs() const { return m_clock.ns; }
    void DelayUs(uint64_t us) { m_clock.Advance(us * 1000); }

    // The mass-storage stream (the job's image). After a seek or a position
    // set the first 0x2000 bytes from the position are in the page RAM at 0
    // (at 0x2000 when the buffer bit of the stream control is set); each load
    // then adds (pages) x 512 bytes at the load address.
    void SetStream(ByteSource* source);
    uint64_t StreamPosition() const { return m_stream_pos; }
    bool StreamSeek(uint64_t position);
    bool StreamPositionSet(uint64_t position) { return StreamSeek(position); }
    uint64_t StreamLoads() const { return m_stream_loads; }
    // Error flags (0x800, 0x1000, 0x2000) shown by the stream control from
    // the next load on; 0 clears them.
    void InjectStreamErrors(uint32_t flags) {
        m_ms_error_inject = flags & fpga_reg::kMsErrors;
        if (!flags) m_ms_errors = 0;
    }
    void SetStreamStuckBusy(bool on) { m_ms_stuck_busy = on; }

    // Faults of registers and memories (see MemFault).
    void AddFault(const MemFault& f);
    // A stuck bit of a register of width bytes at addr (bits as the
    // register's value).
    void AddStuckBits(uint32_t addr, uint32_t width, uint32_t bits, bool level);
    void ClearFaults();
    // The page state machine never finishes (its busy bit stays set).
    void SetPageEngineHang(bool on) { m_sm_hang = on; }

    // Status polls after which the page state machine gives up on a socket.
    void SetPageEnginePollLimit(uint32_t n) { m_sm_poll_limit = n; }

    struct Counters {
        uint64_t bus_cycles = 0;         // cycles that reached the sockets (gang, single, page engine)
        uint64_t register_accesses = 0;  // accesses of the FPGA's registers and memories
        uint64_t precharges = 0;
        uint64_t sm_programs = 0;
        uint64_t sm_compares = 0;
        uint64_t unmapped = 0;  // accesses of addresses nothing answers
    };
    const Counters& Stats() const { return m_stats; }

    // hw::Bus
    uint32_t Read32(uint32_t addr) override;
    void Write32(uint32_t addr, uint32_t value) override;
    uint16_t Read16(uint32_t addr) override;
    void Write16(uint32_t addr, uint16_t value) override;
    uint32_t ReadSpr(uint32_t spr) override { return spr == 638 ? m_mc.Immr() : 0; }
    // The block paths: the same effects, word for word and cycle for cycle,
    // as the single accesses they stand for (counters, device time, faults,
    // socket cycles), without decoding every access. Page memories and the
    // stream window copy; runs through the gang port (data), the
    // single-socket port (reads) and the compare value and gang ports
    // (compares) drive the sockets directly; anything
    // else goes access by access.
    void WriteBlock32(uint32_t addr, const uint8_t* src, uint32_t words) override;
    void ReadBlock32(uint32_t addr, uint8_t* dst, uint32_t words) override;
    void WriteRepeat8(uint32_t addr, const uint8_t* src, uint32_t n) override;
    void WriteRepeat16(uint32_t addr, const uint16_t* src, uint32_t n) override;
    void ReadRepeat8(uint32_t addr, uint8_t* dst, uint32_t n) override;
    void ReadRepeat16(uint32_t addr, uint8_t* dst, uint32_t n) override;
    uint32_t CompareRun8(uint32_t value_addr, uint32_t result_addr, const uint8_t* src, uint32_t n,
                         uint16_t* result) override;
    uint32_t CompareRun16(uint32_t value_addr, uint32_t result_addr, const uint16_t* src, uint32_t n,
                          uint16_t* result) override;

    board::Mpc8xxMemoryController& MemoryController() { return m_mc; }

private:
    // Register block and memories, stored big-endian.
    uint16_t Get16(uint32_t off) const { return static_cast<uint16_t>(m_regs[off] << 8 | m_regs[off + 1]); }
    uint32_t Get32(uint32_t off) const {
        return uint32_t{m_regs[off]} << 24 | uint32_t{m_regs[off + 1]} << 16 | uint32_t{m_regs[off + 2]} << 8 |
               m_regs[off + 3];
    }
    void Put16(uint32_t off, uint16_t v) {
        m_regs[off] = static_cast<uint8_t>(v >> 8);
        m_regs[off + 1] = static_cast<uint8_t>(v);
    }
    void Put32(uint32_t off, uint32_t v) {
        m_regs[off] = static_cast<uint8_t>(v >> 24);
        m_regs[off + 1] = static_cast<uint8_t>(v >> 16);
        m_regs[off + 2] = static_cast<uint8_t>(v >> 8);
        m_regs[off + 3] = static_cast<uint8_t>(v);
    }
    // Processor stores (faults applied).
    void Store(uint8_t* base, uint32_t bus_addr, const uint8_t* bytes, uint32_t n);
    // The FPGA's own stores into its result registers (faults applied too).
    void PutResult16(uint32_t off, uint16_t v) {
        if (!m_faults_on) return Put16(off, v);
        const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        Store(m_regs.data() + off, fpga_map::kFpgaBase + off, b, 2);
    }
    void PutResult32(uint32_t off, uint32_t v) {
        if (!m_faults_on) return Put32(off, v);
        const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        Store(m_regs.data() + off, fpga_map::kFpgaBase + off, b, 4);
    }

    uint32_t RegRead(uint32_t off, int width);
    void RegWrite(uint32_t off, uint32_t value, int width);
    uint32_t MemRead(uint32_t off, int width);
    void MemWrite(uint32_t off, uint32_t value, int width);
    uint32_t OtherRead(uint32_t addr, int width);
    void OtherWrite(uint32_t addr, uint32_t value, int width);

    void UpdateLines();
    // Where a block of words lands when it lies wholly in a page memory or
    // the stream window: the offset in m_regs, else false.
    bool BlockInMemory(uint32_t addr, uint32_t words, uint32_t* off) const;
    template <typename T>
    void GangWriteRun(const T* src, uint32_t n);
    template <typename T>
    uint32_t CompareRunAt(uint32_t value_addr, uint32_t result_addr, const T* src, uint32_t n, uint16_t* result);
    void GangWrite(uint16_t v);
    uint16_t GangRead();
    uint16_t SingleRead();

    // Page state machine.
    void SmCtrlWrite(uint32_t v);
    struct SmPass;
    void SmRun(uint32_t start);
    void SmProgramPass(SmPass& r);
    void SmComparePass(SmPass& r, uint8_t sockets, bool with_read);
    void SmSendAddress(const SmPass& r, NandChip& chip, int s);
    void SmDriveLatches(const SmPass& r, uint16_t v);
    void SmSetTimeout(int socket) { m_sm_status |= 0x10u << socket; }
    bool SmWaitReady(NandChip& chip);
    uint32_t SmAddrByte(bool second, uint32_t cycle, int socket) const;
    void SmFetchData(bool second, uint32_t bytes, uint8_t* dst) const;

    // Stream.
    void MsCtrlWrite(uint32_t v);
    void StreamLoad(uint32_t bytes);
    void PageRamPut(uint32_t addr, const uint8_t* src, uint32_t n, bool wrap);
    uint32_t MsCtrl() const {
        return uint32_t{m_ms_regs[0x18]} << 24 | uint32_t{m_ms_regs[0x19]} << 16 | uint32_t{m_ms_regs[0x1A]} << 8 |
               m_ms_regs[0x1B];
    }

    Config m_config;
    uint16_t m_code = 0;
    uint8_t m_revision = 0;
    bool m_has_sm = false;
    bool m_has_zx = false;

    SimClock m_clock;
    board::Mpc8xxMemoryController m_mc;
    std::array<std::unique_ptr<NandChip>, 4> m_chips;
    std::array<bool, 4> m_present{{true, true, true, true}};
    std::array<uint16_t, 3> m_supply{};
    bool m_host_ce_low = false;
    bool m_wp_high = false;
    bool m_pin_drivers = false;

    std::vector<uint8_t> m_regs;             // kMemEnd bytes: register block and page memories
    std::array<uint8_t, 0x100> m_ms_regs{};  // 0xFA800200..0xFA8002FF
    std::array<uint16_t, 4> m_latch{};       // last value driven on each socket's lines
    bool m_precharge = false;                // the data pins are pulsed: writes only precharge
    bool m_data_sel = false;                 // the data select register routes per-socket data
    bool m_per_socket_cmp = false;           // gang reads compare each socket with its data register
    uint8_t m_active = 0;                    // active-socket mask of the socket-selection register
    uint16_t m_comp_value = 0;               // the compare value and mask registers, as stored
    uint16_t m_comp_mask = 0;
    uint8_t m_part = 0;   // sockets taking part in a gang cycle
    uint8_t m_drive = 0;  // sockets whose chip drives a read (present, powered, CE low)

    // Page state machine status (low byte of its control register).
    uint32_t m_sm_status = 0;
    uint32_t m_sm_poll_limit = 100000;
    bool m_sm_hang = false;

    // Stream.
    ByteSource* m_stream = nullptr;
    uint64_t m_stream_pos = 0;   // position of the last seek or position set
    uint64_t m_stream_next = 0;  // next stream byte a load takes
    uint32_t m_load_addr = 0;    // page-RAM byte address of the next load
    uint64_t m_stream_loads = 0;
    uint32_t m_ms_errors = 0;
    uint32_t m_ms_error_inject = 0;
    bool m_ms_stuck_busy = false;

    // Scratch buffers of the page engine and the stream (no allocation per use).
    std::vector<uint8_t> m_scratch;
    std::vector<uint8_t> m_page;
    std::vector<uint8_t> m_readback;

    bool m_faults_on = false;
    std::vector<MemFault> m_faults;
    Counters m_stats;
};

}  // namespace sim
