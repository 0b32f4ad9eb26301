// The Reed-Solomon sector code of the Pantech H9 file system: six parity
// symbols over GF(2^10) (x^10 + x^3 + 1, alpha = x) per 520-byte sector.
#ifndef NAND_ECC_PANTECH_RS_H
#define NAND_ECC_PANTECH_RS_H

#include <cstdint>

// 520 source bytes to 528 destination bytes: the source with every 4-byte
// group reversed, then 8 code bytes. The reversed bytes are read in order,
// each as the 10-bit symbol whose bits 9..2 are the byte's bits 0..7; the
// six parity registers of g(x) = (x - a^0)...(x - a^5) are packed as four 0
// bits followed by bits 0..9 of r0, then r1 .. r5, first bit in the most
// significant bit of dst[520]. src and dst must not overlap.
void ecc_gen_ecc(const uint8_t* src, uint8_t* dst);

#endif
