#include "ecc/mecc_v1.h"

#include "ecc/hamming.h"

void ComputeECC_V1(const unsigned char* page, unsigned char* parity, uint32_t offset) {
    (void)offset;
    // make_ecc_512byte holds the same twelve P_k / N_k pairs of bytes
    // 0..511, complemented: bits 23..16 = P3 N3 .. P0 N0, bits 7..0 = P7 N7 ..
    // P4 N4, bits 15..8 = P11 N11 .. P8 N8.
    const uint32_t v = ~make_ecc_512byte(page);
    uint32_t p = 0, n = 0;
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t at = k < 4 ? 16 + 2 * k : k < 8 ? 2 * (k - 4) : 8 + 2 * (k - 8);
        p |= ((v >> (at + 1)) & 1u) << k;
        n |= ((v >> at) & 1u) << k;
    }
    parity[0] = static_cast<unsigned char>(~(p >> 8));
    parity[1] = static_cast<unsigned char>(~p);
    parity[2] = static_cast<unsigned char>(~(n >> 8));
    parity[3] = static_cast<unsigned char>(~n);
}
