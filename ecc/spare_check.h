// Spare-area check word of the HCC EFFS bad-block page.
#ifndef NAND_ECC_SPARE_CHECK_H
#define NAND_ECC_SPARE_CHECK_H

#include <cstdint>

// The check word of the first len / 4 little-endian 32-bit words of data:
// the exclusive-or, over every set data bit n (n = 8 * byte + bit), of the
// weight 0xFFFF * (n + 1) modulo 2^32; stored at out[0..3], least
// significant byte first. Trailing bytes beyond a multiple of four are
// ignored.
void CalculateECC_SpareArea(unsigned char* out, const unsigned char* data, uint32_t len);

#endif  // NAND_ECC_SPARE_CHECK_H
