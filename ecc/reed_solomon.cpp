// Reed-Solomon codes over GF(2^9) and the GF(2^m) field class.
#include "ecc/reed_solomon.h"

namespace {

// Logarithms of the coefficients g0..g7 of
// g(x) = (x + a)(x + a^2)...(x + a^8) = x^8 + g7 x^7 + ... + g0.
constexpr int kGenLog[8] = {36, 427, 227, 130, 112, 121, 209, 400};

// One step of the eight-symbol division register for every feedback symbol
// fb: the products g_k * fb, g0..g6 packed nine bits apiece into lo (g0 in
// bits 0..8), g7 in hi.
struct RsStepTables {
    std::array<uint64_t, 512> lo;
    std::array<uint16_t, 512> hi;
};

constexpr RsStepTables MakeRsStepTables() {
    RsStepTables t{};
    for (int fb = 1; fb < 512; ++fb) {
        const int f = gf2dec[fb];
        uint64_t lo = 0;
        for (int k = 0; k < 7; ++k) {
            lo |= static_cast<uint64_t>(dec2gf[(f + kGenLog[k]) % 511]) << (9 * k);
        }
        t.lo[fb] = lo;
        t.hi[fb] = static_cast<uint16_t>(dec2gf[(f + kGenLog[7]) % 511]);
    }
    return t;
}

constexpr RsStepTables kRsStep = MakeRsStepTables();

constexpr uint64_t kLo63 = (uint64_t{1} << 63) - 1;

// The register r0..r6 in lo (r0 in bits 0..8), r7 in hi.
struct RsRegister {
    uint64_t lo = 0;
    uint32_t hi = 0;

    void Feed(uint32_t symbol) {
        const uint32_t fb = symbol ^ hi;
        hi = static_cast<uint32_t>(lo >> 54) ^ kRsStep.hi[fb];
        lo = ((lo << 9) & kLo63) ^ kRsStep.lo[fb];
    }
};

inline uint64_t LoadLe64(const unsigned char* p) {
    return static_cast<uint64_t>(p[0]) | (static_cast<uint64_t>(p[1]) << 8) | (static_cast<uint64_t>(p[2]) << 16) |
           (static_cast<uint64_t>(p[3]) << 24) | (static_cast<uint64_t>(p[4]) << 32) |
           (static_cast<uint64_t>(p[5]) << 40) | (static_cast<uint64_t>(p[6]) << 48) |
           (static_cast<uint64_t>(p[7]) << 56);
}

// The 72-bit value r7 + r6 * 2^9 + ... + r0 * 2^63, complemented, least
// significant byte first into out[0..8].
void PackParity(const uint32_t r[8], unsigned char* out) {
    uint64_t v = 0;  // bits 0..63
    for (int k = 7; k >= 1; --k) {
        v |= static_cast<uint64_t>(r[k] & 0x1FF) << (9 * (7 - k));
    }
    v |= static_cast<uint64_t>(r[0] & 1) << 63;
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<unsigned char>(~(v >> (8 * i)));
    }
    out[8] = static_cast<unsigned char>(~((r[0] & 0x1FF) >> 1));
}

}  // namespace

int calc_ecc(const unsigned char* data, unsigned char* spare) {
    constexpr int kBytes = 519;
    RsRegister reg;
    // Nine bytes make eight symbols.
    int i = 0;
    for (; i + 9 <= kBytes; i += 9) {
        const uint64_t w = ~LoadLe64(data + i);
        const uint32_t top = static_cast<unsigned char>(~data[i + 8]);
        reg.Feed(static_cast<uint32_t>(w) & 0x1FF);
        reg.Feed(static_cast<uint32_t>(w >> 9) & 0x1FF);
        reg.Feed(static_cast<uint32_t>(w >> 18) & 0x1FF);
        reg.Feed(static_cast<uint32_t>(w >> 27) & 0x1FF);
        reg.Feed(static_cast<uint32_t>(w >> 36) & 0x1FF);
        reg.Feed(static_cast<uint32_t>(w >> 45) & 0x1FF);
        reg.Feed(static_cast<uint32_t>(w >> 54) & 0x1FF);
        reg.Feed((static_cast<uint32_t>(w >> 63) | (top << 1)) & 0x1FF);
    }
    // The last six bytes: five whole symbols and one of three bits.
    uint32_t acc = 0;
    int bits = 0;
    for (; i < kBytes; ++i) {
        acc |= static_cast<uint32_t>(static_cast<unsigned char>(~data[i])) << bits;
        bits += 8;
        while (bits >= 9) {
            reg.Feed(acc & 0x1FF);
            acc >>= 9;
            bits -= 9;
        }
    }
    if (bits > 0) {
        reg.Feed(acc & 0x1FF);
    }
    uint32_t r[8];
    for (int k = 0; k < 7; ++k) {
        r[k] = static_cast<uint32_t>(reg.lo >> (9 * k)) & 0x1FF;
    }
    r[7] = reg.hi;
    PackParity(r, spare + 7);
    return 0;
}

int calc_spare(char flag, int count, const unsigned int* symbols, unsigned char* buf) {
    if (flag != 0 || count != 4) {
        return 0;
    }
    uint32_t r[8];
    for (int k = 0; k < 8; ++k) {
        r[k] = symbols[k];
    }
    PackParity(r, buf + 519);
    return 0;
}

namespace {

// Primitive polynomials by degree, bit i the coefficient of x^i.
constexpr uint32_t kPrimitivePoly[17] = {0,   0,    7,    11,   19,   37,    67,    137,  285,
                                         529, 1033, 2053, 4179, 8219, 17475, 32771, 69643};

}  // namespace

BinaryGaloisField::BinaryGaloisField(int m) {
    if (m < 0 || m > 16) {
        m = 0;
    }
    m_field_poly = kPrimitivePoly[m];
    m_alpha = 2;
    m_field_size = uint32_t{1} << m;
    for (int i = 0; i < 1024; ++i) {
        m_index_table[i] = static_cast<uint16_t>(i);
        m_alpha_table[i] = 0;
        m_log_table[i] = 0;
    }
    m_alpha_table[0] = 1;
    m_log_table[0] = 1;
    // Degrees above 10 do not fit the tables; only their first entries are
    // kept.
    for (uint32_t i = 1; i < m_field_size && i < 1024; ++i) {
        const uint32_t a = Multiply(m_alpha_table[i - 1], m_alpha);
        m_alpha_table[i] = static_cast<uint16_t>(a);
        if (a < 1024) {
            m_log_table[a] = static_cast<int16_t>(i);
        }
    }
}

int BinaryGaloisField::Order(uint32_t x) {
    int d = 0;
    while (x > 1) {
        x >>= 1;
        ++d;
    }
    return d;
}

uint32_t BinaryGaloisField::Multiply(uint32_t a, uint32_t b) const {
    uint32_t p = 0;
    const uint32_t a16 = a & 0xFFFF;
    for (int i = 0; i < 16; ++i) {
        if ((a16 >> i) & 1) {
            p ^= b << i;
        }
    }
    if (m_field_poly != 0) {
        const int d = Order(m_field_poly);
        for (int i = 31; i >= d; --i) {
            if ((p >> i) & 1) {
                p ^= m_field_poly << (i - d);
            }
        }
    }
    return p;
}

uint32_t BinaryGaloisField::AlphaFromIndex(int i) const {
    const int64_t n = static_cast<int64_t>(m_field_size) - 1;
    if (n <= 0) {
        return 1;
    }
    int64_t k = static_cast<int64_t>(i) % n;
    if (k < 0) {
        k += n;
    }
    if (k < 1024) {
        return m_alpha_table[k];
    }
    uint32_t v = m_alpha_table[1023];
    for (int64_t j = 1023; j < k; ++j) {
        v = Multiply(v, m_alpha);
    }
    return v;
}
