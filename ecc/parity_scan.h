// Bit-address parities of a byte block, shared by the Hamming codecs and the
// spare-area check word. Internal to the codecs.
#ifndef NAND_ECC_PARITY_SCAN_H
#define NAND_ECC_PARITY_SCAN_H

#include <cstdint>

namespace ecc_detail {

struct Parities {
    // Bit k = P_k: the exclusive-or of the data bits whose address
    // a = 8 * (base + i) + j has bit k set (k = 0..31).
    uint32_t p;
    // Exclusive-or of all data bits.
    uint32_t all;
};

// Parities of the n bytes at d, byte i having the byte address base + i.
// With `mask`, the parities of the bits that mask selects in every byte
// (0xAA: the odd bit positions only).
Parities ScanParities(const unsigned char* d, uint32_t n, uint32_t base = 0, unsigned char mask = 0xFF);

}  // namespace ecc_detail

#endif  // NAND_ECC_PARITY_SCAN_H
