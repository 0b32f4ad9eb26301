// Binary BCH encoders over GF(2^13).
#include "ecc/bch.h"

#include <array>
#include <cstring>

namespace {

// The remainder registers are kept left-aligned: the top coefficient in
// bit 63 of the first word. Four bytes enter per step: t[0][v] is
// v(x) * x^p mod g for the byte v, t[k][v] the same k bytes further on.

// g8 (degree 104) below its top term, left-aligned in two words: c103..c40
// in the first, c39..c0 in bits 63..24 of the second.
constexpr uint64_t kG8H = 0x15F914E07B0C1387ull;
constexpr uint64_t kG8L = 0x41C5C4FB23000000ull;

struct Bch104Tables {
    uint64_t h[4][256];
    uint64_t l[4][256];
};

constexpr Bch104Tables MakeBch104Tables()
{
    Bch104Tables t{};
    for (int v = 0; v < 256; ++v) {
        uint64_t h = 0, l = 0;
        for (int b = 7; b >= 0; --b) {
            const uint64_t fb = (h >> 63) ^ static_cast<uint64_t>((v >> b) & 1);
            h = (h << 1) | (l >> 63);
            l <<= 1;
            if (fb) {
                h ^= kG8H;
                l ^= kG8L;
            }
        }
        t.h[0][v] = h;
        t.l[0][v] = l;
    }
    for (int k = 1; k < 4; ++k) {
        for (int v = 0; v < 256; ++v) {
            const uint64_t h = t.h[k - 1][v], l = t.l[k - 1][v];
            const unsigned f = static_cast<unsigned>(h >> 56);
            t.h[k][v] = ((h << 8) | (l >> 56)) ^ t.h[0][f];
            t.l[k][v] = (l << 8) ^ t.l[0][f];
        }
    }
    return t;
}

constexpr Bch104Tables kBch104 = MakeBch104Tables();

struct Reg104 {
    uint64_t h = 0;
    uint64_t l = 0;

    void Feed(unsigned byte)
    {
        const unsigned f = static_cast<unsigned>(h >> 56) ^ byte;
        h = ((h << 8) | (l >> 56)) ^ kBch104.h[0][f];
        l = (l << 8) ^ kBch104.l[0][f];
    }

    // Four bytes, b0 first.
    void Feed4(unsigned b0, unsigned b1, unsigned b2, unsigned b3)
    {
        const uint32_t x = static_cast<uint32_t>(h >> 32) ^ ((b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
        const unsigned f3 = x >> 24, f2 = (x >> 16) & 0xFF, f1 = (x >> 8) & 0xFF, f0 = x & 0xFF;
        h = ((h << 32) | (l >> 32)) ^ kBch104.h[3][f3] ^ kBch104.h[2][f2] ^ kBch104.h[1][f1] ^ kBch104.h[0][f0];
        l = (l << 32) ^ kBch104.l[3][f3] ^ kBch104.l[2][f2] ^ kBch104.l[1][f1] ^ kBch104.l[0][f0];
    }

    // Byte k of the remainder, k = 0 for c7..c0 up to 12 for c103..c96.
    constexpr unsigned char Byte(int k) const
    {
        return static_cast<unsigned char>(k < 5 ? l >> (24 + 8 * k) : h >> (8 * k - 40));
    }
};

// A generator of degree 52 (or 53), left-aligned in one word: c51..c0 in
// bits 63..12, which is R * 2^12 (c52..c0 in bits 63..11, R * 2^11). g is
// the generator without its leading term.
struct Bch52Tables {
    uint64_t t[4][256];
};

constexpr Bch52Tables MakeBch52Tables(uint64_t g, int degree = 52)
{
    Bch52Tables t{};
    const uint64_t ga = g << (64 - degree);
    for (int v = 0; v < 256; ++v) {
        uint64_t r = 0;
        for (int b = 7; b >= 0; --b) {
            const uint64_t fb = (r >> 63) ^ static_cast<uint64_t>((v >> b) & 1);
            r <<= 1;
            if (fb) {
                r ^= ga;
            }
        }
        t.t[0][v] = r;
    }
    for (int k = 1; k < 4; ++k) {
        for (int v = 0; v < 256; ++v) {
            const uint64_t r = t.t[k - 1][v];
            t.t[k][v] = (r << 8) ^ t.t[0][static_cast<unsigned>(r >> 56)];
        }
    }
    return t;
}

// g4 without its x^52 term.
constexpr uint64_t kG4 = 0x4523043AB86ABull;
constexpr Bch52Tables kBchG4 = MakeBch52Tables(kG4);
// (x + 1) g4 = x^53 + 0x1CF650C4FC8BFD: g4 shifted once plus g4 itself.
constexpr uint64_t kG4TimesX1 = ((((uint64_t{1} << 52) | kG4) << 1) ^ ((uint64_t{1} << 52) | kG4)) ^ (uint64_t{1} << 53);
constexpr Bch52Tables kBchG4X1 = MakeBch52Tables(kG4TimesX1, 53);
constexpr Bch52Tables kBchG4m13 = MakeBch52Tables(0x381A10BDA2D8Full);

inline uint64_t Feed52(const Bch52Tables& t, uint64_t r, unsigned byte)
{
    return (r << 8) ^ t.t[0][static_cast<unsigned>(r >> 56) ^ byte];
}

inline uint64_t Feed52x4(const Bch52Tables& t, uint64_t r, unsigned b0, unsigned b1, unsigned b2, unsigned b3)
{
    const uint32_t x = static_cast<uint32_t>(r >> 32) ^ ((b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
    return (r << 32) ^ t.t[3][x >> 24] ^ t.t[2][(x >> 16) & 0xFF] ^ t.t[1][(x >> 8) & 0xFF] ^ t.t[0][x & 0xFF];
}

constexpr std::array<unsigned char, 256> MakeReverse()
{
    std::array<unsigned char, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int b = 0; b < 8; ++b) {
            r |= ((v >> b) & 1) << (7 - b);
        }
        t[v] = static_cast<unsigned char>(r);
    }
    return t;
}

constexpr std::array<unsigned char, 256> kReverse = MakeReverse();

struct Lut13 {
    unsigned char rows[256][13];
};

constexpr Lut13 MakeLut13()
{
    Lut13 l{};
    for (int v = 0; v < 256; ++v) {
        Reg104 r;
        r.h = kBch104.h[0][v];
        r.l = kBch104.l[0][v];
        for (int k = 0; k < 13; ++k) {
            l.rows[v][k] = r.Byte(12 - k);  // row byte 0 holds c103..c96
        }
    }
    return l;
}

constexpr Lut13 kLut13 = MakeLut13();

}  // namespace

const unsigned char _bgenpoly_data[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13,
                                          0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};

const unsigned char (&_encode_LUT_data)[256][13] = kLut13.rows;

int initialize_BCH(codeparams* cp, decparams* /*dp*/)
{
    cp->m = 13;
    cp->two_t = 16;
    cp->parity_bits = 104;
    cp->two_t_plus_1 = 17;
    cp->t = 8;
    cp->data_bits = 4096;
    cp->code_bits = 4200;
    cp->reserved = 1;
    cp->code_bytes = 525;
    cp->data_bytes = 512;
    cp->parity_bytes = 13;
    cp->code_bytes_2 = 525;
    cp->data_bytes_2 = 512;
    std::memcpy(cp->genpoly, _bgenpoly_data, sizeof _bgenpoly_data);
    cp->lut_rows = 256;
    cp->lut_row_bytes = 13;
    cp->lut_step_bits = 8;
    cp->lut = &_encode_LUT_data[0][0];
    cp->n = 8191;
    return 0;
}

void bch_compute_checks(codeparams* cp, const unsigned char* data, unsigned char* ecc)
{
    const int bytes = cp->data_bits / 8;
    const int pb = cp->parity_bytes;
    if (cp->lut == &_encode_LUT_data[0][0] && pb == 13) {
        // The record's own table: the same division four bytes a step.
        Reg104 r;
        int i = 0;
        for (; i + 4 <= bytes; i += 4) {
            r.Feed4(data[i], data[i + 1], data[i + 2], data[i + 3]);
        }
        for (; i < bytes; ++i) {
            r.Feed(data[i]);
        }
        for (int k = 0; k < 13; ++k) {
            ecc[k] = r.Byte(12 - k);
        }
        return;
    }
    if (pb <= 0 || cp->lut == nullptr) {
        return;
    }
    std::memset(ecc, 0, static_cast<size_t>(pb));
    for (int i = 0; i < bytes; ++i) {
        const unsigned f = ecc[0] ^ data[i];
        std::memmove(ecc, ecc + 1, static_cast<size_t>(pb - 1));
        ecc[pb - 1] = 0;
        const unsigned char* row = cp->lut + static_cast<size_t>(f) * static_cast<size_t>(pb);
        for (int k = 0; k < pb; ++k) {
            ecc[k] ^= row[k];
        }
    }
}

void Ecc_13B_BCH(const unsigned char* data, unsigned char* ecc, int len)
{
    if (len < 0) {
        len = 0;
    }
    const int head = len < 512 ? len : 512;
    Reg104 r;
    int i = 0;
    for (; i + 4 <= head; i += 4) {
        r.Feed4(kReverse[data[i + 1]], kReverse[data[i]], kReverse[data[i + 3]], kReverse[data[i + 2]]);
    }
    for (; i + 1 < head; i += 2) {
        r.Feed(kReverse[data[i + 1]]);
        r.Feed(kReverse[data[i]]);
    }
    if (i < head) {
        r.Feed(kReverse[data[i]]);
    }
    for (int j = len - 1; j >= head; --j) {
        r.Feed(kReverse[data[j]]);
    }
    for (int k = 0; k < 13; ++k) {
        ecc[k] = r.Byte(k);
    }
}

void ECC_Skip_MX51_14BYTE(const unsigned char* data, unsigned char* ecc)
{
    Reg104 r;
    for (int i = 0; i < 524; i += 4) {
        r.Feed4(static_cast<unsigned char>(~data[i + 1]), static_cast<unsigned char>(~data[i]),
                static_cast<unsigned char>(~data[i + 3]), static_cast<unsigned char>(~data[i + 2]));
    }
    unsigned char b[14];
    for (int k = 0; k < 13; ++k) {
        b[k] = r.Byte(12 - k);
    }
    b[13] = 0;
    for (int k = 0; k < 14; k += 2) {
        ecc[k] = static_cast<unsigned char>(~b[k + 1]);
        ecc[k + 1] = static_cast<unsigned char>(~b[k]);
    }
    ecc[14] = 0;
    ecc[15] = 0;
}

void ECC_Skip_iMX51_8BYTE(const unsigned char* data, unsigned char* ecc)
{
    uint64_t r = 0;
    for (int i = 0; i < 520; i += 4) {
        r = Feed52x4(kBchG4, r, static_cast<unsigned char>(~data[i + 1]), static_cast<unsigned char>(~data[i]),
                     static_cast<unsigned char>(~data[i + 3]), static_cast<unsigned char>(~data[i + 2]));
    }
    const uint64_t v = r;
    for (int k = 0; k < 8; k += 2) {
        ecc[k] = static_cast<unsigned char>(~(v >> (56 - 8 * (k + 1))));
        ecc[k + 1] = static_cast<unsigned char>(~(v >> (56 - 8 * k)));
    }
}

void BCH_4bits_m13(const unsigned char* data, unsigned char* ecc, int len, int eccBytes)
{
    uint64_t r = 0;
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        r = Feed52x4(kBchG4m13, r, data[i], data[i + 1], data[i + 2], data[i + 3]);
    }
    for (; i < len; ++i) {
        r = Feed52(kBchG4m13, r, data[i]);
    }
    const uint64_t v = r;
    for (int k = 0; k < eccBytes; ++k) {
        ecc[k] = k < 8 ? static_cast<unsigned char>(v >> (56 - 8 * k)) : 0;
    }
}

void make_ecc_512_4bit_v31(unsigned char* sector)
{
    // Each byte enters least significant bit first: fed MSB first through
    // the bit-reversal table.
    uint64_t r = 0;
    for (int i = 0; i < 520; i += 4) {
        r = Feed52x4(kBchG4, r, kReverse[sector[i]], kReverse[sector[i + 1]], kReverse[sector[i + 2]],
                     kReverse[sector[i + 3]]);
    }
    // r holds c51..c0 in bits 63..12; the parity continues the bit stream,
    // so each remainder byte goes out reversed. Byte 526 takes c3..c0 in its
    // low nibble and keeps its high nibble; byte 527 is left alone.
    for (int k = 0; k < 6; ++k) {
        sector[520 + k] = kReverse[static_cast<unsigned char>(r >> (56 - 8 * k))];
    }
    const unsigned char last = kReverse[static_cast<unsigned char>(r >> 8)];
    sector[526] = static_cast<unsigned char>((sector[526] & 0xF0) | (last & 0x0F));
}

void enc_reg(uint32_t n, const unsigned char* data, unsigned char* ecc)
{
    // r holds c52..c0 in bits 63..11: the seven high bytes are the code, the
    // three low bits of the last one 0.
    uint64_t r = 0;
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        r = Feed52x4(kBchG4X1, r, data[i], data[i + 1], data[i + 2], data[i + 3]);
    }
    for (; i < n; ++i) {
        r = Feed52(kBchG4X1, r, data[i]);
    }
    for (int k = 0; k < 7; ++k) {
        ecc[k] = static_cast<unsigned char>(r >> (56 - 8 * k));
    }
}

void enc_mult(unsigned char feedback, unsigned char* step)
{
    const uint64_t r = kBchG4X1.t[0][feedback];
    for (int k = 0; k < 7; ++k) {
        step[k] = static_cast<unsigned char>(r >> (56 - 8 * k));
    }
}
