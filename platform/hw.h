// Hardware access: the controller's bus as 32-bit addresses.
//
// The system's code addresses registers, ports and block RAMs by 32-bit bus
// address (it masks and offsets them), never by pointer. Every access goes
// through these functions. On the target they would be volatile loads and
// stores; here they dispatch to the board model installed with hw::SetBus.
#pragma once
#include <cstdint>

namespace hw {

// A device on the bus. The simulated programmer, the null board and test
// doubles implement it. Accesses are big-endian by definition of the bus:
// a 16-bit or 32-bit value is a value, not bytes in memory.
class Bus {
public:
    virtual ~Bus() = default;
    virtual uint32_t Read32(uint32_t addr) = 0;
    virtual void Write32(uint32_t addr, uint32_t value) = 0;
    virtual uint16_t Read16(uint32_t addr) = 0;
    virtual void Write16(uint32_t addr, uint16_t value) = 0;
    virtual uint8_t Read8(uint32_t addr) { return static_cast<uint8_t>(Read16(addr & ~1u) >> ((addr & 1u) ? 0 : 8)); }
    // A byte drives its own lane: the even address is the high byte.
    virtual void Write8(uint32_t addr, uint8_t value) {
        Write16(addr & ~1u, static_cast<uint16_t>((addr & 1u) ? value : value << 8));
    }
    // A block-RAM fill: `words` 32-bit words from src, each taken from four
    // bytes most significant first (buffer order), to consecutive addresses
    // from addr. The same bus cycles as that many Write32 calls, which is
    // what the default does; a board whose memory is plain RAM copies.
    virtual void WriteBlock32(uint32_t addr, const uint8_t* src, uint32_t words) {
        for (uint32_t i = 0; i < words; ++i, src += 4)
            Write32(addr + 4 * i, uint32_t{src[0]} << 24 | uint32_t{src[1]} << 16 | uint32_t{src[2]} << 8 | src[3]);
    }
    // Special-purpose register read (mfspr); 638 is the internal-register base.
    virtual uint32_t ReadSpr(uint32_t spr) = 0;
};

// Installs the board; nullptr removes it. Without a board, reads answer 0
// and writes are dropped.
void SetBus(Bus* bus);
Bus* GetBus();

namespace detail { extern Bus* g_bus; }

inline uint32_t Read32(uint32_t addr) { return detail::g_bus ? detail::g_bus->Read32(addr) : 0; }
inline void Write32(uint32_t addr, uint32_t v) { if (detail::g_bus) detail::g_bus->Write32(addr, v); }
inline uint16_t Read16(uint32_t addr) { return detail::g_bus ? detail::g_bus->Read16(addr) : 0; }
inline void Write16(uint32_t addr, uint16_t v) { if (detail::g_bus) detail::g_bus->Write16(addr, v); }
inline uint8_t Read8(uint32_t addr) { return detail::g_bus ? detail::g_bus->Read8(addr) : 0; }
inline void Write8(uint32_t addr, uint8_t v) { if (detail::g_bus) detail::g_bus->Write8(addr, v); }
inline void WriteBlock32(uint32_t addr, const uint8_t* src, uint32_t words) {
    if (detail::g_bus) detail::g_bus->WriteBlock32(addr, src, words);
}
inline uint32_t ReadSpr(uint32_t spr) { return detail::g_bus ? detail::g_bus->ReadSpr(spr) : 0; }

// Read-modify-write helpers used for register bit fields.
inline void Set16(uint32_t a, uint16_t bits) { Write16(a, static_cast<uint16_t>(Read16(a) | bits)); }
inline void Clear16(uint32_t a, uint16_t bits) { Write16(a, static_cast<uint16_t>(Read16(a) & ~bits)); }
inline void Set32(uint32_t a, uint32_t bits) { Write32(a, Read32(a) | bits); }
inline void Clear32(uint32_t a, uint32_t bits) { Write32(a, Read32(a) & ~bits); }

}  // namespace hw
