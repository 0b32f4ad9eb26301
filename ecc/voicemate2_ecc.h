// The 3-byte Hamming code the Voicemate2 target keeps beside every 32-bit
// address it reads (its management page and the address tables of its
// image).
#ifndef NAND_ECC_VOICEMATE2_ECC_H
#define NAND_ECC_VOICEMATE2_ECC_H

#include <cstdint>

// The code of data[0 .. n - 1] as a 32-bit value, whose four bytes from the
// most significant (the order the target stores them) are:
//   first:  0;
//   second: column parities C0..C5 in bits 0..5 over X, the exclusive-or of
//           all bytes: C0 = bits 0,2,4,6 of X, C1 = bits 1,3,5,7,
//           C2 = bits 0,1,4,5, C3 = bits 2,3,6,7, C4 = bits 0..3, C5 = bits 4..7;
//   third:  Lclr(4), Lset(4), Lclr(5), Lset(5), Lclr(6), Lset(6) in bits 0..5;
//   fourth: Lclr(0), Lset(0), ..., Lclr(3), Lset(3) in bits 0..7;
// where Lset(k) is the parity of all bits of the bytes whose index has bit k
// set and Lclr(k) that of the bytes whose index has it clear. The line
// parities cover index bits k < 7 when n is greater than 4, k < 2 otherwise
// (the target codes 4-byte words and 128-byte halves of its page); the
// others stay 0. Nothing is inverted.
uint32_t tools_calculate_ecc(const uint8_t* data, uint32_t n);

#endif
