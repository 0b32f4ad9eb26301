// Binary BCH encoders over GF(2^13).
#include "ecc/bch.h"

#include <array>
#include <cstring>

namespace {

// Remainder register of the degree-104 generator g8: c103..c64 in hi (bit
// 39 = c103), c63..c0 in lo.
constexpr uint64_t kG8Hi = 0x15F914E07Bull;
constexpr uint64_t kG8Lo = 0x0C138741C5C4FB23ull;
constexpr uint64_t kMask40 = (uint64_t{1} << 40) - 1;

struct Bch104Tables {
    std::array<uint64_t, 256> hi;
    std::array<uint64_t, 256> lo;
};

constexpr Bch104Tables MakeBch104Tables()
{
    Bch104Tables t{};
    for (int v = 0; v < 256; ++v) {
        uint64_t hi = 0, lo = 0;
        for (int b = 7; b >= 0; --b) {
            const uint64_t fb = ((hi >> 39) & 1) ^ static_cast<uint64_t>((v >> b) & 1);
            hi = ((hi << 1) | (lo >> 63)) & kMask40;
            lo <<= 1;
            if (fb) {
                hi ^= kG8Hi;
                lo ^= kG8Lo;
            }
        }
        t.hi[v] = hi;
        t.lo[v] = lo;
    }
    return t;
}

constexpr Bch104Tables kBch104 = MakeBch104Tables();

struct Reg104 {
    uint64_t hi = 0;
    uint64_t lo = 0;

    void Feed(unsigned byte)
    {
        const unsigned f = static_cast<unsigned>(hi >> 32) ^ byte;
        hi = ((hi << 8) | (lo >> 56)) & kMask40;
        lo <<= 8;
        hi ^= kBch104.hi[f];
        lo ^= kBch104.lo[f];
    }

    // Byte k of the remainder, k = 0 for c7..c0 up to 12 for c103..c96.
    unsigned char Byte(int k) const
    {
        return static_cast<unsigned char>(k < 8 ? lo >> (8 * k) : hi >> (8 * (k - 8)));
    }
};

// A remainder register for a generator of degree 52: c51..c0 in bits 51..0.
struct Bch52Tables {
    std::array<uint64_t, 256> t;
};

constexpr uint64_t kMask52 = (uint64_t{1} << 52) - 1;

constexpr Bch52Tables MakeBch52Tables(uint64_t g)
{
    Bch52Tables t{};
    for (int v = 0; v < 256; ++v) {
        uint64_t r = 0;
        for (int b = 7; b >= 0; --b) {
            const uint64_t fb = ((r >> 51) & 1) ^ static_cast<uint64_t>((v >> b) & 1);
            r = (r << 1) & kMask52;
            if (fb) {
                r ^= g;
            }
        }
        t.t[v] = r;
    }
    return t;
}

constexpr Bch52Tables kBchG4 = MakeBch52Tables(0x4523043AB86ABull);
constexpr Bch52Tables kBchG4m13 = MakeBch52Tables(0x381A10BDA2D8Full);

inline uint64_t Feed52(const Bch52Tables& t, uint64_t r, unsigned byte)
{
    return ((r << 8) & kMask52) ^ t.t[static_cast<unsigned>(r >> 44) ^ byte];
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
        for (int k = 0; k < 13; ++k) {
            const int byte = 12 - k;  // row byte 0 holds c103..c96
            l.rows[v][k] = static_cast<unsigned char>(
                byte < 8 ? kBch104.lo[v] >> (8 * byte) : kBch104.hi[v] >> (8 * (byte - 8)));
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
        // The record's own table: the same division two words at a time.
        Reg104 r;
        for (int i = 0; i < bytes; ++i) {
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
    for (int i = 0; i < 524; i += 2) {
        r.Feed(static_cast<unsigned char>(~data[i + 1]));
        r.Feed(static_cast<unsigned char>(~data[i]));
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
    for (int i = 0; i < 520; i += 2) {
        r = Feed52(kBchG4, r, static_cast<unsigned char>(~data[i + 1]));
        r = Feed52(kBchG4, r, static_cast<unsigned char>(~data[i]));
    }
    const uint64_t v = r << 12;
    for (int k = 0; k < 8; k += 2) {
        ecc[k] = static_cast<unsigned char>(~(v >> (56 - 8 * (k + 1))));
        ecc[k + 1] = static_cast<unsigned char>(~(v >> (56 - 8 * k)));
    }
}

void BCH_4bits_m13(const unsigned char* data, unsigned char* ecc, int len, int eccBytes)
{
    uint64_t r = 0;
    for (int i = 0; i < len; ++i) {
        r = Feed52(kBchG4m13, r, data[i]);
    }
    const uint64_t v = r << 12;
    for (int k = 0; k < eccBytes; ++k) {
        ecc[k] = k < 8 ? static_cast<unsigned char>(v >> (56 - 8 * k)) : 0;
    }
}
