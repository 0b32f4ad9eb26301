#include "ecc/mecc_v1.h"

namespace {

uint32_t Parity8(uint32_t v) {
    v &= 0xFFu;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

}  // namespace

void ComputeECC_V1(const unsigned char* page, unsigned char* parity, uint32_t offset) {
    (void)offset;
    // X: the bytes XORed together gives the column parities (address bits
    // 0..2); the byte parities, split by each bit of the byte index, give
    // the row parities (address bits 3..11).
    uint32_t x = 0;
    uint32_t rowP = 0, rowN = 0;  // bit k: parity of the bytes whose index has bit k set / clear
    for (uint32_t i = 0; i < 512; ++i) {
        const uint32_t b = page[i];
        x ^= b;
        if (Parity8(b) != 0) {
            rowP ^= i;              // bits set in the index
            rowN ^= ~i & 0x1FFu;    // bits clear in the index
        }
    }
    uint32_t p = Parity8(x & 0xAA) | (Parity8(x & 0xCC) << 1) | (Parity8(x & 0xF0) << 2);
    uint32_t n = Parity8(x & 0x55) | (Parity8(x & 0x33) << 1) | (Parity8(x & 0x0F) << 2);
    p |= (rowP & 0x1FFu) << 3;
    n |= (rowN & 0x1FFu) << 3;
    parity[0] = static_cast<unsigned char>(~(p >> 8));
    parity[1] = static_cast<unsigned char>(~p);
    parity[2] = static_cast<unsigned char>(~(n >> 8));
    parity[3] = static_cast<unsigned char>(~n);
}
