// The GF(2^15) BCH code of the boot ROM: field and root tables, the
// generator rebuilt from the field, the arithmetic in logarithmic form, and
// CalBootRomEcc against the bit-per-entry division and its known answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ecc/Monahans_BCH.h"
#include "ecc_test_util.h"

using namespace ecctest;

namespace {

const BCH& Code() {
    static const BCH* b = new BCH();  // about 129 KB: never on the stack
    return *b;
}

const char kG16[] = "1464A5F88435B6FF6EB11FABF673F6AE2F02BF3ECBE322A13B6F3E9EE7741";

// The message of the definition: entry 16879 - (8i + j) = bit j of byte i,
// entries 0..239 zero; its remainder by the generator, packed so that ecc[i]
// bit 7 - j = c(8i + j).
Bytes ByDivision(const Bytes& d) {
    std::vector<int> msg(16880, 0);
    for (size_t i = 0; i < 2080; ++i) {
        for (int j = 0; j < 8; ++j) {
            msg[16879 - (8 * i + static_cast<size_t>(j))] = (d[i] >> j) & 1;
        }
    }
    std::vector<int> rem(240, 0);
    Code().findRemainderGF2(msg.data(), 16879, Code().m_gen, 240, rem.data());
    Bytes ecc(30, 0);
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 8; ++j) {
            ecc[static_cast<size_t>(i)] |= static_cast<unsigned char>(rem[static_cast<size_t>(8 * i + j)] << (7 - j));
        }
    }
    return ecc;
}

Bytes BootRom(const Bytes& d) {
    Bytes e(31, 0xEE);
    CalBootRomEcc(d.data(), e.data());
    EXPECT_EQ(e[30], 0xEE);
    e.pop_back();
    return e;
}

}  // namespace

TEST(MonahansBch, FieldAndRootTables) {
    const TestField f(15, 0x8003);  // x^15 + x + 1
    for (uint32_t i = 0; i < 32767; ++i) {
        ASSERT_EQ(BCH::exp2IntConversionTable[i], static_cast<int32_t>(f.Pow(i))) << i;
    }
    EXPECT_EQ(BCH::exp2IntConversionTable[15], 3);
    EXPECT_EQ(BCH::exp2IntConversionTable[32767], 0);
    const BCH& b = Code();
    for (int i = 0; i < 32768; ++i) {
        ASSERT_EQ(b.m_int2exp[BCH::exp2IntConversionTable[i]], i);
    }
    EXPECT_EQ(b.m_int2exp[0], 32767);

    // The cyclotomic cosets of 1, 3, ..., 31: 16 of 15 elements, distinct.
    std::vector<int32_t> want;
    for (int64_t j = 1; j <= 31; j += 2) {
        for (int k = 0; k < 15; ++k) {
            want.push_back(static_cast<int32_t>((j << k) % 32767));
        }
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(std::adjacent_find(want.begin(), want.end()), want.end());
    ASSERT_EQ(BCH::root.size(), 240u);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), BCH::root.begin()));
    const int32_t head[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                            18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 36};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), BCH::root.begin()));
    EXPECT_EQ(BCH::root[239], 31744);
    const int32_t pp[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    EXPECT_TRUE(std::equal(std::begin(pp), std::end(pp), BCH::pp.begin()));
}

TEST(MonahansBch, ArithmeticInLogarithmicForm) {
    const BCH& b = Code();
    EXPECT_EQ(b.multiply(32767, 5), 32767);
    EXPECT_EQ(b.multiply(5, 32767), 32767);
    EXPECT_EQ(b.multiply(32766, 2), 1);
    EXPECT_EQ(b.multiply(3, 4), 7);
    for (int a : {0, 1, 15, 20000, 32766, 32767}) {
        EXPECT_EQ(b.add(a, a), 32767) << a;
        EXPECT_EQ(b.add(a, 32767), a);
    }
    EXPECT_EQ(b.add(0, 1), 15);  // 1 + x = x^15
    // (x + 1)(x + 1) = x^2 + 1 in logarithmic form: {0, 32767, 0}.
    const int one_plus_x[2] = {0, 0};
    int sq[3];
    b.polyMult(one_plus_x, 1, one_plus_x, 1, sq);
    EXPECT_EQ(sq[0], 0);
    EXPECT_EQ(sq[1], 32767);
    EXPECT_EQ(sq[2], 0);
}

// The product of the minimal polynomials of alpha, alpha^3, ..., alpha^31,
// built in the test's own field.
TEST(MonahansBch, GeneratorFromTheField) {
    const TestField f(15, 0x8003);
    const Poly g = f.BchGenerator(16);
    ASSERT_EQ(Degree(g), 240);
    EXPECT_EQ(g, PolyFromHex(kG16, 240));
    const BCH& b = Code();
    for (int i = 0; i <= 240; ++i) {
        ASSERT_EQ(b.m_gen[i], g[static_cast<size_t>(i)]) << i;
    }
}

TEST(MonahansBch, RemainderOfShortAndLongMessages) {
    const BCH& b = Code();
    const int gen[3] = {1, 1, 1};  // x^2 + x + 1
    const int shortmsg[2] = {1, 1};
    int rem[2] = {7, 7};
    b.findRemainderGF2(shortmsg, 1, gen, 2, rem);
    EXPECT_EQ(rem[0], 1);
    EXPECT_EQ(rem[1], 1);
    const int x4[5] = {0, 0, 0, 0, 1};  // x^4 = (x^2 + x + 1)(x^2 + x) + x
    b.findRemainderGF2(x4, 4, gen, 2, rem);
    EXPECT_EQ(rem[0], 0);
    EXPECT_EQ(rem[1], 1);
}

TEST(MonahansBch, KnownAnswers) {
    EXPECT_EQ(ToHex(BootRom(Filled(2080, 0))), ToHex(Bytes(30, 0)));
    EXPECT_EQ(ToHex(BootRom(Filled(2080, 0xFF))),
              "FC 87 5C 7F 5D A4 ED 53 9F 01 99 E8 14 12 E8 CF D7 1B 5D 58 12 3E F8 C1 6F 6C BE 08 C4 ED");
    EXPECT_EQ(ToHex(ByDivision(Filled(2080, 0xFF))), ToHex(BootRom(Filled(2080, 0xFF))));
}

TEST(MonahansBch, MatchesTheDivision) {
    for (uint32_t seed : {1u, 2u}) {
        const Bytes d = Random(2080, seed);
        EXPECT_EQ(ToHex(BootRom(d)), ToHex(ByDivision(d)));
    }
    // Single bits, their remainders stepped as powers of x: the bit of byte
    // i, bit j has the degree 16879 - (8i + j).
    const Poly g = PolyFromHex(kG16, 240);
    Poly xp(240, 0);
    xp[0] = 1;  // x^0; stepped up to x^240 before the first data bit
    auto times_x = [&]() {
        const uint8_t top = xp[239];
        for (int k = 239; k >= 1; --k) {
            xp[static_cast<size_t>(k)] = xp[static_cast<size_t>(k - 1)];
        }
        xp[0] = 0;
        if (top) {
            for (int k = 0; k < 240; ++k) {
                xp[static_cast<size_t>(k)] ^= g[static_cast<size_t>(k)];
            }
        }
    };
    for (int k = 0; k < 240; ++k) {
        times_x();
    }
    // Degrees from 240 up: byte 2079 bit 7 first, byte 0 bit 0 last. Every
    // bit of the first and last 16 bytes and every 13th bit between.
    for (int deg = 240; deg <= 16879; ++deg) {
        const int pos = 16879 - deg;  // 8i + j
        const size_t i = static_cast<size_t>(pos / 8);
        if (i < 16 || i >= 2064 || pos % 13 == 0) {
            Bytes want(30, 0);
            for (int c = 0; c < 240; ++c) {
                want[static_cast<size_t>(c / 8)] |=
                    static_cast<unsigned char>(xp[static_cast<size_t>(c)] << (7 - c % 8));
            }
            ASSERT_EQ(ToHex(BootRom(OneBit(2080, i, pos % 8))), ToHex(want)) << "byte " << i << " bit " << pos % 8;
        }
        times_x();
    }
}
