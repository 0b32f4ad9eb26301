// The Voicemate2 address code.
#include "ecc/voicemate2_ecc.h"

#include "ecc/hamming.h"

uint32_t tools_calculate_ecc(const uint8_t* data, uint32_t n) {
    // The parity of the bytes whose index has bit k set is bit k of the
    // exclusive-or of the indices of the odd-parity bytes; the parity of
    // those with it clear is the total parity minus that.
    uint32_t x = 0, idx = 0, total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        x ^= data[i];
        const uint32_t p = XORTable[data[i]];
        idx ^= i & (0u - p);
        total ^= p;
    }
    const uint32_t bits = n > 4 ? 7 : 2;
    uint32_t line = 0;  // Lclr(k) in bit 2k, Lset(k) in bit 2k + 1
    for (uint32_t k = 0; k < bits; ++k) {
        const uint32_t set = (idx >> k) & 1u;
        line |= (set ^ total) << (2 * k) | set << (2 * k + 1);
    }
    auto par = [x](uint32_t mask) { return static_cast<uint32_t>(XORTable[x & mask]); };
    const uint32_t col = par(0x55) | par(0xAA) << 1 | par(0x33) << 2 | par(0xCC) << 3 | par(0x0F) << 4 | par(0xF0) << 5;
    // Line parities of k = 0 .. 3 in byte 0, of k = 4 .. 6 in byte 1.
    return col << 16 | line;
}
