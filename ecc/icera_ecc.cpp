#include "ecc/icera_ecc.h"

#include "ecc/bch_slice.h"

namespace {
// Parity of the bits of v selected by mask.
inline uint32_t Parity(uint32_t v, uint32_t mask) {
    v &= mask;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

// The register below its top term in the LSB-first form of bch_slice.h
// (bit 0 is fed back first); it is 52 bits long, so eight bytes shift it
// out completely.
constexpr uint64_t kParityPoly[1] = {0x974798D860000ull};
constexpr bchslice::Tables<1> kParityTables = bchslice::MakeLsbTables(kParityPoly);
}  // namespace

uint16_t mphalnand_ECCCalculate(const uint8_t* data, uint32_t len) {
    uint32_t a = 0, b = 0;
    for (uint32_t i = 0; i < len; ++i) {
        a ^= data[i];
        if (Parity(data[i], 0xFFu) != 0) b ^= i;
    }
    const uint32_t v =
        Parity(a, 0xE3u) | Parity(a, 0x9Au) << 1 | Parity(a, 0x57u) << 2 | Parity(a, 0x2Du) << 3 | b << 4;
    return static_cast<uint16_t>(v);
}

uint32_t CalculateChecksumI4(const uint8_t* data, uint32_t len) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i + 4 <= len; i += 4)
        sum += static_cast<uint32_t>(data[i + 1]) << 16 | static_cast<uint32_t>(data[i]) << 8 | data[i + 2];
    while (sum > 0xFFFFu) sum = (sum & 0xFFFFu) | (sum >> 16);
    return ~sum;
}

uint64_t CalculateParity(const uint8_t* data, uint32_t len) {
    // Feeding a byte's bits LSB first equals XORing it into the register's
    // low byte and shifting eight zero bits through; eight bytes a step.
    bchslice::LsbReg<1> r;
    uint32_t i = 0;
    for (; i + 8 <= len; i += 8) r.Feed8(kParityTables, bchslice::LoadLE64(data + i));
    for (; i < len; ++i) r.Feed1(kParityTables, data[i]);
    return r.w[0];
}
