// The MECC table code: a Hamming code over the first 512 bytes of a page,
// as the MECC partition scheme writes it into its bad-block table page.
#ifndef NAND_ECC_MECC_V1_H
#define NAND_ECC_MECC_V1_H

#include <cstdint>

// With the bit address a = 8 * byte + bit (bit 0 the least significant bit
// of a byte, bytes 0..511 of `page`), P_k is the parity of the data bits
// whose address has bit k set and N_k of those whose address has bit k
// clear (k = 0..11); P and N are the 12-bit values with bit k = P_k / N_k.
// parity[0] = ~(P >> 8) (its top four bits are 1), parity[1] = ~(P & 0xFF),
// parity[2] = ~(N >> 8), parity[3] = ~(N & 0xFF). `offset` is not used:
// every call covers bytes 0..511. parity[4..] are not written.
void ComputeECC_V1(const unsigned char* page, unsigned char* parity, uint32_t offset);

#endif
