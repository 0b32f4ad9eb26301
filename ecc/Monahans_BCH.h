// Binary BCH code over GF(2^15) (x^15 + x + 1), t = 16, 240 parity bits, as
// the boot ROM of the Monahans targets checks its 2,080-byte chunks.
#ifndef NAND_ECC_MONAHANS_BCH_H
#define NAND_ECC_MONAHANS_BCH_H

#include <array>
#include <cstdint>

// The field and the code's generator. In the logarithmic form an element is
// its exponent and 32767 (0x7FFF) stands for zero. An object is about 129 KB:
// keep it in static storage, never on a stack.
class BCH {
public:
    // Builds m_int2exp and the generator m_gen = the product of the
    // (x + alpha^root[a]) over the 240 roots, coefficients 0 or 1.
    BCH();

    // out[0..na+nb] = a * b (degrees na and nb, logarithmic form); out must
    // not overlap a or b.
    void polyMult(const int* a, int na, const int* b, int nb, int* out) const;
    // rem[0..ngen-1] = msg mod gen over GF(2): msg[0..nmsg] and gen[0..ngen]
    // hold 0/1 coefficients, index i for x^i, gen monic of degree ngen.
    void findRemainderGF2(const int* msg, int nmsg, const int* gen, int ngen, int* rem) const;
    // Sum and product of two elements in logarithmic form.
    int add(int a, int b) const;
    int multiply(int a, int b) const;

    // exp2IntConversionTable[i] = alpha^i as a 15-bit integer for i = 0..32766,
    // entry 32767 = 0.
    static const std::array<int32_t, 32768>& exp2IntConversionTable;
    // The exponents of the generator's roots in ascending order: every
    // j * 2^k mod 32767 for odd j = 1..31, k = 0..14.
    static const std::array<int32_t, 240>& root;
    // Coefficients of x^15 + x + 1 from x^15 down.
    static const std::array<int32_t, 16>& pp;

    int32_t m_int2exp[32768];  // m_int2exp[exp2IntConversionTable[i]] = i
    int32_t m_gen[241];        // coefficient of x^i of the generator
};

// 30 parity bytes of data[0..2079], not complemented: the data bytes in
// order, each least significant bit first (byte 0 bit 0 the highest-degree
// coefficient); R = D(x) * x^240 mod g, ecc[i] bit 7 - j = c(8i + j).
// Builds its tables on the first call.
void CalBootRomEcc(const unsigned char* data, unsigned char* ecc);

#endif  // NAND_ECC_MONAHANS_BCH_H
