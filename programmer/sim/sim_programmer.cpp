/*
 * Simulates the programmer's FPGA board: host bus accesses are decoded into registers, page
 * memories or other devices and become cycles on four NAND chips that share one clock. Registers
 * and page memories live in one big-endian byte array; the line state derived from them is cached
 * by UpdateLines, which must run after a change to what it reads. Data moves a word at a time
 * through the gang and single ports, or a page at a time when a start bit makes SmRun fetch the
 * buffer, program and compare. On the streaming design, StreamLoad refills the page RAM from a
 * byte source. While memory faults are set, host writes to this array pass through Store.
 */
#include "programmer/sim/sim_programmer.h"

#include <algorithm>
#include <cstring>

#include "platform/FlashProgAPI.h"

namespace sim {

namespace {

using namespace fpga_reg;

// Device time of one bus cycle. Sockets driven in parallel share it, so a gang access costs 25 ns
// however many chips take part.
constexpr uint64_t kCycleNs = 25;

// Offsets of the host-located registers in the FPGA block.
constexpr uint32_t kOffNandCtrl = fpga_map::kNandCtrl - fpga_map::kFpgaBase;
constexpr uint32_t kOffDutSel = fpga_map::kDutSel - fpga_map::kFpgaBase;
constexpr uint32_t kOffDutDataSel = fpga_map::kDutDataSel - fpga_map::kFpgaBase;
constexpr uint32_t kOffIoCtrl = fpga_map::kIoCtrl - fpga_map::kFpgaBase;
constexpr uint32_t kOffVersion = fpga_map::kFpgaVersion - fpga_map::kFpgaBase;
constexpr uint32_t kOffNandMode = fpga_map::kNandMode - fpga_map::kFpgaBase;
constexpr uint32_t kOffDutData0 = fpga_map::kDutData0 - fpga_map::kFpgaBase;
constexpr uint32_t kOffReadback0 = fpga_map::kDutReadback0 - fpga_map::kFpgaBase;
constexpr uint32_t kOffSingle = fpga_map::kSinglePort - fpga_map::kFpgaBase;
constexpr uint32_t kOffGang = fpga_map::kGangPort - fpga_map::kFpgaBase;
constexpr uint32_t kOffCompValue = fpga_map::kCompValue - fpga_map::kFpgaBase;
constexpr uint32_t kOffCompMask = fpga_map::kCompMask - fpga_map::kFpgaBase;

// These registers lie outside the FPGA block and have their own array, m_ms_regs, indexed from
// this base; OtherRead and OtherWrite decode them on the streaming design.
constexpr uint32_t kMsBase = 0xFA800200u;
constexpr uint32_t kOffMsCtrl = fpga_map::kMsCtrl - kMsBase;

// Control-register bits that drive CLE and ALE, for every pin routing the
// FPGA layer can choose.
constexpr uint32_t kCleBits = kNandCtrlCle | 0x20000u | 0x20000000u;
// Used as a mask tested for non-zero: one set bit is enough to raise the line, whichever routing
// is in use.
constexpr uint32_t kAleBits = kNandCtrlAle | 0x40000u | 0x10000000u | 0x40000000u;

// Bits of the state machine's control register the processor can set.
constexpr uint32_t kSmCtrlWritable = ~(0xF1u | kSmStartProgram | kSmStartCompare1 | kSmStartCompare2);

// Range test for the gates in RegRead and RegWrite. The control register at kSmCtrl is left out
// because both handle it before the gate: its per-socket compare bit works without the state
// machine. The word at kZxOffset falls in this range and in IsZxRegister's, so it needs both
// flags.
bool IsSmRegister(uint32_t off) { return off > kSmCtrl + 3 && off < kZxOffset + 4; }
bool IsZxRegister(uint32_t off) {
    return (off >= kZxOffset && off < kZxOffset + 4) || (off >= kZxBramAddr && off < kZxBramAddr + 4);
}

// v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: 0x0C becomes 0x08,
// then 0, which gives 2.
int PopCount8(uint8_t v) {
    int n = 0;
    for (; v; v &= static_cast<uint8_t>(v - 1)) ++n;
    return n;
}

}  // namespace

SimProgrammer::SimProgrammer() : SimProgrammer(Config{}) {}

SimProgrammer::SimProgrammer(const Config& config)
    : m_config(config), m_regs(kMemEnd, 0), m_scratch(64 * 512), m_page(kPageRamBytes), m_readback(kPageRamBytes) {
    // The chips must exist before SetGeneration, which already calls UpdateLines and so drives
    // their lines. They share m_clock, so busy times of different sockets overlap on one time
    // line.
    for (auto& c : m_chips) c.reset(new NandChip(&m_clock, config.chip_blocks));
    m_mc.ConfigureBoard(config.board_type, config.wait_states);
    Put32(kOffNandCtrl, kNandCtrlCeMask);  // every chip enable high
    Put16(kOffDutSel, 0xF000);             // all four sockets active
    SetGeneration(config.fpga_code, config.fpga_revision);
    UpdateLines();
}

// Chooses which register groups and memories answer. The version word holds the code in its low
// half and the revision in the top byte: code 0xF112 with revision 4 reads 0x0400F112. Register
// contents are left as they are.
void SimProgrammer::SetGeneration(uint16_t code, uint8_t revision) {
    m_code = code;
    m_revision = revision;
    m_has_sm = code == 0xF110 || code == 0xF111 || code == 0xF112;
    m_has_zx = code == 0xF112;
    Put32(kOffVersion, uint32_t{code} | uint32_t{revision} << 24);
    UpdateLines();
}

// The socket number is taken modulo 4. An absent socket keeps its NandChip and its content, but
// m_part and m_drive leave it out, so no bus cycle reaches it.
void SimProgrammer::SetPresent(int socket, bool present) {
    m_present[socket & 3] = present;
    UpdateLines();
}

// Supplies are numbered from 1, and other numbers are ignored. Supply 1 alone powers the chips.
void SimProgrammer::SetSupply(int n, uint16_t value) {
    if (n < 1 || n > 3) return;
    const bool was_on = m_supply[0] != 0;
    m_supply[n - 1] = value;
    const bool on = m_supply[0] != 0;
    // SetPower is called on an on/off change only; a move from one non-zero value to another must
    // not look like a power cycle, which would reset the chips' command state.
    if (on != was_on)
        for (auto& c : m_chips) c->SetPower(on);
    UpdateLines();
}

// Write protect counts as high for anything but PIN_LEVEL_LOW, while chip enable selects on
// PIN_LEVEL_LOW alone. The chip-enable level has an effect only while the legacy pin mode is off
// (see UpdateLines).
void SimProgrammer::SetPin(int pin, int level) {
    if (pin == PIN_WP) m_wp_high = level != PIN_LEVEL_LOW;
    else if (pin == PIN_CE) m_host_ce_low = level == PIN_LEVEL_LOW;
    else return;
    UpdateLines();
}

uint16_t SimProgrammer::ActiveMask() const { return static_cast<uint16_t>((Get16(kOffDutSel) >> 12) & 0xF); }

// Replaces bits 12-15 and keeps the low 12, among them bits 8-9, which pick the socket for
// SingleRead.
void SimProgrammer::SetActiveMask(uint16_t mask) {
    Put16(kOffDutSel, static_cast<uint16_t>((Get16(kOffDutSel) & 0x0FFF) | (mask & 0xF) << 12));
    UpdateLines();
}

void SimProgrammer::UpdateLines() {
    // Recomputes the cached flags that the bus cycles use instead of decoding registers each time.
    // Callers change the register or field first and then call this; otherwise the next cycle runs
    // with the old lines.
    const uint32_t nc = Get32(kOffNandCtrl);
    m_precharge = (nc & kNandCtrlDataPins) && (Get32(kOffIoCtrl) & kIoCtrlDataPulse);
    m_data_sel = (Get16(kOffDutDataSel) & 0xF) != 0;
    m_per_socket_cmp = (Get16(kOffNandMode) & kNandModePerSocketCompare) || (Get32(kSmCtrl) & kSmPerSocketCompare);
    const bool cle = (nc & kCleBits) != 0;
    const bool ale = (nc & kAleBits) != 0;
    const bool legacy = (Get16(kOffNandMode) & kNandModeLegacyPins) != 0;
    const uint16_t active = ActiveMask();
    m_active = static_cast<uint8_t>(active);
    const bool powered = m_supply[0] != 0;
    m_part = 0;
    m_drive = 0;
    for (int s = 0; s < 4; ++s) {
        // In legacy mode bit s of the control register is socket s's own active-low chip enable;
        // otherwise one host pin serves the four sockets together.
        const bool ce_low = legacy ? ((nc >> s) & 1) == 0 : m_host_ce_low;
        NandChip& c = *m_chips[s];
        c.SetCle(cle);
        c.SetAle(ale);
        c.SetCeLow(ce_low);
        c.SetWpHigh(m_wp_high);
        // m_drive holds the sockets whose chip can answer, m_part those that are also active. With
        // four chips present, powered and enabled and an active mask of 0x3, m_drive is 0xF and
        // m_part 0x3. SingleRead needs the first, since it may look at an inactive socket; gang
        // cycles and page runs use the second.
        if (m_present[s] && powered && ce_low) {
            m_drive |= static_cast<uint8_t>(1u << s);
            if ((active >> s) & 1) m_part |= static_cast<uint8_t>(1u << s);
        }
    }
}

// ---------------------------------------------------------------- faults

void SimProgrammer::AddFault(const MemFault& f) {
    m_faults.push_back(f);
    // Turns off the shortcuts that write the array directly, so that later writes go through
    // Store. Bytes already in memory keep their value until they are written again.
    m_faults_on = true;
}

// Splits a big-endian value of width bytes (at most 4) into one fault per affected byte, the most
// significant at addr. With width 2, bits 0x0100 and level true, the byte at addr gets or_mask
// 0x01 and the byte after it gets no fault; with level false the first gets and_mask 0xFE.
void SimProgrammer::AddStuckBits(uint32_t addr, uint32_t width, uint32_t bits, bool level) {
    for (uint32_t i = 0; i < width; ++i) {
        const uint8_t b = static_cast<uint8_t>(bits >> (8 * (width - 1 - i)));
        if (!b) continue;
        MemFault f;
        f.addr = addr + i;
        f.bytes = 1;
        f.and_mask = level ? 0xFF : static_cast<uint8_t>(~b);
        f.or_mask = level ? b : 0;
        AddFault(f);
    }
}

// Ends the memory faults and the state-machine hang. Faults set on the chips themselves and the
// stream's injected errors stay.
void SimProgrammer::ClearFaults() {
    m_faults.clear();
    m_faults_on = false;
    m_sm_hang = false;
}

// The host's write path while faults are set. Faults work on the stored value, not on reads, so
// whatever later uses the memory sees the damaged byte. bus_addr is the address faults are matched
// against, base the place the bytes go.
void SimProgrammer::Store(uint8_t* base, uint32_t bus_addr, const uint8_t* bytes, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t v = bytes[i];
        for (const MemFault& f : m_faults) {
            // One unsigned comparison checks both ends: an address below f.addr wraps to a huge
            // difference and is skipped too.
            if (bus_addr + i - f.addr >= f.bytes) continue;
            v = static_cast<uint8_t>((v & f.and_mask) | f.or_mask);
            // The trigger looks at the byte as the host sent it, not at v, so masks of earlier
            // faults do not change whether it fires. A trigger_mask of 0 means no flip.
            if (f.trigger_mask && (bytes[i] & f.trigger_mask) == f.trigger_value) v ^= f.flip;
        }
        base[i] = v;
    }
}

// ---------------------------------------------------------------- bus

uint16_t SimProgrammer::Read16(uint32_t addr) {
    if (addr == fpga_map::kGangPort) {  // the data path: no decode
        ++m_stats.register_accesses;
        return GangRead();
    }
    // The unsigned difference tests both bounds of a range at once. Registers are tried first
    // because they can have side effects, then plain page memory, then devices outside the block.
    const uint32_t off = addr - fpga_map::kFpgaBase;
    if (off < fpga_map::kFpgaBlockSize) return static_cast<uint16_t>(RegRead(off, 2));
    if (off < kMemEnd) return static_cast<uint16_t>(MemRead(off, 2));
    return static_cast<uint16_t>(OtherRead(addr, 2));
}

void SimProgrammer::Write16(uint32_t addr, uint16_t value) {
    if (addr == fpga_map::kGangPort) {  // the data path: no decode
        ++m_stats.register_accesses;
        GangWrite(value);
        return;
    }
    // m_comp_value mirrors this register for GangRead, so both must change together. With faults
    // on, the write takes RegWrite instead, which reloads the mirror from the stored bytes, and a
    // stuck bit then reaches the comparison.
    if (addr == fpga_map::kCompValue && !m_faults_on) {
        ++m_stats.register_accesses;
        Put16(kOffCompValue, value);
        m_comp_value = value;
        return;
    }
    const uint32_t off = addr - fpga_map::kFpgaBase;
    if (off < fpga_map::kFpgaBlockSize) RegWrite(off, value, 2);
    else if (off < kMemEnd) MemWrite(off, value, 2);
    else OtherWrite(addr, value, 2);
}

uint32_t SimProgrammer::Read32(uint32_t addr) {
    const uint32_t off = addr - fpga_map::kFpgaBase;
    if (off < fpga_map::kFpgaBlockSize) return RegRead(off, 4);
    if (off < kMemEnd) return MemRead(off, 4);
    return OtherRead(addr, 4);
}

void SimProgrammer::Write32(uint32_t addr, uint32_t value) {
    const uint32_t off = addr - fpga_map::kFpgaBase;
    if (off < fpga_map::kFpgaBlockSize) RegWrite(off, value, 4);
    else if (off < kMemEnd) MemWrite(off, value, 4);
    else OtherWrite(addr, value, 4);
}

// ---------------------------------------------------------------- block paths

bool SimProgrammer::BlockInMemory(uint32_t addr, uint32_t words, uint32_t* off) const {
    // Only word-aligned blocks: a word access stores at its aligned address.
    if (addr & 3u) return false;
    // Computed in 64 bits: 0x40000000 words would give 0 bytes in 32 bits and pass the size checks
    // below.
    const uint64_t bytes = uint64_t{words} * 4;
    const uint32_t at = addr - fpga_map::kFpgaBase;
    // Offsets below the register block's end are refused, because a bulk copy would skip the side
    // effects of register accesses. Comparing with the room left, rather than adding at and bytes,
    // avoids another overflow.
    if (at >= fpga_map::kFpgaBlockSize && at < kMemEnd && bytes <= kMemEnd - at) {
        *off = at;
        return true;
    }
    // The stream window is a second address for the page RAM, so it maps to the same bytes of
    // m_regs.
    const uint32_t win = addr - fpga_map::kStreamWindow;
    if (m_has_zx && win < kPageRamBytes && bytes <= kPageRamBytes - win) {
        *off = kPageRam + win;
        return true;
    }
    return false;
}

void SimProgrammer::WriteBlock32(uint32_t addr, const uint8_t* src, uint32_t words) {
    uint32_t off = 0;
    // A block that touches registers or other devices, or is not wholly inside one memory, goes
    // through the base class.
    if (!BlockInMemory(addr, words, &off)) return hw::Bus::WriteBlock32(addr, src, words);
    // As MemWrite, word by word: counted, dropped without page memories,
    // stored big-endian (the buffer's order) through the fault hooks.
    m_stats.register_accesses += words;
    if (!m_has_sm) return;
    // The fault address comes from the array offset, not from addr, so a fault in the page RAM
    // also hits data written through the stream window.
    if (m_faults_on) Store(m_regs.data() + off, fpga_map::kFpgaBase + off, src, 4 * words);
    else std::memcpy(m_regs.data() + off, src, size_t{words} * 4);
}

void SimProgrammer::ReadBlock32(uint32_t addr, uint8_t* dst, uint32_t words) {
    uint32_t off = 0;
    if (!BlockInMemory(addr, words, &off)) return hw::Bus::ReadBlock32(addr, dst, words);
    // As MemRead for the page memories (counted; 0 without them) and as the
    // stream window's reads (not counted).
    const bool window = addr - fpga_map::kFpgaBase >= kMemEnd;
    if (!window) {
        m_stats.register_accesses += words;
        if (!m_has_sm) return static_cast<void>(std::memset(dst, 0, size_t{words} * 4));
    }
    std::memcpy(dst, m_regs.data() + off, size_t{words} * 4);
}

template <typename T>
void SimProgrammer::GangWriteRun(const T* src, uint32_t n) {
    // Counted here for both ways below, because GangWrite counts bus cycles but not register
    // accesses.
    m_stats.register_accesses += n;
    // Precharge and per-socket data need GangWrite's full logic. An empty run must also leave
    // here, since the end of the fast path reads src[n - 1].
    if (m_precharge || m_data_sel || n == 0) {
        for (uint32_t k = 0; k < n; ++k) GangWrite(static_cast<uint16_t>(src[k]));
        return;
    }
    // GangWrite's plain case, n times: the lines do not change inside the
    // run, so the sockets taking part are those of its start.
    m_stats.bus_cycles += n;
    const uint8_t part = m_part;
    for (uint32_t k = 0; k < n; ++k) {
        // The clock moves inside the loop, before the chips are written, so that each chip sees
        // the same time as it would with single GangWrite calls.
        m_clock.ns += kCycleNs;
        const uint8_t v = static_cast<uint8_t>(src[k]);
        for (int s = 0; s < 4; ++s)
            if ((part >> s) & 1) m_chips[s]->Write(v);
    }
    // Nothing reads the latches during the run, so storing the last value once is enough. It is
    // kept in 16 bits although the chips got the low byte.
    m_latch.fill(static_cast<uint16_t>(src[n - 1]));
}

void SimProgrammer::WriteRepeat8(uint32_t addr, const uint8_t* src, uint32_t n) {
    if (addr != fpga_map::kGangPort) return hw::Bus::WriteRepeat8(addr, src, n);
    GangWriteRun(src, n);
}

void SimProgrammer::WriteRepeat16(uint32_t addr, const uint16_t* src, uint32_t n) {
    if (addr != fpga_map::kGangPort) return hw::Bus::WriteRepeat16(addr, src, n);
    GangWriteRun(src, n);
}

void SimProgrammer::ReadRepeat8(uint32_t addr, uint8_t* dst, uint32_t n) {
    if (addr != fpga_map::kSinglePort) return hw::Bus::ReadRepeat8(addr, dst, n);
    m_stats.register_accesses += n;
    for (uint32_t k = 0; k < n; ++k) dst[k] = static_cast<uint8_t>(SingleRead());
}

void SimProgrammer::ReadRepeat16(uint32_t addr, uint8_t* dst, uint32_t n) {
    if (addr != fpga_map::kSinglePort) return hw::Bus::ReadRepeat16(addr, dst, n);
    m_stats.register_accesses += n;
    // Stores the high byte first, so dst needs 2 * n bytes: a word of 0x12AB becomes 0x12, 0xAB.
    for (uint32_t k = 0; k < n; ++k, dst += 2) {
        const uint16_t v = SingleRead();
        dst[0] = static_cast<uint8_t>(v >> 8);
        dst[1] = static_cast<uint8_t>(v);
    }
}

// Sets each expected value and reads the gang port, stopping at the first mismatch. Returns its
// index with the failing sockets in *result, or n with 0 when the run matches. If src[2] differs
// on socket 1, the answer is 2 with *result 0x2; the chips have then put out three bytes, so a
// caller that goes on must start at src[3].
template <typename T>
uint32_t SimProgrammer::CompareRunAt(uint32_t value_addr, uint32_t result_addr, const T* src, uint32_t n,
                                     uint16_t* result) {
    // The compare value and gang port pair as Write16 and Read16 do them
    // without fault hooks; with faults every access takes its own way.
    if (value_addr != fpga_map::kCompValue || result_addr != fpga_map::kGangPort || m_faults_on)
        return CompareEach(value_addr, result_addr, src, n, result);
    for (uint32_t k = 0; k < n; ++k) {
        const uint16_t v = static_cast<uint16_t>(src[k]);
        m_stats.register_accesses += 2;
        Put16(kOffCompValue, v);
        m_comp_value = v;
        if (const uint16_t r = GangRead()) {
            *result = r;
            return k;
        }
    }
    *result = 0;
    return n;
}

uint32_t SimProgrammer::CompareRun8(uint32_t value_addr, uint32_t result_addr, const uint8_t* src, uint32_t n,
                                    uint16_t* result) {
    return CompareRunAt(value_addr, result_addr, src, n, result);
}

uint32_t SimProgrammer::CompareRun16(uint32_t value_addr, uint32_t result_addr, const uint16_t* src, uint32_t n,
                                     uint16_t* result) {
    return CompareRunAt(value_addr, result_addr, src, n, result);
}

uint32_t SimProgrammer::RegRead(uint32_t off, int width) {
    // The ports are handled first because reading them runs a bus cycle and moves the chips'
    // columns on. Registers of an absent group read as 0.
    ++m_stats.register_accesses;
    switch (off) {
    case kOffGang: return GangRead();
    case kOffSingle: return SingleRead();
    case kSmCtrl:
        // The run's status is kept apart in m_sm_status and merged in on reading. Registers are
        // big-endian, so a 16-bit read at kSmCtrl gives the upper half, and the status bits appear
        // in the half at kSmCtrl + 2. A timeout on socket 1 shows as 0x20.
        if (width == 4) return Get32(kSmCtrl) | m_sm_status;
        return Get16(kSmCtrl);
    case kSmCtrl + 2: return static_cast<uint16_t>(Get32(kSmCtrl) | m_sm_status);
    default: break;
    }
    if (IsSmRegister(off) && !m_has_sm) return 0;
    if (IsZxRegister(off) && !m_has_zx) return 0;
    if (width == 2) return Get16(off & ~1u);
    return Get32(off & ~3u);
}

void SimProgrammer::RegWrite(uint32_t off, uint32_t value, int width) {
    ++m_stats.register_accesses;
    switch (off) {
    case kOffGang: GangWrite(static_cast<uint16_t>(value)); return;
    case kOffSingle: return;
    case kOffVersion:
    case kOffVersion + 2: return;
    case kSmCtrl:
        // A 16-bit write is merged with the stored other half and then acts as a full write. This
        // does not repeat an earlier start, since SmCtrlWrite masks the start bits out before
        // storing.
        if (width == 4) SmCtrlWrite(value);
        else SmCtrlWrite((value & 0xFFFFu) << 16 | (Get32(kSmCtrl) & 0xFFFFu));
        return;
    case kSmCtrl + 2: SmCtrlWrite((Get32(kSmCtrl) & 0xFFFF0000u) | (value & 0xFFFFu)); return;
    default: break;
    }
    // Results are read-only: the read-back registers, the compare result and
    // the bit-error count.
    if (off - kOffReadback0 < 16 || off - kSmCompQ < 4 || off - kSmBitErr < 4) return;
    if (IsSmRegister(off) && !m_has_sm) return;
    if (IsZxRegister(off) && !m_has_zx) return;
    // Rounds down to the access width: a 32-bit write at offset 0x106 lands at 0x104.
    const uint32_t at = off & ~static_cast<uint32_t>(width - 1);
    if (!m_faults_on) {
        if (width == 2) Put16(at, static_cast<uint16_t>(value));
        else Put32(at, value);
    } else {
        uint8_t b[4];
        for (int i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
        Store(m_regs.data() + at, fpga_map::kFpgaBase + at, b, static_cast<uint32_t>(width));
    }
    // These registers feed UpdateLines; one that it newly reads must be added here, or the cached
    // lines go stale. The state machine's control register is refreshed by SmCtrlWrite. The other
    // cached values below are read back from the array rather than taken from value, so that a
    // fault in the stored bytes takes effect.
    if (at < kOffNandCtrl + 4 || (at >= kOffDutSel && at < kOffDutSel + 4) ||
        (at >= kOffNandMode && at < kOffNandMode + 4) || (at >= kOffIoCtrl && at < kOffIoCtrl + 4) ||
        (at >= kOffDutDataSel && at < kOffDutDataSel + 4))
        UpdateLines();
    else if (at == kZxBramAddr) m_load_addr = (Get32(kZxBramAddr) / 2) % kPageRamBytes;
    else if (at == kOffCompValue) m_comp_value = Get16(kOffCompValue);
    else if (at == kOffCompMask) m_comp_mask = Get16(kOffCompMask);
}

uint32_t SimProgrammer::MemRead(uint32_t off, int width) {
    ++m_stats.register_accesses;
    if (!m_has_sm) return 0;
    if (width == 2) return Get16(off & ~1u);
    return Get32(off & ~3u);
}

void SimProgrammer::MemWrite(uint32_t off, uint32_t value, int width) {
    ++m_stats.register_accesses;
    // Without the page state machine the design has no page memories: writes are counted and
    // dropped, and MemRead answers 0.
    if (!m_has_sm) return;
    const uint32_t at = off & ~static_cast<uint32_t>(width - 1);
    if (!m_faults_on) {
        if (width == 2) Put16(at, static_cast<uint16_t>(value));
        else Put32(at, value);
        return;
    }
    uint8_t b[4];
    for (int i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    Store(m_regs.data() + at, fpga_map::kFpgaBase + at, b, static_cast<uint32_t>(width));
}

uint32_t SimProgrammer::OtherRead(uint32_t addr, int width) {
    if (m_mc.Contains(addr)) return width == 4 ? m_mc.Read32(addr) : m_mc.Read16(addr);
    if (addr == m_mc.InternalBase() + 0x99C) {
        // The controller's 16-bit timer counts microseconds of device time;
        // reading it takes one.
        const uint16_t t = static_cast<uint16_t>(m_clock.ns / 1000);
        // Lets a host loop that waits on the timer make progress even if it does nothing else. The
        // count wraps at 65,536: at 70,000,000 ns it reads 4,464.
        m_clock.Advance(1000);
        return width == 4 ? uint32_t{t} << 16 : t;
    }
    if (m_has_zx && addr - kMsBase < m_ms_regs.size()) {
        const uint32_t off = (addr - kMsBase) & ~static_cast<uint32_t>(width - 1);
        uint32_t v = 0;
        // Builds the value from big-endian bytes and stops at the end of the register array, which
        // an access may overhang.
        for (int i = 0; i < width && off + i < m_ms_regs.size(); ++i) v = v << 8 | m_ms_regs[off + i];
        if (off == kOffMsCtrl && width == 4) {
            // Errors and busy are not in the stored bytes (MsCtrlWrite strips them); they are
            // added to a 32-bit read from their own fields.
            v |= m_ms_errors;
            if (m_ms_stuck_busy) v |= kMsBusy;
        }
        return v;
    }
    if (m_has_zx && addr - fpga_map::kStreamWindow < kPageRamBytes) {
        const uint32_t off = kPageRam + ((addr - fpga_map::kStreamWindow) & ~static_cast<uint32_t>(width - 1));
        return width == 2 ? Get16(off) : Get32(off);
    }
    ++m_stats.unmapped;
    return 0;
}

void SimProgrammer::OtherWrite(uint32_t addr, uint32_t value, int width) {
    if (m_mc.Contains(addr)) {
        if (width == 4) m_mc.Write32(addr, value);
        else m_mc.Write16(addr, static_cast<uint16_t>(value));
        return;
    }
    if (m_has_zx && addr - kMsBase < m_ms_regs.size()) {
        const uint32_t off = (addr - kMsBase) & ~static_cast<uint32_t>(width - 1);
        if (off == kOffMsCtrl && width == 4) {
            MsCtrlWrite(value);
            return;
        }
        uint8_t b[4];
        for (int i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
        // Clips an access that starts inside the register array but would run past its end.
        const uint32_t n =
            std::min<uint32_t>(static_cast<uint32_t>(width), static_cast<uint32_t>(m_ms_regs.size()) - off);
        Store(m_ms_regs.data() + off, kMsBase + off, b, n);
        return;
    }
    if (m_has_zx && addr - fpga_map::kStreamWindow < kPageRamBytes) {
        // Goes through MemWrite and so is counted and subject to faults, whereas reads of the
        // window are not counted.
        MemWrite(kPageRam + (addr - fpga_map::kStreamWindow), value, width);
        return;
    }
    ++m_stats.unmapped;
}

// ---------------------------------------------------------------- bus cycles

void SimProgrammer::GangWrite(uint16_t v) {
    ++m_stats.bus_cycles;
    m_clock.ns += kCycleNs;
    if (m_precharge) {
        // The data pins are pulsed: the value precharges the lines only.
        ++m_stats.precharges;
        // The chips get no cycle here. The value stays on the latches and is what a socket without
        // a driving chip reads back later.
        m_latch.fill(v);
        return;
    }
    if (!m_data_sel) {
        m_latch.fill(v);
        const uint8_t part = m_part;
        for (int s = 0; s < 4; ++s)
            if ((part >> s) & 1) m_chips[s]->Write(static_cast<uint8_t>(v));
        return;
    }
    // A socket whose select bit is set gets its own data register, the others the bus value: with
    // sel 0x2, socket 1 takes the register at kOffDutData0 + 4. Sockets that do not take part
    // still have their latch updated.
    const uint16_t sel = Get16(kOffDutDataSel);
    for (int s = 0; s < 4; ++s) {
        const uint16_t d = ((sel >> s) & 1) ? Get16(kOffDutData0 + 4 * s) : v;
        m_latch[s] = d;
        if ((m_part >> s) & 1) m_chips[s]->Write(static_cast<uint8_t>(d));
    }
}

uint16_t SimProgrammer::GangRead() {
    ++m_stats.bus_cycles;
    m_clock.ns += kCycleNs;
    const uint8_t active = m_active;
    const bool per_socket = m_per_socket_cmp;
    const uint16_t value = m_comp_value;
    // A set bit in the compare mask means that the bit is ignored.
    const uint16_t keep = static_cast<uint16_t>(~m_comp_mask);
    uint16_t result = 0;
    for (int s = 0; s < 4; ++s) {
        if (!((active >> s) & 1)) continue;
        // The chip is 8 bits wide, so it supplies the low byte and the high byte stays as last
        // driven. An active socket with no driving chip returns its whole latch and can therefore
        // match. With expected 0x00A5, mask 0xFF00 and 0x00A4 read on socket 2, the difference is
        // 1 and the result gets bit 0x4.
        const uint16_t v =
            ((m_part >> s) & 1) ? static_cast<uint16_t>((m_latch[s] & 0xFF00) | m_chips[s]->Read()) : m_latch[s];
        PutResult16(kOffReadback0 + 4 * s, v);
        const uint16_t expected = per_socket ? Get16(kOffDutData0 + 4 * s) : value;
        if ((v ^ expected) & keep) result |= static_cast<uint16_t>(1u << s);
    }
    return result;
}

uint16_t SimProgrammer::SingleRead() {
    ++m_stats.bus_cycles;
    m_clock.ns += kCycleNs;
    // Bits 8-9 choose the socket, whether it is active or not. The value is returned as it is: no
    // comparison takes place and the read-back registers stay unchanged.
    const int s = (Get16(kOffDutSel) >> 8) & 3;
    if ((m_drive >> s) & 1) return static_cast<uint16_t>((m_latch[s] & 0xFF00) | m_chips[s]->Read());
    return m_latch[s];
}

// ---------------------------------------------------------------- page state machine

void SimProgrammer::SmCtrlWrite(uint32_t v) {
    // Without the page state machine the register holds only the per-socket
    // compare switch of the register-driven engine.
    const uint32_t stored = v & (m_has_sm ? kSmCtrlWritable : kSmPerSocketCompare);
    if (!m_faults_on) {
        Put32(kSmCtrl, stored);
    } else {
        uint8_t b[4] = {static_cast<uint8_t>(stored >> 24), static_cast<uint8_t>(stored >> 16),
                        static_cast<uint8_t>(stored >> 8), static_cast<uint8_t>(stored)};
        Store(m_regs.data() + kSmCtrl, fpga_map::kFpgaBase + kSmCtrl, b, 4);
    }
    // Must come before a run, which copies m_part and m_active. It also picks up the per-socket
    // compare bit, which is part of this register.
    UpdateLines();
    if (!m_has_sm) return;
    // Reset wins over a start in the same write: it clears the results and returns without
    // running.
    if (v & kSmReset) {
        m_sm_status = 0;
        PutResult32(kSmCompQ, 0);
        PutResult32(kSmBitErr, 0);
        return;
    }
    // Taken from v because the stored value has lost its start bits. The run completes inside this
    // call, so the results are ready when the register write returns.
    const uint32_t start = v & (kSmStartProgram | kSmStartCompare1 | kSmStartCompare2);
    if (start) SmRun(start);
}

uint32_t SimProgrammer::SmAddrByte(bool second, uint32_t cycle, int socket) const {
    // The address RAM has one 32-bit word per address cycle and one byte in it per socket, socket
    // 0 lowest, so sockets can use different pages. The second set begins 8 words later: its cycle
    // 2 for socket 1 is bits 8-15 of the word at kAddrRam + 0x28.
    return (Get32(kAddrRam + (second ? 0x20 : 0) + 4 * cycle) >> (8 * socket)) & 0xFF;
}

void SimProgrammer::SmFetchData(bool second, uint32_t bytes, uint8_t* dst) const {
    // In x16 mode the offset registers count 16-bit words, hence the doubling below.
    const bool x16 = (Get32(kSmConfig) & 0x400) != 0;
    if (m_has_zx) {
        // The streaming design takes every page from its page RAM at the
        // stream offset, wrapping at the RAM's end.
        uint32_t at = (Get32(kZxOffset) * (x16 ? 2 : 1)) % kPageRamBytes;
        // SmRun limits bytes to the RAM's size, so this takes at most two turns: up to the RAM's
        // end, then from 0.
        for (uint32_t i = 0; i < bytes;) {
            const uint32_t n = std::min(bytes - i, kPageRamBytes - at);
            std::memcpy(dst + i, m_regs.data() + kPageRam + at, n);
            i += n;
            at = 0;
        }
        return;
    }
    // The second buffer: its own memory from revision 4 on, otherwise the
    // start field (bits 16-28) into the first buffer.
    uint32_t at = kBram1;
    if (second && m_revision >= 4) at = kBram3;
    else if (second) at += ((Get32(kSmStartAddr) >> 16) & 0x1FFF) * (x16 ? 2 : 1);
    // The copy stops at the end of the memory and the rest becomes 0xFF, which leaves a page's
    // bits unchanged when programmed.
    const uint32_t have = at < kMemEnd ? std::min(bytes, kMemEnd - at) : 0;
    std::memcpy(dst, m_regs.data() + at, have);
    std::memset(dst + have, 0xFF, bytes - have);
}

// Polls a limited number of times, so that a chip that stays busy ends as a timeout and not as an
// endless loop. The chip is left in status mode: a further Read gives the status again, and a read
// command is needed before page data comes out.
bool SimProgrammer::SmWaitReady(NandChip& chip) {
    chip.Command(nand_cmd::kStatus);
    for (uint32_t i = 0; i < m_sm_poll_limit; ++i)
        if (chip.Read() & kStatusReady) return true;
    return false;
}

// One run of the page state machine, as its registers set it up at the start.
struct SimProgrammer::SmPass {
    uint32_t naddr;
    // Whether a page read needs the confirm command after its address.
    bool two_byte_read;
    // A program run is followed at once by a read and compare.
    bool interleaved;
    // Selects the second address set and, outside the streaming design, the second data buffer.
    bool second;
    uint32_t bytes;
    uint8_t parts;   // sockets whose chip takes part
    uint8_t active;  // sockets the run is for
    uint8_t* page;
    uint64_t busy_delay_ns;
    // Bit s is set when socket s failed: a bad program status or a data mismatch.
    uint32_t comp_q = 0;
    // Four bits per socket, holding the count of wrong bits up to 15.
    uint32_t bit_err = 0;
    uint8_t timed_out = 0;
};

void SimProgrammer::SmRun(uint32_t start) {
    m_sm_status = 0;
    PutResult32(kSmCompQ, 0);
    PutResult32(kSmBitErr, 0);
    // A simulated hang reports busy and touches no chip. Busy stays until a reset write, or until
    // a start after the hang has been switched off.
    if (m_sm_hang) {
        m_sm_status = kSmBusy;
        return;
    }
    const uint32_t cfg = Get32(kSmConfig);
    const bool x16 = (cfg & 0x400) != 0;
    const uint32_t sa = Get32(kSmStartAddr);
    SmPass r{};
    // The field can hold up to 7, but an address has at most five cycles.
    r.naddr = std::min<uint32_t>(cfg & 7, 5);
    r.two_byte_read = (cfg & 0x10) != 0;
    r.interleaved = (cfg & 0x20) != 0;
    r.second = (sa & 0x20000000u) != 0;
    // The limit is the size of m_page and m_readback, so a large length register cannot overrun
    // either buffer.
    r.bytes = std::min<uint32_t>((sa & 0xFFFF) * (x16 ? 2 : 1), kPageRamBytes);
    r.parts = m_part;
    r.active = m_active;
    r.page = m_page.data();
    // The wait register counts 48 steps to a microsecond: 4,800 gives 100,000 ns. It is widened to
    // 64 bits before the multiplication so that large counts do not overflow.
    r.busy_delay_ns = (m_code != 0xF112 && m_revision >= 6) ? uint64_t{Get32(kSmBusyWait)} * 1000 / 48 : 0;
    SmFetchData(r.second, r.bytes, r.page);

    if (start & kSmStartProgram) {
        ++m_stats.sm_programs;
        SmProgramPass(r);
        // Sockets that timed out or failed to program are left out of the verify and keep their
        // first result. With active 0xF, timed_out 0x1 and comp_q 0x4, sockets 1 and 3 (0xA) are
        // compared.
        if (r.interleaved) SmComparePass(r, static_cast<uint8_t>(r.active & ~r.timed_out & ~r.comp_q), true);
    } else {
        ++m_stats.sm_compares;
        // kSmStartCompare1 reads the page first; without it the chips must already be in data
        // output, and the comparison goes on from their current column.
        SmComparePass(r, r.active, (start & kSmStartCompare1) != 0);
    }
    // Timeouts go to bits 4-7, one per socket, where RegRead merges them into the control
    // register.
    m_sm_status = uint32_t{r.timed_out} << 4;
    PutResult32(kSmCompQ, r.comp_q);
    PutResult32(kSmBitErr, r.bit_err);
}

void SimProgrammer::SmSendAddress(const SmPass& r, NandChip& chip, int s) {
    for (uint32_t c = 0; c < r.naddr; ++c) chip.Address(static_cast<uint8_t>(SmAddrByte(r.second, c, s)));
}

void SimProgrammer::SmDriveLatches(const SmPass& r, uint16_t v) {
    for (int s = 0; s < 4; ++s)
        if ((r.active >> s) & 1) m_latch[s] = v;
}

// Programs the page on the taking-part sockets and reads every active
// socket's status: a failed or refused (write-protected) program fails the
// socket; one that never gets ready times out.
void SimProgrammer::SmProgramPass(SmPass& r) {
    // Charged once, not per socket, because the chips are driven in parallel. Five address cycles
    // and 2,112 bytes make 2,118 cycles, or 52,950 ns; the confirm cycle is added to the clock
    // after the loop, while the cycle count includes it here.
    m_clock.ns += (1 + r.naddr + r.bytes) * kCycleNs;
    m_stats.bus_cycles += 2 + r.naddr + r.bytes;
    // Programming is started on all taking-part chips before one of them is polled, so their busy
    // times overlap and do not add up.
    for (int s = 0; s < 4; ++s) {
        if (!((r.parts >> s) & 1)) continue;
        NandChip& chip = *m_chips[s];
        chip.Command(nand_cmd::kProgram);
        SmSendAddress(r, chip, s);
        chip.DataInBulk(r.page, r.bytes);
        chip.Command(nand_cmd::kProgramConfirm);
    }
    m_clock.ns += kCycleNs + r.busy_delay_ns;
    SmDriveLatches(r, nand_cmd::kStatus);
    for (int s = 0; s < 4; ++s) {
        if (!((r.active >> s) & 1)) continue;
        uint8_t st;
        if ((r.parts >> s) & 1) {
            NandChip& chip = *m_chips[s];
            if (!SmWaitReady(chip)) {
                r.timed_out |= static_cast<uint8_t>(1u << s);
                continue;
            }
            // The chip is still in status mode, so this reads the final status after the ready
            // poll.
            st = chip.Read();
        } else {
            // A socket without a driving chip reads back the status command itself, 0x70. That has
            // the ready bit but not the not-protected bit 0x80, so the socket fails instead of
            // timing out.
            st = static_cast<uint8_t>(m_latch[s]);
            if (!(st & kStatusReady)) {
                r.timed_out |= static_cast<uint8_t>(1u << s);
                continue;
            }
        }
        if ((st & kStatusFail) || !(st & kStatusNotProtected)) r.comp_q |= 1u << s;
    }
}

// Compares what each socket outputs with the page; with `with_read` the
// page is read first (read command, address, confirm, ready wait). Active
// sockets whose chip does not drive (absent, off, chip enable high) read
// back what the machine last drove on their lines.
void SimProgrammer::SmComparePass(SmPass& r, uint8_t sockets, bool with_read) {
    const uint8_t working = sockets & r.parts;
    if (with_read) {
        // Silent sockets will read back 0x00, the command's value, and so fail against a page with
        // a non-zero byte.
        SmDriveLatches(r, nand_cmd::kRead);
        for (int s = 0; s < 4; ++s) {
            if (!((working >> s) & 1)) continue;
            NandChip& chip = *m_chips[s];
            chip.Command(nand_cmd::kRead);
            SmSendAddress(r, chip, s);
            if (r.two_byte_read) chip.Command(nand_cmd::kReadConfirm);
        }
        m_clock.ns += (r.naddr + 1 + (r.two_byte_read ? 1 : 0)) * kCycleNs;
        m_clock.ns += r.busy_delay_ns;
        for (int s = 0; s < 4; ++s) {
            if (!((working >> s) & 1)) continue;
            NandChip& chip = *m_chips[s];
            if (!SmWaitReady(chip)) {
                r.timed_out |= static_cast<uint8_t>(1u << s);
                continue;
            }
            // The ready wait left the chip in status mode; this command without an address
            // switches its output back to the page data. Without it the comparison would see
            // status bytes.
            chip.Command(nand_cmd::kRead);
        }
    }
    m_clock.ns += uint64_t{r.bytes} * kCycleNs;
    m_stats.bus_cycles += r.bytes;
    for (int s = 0; s < 4; ++s) {
        // Sockets that timed out have no valid data; their timeout bit is their result.
        if (!((sockets >> s) & 1) || ((r.timed_out >> s) & 1)) continue;
        uint8_t* got = m_readback.data();
        if ((working >> s) & 1) m_chips[s]->DataOutBulk(got, r.bytes);
        else std::memset(got, m_latch[s] & 0xFF, r.bytes);
        if (std::memcmp(got, r.page, r.bytes) == 0) continue;
        uint32_t errors = 0;
        // Counting can stop at 15 because the field saturates there; the last byte may overshoot,
        // hence the min below. Three wrong bits on socket 2 give comp_q 0x4 and bit_err 0x300.
        for (uint32_t i = 0; i < r.bytes && errors < 15; ++i)
            errors += PopCount8(static_cast<uint8_t>(got[i] ^ r.page[i]));
        r.comp_q |= 1u << s;
        r.bit_err |= std::min<uint32_t>(errors, 15) << (4 * s);
    }
}

// ---------------------------------------------------------------- stream

void SimProgrammer::SetStream(ByteSource* source) {
    // The source is used again by later seeks and loads, so it must outlive them. It may be null;
    // the page RAM is then filled with 0xFF.
    m_stream = source;
    StreamSeek(0);
}

// Copies in pieces that end at the RAM's end. With wrap the rest continues at 0; faults apply as
// they do for host writes.
void SimProgrammer::PageRamPut(uint32_t addr, const uint8_t* src, uint32_t n, bool wrap) {
    addr %= kPageRamBytes;
    for (uint32_t i = 0; i < n;) {
        const uint32_t k = std::min(n - i, kPageRamBytes - addr);
        if (m_faults_on) Store(m_regs.data() + kPageRam + addr, fpga_map::kFpgaBase + kPageRam + addr, src + i, k);
        else std::memcpy(m_regs.data() + kPageRam + addr, src + i, k);
        i += k;
        if (!wrap) break;  // without wrap mode the RAM's end stops a load
        addr = 0;
    }
}

// Preloads 0x2000 bytes from position into the buffer chosen by kMsBuffer, then sets the next load
// to continue both the stream and the RAM address right behind them. A seek to 0x10000 makes the
// next load start at stream position 0x12000. Answers false when there is no source.
bool SimProgrammer::StreamSeek(uint64_t position) {
    m_stream_pos = position;
    const uint32_t at = (MsCtrl() & kMsBuffer) ? 0x2000 : 0;
    uint8_t* buf = m_scratch.data();
    if (m_stream) m_stream->Read(position, buf, 0x2000);
    else std::memset(buf, 0xFF, 0x2000);
    PageRamPut(at, buf, 0x2000, true);
    m_stream_next = position + 0x2000;
    m_load_addr = (at + 0x2000) % kPageRamBytes;
    return m_stream != nullptr;
}

void SimProgrammer::MsCtrlWrite(uint32_t v) {
    const uint32_t stored = v & ~(kMsBusy | kMsErrors | kMsStartLoad);
    const uint8_t b[4] = {static_cast<uint8_t>(stored >> 24), static_cast<uint8_t>(stored >> 16),
                          static_cast<uint8_t>(stored >> 8), static_cast<uint8_t>(stored)};
    // Stored before the load starts, because StreamLoad takes the wrap setting from this register.
    Store(m_ms_regs.data() + kOffMsCtrl, fpga_map::kMsCtrl, b, 4);
    // The 6-bit field holds the number of 512-byte units minus one: 0 loads 512 bytes and 0x3F
    // loads 32,768, exactly the size of m_scratch. A wider field would need a larger buffer.
    if (v & kMsStartLoad) StreamLoad((((v >> 24) & 0x3F) + 1) * 512);
}

void SimProgrammer::StreamLoad(uint32_t bytes) {
    ++m_stream_loads;
    // Injected errors are ORed in and so add up over loads; the data is still transferred.
    m_ms_errors |= m_ms_error_inject;
    uint8_t* buf = m_scratch.data();
    if (m_stream) m_stream->Read(m_stream_next, buf, bytes);
    else std::memset(buf, 0xFF, bytes);
    const bool wrap = (MsCtrl() & kMsWrap) != 0;
    // Loading begins where the last seek or load ended, or at the address set through kZxBramAddr.
    PageRamPut(m_load_addr, buf, bytes, wrap);
    m_stream_next += bytes;
    m_load_addr = wrap ? (m_load_addr + bytes) % kPageRamBytes : std::min(m_load_addr + bytes, kPageRamBytes);
}

}  // namespace sim
