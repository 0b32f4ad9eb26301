// Helpers of the codec tests: blocks, hex texts and a small deterministic
// generator, all independent of the codecs under test.
#ifndef NAND_TESTS_ECC_TEST_UTIL_H
#define NAND_TESTS_ECC_TEST_UTIL_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ecctest {

using Bytes = std::vector<unsigned char>;

inline Bytes Filled(size_t n, unsigned char v) { return Bytes(n, v); }

// "AB CD 01" -> {0xAB, 0xCD, 0x01}
inline Bytes Hex(const std::string& s) {
    Bytes out;
    int nib = -1;
    for (char c : s) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else {
            continue;
        }
        if (nib < 0) {
            nib = v;
        } else {
            out.push_back(static_cast<unsigned char>(nib * 16 + v));
            nib = -1;
        }
    }
    return out;
}

inline std::string ToHex(const unsigned char* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        if (i) {
            s += ' ';
        }
        s += b;
    }
    return s;
}

inline std::string ToHex(const Bytes& v) { return ToHex(v.data(), v.size()); }

// Block of n bytes with only bit `bit` of byte `byte` set.
inline Bytes OneBit(size_t n, size_t byte, int bit) {
    Bytes b(n, 0);
    b[byte] = static_cast<unsigned char>(1u << bit);
    return b;
}

// Block of n bytes starting with the given text, zeros after it.
inline Bytes Text(size_t n, const std::string& t) {
    Bytes b(n, 0);
    for (size_t i = 0; i < t.size() && i < n; ++i) {
        b[i] = static_cast<unsigned char>(t[i]);
    }
    return b;
}

// xorshift32, for a few arbitrary blocks.
inline Bytes Random(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed ? seed : 1;
    for (auto& v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<unsigned char>(x >> 24);
    }
    return b;
}

// Polynomials over GF(2) as bit vectors, index i = coefficient of x^i.
using Poly = std::vector<uint8_t>;

inline int Degree(const Poly& p) {
    for (int i = static_cast<int>(p.size()) - 1; i >= 0; --i) {
        if (p[i]) {
            return i;
        }
    }
    return -1;
}

inline Poly PolyMul(const Poly& a, const Poly& b) {
    if (a.empty() || b.empty()) {
        return Poly();
    }
    Poly r(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i]) {
            for (size_t j = 0; j < b.size(); ++j) {
                r[i + j] ^= b[j];
            }
        }
    }
    return r;
}

// "0x1464A5..." (without the implicit top term when top_degree > 0, which is
// then added) -> polynomial.
inline Poly PolyFromHex(const std::string& hex, int top_degree) {
    Poly p(static_cast<size_t>(top_degree) + 1, 0);
    int bit = 0;
    for (int i = static_cast<int>(hex.size()) - 1; i >= 0; --i) {
        const char c = hex[i];
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else {
            break;  // 'x' of the prefix
        }
        for (int k = 0; k < 4; ++k, ++bit) {
            if ((v >> k) & 1) {
                p.at(static_cast<size_t>(bit)) = 1;
            }
        }
    }
    p[static_cast<size_t>(top_degree)] = 1;
    return p;
}

// Bit-serial remainder of the message (bits in the order they are fed, the
// first the highest degree) times x^deg(g), divided by g.
inline Poly Remainder(const std::vector<uint8_t>& bits, const Poly& g) {
    const int d = Degree(g);
    Poly r(static_cast<size_t>(d), 0);
    for (uint8_t b : bits) {
        const uint8_t fb = static_cast<uint8_t>(b ^ r[static_cast<size_t>(d - 1)]);
        for (int k = d - 1; k >= 1; --k) {
            r[static_cast<size_t>(k)] = r[static_cast<size_t>(k - 1)];
        }
        r[0] = 0;
        if (fb) {
            for (int k = 0; k < d; ++k) {
                r[static_cast<size_t>(k)] ^= g[static_cast<size_t>(k)];
            }
        }
    }
    return r;
}

// Feeding orders of byte sequences.
inline std::vector<uint8_t> BitsMsbFirst(const Bytes& b) {
    std::vector<uint8_t> v;
    for (unsigned char c : b) {
        for (int j = 7; j >= 0; --j) {
            v.push_back(static_cast<uint8_t>((c >> j) & 1));
        }
    }
    return v;
}

inline std::vector<uint8_t> BitsLsbFirst(const Bytes& b) {
    std::vector<uint8_t> v;
    for (unsigned char c : b) {
        for (int j = 0; j < 8; ++j) {
            v.push_back(static_cast<uint8_t>((c >> j) & 1));
        }
    }
    return v;
}

// Arithmetic of GF(2^m) built from its polynomial, bit by bit.
class TestField {
public:
    TestField(int m, uint32_t poly) : m_(m), poly_(poly), n_((1u << m) - 1), exp_(2 * n_), log_(n_ + 1, 0) {
        uint32_t v = 1;
        for (uint32_t i = 0; i < n_; ++i) {
            exp_[i] = v;
            exp_[i + n_] = v;
            log_[v] = i;
            v = MulSlow(v, 2);
        }
    }
    uint32_t MulSlow(uint32_t a, uint32_t b) const {
        uint32_t r = 0;
        while (b) {
            if (b & 1) {
                r ^= a;
            }
            b >>= 1;
            a <<= 1;
            if (a >> m_) {
                a ^= poly_;
            }
        }
        return r;
    }
    uint32_t Mul(uint32_t a, uint32_t b) const {
        if (!a || !b) {
            return 0;
        }
        return exp_[log_[a] + log_[b]];
    }
    uint32_t Pow(uint64_t e) const { return exp_[e % n_]; }  // alpha^e
    uint32_t Log(uint32_t v) const { return log_[v]; }
    uint32_t Order() const { return n_; }

    // Minimal polynomial of alpha^e: the product of (x + alpha^c) over the
    // conjugates c = e * 2^k; its coefficients lie in GF(2).
    Poly Minimal(uint32_t e) const {
        std::vector<uint32_t> conj;
        uint32_t c = e % n_;
        do {
            conj.push_back(c);
            c = static_cast<uint32_t>((uint64_t{c} * 2) % n_);
        } while (c != e % n_);
        std::vector<uint32_t> p{1};  // field coefficients, index = degree
        for (uint32_t r : conj) {
            std::vector<uint32_t> q(p.size() + 1, 0);
            for (size_t i = 0; i < p.size(); ++i) {
                q[i + 1] ^= p[i];
                q[i] ^= Mul(p[i], Pow(r));
            }
            p = q;
        }
        Poly out;
        for (uint32_t v : p) {
            if (v > 1) {
                return Poly();  // not binary: a fault in the field
            }
            out.push_back(static_cast<uint8_t>(v));
        }
        return out;
    }

    // Least common multiple of the minimal polynomials of alpha^1..alpha^(2t).
    Poly BchGenerator(int t) const {
        std::vector<uint32_t> leaders;
        Poly g{1};
        for (uint32_t e = 1; e <= static_cast<uint32_t>(2 * t); ++e) {
            bool seen = false;
            for (uint32_t l : leaders) {
                uint32_t c = l;
                do {
                    if (c == e) {
                        seen = true;
                    }
                    c = static_cast<uint32_t>((uint64_t{c} * 2) % n_);
                } while (c != l);
            }
            if (!seen) {
                leaders.push_back(e);
                g = PolyMul(g, Minimal(e));
            }
        }
        return g;
    }

private:
    int m_;
    uint32_t poly_;
    uint32_t n_;
    std::vector<uint32_t> exp_;
    std::vector<uint32_t> log_;
};

}  // namespace ecctest

#endif  // NAND_TESTS_ECC_TEST_UTIL_H
