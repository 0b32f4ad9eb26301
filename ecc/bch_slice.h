// Table-sliced division over GF(2) for the BCH encoders: the remainder
// register is W 64-bit words and eight data bytes enter per step, through
// eight tables of 256 rows (one per byte position in the step).
//
// Two register forms:
//  - MSB first (Msb*): the bytes' bit 7 enters first; the register is
//    left-aligned, the top coefficient in bit 63 of word 0 and the lower ones
//    after it, word by word, towards bit 0 of the last word.
//  - LSB first (Lsb*): the bytes' bit 0 enters first; the register is the
//    mirror image, the top coefficient in bit 0 of word 0 and the lower ones
//    towards the high bits. Each word is the bit reversal of the same word in
//    MSB-first form (Reverse64).
// Eight bytes are assembled into one word by explicit shifts (LoadBE64,
// LoadLE64), so the results do not depend on the machine's byte order.
#ifndef NAND_ECC_BCH_SLICE_H
#define NAND_ECC_BCH_SLICE_H

#include <cstdint>

namespace bchslice {

// p[0] in bits 63..56, p[7] in bits 7..0.
inline uint64_t LoadBE64(const unsigned char* p) {
    return (static_cast<uint64_t>(p[0]) << 56) | (static_cast<uint64_t>(p[1]) << 48) |
           (static_cast<uint64_t>(p[2]) << 40) | (static_cast<uint64_t>(p[3]) << 32) |
           (static_cast<uint64_t>(p[4]) << 24) | (static_cast<uint64_t>(p[5]) << 16) |
           (static_cast<uint64_t>(p[6]) << 8) | static_cast<uint64_t>(p[7]);
}

// p[0] in bits 7..0, p[7] in bits 63..56.
inline uint64_t LoadLE64(const unsigned char* p) {
    return static_cast<uint64_t>(p[0]) | (static_cast<uint64_t>(p[1]) << 8) | (static_cast<uint64_t>(p[2]) << 16) |
           (static_cast<uint64_t>(p[3]) << 24) | (static_cast<uint64_t>(p[4]) << 32) |
           (static_cast<uint64_t>(p[5]) << 40) | (static_cast<uint64_t>(p[6]) << 48) |
           (static_cast<uint64_t>(p[7]) << 56);
}

// The two bytes of each 16-bit lane exchanged.
constexpr uint64_t SwapUnits16(uint64_t x) {
    return ((x >> 8) & 0x00FF00FF00FF00FFull) | ((x & 0x00FF00FF00FF00FFull) << 8);
}

constexpr uint64_t Reverse64(uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
    x = ((x >> 8) & 0x00FF00FF00FF00FFull) | ((x & 0x00FF00FF00FF00FFull) << 8);
    x = ((x >> 16) & 0x0000FFFF0000FFFFull) | ((x & 0x0000FFFF0000FFFFull) << 16);
    return (x >> 32) | (x << 32);
}

// t[w][k][v]: word w of the register that byte v leaves when it is fed
// followed by k more bytes, from an empty register. Word-major so that one
// row index serves all words with a plain scaled address.
template <int W>
struct Tables {
    uint64_t t[W][8][256];
};

// g: the generator below its top term in the register's MSB-first form
// (Msb) or LSB-first form. Fill* writes the tables in place (a set of
// four-word tables is 64 KB: build it in static storage, never on a stack);
// Make* answers them as a value for constexpr tables.
template <int W, bool Msb>
constexpr void FillTables(Tables<W>& m, const uint64_t (&g)[W]) {
    // Row 0: one byte fed bit by bit into an empty register.
    for (int v = 0; v < 256; ++v) {
        uint64_t r[W] = {};
        for (int n = 0; n < 8; ++n) {
            const int b = Msb ? 7 - n : n;
            const uint64_t top = Msb ? r[0] >> 63 : r[0] & 1;
            const uint64_t fb = top ^ static_cast<uint64_t>((v >> b) & 1);
            for (int w = 0; w + 1 < W; ++w) {
                r[w] = Msb ? (r[w] << 1) | (r[w + 1] >> 63) : (r[w] >> 1) | (r[w + 1] << 63);
            }
            r[W - 1] = Msb ? r[W - 1] << 1 : r[W - 1] >> 1;
            if (fb) {
                for (int w = 0; w < W; ++w) {
                    r[w] ^= g[w];
                }
            }
        }
        for (int w = 0; w < W; ++w) {
            m.t[w][0][v] = r[w];
        }
    }
    // Row k: the byte followed by k zero bytes.
    for (int k = 1; k < 8; ++k) {
        for (int v = 0; v < 256; ++v) {
            const uint64_t head = m.t[0][k - 1][v];
            const unsigned f = static_cast<unsigned>(Msb ? head >> 56 : head & 0xFF);
            for (int w = 0; w < W; ++w) {
                const uint64_t cur = m.t[w][k - 1][v];
                const uint64_t nw = w + 1 < W ? m.t[w + 1][k - 1][v] : 0;
                const uint64_t shifted = Msb ? (cur << 8) | (nw >> 56) : (cur >> 8) | (nw << 56);
                m.t[w][k][v] = shifted ^ m.t[w][0][f];
            }
        }
    }
}

template <int W>
constexpr void FillMsbTables(Tables<W>& m, const uint64_t (&g)[W]) {
    FillTables<W, true>(m, g);
}

template <int W>
constexpr void FillLsbTables(Tables<W>& m, const uint64_t (&g)[W]) {
    FillTables<W, false>(m, g);
}

template <int W>
constexpr Tables<W> MakeMsbTables(const uint64_t (&g)[W]) {
    Tables<W> m{};
    FillTables<W, true>(m, g);
    return m;
}

template <int W>
constexpr Tables<W> MakeLsbTables(const uint64_t (&g)[W]) {
    Tables<W> m{};
    FillTables<W, false>(m, g);
    return m;
}

// The tables of a register kept with the two bytes of each 16-bit unit
// exchanged in every word, for data fed with the bytes of each 16-bit unit
// exchanged: that register takes eight data bytes as they are loaded
// (Feed8(swapped tables, LoadBE64 or LoadLE64)), and SwapUnits16 of each
// word gives the plain register at the end. Byte k of the loaded word is
// byte k ^ 1 of the plain feedback, so its row is row k ^ 1 exchanged.
template <int W>
constexpr Tables<W> MakeSwappedTables(const Tables<W>& plain) {
    Tables<W> m{};
    for (int i = 0; i < W; ++i) {
        for (int k = 0; k < 8; ++k) {
            for (int v = 0; v < 256; ++v) {
                m.t[i][k][v] = SwapUnits16(plain.t[i][k ^ 1][v]);
            }
        }
    }
    return m;
}

// Between the plain and the exchanged form of a register (either way).
template <class Reg>
void ExchangeUnits16(Reg& r) {
    for (uint64_t& w : r.w) {
        w = SwapUnits16(w);
    }
}

// The shift register, MSB-first (the first byte fed enters at bits 63..56
// of w[0] and the register shifts left) or LSB-first (the first byte enters
// at bits 7..0 and it shifts right). The direction is a template argument,
// so each form compiles to its own straight loop.
template <int W, bool Msb>
struct SliceReg {
    uint64_t w[W] = {};

    // Eight bytes, the first fed in bits 63..56 (MSB-first) or 7..0
    // (LSB-first) of in.
    void Feed8(const Tables<W>& t, uint64_t in) {
        const uint64_t x = w[0] ^ in;
        for (int i = 0; i + 1 < W; ++i) {
            w[i] = w[i + 1];
        }
        w[W - 1] = 0;
        // MSB-first, the byte in bits 8k..8k+7 is followed by k more;
        // LSB-first, by 7 - k more.
        XorRows(t, Msb ? 0 : 4, static_cast<uint32_t>(x));
        XorRows(t, Msb ? 4 : 0, static_cast<uint32_t>(x >> 32));
    }

    // The rows for the bytes of h from the low one up: k0..k0+3 MSB-first,
    // k0+3 down to k0 LSB-first (half a step, split so that each byte is
    // picked from a 32-bit value).
    void XorRows(const Tables<W>& t, int k0, uint32_t h) {
        const unsigned v[4] = {h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF, h >> 24};
        for (int k = 0; k < 4; ++k) {
            const int row = Msb ? k0 + k : k0 + 3 - k;
            for (int i = 0; i < W; ++i) {
                w[i] ^= t.t[i][row][v[k]];
            }
        }
    }

    void Feed1(const Tables<W>& t, unsigned byte) {
        if constexpr (Msb) {
            const unsigned f = (static_cast<unsigned>(w[0] >> 56) ^ byte) & 0xFF;
            for (int i = 0; i + 1 < W; ++i) {
                w[i] = (w[i] << 8) | (w[i + 1] >> 56);
            }
            w[W - 1] <<= 8;
            XorRow0(t, f);
        } else {
            const unsigned f = (static_cast<unsigned>(w[0]) ^ byte) & 0xFF;
            for (int i = 0; i + 1 < W; ++i) {
                w[i] = (w[i] >> 8) | (w[i + 1] << 56);
            }
            w[W - 1] >>= 8;
            XorRow0(t, f);
        }
    }

    void XorRow0(const Tables<W>& t, unsigned f) {
        for (int i = 0; i < W; ++i) {
            w[i] ^= t.t[i][0][f];
        }
    }
};

template <int W>
using MsbReg = SliceReg<W, true>;
template <int W>
using LsbReg = SliceReg<W, false>;

}  // namespace bchslice

#endif  // NAND_ECC_BCH_SLICE_H
