// Reed-Solomon codes: the GF(2^9) tables and generator rebuilt from the
// field, calc_ecc's known answers, and its output checked to be a codeword
// (zero at alpha^1..alpha^8) for every single-bit sector; the GF(2^10) field
// class.
#include <gtest/gtest.h>

#include <cstring>

#include "ecc/reed_solomon.h"
#include "ecc_test_util.h"

using namespace ecctest;

namespace {

const TestField& Gf9() {
    static const TestField f(9, 0x211);  // x^9 + x^4 + 1
    return f;
}

// The stored parity of a 519-byte block: spare[7..15] after calc_ecc.
Bytes Parity(const Bytes& d519) {
    Bytes spare(16, 0x5A);
    EXPECT_EQ(calc_ecc(d519.data(), spare.data()), 0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(spare[static_cast<size_t>(i)], 0x5A);
    }
    return Bytes(spare.begin() + 7, spare.end());
}

// The codeword: the complemented data and parity as one little-endian bit
// stream, the data's 462 symbols (the last with 3 data bits, its 6 upper
// bits zero) followed by r7..r0; symbol 0 the highest degree. It must vanish
// at alpha^1..alpha^8.
bool IsCodeword(const Bytes& d519, const Bytes& parity) {
    std::vector<uint8_t> bits;
    for (unsigned char c : d519) {
        for (int j = 0; j < 8; ++j) {
            bits.push_back(static_cast<uint8_t>(((~c) >> j) & 1));
        }
    }
    std::vector<uint32_t> sym;
    for (size_t k = 0; k < 462; ++k) {
        uint32_t s = 0;
        for (int b = 0; b < 9; ++b) {
            const size_t at = 9 * k + static_cast<size_t>(b);
            if (at < bits.size()) {
                s |= static_cast<uint32_t>(bits[at]) << b;
            }
        }
        sym.push_back(s);
    }
    std::vector<uint8_t> pbits;
    for (unsigned char c : parity) {
        for (int j = 0; j < 8; ++j) {
            pbits.push_back(static_cast<uint8_t>(((~c) >> j) & 1));
        }
    }
    for (size_t k = 0; k < 8; ++k) {
        uint32_t s = 0;
        for (int b = 0; b < 9; ++b) {
            s |= static_cast<uint32_t>(pbits[9 * k + static_cast<size_t>(b)]) << b;
        }
        sym.push_back(s);
    }
    const TestField& f = Gf9();
    for (uint32_t i = 1; i <= 8; ++i) {
        uint32_t acc = 0;  // Horner, highest degree first
        for (uint32_t s : sym) {
            acc = f.Mul(acc, f.Pow(i)) ^ s;
        }
        if (acc != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(ReedSolomon, FieldTablesFromThePolynomial) {
    const TestField& f = Gf9();
    for (uint32_t i = 0; i < 511; ++i) {
        ASSERT_EQ(dec2gf[i], static_cast<int32_t>(f.Pow(i))) << i;
    }
    EXPECT_EQ(dec2gf[511], 1);
    for (uint32_t v = 2; v < 512; ++v) {
        ASSERT_EQ(gf2dec[v], static_cast<int32_t>(f.Log(v))) << v;
    }
    EXPECT_EQ(dec2gf[0], 1);
    EXPECT_EQ(dec2gf[1], 2);
    EXPECT_EQ(dec2gf[9], 17);
    EXPECT_EQ(gf2dec[1], 511);
    EXPECT_EQ(gf2dec[2], 1);
    EXPECT_EQ(gf2dec[0], 0);
}

// (x + a)(x + a^2)...(x + a^8) multiplied out in the test's field has the
// coefficient logarithms the encoder is built on.
TEST(ReedSolomon, GeneratorFromTheField) {
    const TestField& f = Gf9();
    std::vector<uint32_t> g{1};
    for (uint32_t i = 1; i <= 8; ++i) {
        std::vector<uint32_t> n(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            n[k + 1] ^= g[k];
            n[k] ^= f.Mul(g[k], f.Pow(i));
        }
        g = n;
    }
    ASSERT_EQ(g.size(), 9u);
    EXPECT_EQ(g[8], 1u);
    const uint32_t logs[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(f.Log(g[static_cast<size_t>(k)]), logs[k]) << "g" << k;
    }
}

TEST(ReedSolomon, CalcEccKnownAnswers) {
    Bytes bbt = Filled(519, 0xFF);
    const Bytes tail = Hex("42 62 74 30 01 FF FF");  // "Bbt0" 01 FF FF
    std::copy(tail.begin(), tail.end(), bbt.begin() + 512);
    struct Case {
        Bytes data;
        std::string want;
    };
    const std::vector<Case> table = {
        {Filled(519, 0xFF), "FF FF FF FF FF FF FF FF FF"},
        {Filled(519, 0x00), "0F BD B0 78 C0 40 41 B5 28"},
        {bbt, "C8 7C A1 AC F5 D9 62 B7 EB"},
    };
    for (const Case& c : table) {
        const Bytes p = Parity(c.data);
        EXPECT_EQ(ToHex(p), c.want);
        EXPECT_TRUE(IsCodeword(c.data, p));
    }
}

TEST(ReedSolomon, CalcEccGivesACodewordForEverySingleBit) {
    for (size_t i = 0; i < 519; ++i) {
        for (int j = 0; j < 8; ++j) {
            const Bytes d = OneBit(519, i, j);
            ASSERT_TRUE(IsCodeword(d, Parity(d))) << "byte " << i << " bit " << j;
        }
    }
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        const Bytes d = Random(519, seed);
        EXPECT_TRUE(IsCodeword(d, Parity(d)));
    }
}

// Only the 519 bytes are read: the block is exactly that long (the address
// sanitizer sees a read past it), and bytes after it do not matter.
TEST(ReedSolomon, CalcEccReadsOnly519Bytes) {
    Bytes page = Random(528, 11);
    Bytes a(page.begin(), page.begin() + 519);
    const Bytes pa = Parity(a);
    page[519] ^= 0xFF;
    Bytes spare(16);
    std::memcpy(spare.data(), page.data() + 512, 16);
    calc_ecc(page.data(), spare.data());
    EXPECT_EQ(ToHex(spare.data() + 7, 9), ToHex(pa));
    // In place: the spare buffer is the sector's own tail.
    calc_ecc(page.data(), page.data() + 512);
    EXPECT_EQ(ToHex(page.data() + 519, 9), ToHex(pa));
}

TEST(ReedSolomon, CalcSparePacksEightSymbols) {
    // r7 = 1 in the lowest bits, r0 = 0x1FF at bits 63..71.
    const unsigned int sym[8] = {0x1FF, 0, 0, 0, 0, 0, 0, 1};
    Bytes buf(528, 0x11);
    EXPECT_EQ(calc_spare(0, 4, sym, buf.data()), 0);
    EXPECT_EQ(ToHex(buf.data() + 519, 9), "FE FF FF FF FF FF FF 7F 00");
    EXPECT_EQ(buf[518], 0x11);
    // A non-zero flag writes nothing.
    Bytes untouched(528, 0x22);
    calc_spare(1, 4, sym, untouched.data());
    EXPECT_EQ(untouched, Bytes(528, 0x22));
    // The encoder's own registers packed by calc_spare give its parity.
    const unsigned int zero[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    calc_spare(0, 4, zero, buf.data());
    EXPECT_EQ(ToHex(buf.data() + 519, 9), "FF FF FF FF FF FF FF FF FF");
}

TEST(BinaryGaloisField, KnownAnswers) {
    const BinaryGaloisField f(10);
    EXPECT_EQ(f.m_field_poly, 1033u);
    EXPECT_EQ(f.m_alpha, 2u);
    EXPECT_EQ(f.m_field_size, 1024u);
    EXPECT_EQ(f.AlphaFromIndex(10), 9u);
    EXPECT_EQ(f.AlphaFromIndex(1023), 1u);
    EXPECT_EQ(f.AlphaFromIndex(0), 1u);
    EXPECT_EQ(f.AlphaFromIndex(-1), f.AlphaFromIndex(1022));
    EXPECT_EQ(f.Multiply(512, 2), 9u);
    EXPECT_EQ(BinaryGaloisField::Order(0), 0);
    EXPECT_EQ(BinaryGaloisField::Order(1), 0);
    EXPECT_EQ(BinaryGaloisField::Order(1033), 10);
    EXPECT_EQ(BinaryGaloisField::Order(0x80000000u), 31);
    EXPECT_EQ(f.m_log_table[0], 1);
    EXPECT_EQ(f.m_log_table[1], 1023);
    const TestField t(10, 0x409);
    for (uint32_t i = 0; i < 1023; ++i) {
        ASSERT_EQ(f.m_alpha_table[i], t.Pow(i)) << i;
        ASSERT_EQ(f.m_index_table[i], i);
    }
    for (uint32_t v = 2; v < 1024; ++v) {
        ASSERT_EQ(static_cast<uint32_t>(f.m_log_table[v]), t.Log(v)) << v;
    }
    for (uint32_t a : {0u, 1u, 3u, 700u, 1023u}) {
        for (uint32_t b : {0u, 2u, 5u, 1000u}) {
            EXPECT_EQ(f.Multiply(a, b), t.MulSlow(a, b)) << a << " * " << b;
        }
    }
    const BinaryGaloisField c(f);
    EXPECT_EQ(c.m_field_poly, f.m_field_poly);
    EXPECT_EQ(c.m_field_size, f.m_field_size);
    EXPECT_EQ(std::memcmp(c.m_alpha_table, f.m_alpha_table, sizeof f.m_alpha_table), 0);
    EXPECT_EQ(std::memcmp(c.m_log_table, f.m_log_table, sizeof f.m_log_table), 0);
    EXPECT_EQ(std::memcmp(c.m_index_table, f.m_index_table, sizeof f.m_index_table), 0);
}

// Every polynomial of the table up to degree 10 is primitive: alpha runs
// through all 2^m - 1 non-zero elements before it returns to 1.
TEST(BinaryGaloisField, PolynomialsArePrimitive) {
    for (int m = 2; m <= 10; ++m) {
        const BinaryGaloisField f(m);
        const uint32_t n = f.m_field_size - 1;
        std::vector<bool> seen(f.m_field_size, false);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t a = f.m_alpha_table[i];
            ASSERT_TRUE(a > 0 && a < f.m_field_size) << m;
            ASSERT_FALSE(seen[a]) << "m " << m << " i " << i;
            seen[a] = true;
        }
        EXPECT_EQ(f.Multiply(f.m_alpha_table[n - 1], 2), 1u) << m;
    }
    // Degrees the tables cannot hold are built without running past them.
    const BinaryGaloisField big(16);
    EXPECT_EQ(big.m_field_poly, 69643u);
    EXPECT_EQ(big.AlphaFromIndex(1030), big.Multiply(big.AlphaFromIndex(1029), 2));
    const BinaryGaloisField bad(40);
    EXPECT_EQ(bad.AlphaFromIndex(5), 1u);
}

// The t = 4 generator over GF(2^10), built with the field's operations one
// factor at a time: nine coefficients, top 1, constant alpha^36, and its
// roots are alpha^1..alpha^8.
TEST(BinaryGaloisField, ReedSolomonGeneratorForFourErrors) {
    const BinaryGaloisField f(10);
    std::vector<uint32_t> g(9, 0);
    g[0] = 1;
    for (int i = 1; i <= 8; ++i) {
        for (int j = i - 1; j >= 1; --j) {
            g[static_cast<size_t>(j)] =
                (g[static_cast<size_t>(j)] != 0 ? f.Multiply(f.AlphaFromIndex(i), g[static_cast<size_t>(j)]) : 0) ^
                g[static_cast<size_t>(j - 1)];
        }
        g[static_cast<size_t>(i)] = 1;
        g[0] = f.AlphaFromIndex(i * (i + 1) / 2);
    }
    EXPECT_EQ(g[8], 1u);
    EXPECT_EQ(g[0], f.AlphaFromIndex(36));
    const TestField t(10, 0x409);
    for (uint32_t r = 1; r <= 8; ++r) {
        uint32_t acc = 0;
        for (int k = 8; k >= 0; --k) {
            acc = t.Mul(acc, t.Pow(r)) ^ g[static_cast<size_t>(k)];
        }
        EXPECT_EQ(acc, 0u) << "alpha^" << r;
    }
}
