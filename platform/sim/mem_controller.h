// The MPC8xx internal registers the board helper uses: the internal-register
// base (special-purpose register 638, IMMR: base in the top 16 bits, part and
// mask number in the low 16) and the memory controller's chip-select base and
// option registers BR0/OR0 .. BR7/OR7 at base + 0x100 + 8n and
// base + 0x104 + 8n.
#pragma once
#include <cstdint>

namespace sim {

class MemController {
public:
    static constexpr uint32_t kDefaultImmr = 0xFA200030u;  // base 0xFA200000, part/mask number 0x0030
    static constexpr uint32_t kRegsOffset = 0x100;
    static constexpr uint32_t kRegsBytes = 0x40;

    uint32_t Immr() const { return m_immr; }
    uint32_t InternalBase() const { return m_immr & 0xFFFF0000u; }
    bool Contains(uint32_t addr) const { return addr - (InternalBase() + kRegsOffset) < kRegsBytes; }

    uint32_t Read32(uint32_t addr) const {
        const uint32_t off = addr - (InternalBase() + kRegsOffset);
        const uint32_t i = (off >> 3) & 7;
        return (off & 4) ? m_or[i] : m_br[i];
    }
    void Write32(uint32_t addr, uint32_t v) {
        const uint32_t off = addr - (InternalBase() + kRegsOffset);
        const uint32_t i = (off >> 3) & 7;
        ((off & 4) ? m_or[i] : m_br[i]) = v;
    }
    uint16_t Read16(uint32_t addr) const {
        const uint32_t w = Read32(addr & ~3u);
        return static_cast<uint16_t>((addr & 2) ? w : w >> 16);
    }
    void Write16(uint32_t addr, uint16_t v) {
        uint32_t w = Read32(addr & ~3u);
        w = (addr & 2) ? ((w & 0xFFFF0000u) | v) : ((w & 0xFFFFu) | uint32_t{v} << 16);
        Write32(addr & ~3u, w);
    }

    uint32_t Br(int cs) const { return m_br[cs & 7]; }
    uint32_t Or(int cs) const { return m_or[cs & 7]; }

    // Type 1: the FPGA (0xFA400000) on chip select 3, boot flash on chip
    // select 0; type 2: the FPGA on chip select 0; otherwise no chip select
    // maps the FPGA. The FPGA's option register holds the wait states in
    // bits 4-7 and, when asked, bit 15 of an old set-up.
    void ConfigureBoard(int type, uint32_t wait_states, bool patch_bit = false) {
        for (int i = 0; i < 8; ++i) m_br[i] = m_or[i] = 0;
        const uint32_t fpga_br = 0xFA400001u;  // base, valid
        const uint32_t fpga_or = 0xFFFF0000u | ((wait_states & 0xF) << 4) | (patch_bit ? 0x8000u : 0) | 0x6u;
        if (type == 1) {
            m_br[0] = 0xFE000001u;
            m_or[0] = 0xFE000000u | 0x40u;
            m_br[3] = fpga_br;
            m_or[3] = fpga_or;
        } else if (type == 2) {
            m_br[0] = fpga_br;
            m_or[0] = fpga_or;
        }
    }

private:
    uint32_t m_immr = kDefaultImmr;
    uint32_t m_br[8] = {};
    uint32_t m_or[8] = {};
};

}  // namespace sim
