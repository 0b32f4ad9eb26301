// BCH encoders over GF(2^13): generators rebuilt from their fields, the
// encoding table, every known answer, and every single-bit sector against a
// bit-serial division written from the definition of each layout.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ecc/bch.h"
#include "ecc_test_util.h"

using namespace ecctest;

namespace {

const Poly& G8() {
    static const Poly g = PolyFromHex("15F914E07B0C138741C5C4FB23", 104);
    return g;
}
const Poly& G4() {
    static const Poly g = PolyFromHex("4523043AB86AB", 52);
    return g;
}
// The PocketMory code's generator as given in bits, x^53 included.
const Poly& G4x1() {
    static const Poly g = PolyFromHex("1CF650C4FC8BFD", 53);
    return g;
}
const Poly& G4m13() {
    static const Poly g = PolyFromHex("381A10BDA2D8F", 52);
    return g;
}

// Remainder coefficients c(hi)..c(lo) packed into bytes, bit 7 first.
Bytes PackMsb(const Poly& r, int top) {
    Bytes out;
    for (int b = top; b >= 0; b -= 8) {
        int v = 0;
        for (int k = 0; k < 8; ++k) {
            const int c = b - k;
            v = (v << 1) | (c >= 0 ? r[static_cast<size_t>(c)] : 0);
        }
        out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

// Each layout as a feeding order (the bits in the order they enter the
// division) and a packing of the remainder.
std::vector<uint8_t> Bits13(const Bytes& d) { return BitsMsbFirst(d); }

Bytes Post13(const Poly& r) { return PackMsb(r, 103); }

// Ecc_13B_BCH: pairs exchanged, tail reversed, each byte LSB first.
std::vector<uint8_t> BitsEcc13B(const Bytes& d) {
    Bytes copy = d;
    for (size_t i = 0; i + 1 < 512; i += 2) {
        std::swap(copy[i], copy[i + 1]);
    }
    std::swap(copy[512], copy[514]);
    return BitsLsbFirst(copy);
}

// Least significant byte first, ecc[0] bit 0 = c0.
Bytes PostEcc13B(const Poly& r) {
    Bytes out(13, 0);
    for (int c = 0; c < 104; ++c) {
        out[static_cast<size_t>(c / 8)] |= static_cast<unsigned char>(r[static_cast<size_t>(c)] << (c % 8));
    }
    return out;
}

Bytes ComplementSwap(const Bytes& d) {
    Bytes c(d.size());
    for (size_t i = 0; i + 1 < d.size(); i += 2) {
        c[i] = static_cast<unsigned char>(~d[i + 1]);
        c[i + 1] = static_cast<unsigned char>(~d[i]);
    }
    return c;
}

std::vector<uint8_t> BitsMx51(const Bytes& d) { return BitsMsbFirst(ComplementSwap(d)); }

Bytes PostMx51(const Poly& r) {
    Bytes b = PackMsb(r, 103);
    b.push_back(0);
    Bytes out = ComplementSwap(b);
    out.push_back(0);
    out.push_back(0);
    return out;
}

// R * 2^12 as 64 bits.
Poly Shift12(const Poly& r) {
    Poly shifted(64, 0);
    for (int c = 0; c < 52; ++c) {
        shifted[static_cast<size_t>(c + 12)] = r[static_cast<size_t>(c)];
    }
    return shifted;
}

Bytes PostImx51(const Poly& r) { return ComplementSwap(PackMsb(Shift12(r), 63)); }

Bytes Post4bits(const Poly& r) { return PackMsb(Shift12(r), 63); }

Bytes Ref13(const Bytes& d) { return Post13(Remainder(Bits13(d), G8())); }

codeparams Params() {
    codeparams cp;
    std::memset(&cp, 0, sizeof cp);
    decparams dp;
    std::memset(&dp, 0x77, sizeof dp);
    EXPECT_EQ(initialize_BCH(&cp, &dp), 0);
    for (unsigned char c : dp.reserved) {
        EXPECT_EQ(c, 0x77);
    }
    return cp;
}

Bytes RunEncReg(const Bytes& d) {
    Bytes e(7, 0xAA);
    enc_reg(static_cast<uint32_t>(d.size()), d.data(), e.data());
    return e;
}

Bytes PostEncReg(const Poly& r) { return PackMsb(r, 52); }

Bytes Run13(const Bytes& d) {
    codeparams cp = Params();
    Bytes e(13);
    bch_compute_checks(&cp, d.data(), e.data());
    return e;
}

Bytes RunEcc13B(const Bytes& d) {
    Bytes e(14, 0xEE);
    Ecc_13B_BCH(d.data(), e.data(), static_cast<int>(d.size()));
    EXPECT_EQ(e[13], 0xEE) << "exactly 13 bytes";
    e.pop_back();
    return e;
}

Bytes RunMx51(const Bytes& d) {
    Bytes e(16, 0xEE);
    ECC_Skip_MX51_14BYTE(d.data(), e.data());
    return e;
}

Bytes RunImx51(const Bytes& d) {
    Bytes e(8);
    ECC_Skip_iMX51_8BYTE(d.data(), e.data());
    return e;
}

Bytes Run4bits(const Bytes& d) {
    Bytes e(8, 0xEE);
    BCH_4bits_m13(d.data(), e.data(), 512, 8);
    return e;
}

// MediaTek sector: the 520 protected bytes, then 8 bytes that the encoder
// only writes parity into; the 52 parity bits as the encoder leaves them.
Bytes RunV31(const Bytes& d) {
    Bytes sector = d;
    sector.resize(528, 0);
    make_ecc_512_4bit_v31(sector.data());
    Bytes e(sector.begin() + 520, sector.begin() + 527);
    e[6] &= 0x0F;
    return e;
}

// The parity continues the stream: bit q of bytes 520.. holds c(51 - q).
Bytes PostV31(const Poly& r) {
    Bytes out(7, 0);
    for (int q = 0; q < 52; ++q) {
        out[static_cast<size_t>(q / 8)] |= static_cast<unsigned char>(r[static_cast<size_t>(51 - q)] << (q % 8));
    }
    return out;
}

}  // namespace

TEST(Bch, GeneratorsFromTheFields) {
    const TestField f13(13, 0x201B);   // x^13 + x^4 + x^3 + x + 1
    const TestField f13b(13, 0x2E91);  // x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1
    EXPECT_EQ(f13.BchGenerator(8), G8());
    EXPECT_EQ(f13.BchGenerator(4), G4());
    EXPECT_EQ(f13b.BchGenerator(4), G4m13());
    EXPECT_EQ(Degree(G8()), 104);
    EXPECT_EQ(Degree(G4()), 52);
}

TEST(Bch, PocketMoryCode) {
    // (x + 1) times the t = 4 generator of the field.
    EXPECT_EQ(PolyMul(Poly{1, 1}, G4()), G4x1());
    struct Vector {
        Bytes data;
        const char* ecc;
    };
    const Vector vectors[] = {
        {Hex("61 62 63"), "86 94 10 26 25 40 C0"},
        {Filled(512, 0xFF), "D7 EC 33 C6 69 53 80"},
        {Filled(512, 0), "00 00 00 00 00 00 00"},
        {Bytes{}, "00 00 00 00 00 00 00"},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(ToHex(RunEncReg(v.data)), v.ecc);
        EXPECT_EQ(ToHex(PostEncReg(Remainder(BitsMsbFirst(v.data), G4x1()))), v.ecc);
    }
    // One byte-wise step: v(x) x^53 mod g, so the step of 0x01 is g itself.
    for (int v : {0x01, 0x80, 0xA5}) {
        Bytes step(7, 0);
        enc_mult(static_cast<unsigned char>(v), step.data());
        EXPECT_EQ(ToHex(step),
                  ToHex(PostEncReg(Remainder(BitsMsbFirst(Bytes{static_cast<unsigned char>(v)}), G4x1()))));
    }
    Bytes g1(7, 0);
    enc_mult(1, g1.data());
    EXPECT_EQ(ToHex(g1), "E7 B2 86 27 E4 5F E8");
}

TEST(Bch, GeneratorBytesAndEncodingTable) {
    EXPECT_EQ(ToHex(_bgenpoly_data, 13), "15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23");
    EXPECT_EQ(ToHex(PackMsb(G8(), 103)), ToHex(_bgenpoly_data, 13));
    for (int v = 0; v < 256; ++v) {
        std::vector<uint8_t> bits;
        for (int j = 7; j >= 0; --j) {
            bits.push_back(static_cast<uint8_t>((v >> j) & 1));
        }
        ASSERT_EQ(ToHex(_encode_LUT_data[v], 13), ToHex(PackMsb(Remainder(bits, G8()), 103))) << v;
    }
    EXPECT_EQ(std::memcmp(_encode_LUT_data[1], _bgenpoly_data, 13), 0);
}

TEST(Bch, InitializeFillsTheRecord) {
    const codeparams cp = Params();
    EXPECT_EQ(cp.m, 13);
    EXPECT_EQ(cp.two_t, 16);
    EXPECT_EQ(cp.parity_bits, 104);
    EXPECT_EQ(cp.two_t_plus_1, 17);
    EXPECT_EQ(cp.t, 8);
    EXPECT_EQ(cp.data_bits, 4096);
    EXPECT_EQ(cp.code_bits, 4200);
    EXPECT_EQ(cp.reserved, 1);
    EXPECT_EQ(cp.code_bytes, 525);
    EXPECT_EQ(cp.data_bytes, 512);
    EXPECT_EQ(cp.parity_bytes, 13);
    EXPECT_EQ(cp.code_bytes_2, 525);
    EXPECT_EQ(cp.data_bytes_2, 512);
    EXPECT_EQ(std::memcmp(cp.genpoly, _bgenpoly_data, 13), 0);
    EXPECT_EQ(cp.lut_rows, 256);
    EXPECT_EQ(cp.lut_row_bytes, 13);
    EXPECT_EQ(cp.lut_step_bits, 8);
    EXPECT_EQ(cp.lut, &_encode_LUT_data[0][0]);
    EXPECT_EQ(cp.n, 8191);
}

TEST(Bch, KnownAnswers) {
    Bytes abc515 = Filled(515, 0);
    abc515[0] = 'a';
    abc515[1] = 'b';
    abc515[2] = 'c';
    struct Case {
        const char* codec;
        std::function<Bytes(const Bytes&)> run;
        Bytes data;
        std::string want;
    };
    // clang-format off
    const std::vector<Case> table = {
        {"bch_compute_checks", Run13, Filled(512, 0), "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"bch_compute_checks", Run13, OneBit(512, 511, 0), "15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23"},
        {"bch_compute_checks", Run13, OneBit(512, 0, 7), "98 F9 B9 0D 1B 5A 57 A3 DC C5 17 B6 EF"},
        {"bch_compute_checks", Run13, Filled(512, 0xFF), "10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A"},
        {"bch_compute_checks", Run13, Text(512, "abc"), "73 8D 2F 17 14 2E 8A 1C EA 1D 9C 56 AF"},
        {"Ecc_13B_BCH", RunEcc13B, Filled(515, 0), "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"Ecc_13B_BCH", RunEcc13B, Filled(515, 0xFF), "C5 27 B4 B1 FF F9 D5 AA 7B F6 F9 83 43"},
        {"Ecc_13B_BCH", RunEcc13B, OneBit(515, 0, 0), "C5 74 2D 4E 6C 48 24 FE A4 D0 98 62 56"},
        {"Ecc_13B_BCH", RunEcc13B, abc515, "7B C0 07 DB 3E 0E 54 52 21 B0 7D 73 4D"},
        {"ECC_Skip_MX51_14BYTE", RunMx51, Filled(524, 0xFF),
         "FF FF FF FF FF FF FF FF FF FF FF FF FF FF 00 00"},
        {"ECC_Skip_MX51_14BYTE", RunMx51, Filled(524, 0x00),
         "34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D 00 00"},
        {"ECC_Skip_iMX51_8BYTE", RunImx51, Filled(520, 0xFF), "FF FF FF FF FF FF FF FF"},
        {"ECC_Skip_iMX51_8BYTE", RunImx51, Filled(520, 0x00), "FB 9B 27 E6 89 1E FF CF"},
        {"BCH_4bits_m13", Run4bits, Filled(512, 0), "00 00 00 00 00 00 00 00"},
        {"BCH_4bits_m13", Run4bits, OneBit(512, 511, 0), "38 1A 10 BD A2 D8 F0 00"},
        {"BCH_4bits_m13", Run4bits, Filled(512, 0xFF), "E6 AB A8 AE 6F 98 90 00"},
        {"BCH_4bits_m13", Run4bits, Text(512, "abc"), "C0 9E 4F 41 EE D2 50 00"},
    };
    // clang-format on
    for (const Case& c : table) {
        EXPECT_EQ(ToHex(c.run(c.data)), c.want) << c.codec;
    }
}

namespace {

struct Encoder {
    const char* name;
    size_t block;
    std::function<Bytes(const Bytes&)> run;
    std::function<std::vector<uint8_t>(const Bytes&)> bits;
    const Poly* g;
    std::function<Bytes(const Poly&)> post;
};

}  // namespace

// Every codec against the division written from its layout: both constant
// blocks, a few arbitrary ones and every single-bit block. The remainder is
// linear in the bits fed, so for a single-bit block it is the remainder of
// the zero block plus x^(L - 1 - t + deg g) mod g, t being the place where
// that bit is fed; the powers of x are stepped once per codec.
TEST(Bch, EveryCodecMatchesTheDivisionOnEverySingleBit) {
    const std::vector<Encoder> encoders = {
        {"bch_compute_checks", 512, Run13, Bits13, &G8(), Post13},
        {"Ecc_13B_BCH", 515, RunEcc13B, BitsEcc13B, &G8(), PostEcc13B},
        {"ECC_Skip_MX51_14BYTE", 524, RunMx51, BitsMx51, &G8(), PostMx51},
        {"ECC_Skip_iMX51_8BYTE", 520, RunImx51, BitsMx51, &G4(), PostImx51},
        {"BCH_4bits_m13", 512, Run4bits, Bits13, &G4m13(), Post4bits},
        {"make_ecc_512_4bit_v31", 520, RunV31, BitsLsbFirst, &G4(), PostV31},
        {"enc_reg", 512, RunEncReg, Bits13, &G4x1(), PostEncReg},
    };
    for (const Encoder& e : encoders) {
        SCOPED_TRACE(e.name);
        const Poly& g = *e.g;
        const int dg = Degree(g);
        for (const Bytes& d : {Filled(e.block, 0), Filled(e.block, 0xFF), Random(e.block, 1), Random(e.block, 2)}) {
            EXPECT_EQ(ToHex(e.run(d)), ToHex(e.post(Remainder(e.bits(d), g))));
        }
        const Bytes zero = Filled(e.block, 0);
        const std::vector<uint8_t> zbits = e.bits(zero);
        const Poly zrem = Remainder(zbits, g);
        const size_t len = zbits.size();
        // powers[t] = x^(len - 1 - t + dg) mod g
        std::vector<Poly> powers(len);
        Poly xp = Remainder(std::vector<uint8_t>{1}, g);
        for (size_t t = len; t-- > 0;) {
            powers[t] = xp;
            const uint8_t top = xp[static_cast<size_t>(dg - 1)];
            for (int k = dg - 1; k >= 1; --k) {
                xp[static_cast<size_t>(k)] = xp[static_cast<size_t>(k - 1)];
            }
            xp[0] = 0;
            if (top) {
                for (int k = 0; k < dg; ++k) {
                    xp[static_cast<size_t>(k)] ^= g[static_cast<size_t>(k)];
                }
            }
        }
        // Where each data bit is fed: the position labels 8 * byte + bit are
        // sent through the feeding order one label bit at a time.
        const size_t nbits = 8 * e.block;
        std::vector<size_t> fed_at(nbits, len);
        std::vector<size_t> label(len, 0);
        for (int lb = 0; (size_t{1} << lb) < nbits; ++lb) {
            Bytes d(e.block, 0);
            for (size_t a = 0; a < nbits; ++a) {
                if ((a >> lb) & 1) {
                    d[a / 8] = static_cast<unsigned char>(d[a / 8] | (1u << (a % 8)));
                }
            }
            const std::vector<uint8_t> b = e.bits(d);
            for (size_t t = 0; t < len; ++t) {
                if (b[t] != zbits[t]) {
                    label[t] |= size_t{1} << lb;
                }
            }
        }
        for (size_t t = 0; t < len; ++t) {
            fed_at[label[t]] = t;
        }
        for (size_t i = 0; i < e.block; ++i) {
            for (int j = 0; j < 8; ++j) {
                const size_t t = fed_at[8 * i + static_cast<size_t>(j)];
                ASSERT_LT(t, len);
                Poly r = zrem;
                for (int k = 0; k < dg; ++k) {
                    r[static_cast<size_t>(k)] ^= powers[t][static_cast<size_t>(k)];
                }
                ASSERT_EQ(ToHex(e.run(OneBit(e.block, i, j))), ToHex(e.post(r))) << "byte " << i << " bit " << j;
            }
        }
    }
}

TEST(Bch, TableOfTheRecordIsTheOneUsed) {
    // A copy of the table at another address takes the row-by-row path.
    static unsigned char copy[256][13];
    std::memcpy(copy, _encode_LUT_data, sizeof copy);
    codeparams cp = Params();
    cp.lut = &copy[0][0];
    for (uint32_t seed : {1u, 2u}) {
        const Bytes d = Random(512, seed);
        unsigned char e[13];
        bch_compute_checks(&cp, d.data(), e);
        EXPECT_EQ(ToHex(e, 13), ToHex(Ref13(d)));
    }
    // A changed table changes the code.
    copy[0x80][0] ^= 1;
    const Bytes d = OneBit(512, 0, 7);
    unsigned char e[13];
    bch_compute_checks(&cp, d.data(), e);
    EXPECT_NE(ToHex(e, 13), ToHex(Ref13(d)));
}

TEST(Bch, FourBitCodeClearsAndBoundsItsOutput) {
    const Bytes d = Filled(512, 0xFF);
    Bytes e(12, 0xEE);
    BCH_4bits_m13(d.data(), e.data(), 512, 10);
    EXPECT_EQ(ToHex(e), "E6 AB A8 AE 6F 98 90 00 00 00 EE EE");
    Bytes s(6, 0xEE);
    BCH_4bits_m13(d.data(), s.data(), 512, 4);
    EXPECT_EQ(ToHex(s), "E6 AB A8 AE EE EE");
}

// Whole 528-byte sectors in place: known answers, the bytes outside the
// parity left as they were, and the single message bit that pins the bit
// order (x^52 mod g = 45 23 04 3A B8 6A B0 as R * 2^12, each byte reversed).
TEST(Bch, MediaTekSectorInPlace) {
    struct Case {
        const char* what;
        Bytes sector;
        std::string want;  // bytes 520..527
    };
    Bytes zeroFF = Filled(528, 0);
    std::fill(zeroFF.begin() + 512, zeroFF.end(), 0xFF);
    Bytes marked = Filled(528, 0);
    marked[526] = 0xA5;
    marked[527] = 0x5A;
    Bytes lastBit = Filled(528, 0);
    lastBit[519] = 0x80;
    const std::vector<Case> table = {
        {"all 0xFF", Filled(528, 0xFF), "26 20 98 1B 87 6E FC FF"},
        {"all zero", Filled(528, 0), "00 00 00 00 00 00 00 00"},
        {"zero data, 0xFF spare", zeroFF, "95 EF 01 AA F6 D3 F8 FF"},
        {"zero with 526 = A5, 527 = 5A", marked, "00 00 00 00 00 00 A0 5A"},
        {"byte 519 = 0x80", lastBit, "A2 C4 20 5C 1D 56 0D 00"},
    };
    for (const Case& c : table) {
        Bytes s = c.sector;
        make_ecc_512_4bit_v31(s.data());
        EXPECT_EQ(ToHex(s.data() + 520, 8), c.want) << c.what;
        EXPECT_EQ(ToHex(s.data(), 520), ToHex(c.sector.data(), 520)) << c.what;
    }
    // The untouched nibble and byte whatever the data.
    for (uint32_t seed : {3u, 4u, 5u}) {
        Bytes s = Random(528, seed);
        const unsigned char hi = s[526] & 0xF0, last = s[527];
        make_ecc_512_4bit_v31(s.data());
        EXPECT_EQ(s[526] & 0xF0, hi);
        EXPECT_EQ(s[527], last);
    }
}

// The eight-bytes-a-step division against the bit-serial one on random
// buffers: every fixed-size codec on more buffers, and the codecs that take
// a length at lengths that end anywhere within a step.
TEST(Bch, SlicedDivisionMatchesTheBitwiseOneOnRandomBuffers) {
    const std::vector<Encoder> fixed = {
        {"Ecc_13B_BCH", 515, RunEcc13B, BitsEcc13B, &G8(), PostEcc13B},
        {"ECC_Skip_MX51_14BYTE", 524, RunMx51, BitsMx51, &G8(), PostMx51},
        {"ECC_Skip_iMX51_8BYTE", 520, RunImx51, BitsMx51, &G4(), PostImx51},
        {"make_ecc_512_4bit_v31", 520, RunV31, BitsLsbFirst, &G4(), PostV31},
    };
    for (const Encoder& e : fixed) {
        SCOPED_TRACE(e.name);
        for (uint32_t seed = 3; seed < 9; ++seed) {
            const Bytes d = Random(e.block, seed);
            EXPECT_EQ(ToHex(e.run(d)), ToHex(e.post(Remainder(e.bits(d), *e.g)))) << "seed " << seed;
        }
    }
    for (size_t len : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{15}, size_t{17}, size_t{100},
                       size_t{512}, size_t{517}}) {
        SCOPED_TRACE(len);
        const Bytes d = Random(len, static_cast<uint32_t>(len) + 11);
        const std::vector<uint8_t> bits = BitsMsbFirst(d);
        EXPECT_EQ(ToHex(RunEncReg(d)), ToHex(PostEncReg(Remainder(bits, G4x1()))));
        Bytes e4(8, 0xEE);
        BCH_4bits_m13(d.data(), e4.data(), static_cast<int>(len), 8);
        EXPECT_EQ(ToHex(e4), ToHex(Post4bits(Remainder(bits, G4m13()))));
        codeparams cp = Params();
        cp.data_bits = static_cast<int32_t>(8 * len);
        Bytes e13(13);
        bch_compute_checks(&cp, d.data(), e13.data());
        EXPECT_EQ(ToHex(e13), ToHex(Post13(Remainder(bits, G8()))));
    }
}
