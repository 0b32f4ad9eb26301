// The Reed-Solomon parity of a bad-block map chunk: 512 map bytes protected
// by eight 10-bit parity symbols over GF(2^10) (x^10 + x^3 + 1, alpha = x),
// generator g(x) = (x + a)(x + a^2)...(x + a^8).
//
// The map bytes d0..d511 are the symbols (8-bit values in 10-bit symbols) of
// D(x) = d0 x^519 + d1 x^518 + ... + d511 x^8; the parity P(x) = P0 + P1 x +
// ... + P7 x^7 is D(x) mod g(x), not inverted. The eight symbols are packed
// least significant bit first into 80 bits, P0 first: byte 0 = P0 bits 0..7,
// byte 1 = P0 bits 8..9 and P1 bits 0..5, and so on, ten bytes in all.
//
// The field and the division tables are built once, at the first use, and
// shared by every caller (they live outside any scheme object).
#ifndef NAND_ECC_RS_BBT_CHUNK_H
#define NAND_ECC_RS_BBT_CHUNK_H

#include <cstdint>

constexpr uint32_t kBbtChunkDataBytes = 512;
constexpr uint32_t kBbtChunkParityBytes = 10;

// The ten parity bytes of data[0..511] into parity[0..9].
void BbtChunkParity(const uint8_t* data, uint8_t* parity);

// The generator's coefficients g0 (constant term) .. g8 (= 1), lowest degree
// first, as field elements.
const uint16_t* BbtChunkGenerator();

#endif  // NAND_ECC_RS_BBT_CHUNK_H
