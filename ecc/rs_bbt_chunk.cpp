// The GF(2^10) parity of bad-block map chunks.
#include "ecc/rs_bbt_chunk.h"

#include "ecc/reed_solomon.h"

namespace {

constexpr int kParitySymbols = 8;

// The field, the generator and, per feedback symbol fb, the products
// g_k * fb of one division step, built once.
struct ChunkCode {
    uint16_t gen[kParitySymbols + 1];
    uint16_t step[1024][kParitySymbols];

    ChunkCode() {
        const BinaryGaloisField f(10);  // x^10 + x^3 + 1
        // g(x) multiplied out one factor (x + a^i) at a time.
        uint32_t g[kParitySymbols + 1] = {1};
        for (int i = 1; i <= kParitySymbols; ++i) {
            const uint32_t root = f.AlphaFromIndex(i);
            for (int k = i; k >= 1; --k) g[k] = g[k - 1] ^ f.Multiply(g[k], root);
            g[0] = f.Multiply(g[0], root);
        }
        for (int k = 0; k <= kParitySymbols; ++k) gen[k] = static_cast<uint16_t>(g[k]);
        for (uint32_t fb = 0; fb < 1024; ++fb)
            for (int k = 0; k < kParitySymbols; ++k) step[fb][k] = static_cast<uint16_t>(f.Multiply(g[k], fb));
    }
};

const ChunkCode& Code() {
    static const ChunkCode code;
    return code;
}

}  // namespace

const uint16_t* BbtChunkGenerator() { return Code().gen; }

void BbtChunkParity(const uint8_t* data, uint8_t* parity) {
    const ChunkCode& c = Code();
    // The division register: r[k] the coefficient of x^k of the remainder.
    uint32_t r0 = 0, r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0, r6 = 0, r7 = 0;
    for (uint32_t i = 0; i < kBbtChunkDataBytes; ++i) {
        const uint16_t* s = c.step[data[i] ^ r7];
        r7 = r6 ^ s[7];
        r6 = r5 ^ s[6];
        r5 = r4 ^ s[5];
        r4 = r3 ^ s[4];
        r3 = r2 ^ s[3];
        r2 = r1 ^ s[2];
        r1 = r0 ^ s[1];
        r0 = s[0];
    }
    const uint32_t r[kParitySymbols] = {r0, r1, r2, r3, r4, r5, r6, r7};
    // Two groups of four symbols, 40 bits each, least significant bit first.
    for (int h = 0; h < 2; ++h) {
        const uint64_t v = static_cast<uint64_t>(r[4 * h]) | static_cast<uint64_t>(r[4 * h + 1]) << 10 |
                           static_cast<uint64_t>(r[4 * h + 2]) << 20 | static_cast<uint64_t>(r[4 * h + 3]) << 30;
        for (int b = 0; b < 5; ++b) parity[5 * h + b] = static_cast<uint8_t>(v >> (8 * b));
    }
}
