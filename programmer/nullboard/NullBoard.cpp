#include "programmer/nullboard/NullBoard.h"

#include <cstring>

#include "platform/fpga_map.h"

namespace nullboard {

namespace {

constexpr uint32_t kFpgaBytes = 0x1C800;  // register block, page buffers, address RAM, stream page RAM
constexpr uint32_t kPageRam = 0x18000;    // stream page RAM inside the block
constexpr uint32_t kPageRamBytes = 0x4800;
constexpr uint32_t kStreamRegs = 0xFA800200u;  // mass-storage stream registers
constexpr uint32_t kStreamRegsBytes = 0x100;
constexpr uint32_t kTimerOff = 0x99C;  // from the internal-register base

constexpr uint32_t kOffVersion = fpga_map::kFpgaVersion - fpga_map::kFpgaBase;
constexpr uint32_t kOffGang = fpga_map::kGangPort - fpga_map::kFpgaBase;
constexpr uint32_t kOffSingle = fpga_map::kSinglePort - fpga_map::kFpgaBase;
constexpr uint32_t kOffCompValue = fpga_map::kCompValue - fpga_map::kFpgaBase;
constexpr uint32_t kOffReadback0 = fpga_map::kDutReadback0 - fpga_map::kFpgaBase;
constexpr uint32_t kOffNandCtrl = fpga_map::kNandCtrl - fpga_map::kFpgaBase;
constexpr uint32_t kOffDutSel = fpga_map::kDutSel - fpga_map::kFpgaBase;
constexpr uint32_t kNandCtrlCle = 0x10;
constexpr uint32_t kOffSmCtrl = 0x80;
constexpr uint32_t kOffSmCompQ = 0x8C;
constexpr uint32_t kOffSmBitErr = 0xA4;

constexpr uint32_t kSmStatus = 0xF1;  // busy and the socket time-outs
constexpr uint32_t kSmStarts = 0x100 | 0x200 | 0x400;
constexpr uint32_t kMsStatus = 0x400 | 0x800 | 0x1000 | 0x2000;  // busy and the error flags
constexpr uint32_t kOffMsCtrl = 0x18;                            // 0xFA800218

}  // namespace

NullBoard::NullBoard() : NullBoard(Config{}) {}

NullBoard::NullBoard(const Config& config)
    : m_config(config), m_version(0), m_fpga(kFpgaBytes, 0), m_stream_regs(kStreamRegsBytes, 0) {
    m_mc.ConfigureBoard(config.board_type, config.wait_states);
    SetGeneration(config.fpga_code, config.fpga_revision);
    Put(&m_fpga[kOffDutSel], uint32_t{config.sockets & 0xFu} << 12, 2);
}

void NullBoard::SetGeneration(uint16_t code, uint8_t revision) {
    m_config.fpga_code = code;
    m_config.fpga_revision = revision;
    m_version = uint32_t{revision} << 24 | code;
}

NullBoard::Area NullBoard::Locate(uint32_t addr, uint32_t* off) const {
    if (addr - fpga_map::kFpgaBase < kFpgaBytes) {
        *off = addr - fpga_map::kFpgaBase;
        return Area::Fpga;
    }
    if (addr - fpga_map::kStreamWindow < kPageRamBytes) {
        *off = kPageRam + (addr - fpga_map::kStreamWindow);
        return Area::Fpga;
    }
    if (addr - kStreamRegs < kStreamRegsBytes) {
        *off = addr - kStreamRegs;
        return Area::Stream;
    }
    if (addr - m_mc.InternalBase() < 0x10000) {
        *off = addr - m_mc.InternalBase();
        return Area::Internal;
    }
    return Area::None;
}

void NullBoard::CountCommand(uint32_t value) {
    switch (value & 0xFF) {
    case 0x10: ++m_stats.programs; break;
    case 0x30: ++m_stats.reads; break;
    case 0xD0: ++m_stats.erases; break;
    default: break;
    }
}

uint32_t NullBoard::FpgaRead(uint32_t off, int width) {
    // The FPGA decodes whole registers: a 32-bit register read with a 16-bit
    // access answers the half the address selects; memories are byte-addressed.
    if (off + width > kFpgaBytes) return 0;
    switch (off & ~3u) {
    case kOffVersion & ~3u: {
        const uint32_t v = m_version;
        return width == 4 ? v : static_cast<uint16_t>((off & 2) ? v : v >> 16);
    }
    case kOffGang & ~3u:
        if ((off & ~1u) == kOffGang) {
            ++m_stats.compares;
            return 0;  // every socket equal
        }
        break;
    case kOffSingle & ~3u:
        if ((off & ~1u) == kOffSingle) {
            ++m_stats.single_reads;
            return width == 4 ? 0xFFFFFFFFu : 0xFFFFu;  // erased
        }
        break;
    case kOffSmCtrl: {
        const uint32_t v = Get(&m_fpga[kOffSmCtrl], 4) & ~kSmStatus;
        return width == 4 ? v : static_cast<uint16_t>((off & 2) ? v : v >> 16);
    }
    case kOffSmCompQ:
    case kOffSmBitErr: return 0;
    default: break;
    }
    if (off - kOffReadback0 < 16 && (off & 3) == 0) return Get(&m_fpga[kOffCompValue], 2);
    return Get(&m_fpga[off], width);
}

void NullBoard::FpgaWrite(uint32_t off, uint32_t value, int width) {
    if (off + width > kFpgaBytes) return;
    switch (off & ~3u) {
    case kOffVersion & ~3u:
    case kOffSmCompQ:
    case kOffSmBitErr: return;  // read-only
    case kOffGang & ~3u:
        if ((off & ~1u) == kOffGang) {
            ++m_stats.gang_writes;
            if (m_fpga[kOffNandCtrl + 3] & kNandCtrlCle) CountCommand(value);
            return;  // a cycle on the sockets; nothing is kept
        }
        break;
    case kOffSmCtrl:
        if (width == 4) {
            // The start bits are commands: each one written starts a
            // transfer, which is done at once, and none of them stays set.
            if (value & 0x100) ++m_stats.sm_programs;
            if (value & 0x600) ++m_stats.sm_compares;
            value &= ~kSmStarts;  // start bits act and do not stay
        }
        break;
    default: break;
    }
    Put(&m_fpga[off], value, width);
}

uint32_t NullBoard::Read32(uint32_t addr) {
    ++m_stats.accesses;
    uint32_t off = 0;
    switch (Locate(addr, &off)) {
    case Area::Fpga: return FpgaRead(off, 4);
    case Area::Stream:
        if (off + 4 > kStreamRegsBytes) return 0;
        return Get(&m_stream_regs[off], 4) & (off == kOffMsCtrl ? ~kMsStatus : ~0u);
    case Area::Internal:
        if (m_mc.Contains(addr)) return m_mc.Read32(addr);
        return 0;
    case Area::None: break;
    }
    return 0;
}

uint16_t NullBoard::Read16(uint32_t addr) {
    ++m_stats.accesses;
    uint32_t off = 0;
    switch (Locate(addr, &off)) {
    case Area::Fpga: return static_cast<uint16_t>(FpgaRead(off, 2));
    case Area::Stream: {
        if (off + 2 > kStreamRegsBytes) return 0;
        uint32_t v = Get(&m_stream_regs[off], 2);
        if ((off & ~3u) == kOffMsCtrl) v &= (off & 2) ? (kMsStatus & 0xFFFF) ^ 0xFFFF : 0xFFFF;
        return static_cast<uint16_t>(v);
    }
    case Area::Internal:
        if (off == kTimerOff) return m_timer++;
        if (m_mc.Contains(addr)) return m_mc.Read16(addr);
        return 0;
    case Area::None: break;
    }
    return 0;
}

void NullBoard::Write32(uint32_t addr, uint32_t value) {
    ++m_stats.accesses;
    uint32_t off = 0;
    switch (Locate(addr, &off)) {
    case Area::Fpga: FpgaWrite(off, value, 4); break;
    case Area::Stream:
        if (off + 4 <= kStreamRegsBytes) Put(&m_stream_regs[off], value, 4);
        break;
    case Area::Internal:
        if (m_mc.Contains(addr)) m_mc.Write32(addr, value);
        break;
    case Area::None: break;
    }
}

bool NullBoard::BlockInMemory(uint32_t addr, uint32_t words, uint32_t* off) const {
    if (Locate(addr, off) != Area::Fpga) return false;
    return *off >= 0x10000 && uint64_t{words} * 4 <= kFpgaBytes - *off;
}

void NullBoard::WriteBlock32(uint32_t addr, const uint8_t* src, uint32_t words) {
    uint32_t off = 0;
    if (!BlockInMemory(addr, words, &off)) return hw::Bus::WriteBlock32(addr, src, words);
    m_stats.accesses += words;
    std::memcpy(&m_fpga[off], src, size_t{words} * 4);  // big-endian words: the buffer's byte order
}

void NullBoard::ReadBlock32(uint32_t addr, uint8_t* dst, uint32_t words) {
    uint32_t off = 0;
    if (!BlockInMemory(addr, words, &off)) return hw::Bus::ReadBlock32(addr, dst, words);
    m_stats.accesses += words;
    std::memcpy(dst, &m_fpga[off], size_t{words} * 4);
}

template <typename T>
void NullBoard::GangWriteRun(const T* src, uint32_t n) {
    m_stats.accesses += n;
    m_stats.gang_writes += n;
    // Commands among them only while CLE is high.
    if (m_fpga[kOffNandCtrl + 3] & kNandCtrlCle)
        for (uint32_t k = 0; k < n; ++k) CountCommand(src[k]);
}

void NullBoard::WriteRepeat8(uint32_t addr, const uint8_t* src, uint32_t n) {
    if (addr != fpga_map::kGangPort) return hw::Bus::WriteRepeat8(addr, src, n);
    GangWriteRun(src, n);
}

void NullBoard::WriteRepeat16(uint32_t addr, const uint16_t* src, uint32_t n) {
    if (addr != fpga_map::kGangPort) return hw::Bus::WriteRepeat16(addr, src, n);
    GangWriteRun(src, n);
}

void NullBoard::ReadRepeat8(uint32_t addr, uint8_t* dst, uint32_t n) {
    if (addr != fpga_map::kSinglePort) return hw::Bus::ReadRepeat8(addr, dst, n);
    m_stats.accesses += n;
    m_stats.single_reads += n;
    std::memset(dst, 0xFF, n);
}

void NullBoard::ReadRepeat16(uint32_t addr, uint8_t* dst, uint32_t n) {
    if (addr != fpga_map::kSinglePort) return hw::Bus::ReadRepeat16(addr, dst, n);
    m_stats.accesses += n;
    m_stats.single_reads += n;
    std::memset(dst, 0xFF, size_t{n} * 2);
}

template <typename T>
uint32_t NullBoard::CompareRunAt(uint32_t value_addr, uint32_t result_addr, const T* src, uint32_t n,
                                 uint16_t* result) {
    if (value_addr != fpga_map::kCompValue || result_addr != fpga_map::kGangPort)
        return CompareEach(value_addr, result_addr, src, n, result);
    // Every compare is equal: the run goes to its end, the compare value
    // register keeping its last element.
    m_stats.accesses += 2 * uint64_t{n};
    m_stats.compares += n;
    if (n) Put(&m_fpga[kOffCompValue], static_cast<uint16_t>(src[n - 1]), 2);
    *result = 0;
    return n;
}

uint32_t NullBoard::CompareRun8(uint32_t value_addr, uint32_t result_addr, const uint8_t* src, uint32_t n,
                                uint16_t* result) {
    return CompareRunAt(value_addr, result_addr, src, n, result);
}

uint32_t NullBoard::CompareRun16(uint32_t value_addr, uint32_t result_addr, const uint16_t* src, uint32_t n,
                                 uint16_t* result) {
    return CompareRunAt(value_addr, result_addr, src, n, result);
}

void NullBoard::Write16(uint32_t addr, uint16_t value) {
    ++m_stats.accesses;
    uint32_t off = 0;
    switch (Locate(addr, &off)) {
    case Area::Fpga: FpgaWrite(off, value, 2); break;
    case Area::Stream:
        if (off + 2 <= kStreamRegsBytes) Put(&m_stream_regs[off], value, 2);
        break;
    case Area::Internal:
        if (m_mc.Contains(addr)) m_mc.Write16(addr, value);
        break;
    case Area::None: break;
    }
}

}  // namespace nullboard
