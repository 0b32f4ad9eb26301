// Spare-area check word of the HCC EFFS bad-block page.
#include "ecc/spare_check.h"

#include "ecc/parity_scan.h"

// For n below 2^16 the weight 0xFFFF * (n + 1) is (n << 16) | (0xFFFF - n):
// its upper half is n, its lower half the complement of n. The exclusive-or
// over the set bits is therefore (X << 16) | (X or its complement), X being
// the exclusive-or of the set bits' addresses (the P parities of the
// Hamming codes) and the complement taken when the number of set bits is
// odd. Bits from n = 2^16 on (beyond 8 KB) are weighed one by one.
void CalculateECC_SpareArea(unsigned char* out, const unsigned char* data, uint32_t len) {
    const uint32_t bytes = (len / 4) * 4;
    const uint32_t fast = bytes < 8192 ? bytes : 8192;
    const ecc_detail::Parities s = ecc_detail::ScanParities(data, fast);
    const uint32_t x = s.p & 0xFFFF;
    uint32_t w = (x << 16) | ((x ^ (s.all ? 0xFFFF : 0)) & 0xFFFF);
    for (uint32_t i = fast; i < bytes; ++i) {
        for (uint32_t j = 0; j < 8; ++j) {
            if ((data[i] >> j) & 1) {
                w ^= 0xFFFFu * (8 * i + j + 1);
            }
        }
    }
    out[0] = static_cast<unsigned char>(w);
    out[1] = static_cast<unsigned char>(w >> 8);
    out[2] = static_cast<unsigned char>(w >> 16);
    out[3] = static_cast<unsigned char>(w >> 24);
}
