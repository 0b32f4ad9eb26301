// The 32-bit Hamming code and 8-bit CRC that protect the Lexmark table
// sectors in block 0 (GenerateECCandCRC_512).
#ifndef NAND_ECC_HAMMING_CRC_H
#define NAND_ECC_HAMMING_CRC_H

#include <cstdint>

// Over the 512 bytes D taken from `sector` with the four bytes of each
// 32-bit group reversed (D[4j + i] = sector[4j + 3 - i]). With bit j of byte
// i of D at address a = 8i + j (bit 0 the least significant), P_k the parity
// of the bits whose address has bit k set and N_k of those whose address has
// it clear: *code = (N11..N0) << 16 | (P11..P0), not complemented; *crc = the
// low byte of CRC-16/MCRF4XX (reflected 0x1021, init 0xFFFF, no final xor)
// over D. 512 bytes of 0xFF give code 0 and CRC byte 0x96.
void GenerateECCandCRC_512(const unsigned char* sector, uint32_t* code, uint8_t* crc);

#endif
