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
    // A block-RAM read: `words` 32-bit reads from consecutive addresses from
    // addr, each value stored into four bytes of dst most significant first
    // (buffer order). The same bus cycles as that many Read32 calls.
    virtual void ReadBlock32(uint32_t addr, uint8_t* dst, uint32_t words) {
        for (uint32_t i = 0; i < words; ++i, dst += 4) {
            const uint32_t v = Read32(addr + 4 * i);
            dst[0] = static_cast<uint8_t>(v >> 24);
            dst[1] = static_cast<uint8_t>(v >> 16);
            dst[2] = static_cast<uint8_t>(v >> 8);
            dst[3] = static_cast<uint8_t>(v);
        }
    }
    // A run of data cycles through one port: n 16-bit writes to addr, in
    // buffer order; WriteRepeat8 writes each byte in the low half (high half
    // 0). The same bus cycles as that many Write16 calls.
    virtual void WriteRepeat8(uint32_t addr, const uint8_t* src, uint32_t n) { WriteEach(addr, src, n); }
    virtual void WriteRepeat16(uint32_t addr, const uint16_t* src, uint32_t n) { WriteEach(addr, src, n); }
    // A run of data reads through one port: n 16-bit reads of addr, in
    // buffer order; ReadRepeat8 keeps the low byte of each, ReadRepeat16
    // both bytes, most significant first (dst holds 2n bytes). The same bus
    // cycles as that many Read16 calls.
    virtual void ReadRepeat8(uint32_t addr, uint8_t* dst, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) dst[k] = static_cast<uint8_t>(Read16(addr));
    }
    virtual void ReadRepeat16(uint32_t addr, uint8_t* dst, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k, dst += 2) {
            const uint16_t v = Read16(addr);
            dst[0] = static_cast<uint8_t>(v >> 8);
            dst[1] = static_cast<uint8_t>(v);
        }
    }
    // A run of compare cycles: for each element k in buffer order, a 16-bit
    // write of it to value_addr (bytes in the low half), then a 16-bit read
    // of result_addr. The run stops after the first read that answers
    // non-zero: the answer is the index of that element, with the read's
    // value in *result; a run without one answers n with *result 0. The
    // same bus cycles as the Write16 and Read16 calls of those elements.
    virtual uint32_t CompareRun8(uint32_t value_addr, uint32_t result_addr, const uint8_t* src, uint32_t n,
                                 uint16_t* result) {
        return CompareEach(value_addr, result_addr, src, n, result);
    }
    virtual uint32_t CompareRun16(uint32_t value_addr, uint32_t result_addr, const uint16_t* src, uint32_t n,
                                  uint16_t* result) {
        return CompareEach(value_addr, result_addr, src, n, result);
    }
    // Special-purpose register read (mfspr); 638 is the internal-register base.
    virtual uint32_t ReadSpr(uint32_t spr) = 0;

protected:
    // The runs as single accesses, for a board that has no faster way.
    template <typename T>
    void WriteEach(uint32_t addr, const T* src, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) Write16(addr, src[k]);
    }
    template <typename T>
    uint32_t CompareEach(uint32_t value_addr, uint32_t result_addr, const T* src, uint32_t n, uint16_t* result) {
        for (uint32_t k = 0; k < n; ++k) {
            Write16(value_addr, src[k]);
            if (const uint16_t r = Read16(result_addr)) {
                *result = r;
                return k;
            }
        }
        *result = 0;
        return n;
    }
};

// Installs the board; nullptr removes it. Without a board, reads answer 0
// and writes are dropped.
void SetBus(Bus* bus);
Bus* GetBus();

namespace detail {
extern Bus* g_bus;
}

inline uint32_t Read32(uint32_t addr) { return detail::g_bus ? detail::g_bus->Read32(addr) : 0; }
inline void Write32(uint32_t addr, uint32_t v) {
    if (detail::g_bus) detail::g_bus->Write32(addr, v);
}
inline uint16_t Read16(uint32_t addr) { return detail::g_bus ? detail::g_bus->Read16(addr) : 0; }
inline void Write16(uint32_t addr, uint16_t v) {
    if (detail::g_bus) detail::g_bus->Write16(addr, v);
}
inline uint8_t Read8(uint32_t addr) { return detail::g_bus ? detail::g_bus->Read8(addr) : 0; }
inline void Write8(uint32_t addr, uint8_t v) {
    if (detail::g_bus) detail::g_bus->Write8(addr, v);
}
inline void WriteBlock32(uint32_t addr, const uint8_t* src, uint32_t words) {
    if (detail::g_bus) detail::g_bus->WriteBlock32(addr, src, words);
}
inline void ReadBlock32(uint32_t addr, uint8_t* dst, uint32_t words) {
    if (detail::g_bus) detail::g_bus->ReadBlock32(addr, dst, words);
    else
        for (uint32_t i = 0; i < 4 * words; ++i) dst[i] = 0;
}
inline void WriteRepeat8(uint32_t addr, const uint8_t* src, uint32_t n) {
    if (detail::g_bus) detail::g_bus->WriteRepeat8(addr, src, n);
}
inline void WriteRepeat16(uint32_t addr, const uint16_t* src, uint32_t n) {
    if (detail::g_bus) detail::g_bus->WriteRepeat16(addr, src, n);
}
inline void ReadRepeat8(uint32_t addr, uint8_t* dst, uint32_t n) {
    if (detail::g_bus) detail::g_bus->ReadRepeat8(addr, dst, n);
    else
        for (uint32_t k = 0; k < n; ++k) dst[k] = 0;
}
inline void ReadRepeat16(uint32_t addr, uint8_t* dst, uint32_t n) {
    if (detail::g_bus) detail::g_bus->ReadRepeat16(addr, dst, n);
    else
        for (uint32_t k = 0; k < 2 * n; ++k) dst[k] = 0;
}
// Without a board every read answers 0, so no compare stops a run.
inline uint32_t CompareRun8(uint32_t value_addr, uint32_t result_addr, const uint8_t* src, uint32_t n,
                            uint16_t* result) {
    if (detail::g_bus) return detail::g_bus->CompareRun8(value_addr, result_addr, src, n, result);
    *result = 0;
    return n;
}
inline uint32_t CompareRun16(uint32_t value_addr, uint32_t result_addr, const uint16_t* src, uint32_t n,
                             uint16_t* result) {
    if (detail::g_bus) return detail::g_bus->CompareRun16(value_addr, result_addr, src, n, result);
    *result = 0;
    return n;
}
inline uint32_t ReadSpr(uint32_t spr) { return detail::g_bus ? detail::g_bus->ReadSpr(spr) : 0; }

// Read-modify-write helpers used for register bit fields.
inline void Set16(uint32_t a, uint16_t bits) { Write16(a, static_cast<uint16_t>(Read16(a) | bits)); }
inline void Clear16(uint32_t a, uint16_t bits) { Write16(a, static_cast<uint16_t>(Read16(a) & ~bits)); }
inline void Set32(uint32_t a, uint32_t bits) { Write32(a, Read32(a) | bits); }
inline void Clear32(uint32_t a, uint32_t bits) { Write32(a, Read32(a) & ~bits); }

}  // namespace hw
