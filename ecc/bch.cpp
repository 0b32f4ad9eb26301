// Binary BCH encoders over GF(2^13).
#include "ecc/bch.h"

#include "ecc/bch_slice.h"

#include <cstring>

namespace {

using bchslice::LoadBE64;
using bchslice::LoadLE64;
using bchslice::Reverse64;

// g8 (degree 104) below its top term, left-aligned in two words: c103..c40
// in the first, c39..c0 in bits 63..24 of the second.
constexpr uint64_t kG8[2] = {0x15F914E07B0C1387ull, 0x41C5C4FB23000000ull};
constexpr uint64_t kG8Lsb[2] = {Reverse64(kG8[0]), Reverse64(kG8[1])};
constexpr bchslice::Tables<2> kBch104 = bchslice::MakeMsbTables(kG8);
constexpr bchslice::Tables<2> kBch104Lsb = bchslice::MakeLsbTables(kG8Lsb);
constexpr bchslice::Tables<2> kBch104Swapped = bchslice::MakeSwappedTables(kBch104);
constexpr bchslice::Tables<2> kBch104LsbSwapped = bchslice::MakeSwappedTables(kBch104Lsb);

using Reg104 = bchslice::MsbReg<2>;

// Byte k of the 104-bit remainder in MSB-first form, k = 0 for c7..c0 up to
// 12 for c103..c96.
constexpr unsigned char Byte104(const uint64_t (&w)[2], int k) {
    return static_cast<unsigned char>(k < 5 ? w[1] >> (24 + 8 * k) : w[0] >> (8 * k - 40));
}

// A generator of degree 52 (or 53) left-aligned in one word: c51..c0 in
// bits 63..12, which is R * 2^12 (c52..c0 in bits 63..11, R * 2^11). g is
// the generator without its leading term.
constexpr uint64_t LeftAligned(uint64_t g, int degree) { return g << (64 - degree); }

// g4 without its x^52 term.
constexpr uint64_t kG4 = 0x4523043AB86ABull;
constexpr uint64_t kG4Msb[1] = {LeftAligned(kG4, 52)};
constexpr uint64_t kG4Lsb[1] = {Reverse64(kG4Msb[0])};
constexpr bchslice::Tables<1> kBchG4 = bchslice::MakeMsbTables(kG4Msb);
constexpr bchslice::Tables<1> kBchG4Lsb = bchslice::MakeLsbTables(kG4Lsb);
constexpr bchslice::Tables<1> kBchG4Swapped = bchslice::MakeSwappedTables(kBchG4);
// (x + 1) g4 = x^53 + 0x1CF650C4FC8BFD: g4 shifted once plus g4 itself.
constexpr uint64_t kG4TimesX1 =
    ((((uint64_t{1} << 52) | kG4) << 1) ^ ((uint64_t{1} << 52) | kG4)) ^ (uint64_t{1} << 53);
constexpr uint64_t kG4X1Msb[1] = {LeftAligned(kG4TimesX1, 53)};
constexpr bchslice::Tables<1> kBchG4X1 = bchslice::MakeMsbTables(kG4X1Msb);
constexpr uint64_t kG4m13Msb[1] = {LeftAligned(0x381A10BDA2D8Full, 52)};
constexpr bchslice::Tables<1> kBchG4m13 = bchslice::MakeMsbTables(kG4m13Msb);

// kReverse8[v] = v with its bits in the opposite order.
struct Reverse8Table {
    unsigned char t[256];
    constexpr unsigned char operator[](unsigned v) const { return t[v]; }
};

constexpr Reverse8Table MakeReverse8() {
    Reverse8Table r{};
    for (int v = 0; v < 256; ++v) {
        r.t[v] = static_cast<unsigned char>(Reverse64(static_cast<uint64_t>(v)) >> 56);
    }
    return r;
}

constexpr Reverse8Table kReverse8 = MakeReverse8();

// The len bytes fed MSB first in order, eight a step.
template <int W>
void FeedMsb(bchslice::MsbReg<W>& r, const bchslice::Tables<W>& t, const unsigned char* data, int len) {
    const int steps = len > 0 ? len / 8 : 0;
    for (const unsigned char *p = data, *end = data + 8 * steps; p != end; p += 8) {
        r.Feed8(t, LoadBE64(p));
    }
    for (int i = 8 * steps; i < len; ++i) {
        r.Feed1(t, data[i]);
    }
}

// The len bytes (even) complemented, the two of each 16-bit unit exchanged,
// fed MSB first; swapped: the tables of plain for the exchanged register.
template <int W>
void FeedMsbSwappedComplement(bchslice::MsbReg<W>& r, const bchslice::Tables<W>& plain,
                              const bchslice::Tables<W>& swapped, const unsigned char* data, int len) {
    const int steps = len / 8;
    bchslice::ExchangeUnits16(r);  // into the exchanged form and back
    for (const unsigned char *p = data, *end = data + 8 * steps; p != end; p += 8) {
        r.Feed8(swapped, ~LoadBE64(p));
    }
    bchslice::ExchangeUnits16(r);
    int i = 8 * steps;
    for (; i + 1 < len; i += 2) {
        r.Feed1(plain, static_cast<unsigned char>(~data[i + 1]));
        r.Feed1(plain, static_cast<unsigned char>(~data[i]));
    }
}

struct Lut13 {
    unsigned char rows[256][13];
};

constexpr Lut13 MakeLut13() {
    Lut13 l{};
    for (int v = 0; v < 256; ++v) {
        const uint64_t w[2] = {kBch104.t[0][0][v], kBch104.t[1][0][v]};
        for (int k = 0; k < 13; ++k) {
            l.rows[v][k] = Byte104(w, 12 - k);  // row byte 0 holds c103..c96
        }
    }
    return l;
}

constexpr Lut13 kLut13 = MakeLut13();

}  // namespace

const unsigned char _bgenpoly_data[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};

const unsigned char (&_encode_LUT_data)[256][13] = kLut13.rows;

int initialize_BCH(codeparams* cp, decparams* /*dp*/) {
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

void bch_compute_checks(codeparams* cp, const unsigned char* data, unsigned char* ecc) {
    const int bytes = cp->data_bits / 8;
    const int pb = cp->parity_bytes;
    if (cp->lut == &_encode_LUT_data[0][0] && pb == 13) {
        // The record's own table: the same division eight bytes a step.
        Reg104 r;
        FeedMsb(r, kBch104, data, bytes);
        for (int k = 0; k < 13; ++k) {
            ecc[k] = Byte104(r.w, 12 - k);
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

void Ecc_13B_BCH(const unsigned char* data, unsigned char* ecc, int len) {
    if (len < 0) {
        len = 0;
    }
    // Every byte enters LSB first: the mirrored register takes them as they
    // are, eight a step, kept with the bytes of each 16-bit unit exchanged.
    const int head = len < 512 ? len : 512;
    bchslice::LsbReg<2> r;
    const int steps = head / 8;
    for (const unsigned char *p = data, *end = data + 8 * steps; p != end; p += 8) {
        r.Feed8(kBch104LsbSwapped, LoadLE64(p));
    }
    bchslice::ExchangeUnits16(r);
    int i = 8 * steps;
    for (; i + 1 < head; i += 2) {
        r.Feed1(kBch104Lsb, data[i + 1]);
        r.Feed1(kBch104Lsb, data[i]);
    }
    if (i < head) {
        r.Feed1(kBch104Lsb, data[i]);
    }
    for (int j = len - 1; j >= head; --j) {
        r.Feed1(kBch104Lsb, data[j]);
    }
    // Byte q of the mirrored register (bits 8q..8q+7) holds c(103 - 8q)
    // down to c(96 - 8q) from bit 0 up: ecc[12 - q] bit j = c(8(12 - q) + j)
    // is its bit 7 - j.
    for (int q = 0; q < 13; ++q) {
        ecc[12 - q] = kReverse8[static_cast<unsigned char>(r.w[q / 8] >> (8 * (q % 8)))];
    }
}

void ECC_Skip_MX51_14BYTE(const unsigned char* data, unsigned char* ecc) {
    Reg104 r;
    FeedMsbSwappedComplement(r, kBch104, kBch104Swapped, data, 524);
    unsigned char b[14];
    for (int k = 0; k < 13; ++k) {
        b[k] = Byte104(r.w, 12 - k);
    }
    b[13] = 0;
    for (int k = 0; k < 14; k += 2) {
        ecc[k] = static_cast<unsigned char>(~b[k + 1]);
        ecc[k + 1] = static_cast<unsigned char>(~b[k]);
    }
    ecc[14] = 0;
    ecc[15] = 0;
}

void ECC_Skip_iMX51_8BYTE(const unsigned char* data, unsigned char* ecc) {
    bchslice::MsbReg<1> r;
    FeedMsbSwappedComplement(r, kBchG4, kBchG4Swapped, data, 520);
    const uint64_t v = r.w[0];
    for (int k = 0; k < 8; k += 2) {
        ecc[k] = static_cast<unsigned char>(~(v >> (56 - 8 * (k + 1))));
        ecc[k + 1] = static_cast<unsigned char>(~(v >> (56 - 8 * k)));
    }
}

void BCH_4bits_m13(const unsigned char* data, unsigned char* ecc, int len, int eccBytes) {
    bchslice::MsbReg<1> r;
    FeedMsb(r, kBchG4m13, data, len);
    const uint64_t v = r.w[0];
    for (int k = 0; k < eccBytes; ++k) {
        ecc[k] = k < 8 ? static_cast<unsigned char>(v >> (56 - 8 * k)) : 0;
    }
}

void make_ecc_512_4bit_v31(unsigned char* sector) {
    // Each byte enters least significant bit first: the mirrored register
    // takes them as they are, eight a step.
    bchslice::LsbReg<1> r;
    for (int i = 0; i < 520; i += 8) {
        r.Feed8(kBchG4Lsb, LoadLE64(sector + i));
    }
    // Bits 0..51 of the mirrored register hold c51..c0, and the parity
    // continues the bit stream: byte 520 + k takes bits 8k..8k+7. Byte 526
    // takes c3..c0 in its low nibble and keeps its high nibble; byte 527 is
    // left alone.
    const uint64_t v = r.w[0];
    for (int k = 0; k < 6; ++k) {
        sector[520 + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    sector[526] = static_cast<unsigned char>((sector[526] & 0xF0) | ((v >> 48) & 0x0F));
}

void enc_reg(uint32_t n, const unsigned char* data, unsigned char* ecc) {
    // r holds c52..c0 in bits 63..11: the seven high bytes are the code, the
    // three low bits of the last one 0.
    bchslice::MsbReg<1> r;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        r.Feed8(kBchG4X1, LoadBE64(data + i));
    }
    for (; i < n; ++i) {
        r.Feed1(kBchG4X1, data[i]);
    }
    for (int k = 0; k < 7; ++k) {
        ecc[k] = static_cast<unsigned char>(r.w[0] >> (56 - 8 * k));
    }
}

void enc_mult(unsigned char feedback, unsigned char* step) {
    const uint64_t r = kBchG4X1.t[0][0][feedback];
    for (int k = 0; k < 7; ++k) {
        step[k] = static_cast<unsigned char>(r >> (56 - 8 * k));
    }
}
