// Binary BCH code over GF(2^15) of the Monahans boot ROM.
#include "ecc/Monahans_BCH.h"

#include "ecc/bch_slice.h"

namespace {

constexpr int kZero = 32767;  // the zero element in logarithmic form

constexpr std::array<int32_t, 32768> MakeExp() {
    std::array<int32_t, 32768> t{};
    uint32_t v = 1;
    for (int i = 0; i < 32767; ++i) {
        t[i] = static_cast<int32_t>(v);
        v <<= 1;
        if (v & 0x8000) {
            v ^= 0x8003;  // x^15 + x + 1
        }
    }
    t[32767] = 0;
    return t;
}

constexpr std::array<int32_t, 240> MakeRoots() {
    std::array<int32_t, 240> r{};
    int n = 0;
    for (int j = 1; j <= 31; j += 2) {
        int64_t v = j;
        for (int k = 0; k < 15; ++k) {
            r[n++] = static_cast<int32_t>(v % 32767);
            v = (v * 2) % 32767;
        }
    }
    for (int a = 1; a < 240; ++a) {
        const int32_t x = r[a];
        int b = a;
        while (b > 0 && r[b - 1] > x) {
            r[b] = r[b - 1];
            --b;
        }
        r[b] = x;
    }
    return r;
}

constexpr std::array<int32_t, 32768> kExp = MakeExp();
constexpr std::array<int32_t, 240> kRoots = MakeRoots();
constexpr std::array<int32_t, 16> kPp = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};

}  // namespace

const std::array<int32_t, 32768>& BCH::exp2IntConversionTable = kExp;
const std::array<int32_t, 240>& BCH::root = kRoots;
const std::array<int32_t, 16>& BCH::pp = kPp;

BCH::BCH() {
    for (int i = 0; i < 32768; ++i) {
        m_int2exp[kExp[i]] = i;
    }
    for (int i = 0; i < 241; ++i) {
        m_gen[i] = kZero;
    }
    m_gen[0] = 0;
    // Multiply by (x + alpha^root[a]) one factor at a time, in place from
    // the top coefficient down.
    for (int a = 0; a < 240; ++a) {
        const int r = kRoots[a];
        m_gen[a + 1] = m_gen[a];
        for (int i = a; i >= 1; --i) {
            m_gen[i] = add(multiply(m_gen[i], r), m_gen[i - 1]);
        }
        m_gen[0] = multiply(m_gen[0], r);
    }
    // Binary coefficients: alpha^0 is 1, the zero element 0. The product of
    // the minimal polynomials has no other coefficient.
    for (int i = 0; i < 241; ++i) {
        if (m_gen[i] == 0) {
            m_gen[i] = 1;
        } else if (m_gen[i] == kZero) {
            m_gen[i] = 0;
        }
    }
}

int BCH::add(int a, int b) const { return m_int2exp[kExp[a & 0x7FFF] ^ kExp[b & 0x7FFF]]; }

int BCH::multiply(int a, int b) const {
    if (a == kZero || b == kZero) {
        return kZero;
    }
    return (a + b) % 32767;
}

void BCH::polyMult(const int* a, int na, const int* b, int nb, int* out) const {
    for (int i = 0; i <= na + nb; ++i) {
        out[i] = kZero;
    }
    for (int i = 0; i <= na; ++i) {
        for (int j = 0; j <= nb; ++j) {
            out[i + j] = add(out[i + j], multiply(a[i], b[j]));
        }
    }
}

void BCH::findRemainderGF2(const int* msg, int nmsg, const int* gen, int ngen, int* rem) const {
    if (ngen <= 0) {
        return;
    }
    for (int k = 0; k < ngen; ++k) {
        rem[k] = 0;
    }
    for (int i = nmsg; i >= 0; --i) {
        const int top = rem[ngen - 1];
        for (int k = ngen - 1; k >= 1; --k) {
            rem[k] = rem[k - 1];
        }
        rem[0] = msg[i] != 0;
        if (top) {
            for (int k = 0; k < ngen; ++k) {
                rem[k] ^= gen[k] != 0;
            }
        }
    }
}

namespace {

// The remainder register in the LSB-first form of bch_slice.h: bit p of
// the 256-bit value w[0..3] (w[p / 64] bit p % 64) holds c(239 - p), so the
// byte fed LSB first meets the top coefficients in the low byte.
struct BootRomTables {
    BCH bch;
    bchslice::Tables<4> t;

    BootRomTables() {
        uint64_t g[4] = {0, 0, 0, 0};  // the generator below x^240 in that form
        for (int k = 0; k < 240; ++k) {
            if (bch.m_gen[k]) {
                const int p = 239 - k;
                g[p / 64] |= uint64_t{1} << (p % 64);
            }
        }
        bchslice::FillLsbTables(t, g);
    }
};

const BootRomTables& BootRom() {
    static const BootRomTables tables;
    return tables;
}

}  // namespace

void CalBootRomEcc(const unsigned char* data, unsigned char* ecc) {
    const bchslice::Tables<4>& t = BootRom().t;
    bchslice::LsbReg<4> r;
    for (int i = 0; i < 2080; i += 8) {
        r.Feed8(t, bchslice::LoadLE64(data + i));
    }
    for (int i = 0; i < 30; ++i) {
        const int byte = 29 - i;
        ecc[i] = static_cast<unsigned char>(r.w[byte / 8] >> (8 * (byte % 8)));
    }
}
