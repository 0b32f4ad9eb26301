/*
 * Models a board's 16- and 32-bit bus accesses: addresses the memory controller claims go to its
 * chip-select register pairs, the rest to a sparse map of 16-bit cells. Both sides are big-endian,
 * so the upper half of a word sits at the lower address. ConfigureBoard loads the pairs for a
 * board type, and FpgaWaitStates must be given that same type to look in the right pair.
 */
#include "platform/board.h"

namespace board {

uint32_t Mpc8xxMemoryController::Read32(uint32_t addr) const {
    // Unsigned subtraction wraps for an address below the registers, so the single bound check
    // rejects both sides. Each pair takes 8 bytes, BR first: offset 0x1C gives chip select 3 and
    // its OR.
    const uint32_t off = (addr - (InternalBase() + kRegsOffset)) & ~3u;
    if (off >= kRegsBytes) return 0;
    const int cs = static_cast<int>(off / 8);
    return (off & 4) ? m_or[cs] : m_br[cs];
}

void Mpc8xxMemoryController::Write32(uint32_t addr, uint32_t value) {
    const uint32_t off = (addr - (InternalBase() + kRegsOffset)) & ~3u;
    if (off >= kRegsBytes) return;
    const int cs = static_cast<int>(off / 8);
    if (off & 4) m_or[cs] = value;
    else m_br[cs] = value;
}

uint16_t Mpc8xxMemoryController::Read16(uint32_t addr) const {
    const uint32_t word = Read32(addr & ~3u);
    return static_cast<uint16_t>((addr & 2) ? word : word >> 16);
}

void Mpc8xxMemoryController::Write16(uint32_t addr, uint16_t value) {
    const uint32_t a = addr & ~3u;
    // The other half must survive: writing 0xABCD at offset 2 over 0x11223344 stores 0x1122ABCD.
    uint32_t word = Read32(a);
    if (addr & 2) word = (word & 0xFFFF0000u) | value;
    else word = (word & 0x0000FFFFu) | (static_cast<uint32_t>(value) << 16);
    Write32(a, word);
}

void Mpc8xxMemoryController::ConfigureBoard(int type, uint32_t wait_states, bool patch_bit) {
    for (int i = 0; i < kChipSelects; ++i) m_br[i] = m_or[i] = 0;
    // Wait states too large for the field lose their upper bits to the mask rather than spilling
    // into neighbouring bits.
    const uint32_t fpga_or =
        0xFFFF0006u | ((wait_states << kOrWaitStateShift) & kOrWaitStateMask) | (patch_bit ? kOrPatchBit : 0u);
    const uint32_t flash_br = 0xFE000001u;  // boot flash, valid
    const uint32_t flash_or = 0xFF800D54u;
    switch (type) {
    case 1:
        m_br[0] = flash_br;
        m_or[0] = flash_or;
        m_br[3] = kFpgaBase | 1u;
        m_or[3] = fpga_or;
        break;
    case 2:
        m_br[0] = kFpgaBase | 1u;
        m_or[0] = fpga_or;
        m_br[3] = 0xF0000001u;
        m_or[3] = 0xFFFF0000u;
        break;
    default:
        m_br[0] = flash_br;
        m_or[0] = flash_or;
        m_br[3] = 0xF0000001u;
        m_or[3] = fpga_or;
        break;
    }
}

uint32_t Mpc8xxMemoryController::FpgaWaitStates(int type) const {
    const int cs = type == 1 ? 3 : type == 2 ? 0 : -1;
    // Types other than 1 and 2 answer 0 without reading a register.
    if (cs < 0) return 0;
    return (m_or[cs] & kOrWaitStateMask) >> kOrWaitStateShift;
}

uint16_t ControllerBoard::Peek16(uint32_t addr) const {
    // Bit 0 is dropped, so odd addresses share the even cell. Looking up with find keeps reads
    // from adding cells; an unwritten one reads 0.
    auto it = m_regs.find(addr & ~1u);
    return it == m_regs.end() ? 0 : it->second;
}

void ControllerBoard::Poke16(uint32_t addr, uint16_t value) { m_regs[addr & ~1u] = value; }

uint32_t ControllerBoard::Peek32(uint32_t addr) const {
    return (static_cast<uint32_t>(Peek16(addr)) << 16) | Peek16(addr + 2);
}

void ControllerBoard::Poke32(uint32_t addr, uint32_t value) {
    Poke16(addr, static_cast<uint16_t>(value >> 16));
    Poke16(addr + 2, static_cast<uint16_t>(value));
}

uint32_t ControllerBoard::Read32(uint32_t addr) {
    if (m_mc.Contains(addr)) return m_mc.Read32(addr);
    return Peek32(addr);
}

void ControllerBoard::Write32(uint32_t addr, uint32_t value) {
    // Counts once per bus write, although Poke32 stores two cells; direct pokes are not counted.
    ++m_writes;
    if (m_mc.Contains(addr)) {
        m_mc.Write32(addr, value);
        return;
    }
    Poke32(addr, value);
}

uint16_t ControllerBoard::Read16(uint32_t addr) {
    if (m_mc.Contains(addr)) return m_mc.Read16(addr);
    return Peek16(addr);
}

void ControllerBoard::Write16(uint32_t addr, uint16_t value) {
    ++m_writes;
    if (m_mc.Contains(addr)) {
        m_mc.Write16(addr, value);
        return;
    }
    Poke16(addr, value);
}

}  // namespace board
