// Reed-Solomon codes: the GF(2^9) sector encoder calc_ecc and the field class
// BinaryGaloisField from which GF(2^10) codes are built.
#ifndef NAND_ECC_REED_SOLOMON_H
#define NAND_ECC_REED_SOLOMON_H

#include <array>
#include <cstdint>

namespace ecc_detail {
struct Gf9Tables {
    std::array<int32_t, 512> exp;
    std::array<int32_t, 512> log;
};

constexpr Gf9Tables MakeGf9Tables() {
    Gf9Tables t{};
    uint32_t v = 1;
    for (int i = 0; i < 511; ++i) {
        t.exp[i] = static_cast<int32_t>(v);
        t.log[v] = (i == 0) ? 511 : i;
        v <<= 1;
        if (v & 0x200) {
            v ^= 0x211;  // x^9 + x^4 + 1
        }
    }
    t.exp[511] = 1;
    t.log[0] = 0;
    return t;
}

inline constexpr Gf9Tables kGf9 = MakeGf9Tables();
}  // namespace ecc_detail

// GF(2^9) with x^9 + x^4 + 1, alpha = x. dec2gf[i] = alpha^i (i = 0..510),
// dec2gf[511] = 1. gf2dec[v] = log of v for v = 2..511, gf2dec[1] = 511 and
// gf2dec[0] = 0 (the zero element: an entry of 0 never means alpha^0).
inline constexpr const std::array<int32_t, 512>& dec2gf = ecc_detail::kGf9.exp;
inline constexpr const std::array<int32_t, 512>& gf2dec = ecc_detail::kGf9.log;

// Reed-Solomon parity over GF(2^9) of a sector: data holds 519 bytes (512
// sector bytes and the first 7 spare bytes), spare is the sector's 16-byte
// spare buffer. The bytes are complemented and read as one bit stream, least
// significant bit of each byte first, cut into 462 nine-bit symbols (the
// last holds 3 data bits), symbol 0 the coefficient of highest degree; the
// parity S(x) * x^8 mod (x + a)(x + a^2)...(x + a^8) continues the bit stream
// and is stored complemented in spare[7..15]. spare[0..6] are left as they
// are. Result 0.
int calc_ecc(const unsigned char* data, unsigned char* spare);

// Packing step of calc_ecc: with count 4 and flag 0, the eight parity
// symbols (symbols[k] the register r_k, r7 the coefficient of x^7) as the
// 72-bit value r7 + r6 * 2^9 + ... + r0 * 2^63, least significant byte
// first, each byte complemented, into buf[519..527]. With a non-zero flag,
// or another count, nothing is written. Result 0.
int calc_spare(char flag, int count, const unsigned int* symbols, unsigned char* buf);

// GF(2^m), m at most 10 (the tables hold 1,024 entries), built from the
// primitive polynomial of degree m; alpha = x. The object is about 6 KB.
class BinaryGaloisField {
public:
    explicit BinaryGaloisField(int m);
    BinaryGaloisField(const BinaryGaloisField&) = default;
    BinaryGaloisField& operator=(const BinaryGaloisField&) = default;

    // Carry-less product of the low 16 bits of a with b, reduced modulo the
    // field polynomial; operands below 2^m give their field product.
    uint32_t Multiply(uint32_t a, uint32_t b) const;
    // alpha^i (negative i counts backwards).
    uint32_t AlphaFromIndex(int i) const;
    // Index of the highest set bit of x; 0 for 0 and 1.
    static int Order(uint32_t x);

    uint32_t m_field_poly;         // bit i = coefficient of x^i
    uint32_t m_alpha;              // 2
    uint32_t m_field_size;         // 2^m
    uint16_t m_index_table[1024];  // entry i = i
    uint16_t m_alpha_table[1024];  // entry i = alpha^i
    int16_t m_log_table[1024];     // log; entry 1 = m_field_size - 1, entry 0 = 1
};

#endif  // NAND_ECC_REED_SOLOMON_H
