// The field tables are built at compile time, so the code needs no work
// space of its own.
#include "ecc/pantech_rs.h"

#include <array>

namespace {

struct Gf10 {
    std::array<uint16_t, 2048> exp{};
    std::array<uint16_t, 1024> log{};
};

constexpr Gf10 MakeGf10() {
    Gf10 t{};
    uint32_t v = 1;
    for (int i = 0; i < 1023; ++i) {
        t.exp[i] = static_cast<uint16_t>(v);
        t.log[v] = static_cast<uint16_t>(i);
        v <<= 1;
        if (v & 0x400) v = (v & 0x3FF) ^ 0x009;
    }
    for (int i = 1023; i < 2048; ++i) t.exp[i] = t.exp[i - 1023];
    return t;
}

constexpr Gf10 kGf = MakeGf10();

// f * alpha^e for f != 0.
constexpr uint32_t MulExp(uint32_t f, uint32_t e) { return kGf.exp[kGf.log[f] + e]; }

// Exponents of the generator's coefficients of x^5 .. x^0.
constexpr uint32_t kGen[6] = {966, 303, 603, 308, 976, 15};

}  // namespace

void ecc_gen_ecc(const uint8_t* src, uint8_t* dst) {
    for (int g = 0; g < 130; ++g)
        for (int t = 0; t < 4; ++t) dst[4 * g + t] = src[4 * g + 3 - t];
    uint32_t r[6] = {};
    for (int i = 0; i < 520; ++i) {
        const uint8_t v = dst[i];
        uint32_t u = 0;
        for (int k = 0; k < 8; ++k)
            if (v & (1u << k)) u |= 1u << (9 - k);
        const uint32_t f = r[0] ^ u;
        for (int k = 0; k < 5; ++k) r[k] = r[k + 1] ^ (f != 0 ? MulExp(f, kGen[k]) : 0);
        r[5] = f != 0 ? MulExp(f, kGen[5]) : 0;
    }
    // 64 bits: four 0 bits, then 60 register bits, lowest bit of each first.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        for (int b = 0; b < 10; ++b) bits = (bits << 1) | ((r[k] >> b) & 1u);
    for (int i = 0; i < 8; ++i) dst[520 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
}
