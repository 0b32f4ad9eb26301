// The controller board as far as the load module's board helper sees it.
//
// Mpc8xxMemoryController models the part of the MPC8xx internal registers the
// system reads and writes: the internal-register base (special-purpose
// register 638, IMMR: base in the top 16 bits, part and mask number in the
// low 16) and the memory controller's chip-select base and option registers
// BR0/OR0 .. BR7/OR7 at base + 0x100 + 8 x n and base + 0x104 + 8 x n. It is a
// small value class so the simulated programmer can embed it.
//
// ControllerBoard is the bus for tests of the board helper: the memory
// controller plus plain RAM-like 16- and 32-bit registers everywhere else.
#pragma once
#include <cstdint>
#include <unordered_map>

#include "platform/hw.h"

namespace board {

// Where the FPGA sits on this programmer (chip select 3 on a type-1 board,
// chip select 0 on a type-2 board) and the internal-register base.
constexpr uint32_t kFpgaBase = 0xFA400000u;
constexpr uint32_t kDefaultImmr = 0xFA200030u;  // base 0xFA200000, part/mask number 0x0030

// Option-register bits the board helper uses: wait states in bits 4-7 and
// the bit that an old memory-controller set-up leaves set.
constexpr uint32_t kOrWaitStateShift = 4;
constexpr uint32_t kOrWaitStateMask = 0xF0u;
constexpr uint32_t kOrPatchBit = 0x8000u;

class Mpc8xxMemoryController {
public:
    static constexpr uint32_t kRegsOffset = 0x100;  // BR0
    static constexpr uint32_t kRegsBytes = 0x40;    // BR0 .. OR7
    static constexpr int kChipSelects = 8;

    explicit Mpc8xxMemoryController(uint32_t immr = kDefaultImmr) : m_immr(immr) {}

    uint32_t Immr() const { return m_immr; }
    void SetImmr(uint32_t immr) { m_immr = immr; }
    uint32_t InternalBase() const { return m_immr & 0xFFFF0000u; }

    // True for an address of a chip-select register.
    bool Contains(uint32_t addr) const { return addr - (InternalBase() + kRegsOffset) < kRegsBytes; }
    uint32_t Read32(uint32_t addr) const;
    void Write32(uint32_t addr, uint32_t value);
    uint16_t Read16(uint32_t addr) const;
    void Write16(uint32_t addr, uint16_t value);

    uint32_t Br(int cs) const { return m_br[cs & 7]; }
    uint32_t Or(int cs) const { return m_or[cs & 7]; }
    void SetBr(int cs, uint32_t v) { m_br[cs & 7] = v; }
    void SetOr(int cs, uint32_t v) { m_or[cs & 7] = v; }

    // Sets up the chip selects as a board of the given type does:
    // 1: the FPGA on chip select 3 (boot flash on chip select 0),
    // 2: the FPGA on chip select 0,
    // anything else: no chip select maps the FPGA.
    // The FPGA's option register gets the wait states and, when asked, the
    // patch bit; its other bits are set too, so that tests see them kept.
    void ConfigureBoard(int type, uint32_t wait_states, bool patch_bit = false);

    // Wait states of the FPGA's option register on a board of the type
    // (bits 4-7 of OR3 on type 1, OR0 on type 2; 0 otherwise).
    uint32_t FpgaWaitStates(int type) const;

private:
    uint32_t m_immr;
    uint32_t m_br[kChipSelects] = {};
    uint32_t m_or[kChipSelects] = {};
};

class ControllerBoard : public hw::Bus {
public:
    explicit ControllerBoard(int type = 1, uint32_t wait_states = 3, bool patch_bit = false) {
        m_mc.ConfigureBoard(type, wait_states, patch_bit);
    }

    Mpc8xxMemoryController& MemoryController() { return m_mc; }

    uint32_t Read32(uint32_t addr) override;
    void Write32(uint32_t addr, uint32_t value) override;
    uint16_t Read16(uint32_t addr) override;
    void Write16(uint32_t addr, uint16_t value) override;
    uint32_t ReadSpr(uint32_t spr) override { return spr == 638 ? m_mc.Immr() : 0; }

    // Direct access to the RAM-like registers (no bus cycle counted).
    uint16_t Peek16(uint32_t addr) const;
    void Poke16(uint32_t addr, uint16_t value);
    uint32_t Peek32(uint32_t addr) const;
    void Poke32(uint32_t addr, uint32_t value);
    unsigned Writes() const { return m_writes; }

private:
    Mpc8xxMemoryController m_mc;
    std::unordered_map<uint32_t, uint16_t> m_regs;  // 16-bit cells by even address
    unsigned m_writes = 0;
};

}  // namespace board
