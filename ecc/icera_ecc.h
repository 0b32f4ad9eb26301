// The codes of the ICERA modem's NAND layout: the 16-bit chunk code and the
// header checksum of its boot loader, and the 52-bit code of its 4-bit ECC
// variant. Pure functions of their input.
#ifndef NAND_ECC_ICERA_ECC_H
#define NAND_ECC_ICERA_ECC_H

#include <cstdint>

// The 16-bit code of `len` bytes (528 per chunk on the device). a = XOR of
// all bytes, b = XOR of the indices of the bytes with an odd number of set
// bits; bit 0 = parity of a's bits 0, 1, 5, 6, 7, bit 1 = bits 1, 3, 4, 7,
// bit 2 = bits 0, 1, 2, 4, 6, bit 3 = bits 0, 2, 3, 5, bits 4 and up = b.
uint16_t mphalnand_ECCCalculate(const uint8_t* data, uint32_t len);

// The header checksum over `len` bytes (a multiple of 4): each group
// d0 d1 d2 d3 adds d1 << 16 | d0 << 8 | d2 to a 32-bit sum; the sum is then
// folded (low half OR high half) until it fits 16 bits, and complemented.
uint32_t CalculateChecksumI4(const uint8_t* data, uint32_t len);

// The 52-bit code of `len` bytes: a shift register fed with the bytes in
// order, each from bit 0 to bit 7; per bit d, f = d ^ (R & 1) and
// R = (R >> 1) ^ (f ? 0x974798D860000 : 0). Answers R (top 12 bits 0).
uint64_t CalculateParity(const uint8_t* data, uint32_t len);

#endif
