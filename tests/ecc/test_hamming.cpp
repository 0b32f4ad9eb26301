// Hamming codecs: the known answers of every codec, and every single-bit and
// a few arbitrary blocks against the parities computed bit by bit from their
// definition and packed by the layout tables written out as text.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "ecc/hamming.h"
#include "ecc_test_util.h"

using namespace ecctest;

namespace {

enum class Order { Byte, Swap16, Swap32 };

uint32_t Address(size_t byte, int bit, Order o) {
    size_t i = byte;
    if (o == Order::Swap16) {
        i ^= 1;
    } else if (o == Order::Swap32) {
        i ^= 3;
    }
    return static_cast<uint32_t>(8 * i + static_cast<size_t>(bit));
}

// P_k, N_k and ALL of a block, bit by bit.
struct RefParities {
    int p[16] = {};
    int n[16] = {};
    int all = 0;
};

RefParities Reference(const unsigned char* d, size_t bytes, Order o) {
    RefParities r;
    for (size_t i = 0; i < bytes; ++i) {
        for (int j = 0; j < 8; ++j) {
            if ((d[i] >> j) & 1) {
                const uint32_t a = Address(i, j, o);
                for (int k = 0; k < 16; ++k) {
                    if ((a >> k) & 1) {
                        r.p[k] ^= 1;
                    } else {
                        r.n[k] ^= 1;
                    }
                }
                r.all ^= 1;
            }
        }
    }
    return r;
}

// One byte from a layout text such as "P6 N6 ~P5 0 1 ~ALL", bit 7 first.
unsigned char Pack(const std::string& layout, const RefParities& r) {
    std::istringstream in(layout);
    std::string tok;
    int v = 0, count = 0;
    while (in >> tok) {
        bool inv = false;
        if (tok[0] == '~') {
            inv = true;
            tok = tok.substr(1);
        }
        int b;
        if (tok == "0") {
            b = 0;
        } else if (tok == "1") {
            b = 1;
        } else if (tok == "ALL") {
            b = r.all;
        } else if (tok[0] == 'P') {
            b = r.p[std::stoi(tok.substr(1))];
        } else {
            b = r.n[std::stoi(tok.substr(1))];
        }
        v = (v << 1) | (b ^ (inv ? 1 : 0));
        ++count;
    }
    EXPECT_EQ(count, 8) << layout;
    return static_cast<unsigned char>(v);
}

Bytes PackAll(const std::vector<std::string>& layout, const RefParities& r) {
    Bytes out;
    for (const auto& l : layout) {
        out.push_back(Pack(l, r));
    }
    return out;
}

// A codec as the tests see it: block size, address order, output layout
// and a call that yields the output bytes.
struct Codec {
    const char* name;
    size_t block;
    Order order;
    std::vector<std::string> layout;
    std::function<Bytes(const Bytes&)> run;
};

Bytes Be(uint32_t v, int bytes) {
    Bytes b;
    for (int i = bytes - 1; i >= 0; --i) {
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    return b;
}

const std::vector<std::string> kEccGen3 = {"P6 N6 P5 N5 P4 N4 P3 N3", "P10 N10 P9 N9 P8 N8 P7 N7",
                                           "P2 N2 P1 N1 P0 N0 P11 N11"};
const std::vector<std::string> kEccGen3Inv = {"~P6 ~N6 ~P5 ~N5 ~P4 ~N4 ~P3 ~N3", "~P10 ~N10 ~P9 ~N9 ~P8 ~N8 ~P7 ~N7",
                                              "~P2 ~N2 ~P1 ~N1 ~P0 ~N0 ~P11 ~N11"};
const std::vector<std::string> kHamming3 = {"N7 N6 N5 N4 N3 N2 N1 N0", "P7 P6 P5 P4 P3 P2 P1 P0",
                                            "P11 P10 P9 P8 N11 N10 N9 N8"};
const std::vector<std::string> kCompute256 = {"~P10 ~N10 ~P9 ~N9 ~P8 ~N8 ~P7 ~N7", "~P6 ~N6 ~P5 ~N5 ~P4 ~N4 ~P3 ~N3",
                                              "~P2 ~N2 ~P1 ~N1 ~P0 ~N0 1 1"};

Bytes Run3(void (*f)(const unsigned char*, bool, unsigned char*), const Bytes& d, bool inv) {
    Bytes o(3);
    f(d.data(), inv, o.data());
    return o;
}

std::vector<Codec> Codecs() {
    std::vector<Codec> c;
    c.push_back({"EccGen3(false)", 512, Order::Byte, kEccGen3, [](const Bytes& d) {
                     EccGen3(d.data(), false);
                     return Bytes(ecc_gen, ecc_gen + 3);
                 }});
    c.push_back({"EccGen3(true)", 512, Order::Byte, kEccGen3Inv, [](const Bytes& d) {
                     EccGen3(d.data(), true);
                     return Bytes(ecc_gen, ecc_gen + 3);
                 }});
    c.push_back(
        {"EccGen3 to a buffer", 512, Order::Byte, kEccGen3Inv, [](const Bytes& d) { return Run3(EccGen3, d, true); }});
    c.push_back({"GetECC",
                 512,
                 Order::Byte,
                 {kEccGen3Inv[0], kEccGen3Inv[1], kEccGen3Inv[2], "1 ~ALL 1 ~ALL 0 0 0 0"},
                 [](const Bytes& d) {
                     Bytes o(4);
                     GetECC(d.data(), o.data());
                     return o;
                 }});
    c.push_back({"make_ecc_512 (32-bit order)", 512, Order::Swap32, kEccGen3, [](const Bytes& d) {
                     make_ecc_512(d.data());
                     return Bytes(ecc_gen, ecc_gen + 3);
                 }});
    c.push_back({"make_ecc_512 (byte terms)",
                 512,
                 Order::Byte,
                 {"P6 N6 P5 N5 N4 P4 N3 P3", kEccGen3[1], kEccGen3[2]},
                 [](const Bytes& d) {
                     Bytes o(3);
                     make_ecc_512(d.data(), o.data());
                     return o;
                 }});
    c.push_back(
        {"GetECCVal",
         512,
         Order::Byte,
         {"N7 N6 N5 N4 N3 N2 N1 N0", "0 0 0 0 N11 N10 N9 N8", "P7 P6 P5 P4 P3 P2 P1 P0", "0 0 0 0 P11 P10 P9 P8"},
         [](const Bytes& d) {
             Bytes o(4);
             GetECCVal(d.data(), o.data());
             return o;
         }});
    c.push_back(
        {"NANDCalcSwEcc",
         512,
         Order::Byte,
         {"0 0 0 0 0 0 0 0", "N11 N10 N9 N8 N7 N6 N5 N4", "N3 N2 N1 N0 P11 P10 P9 P8", "P7 P6 P5 P4 P3 P2 P1 P0"},
         [](const Bytes& d) { return Be(NANDCalcSwEcc(d.data(), 512), 4); }});
    c.push_back({"ECC_Hamming_3BYTE mode 1", 512, Order::Byte, kHamming3, [](const Bytes& d) {
                     Bytes o(3);
                     ECC_Hamming_3BYTE(d.data(), o.data(), 1);
                     return o;
                 }});
    c.push_back({"ECC_Hamming_3BYTE mode 2", 512, Order::Swap16, kHamming3, [](const Bytes& d) {
                     Bytes o(3);
                     ECC_Hamming_3BYTE(d.data(), o.data(), 2);
                     return o;
                 }});
    c.push_back({"make_ecc_512byte",
                 512,
                 Order::Byte,
                 {"0 0 0 0 0 0 0 0", "~P3 ~N3 ~P2 ~N2 ~P1 ~N1 ~P0 ~N0", "~P11 ~N11 ~P10 ~N10 ~P9 ~N9 ~P8 ~N8",
                  "~P7 ~N7 ~P6 ~N6 ~P5 ~N5 ~P4 ~N4"},
                 [](const Bytes& d) { return Be(make_ecc_512byte(d.data()), 4); }});
    c.push_back({"make_ecc_3byte",
                 3,
                 Order::Byte,
                 {"0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0", "0 0 0 0 0 0 ~P3 ~N3", "~P2 ~N2 ~P1 ~N1 ~P0 ~N0 ~P4 ~N4"},
                 [](const Bytes& d) { return Be(make_ecc_3byte(d.data()), 4); }});
    c.push_back(
        {"make_ecc_256_ECC2",
         256,
         Order::Byte,
         {"0 ~N10 ~N9 ~N8 ~N7 ~N6 ~N5 ~N4", "~N3 ~N2 ~N1 ~N0 0 ~P10 ~P9 ~P8", "~P7 ~P6 ~P5 ~P4 ~P3 ~P2 ~P1 ~P0"},
         [](const Bytes& d) {
             Bytes o(3);
             make_ecc_256_ECC2(o.data(), d.data());
             return o;
         }});
    c.push_back({"make_ecc_8_ECC2",
                 8,
                 Order::Byte,
                 {"0 ~ALL ~N5 ~N4 ~N3 ~N2 ~N1 ~N0", "0 1 ~P5 ~P4 ~P3 ~P2 ~P1 ~P0"},
                 [](const Bytes& d) {
                     Bytes o(2);
                     make_ecc_8_ECC2(o.data(), d.data());
                     return o;
                 }});
    c.push_back(
        {"GetECC_XSR 8-bit",
         512,
         Order::Byte,
         {"~P8 ~N8 ~P7 ~N7 ~P6 ~N6 ~P5 ~N5", "~P0 ~N0 ~P11 ~N11 ~P10 ~N10 ~P9 ~N9", "~P4 ~N4 ~P3 ~N3 ~P2 ~N2 ~P1 ~N1"},
         [](const Bytes& d) {
             Bytes o(3);
             GetECC_XSR(d.data(), o.data(), 1);
             return o;
         }});
    c.push_back(
        {"GetECC_XSR 16-bit",
         512,
         Order::Byte,
         {"~P9 ~N9 ~P8 ~N8 ~P7 ~N7 ~P6 ~N6", "~P1 ~N1 ~P0 ~N0 ~P11 ~N11 ~P10 ~N10", "~P5 ~N5 ~P4 ~N4 ~P3 ~N3 ~P2 ~N2"},
         [](const Bytes& d) {
             Bytes o(3);
             GetECC_XSR(d.data(), o.data(), 2);
             return o;
         }});
    c.push_back({"Compute256", 256, Order::Byte, kCompute256, [](const Bytes& d) {
                     Bytes o(3);
                     Compute256(d.data(), o.data());
                     return o;
                 }});
    return c;
}

// The parities of a block with K address bits: address bits at and above K
// do not exist, so the reference keeps only P_k and N_k below K.
RefParities Limit(RefParities r, int k) {
    for (int i = k; i < 16; ++i) {
        r.p[i] = r.n[i] = 0;
    }
    return r;
}

int AddressBits(size_t block) {
    switch (block) {
    case 3: return 5;
    case 8: return 6;
    case 256: return 11;
    default: return 12;
    }
}

}  // namespace

// Each codec against its layout, for every single-bit block, the two
// constant blocks and a few arbitrary ones.
TEST(Hamming, EveryCodecMatchesItsLayoutOnEverySingleBit) {
    for (const Codec& c : Codecs()) {
        SCOPED_TRACE(c.name);
        const int k = AddressBits(c.block);
        for (size_t i = 0; i < c.block; ++i) {
            for (int j = 0; j < 8; ++j) {
                const Bytes d = OneBit(c.block, i, j);
                RefParities r;  // one set bit: P_k = bit k of its address
                const uint32_t a = Address(i, j, c.order);
                for (int b = 0; b < k; ++b) {
                    r.p[b] = (a >> b) & 1;
                    r.n[b] = r.p[b] ^ 1;
                }
                r.all = 1;
                const Bytes got = c.run(d);
                const Bytes want = PackAll(c.layout, r);
                if (got != want) {
                    ADD_FAILURE() << "byte " << i << " bit " << j << ": got " << ToHex(got) << ", want " << ToHex(want);
                    return;
                }
            }
        }
        for (const Bytes& d : {Filled(c.block, 0x00), Filled(c.block, 0xFF), Random(c.block, 1), Random(c.block, 77),
                               Random(c.block, 0xC0FFEE)}) {
            EXPECT_EQ(ToHex(c.run(d)), ToHex(PackAll(c.layout, Limit(Reference(d.data(), d.size(), c.order), k))));
        }
    }
}

namespace {

struct Known {
    const char* codec;
    Bytes data;
    std::string want;
};

Bytes Out(const char* codec, const Bytes& d) {
    for (const Codec& c : Codecs()) {
        if (std::string(c.name) == codec) {
            return c.run(d);
        }
    }
    ADD_FAILURE() << "no codec " << codec;
    return Bytes();
}

}  // namespace

// The known answers, one table for all codecs that return bytes.
TEST(Hamming, KnownAnswers) {
    const Bytes z512 = Filled(512, 0), f512 = Filled(512, 0xFF), b0 = OneBit(512, 0, 0), b7 = OneBit(512, 511, 7),
                abc = Text(512, "abc");
    const Bytes z256 = Filled(256, 0), f256 = Filled(256, 0xFF), b0_256 = OneBit(256, 0, 0),
                b7_256 = OneBit(256, 255, 7), abc256 = Text(256, "abc");
    const Bytes z8 = Filled(8, 0), f8 = Filled(8, 0xFF), b0_8 = OneBit(8, 0, 0), b7_8 = OneBit(8, 7, 7),
                abc8 = Text(8, "abc");
    const std::vector<Known> table = {
        {"EccGen3(false)", z512, "00 00 00"},
        {"EccGen3(false)", f512, "00 00 00"},
        {"EccGen3(false)", b0, "55 55 55"},
        {"EccGen3(false)", b7, "AA AA AA"},
        {"EccGen3(false)", abc, "03 00 3C"},
        {"EccGen3(true)", z512, "FF FF FF"},
        {"EccGen3(true)", f512, "FF FF FF"},
        {"EccGen3(true)", b0, "AA AA AA"},
        {"EccGen3 to a buffer", b0, "AA AA AA"},
        {"GetECC", z512, "FF FF FF F0"},
        {"GetECC", f512, "FF FF FF F0"},
        {"make_ecc_512 (32-bit order)", b0, "5A 55 55"},
        {"make_ecc_512 (32-bit order)", z512, "00 00 00"},
        {"GetECCVal", z512, "00 00 00 00"},
        {"GetECCVal", f512, "00 00 00 00"},
        {"GetECCVal", b0, "FF 0F 00 00"},
        {"GetECCVal", b7, "00 00 FF 0F"},
        {"GetECCVal", abc, "0B 00 0B 00"},
        {"NANDCalcSwEcc", z512, "00 00 00 00"},
        {"NANDCalcSwEcc", f512, "00 00 00 00"},
        {"NANDCalcSwEcc", b0, "00 FF F0 00"},
        {"NANDCalcSwEcc", abc, "00 00 B0 0B"},
        {"ECC_Hamming_3BYTE mode 1", z512, "00 00 00"},
        {"ECC_Hamming_3BYTE mode 1", b0, "FF 00 0F"},
        {"ECC_Hamming_3BYTE mode 2", b0, "F7 08 0F"},
        {"ECC_Hamming_3BYTE mode 1", abc, "0B 0B 00"},
        {"ECC_Hamming_3BYTE mode 2", abc, "0B 0B 00"},
        {"make_ecc_512byte", z512, "00 FF FF FF"},
        {"make_ecc_512byte", f512, "00 FF FF FF"},
        {"make_ecc_512byte", b0, "00 AA AA AA"},
        {"make_ecc_512byte", b7, "00 55 55 55"},
        {"make_ecc_512byte", abc, "00 30 FF FF"},
        {"make_ecc_3byte", Filled(3, 0), "00 00 03 FF"},
        {"make_ecc_3byte", Filled(3, 0xFF), "00 00 03 FF"},
        {"make_ecc_3byte", Text(3, "abc"), "00 00 00 C3"},
        {"make_ecc_3byte", Text(3, "Bbt"), "00 00 01 AA"},
        {"make_ecc_256_ECC2", z256, "7F F7 FF"},
        {"make_ecc_256_ECC2", f256, "7F F7 FF"},
        {"make_ecc_256_ECC2", b0_256, "00 07 FF"},
        {"make_ecc_256_ECC2", b7_256, "7F F0 00"},
        {"make_ecc_256_ECC2", abc256, "7F 47 F4"},
        {"make_ecc_8_ECC2", z8, "7F 7F"},
        {"make_ecc_8_ECC2", f8, "7F 7F"},
        {"make_ecc_8_ECC2", b0_8, "00 7F"},
        {"make_ecc_8_ECC2", b7_8, "3F 40"},
        {"make_ecc_8_ECC2", abc8, "74 74"},
        {"GetECC_XSR 8-bit", z512, "FF FF FF"},
        {"GetECC_XSR 8-bit", f512, "FF FF FF"},
        {"GetECC_XSR 8-bit", b0, "AA AA AA"},
        {"GetECC_XSR 8-bit", OneBit(512, 1, 0), "AA AA 9A"},
        {"GetECC_XSR 16-bit", z512, "FF FF FF"},
        {"GetECC_XSR 16-bit", f512, "FF FF FF"},
        {"GetECC_XSR 16-bit", b0, "AA AA AA"},
        {"GetECC_XSR 16-bit", OneBit(512, 1, 0), "AA AA A6"},
        {"Compute256", z256, "FF FF FF"},
        {"Compute256", f256, "FF FF FF"},
        {"Compute256", b0_256, "AA AA AB"},
        {"Compute256", b7_256, "55 55 57"},
        {"Compute256", abc256, "FF FC C3"},
    };
    for (const Known& k : table) {
        EXPECT_EQ(ToHex(Out(k.codec, k.data)), k.want) << k.codec;
    }
}

TEST(Hamming, SharedBufferHoldsTheLastResult) {
    const Bytes b0 = OneBit(512, 0, 0);
    EccGen3(b0.data(), false);
    EXPECT_EQ(ToHex(ecc_gen, 3), "55 55 55");
    make_ecc_512(b0.data());
    EXPECT_EQ(ToHex(ecc_gen, 3), "5A 55 55");
    // The buffer forms leave ecc_gen alone.
    unsigned char o[3];
    EccGen3(b0.data(), true, o);
    EXPECT_EQ(ToHex(ecc_gen, 3), "5A 55 55");
}

TEST(Hamming, NANDCalcSwEccEqualsGetECCVal) {
    for (uint32_t seed : {3u, 99u, 12345u}) {
        const Bytes d = Random(512, seed);
        unsigned char v[4];
        GetECCVal(d.data(), v);
        const uint32_t n = v[0] | (v[1] << 8), p = v[2] | (v[3] << 8);
        EXPECT_EQ(NANDCalcSwEcc(d.data(), 512), (n << 12) | p);
    }
}

TEST(Hamming, GetECCParityByte) {
    Bytes d = Filled(512, 0);
    d[100] = 0x07;  // three bits: odd
    unsigned char e[4];
    GetECC(d.data(), e);
    EXPECT_EQ(e[3], 0xA0);
    d[101] = 0x01;  // four bits: even
    GetECC(d.data(), e);
    EXPECT_EQ(e[3], 0xF0);
}

// Each half of the block with the bytes of its 16-bit units exchanged, coded
// like Compute256; the caller's data stay as they were.
TEST(Hamming, Monahans2x3ByteCodesEachHalfInSixteenBitOrder) {
    struct Case {
        Bytes data;
        std::string want;
    };
    const std::vector<Case> table = {
        {Filled(512, 0x00), "FF FF FF FF FF FF"},
        {Filled(512, 0xFF), "FF FF FF FF FF FF"},
        {OneBit(512, 0, 0), "AA A9 AB FF FF FF"},
    };
    for (const Case& c : table) {
        Bytes e(6);
        const Bytes before = c.data;
        ECC_Monahans_2_3BByte(c.data.data(), e.data());
        EXPECT_EQ(ToHex(e), c.want);
        EXPECT_EQ(c.data, before);
    }
    for (size_t i = 0; i < 512; ++i) {
        for (int j = 0; j < 8; ++j) {
            const Bytes d = OneBit(512, i, j);
            Bytes e(6);
            ECC_Monahans_2_3BByte(d.data(), e.data());
            const size_t half = i / 256;
            const Bytes h(d.begin() + static_cast<long>(256 * half), d.begin() + static_cast<long>(256 * half + 256));
            Bytes want = PackAll(kCompute256, Limit(Reference(h.data(), 256, Order::Swap16), 11));
            const Bytes blank = {0xFF, 0xFF, 0xFF};
            want.insert(half ? want.begin() : want.end(), blank.begin(), blank.end());
            ASSERT_EQ(ToHex(e), ToHex(want)) << "byte " << i << " bit " << j;
        }
    }
    const Bytes d = Random(512, 5);
    Bytes e(6);
    ECC_Monahans_2_3BByte(d.data(), e.data());
    Bytes want = PackAll(kCompute256, Limit(Reference(d.data(), 256, Order::Swap16), 11));
    const Bytes second = PackAll(kCompute256, Limit(Reference(d.data() + 256, 256, Order::Swap16), 11));
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(ToHex(e), ToHex(want));
}

namespace {

// The 16-bit value of a 256-byte block (or a shorter tail of one at byte
// address base) from the reference parities.
uint16_t Ecc1Reference(const unsigned char* d, size_t bytes, size_t base) {
    Bytes block(256, 0);
    for (size_t i = 0; i < bytes; ++i) {
        block[base + i] = d[i];
    }
    const RefParities r = Reference(block.data(), 256, Order::Byte);
    uint32_t v = 0;
    for (int k = 0; k <= 10; ++k) {
        v |= static_cast<uint32_t>(r.p[k]) << k;
    }
    v |= static_cast<uint32_t>(r.n[0]) << 12;
    v |= static_cast<uint32_t>(r.n[1]) << 13;
    int x = r.n[1];
    for (int k = 1; k <= 10; ++k) {
        x ^= r.p[k];
    }
    v |= static_cast<uint32_t>(x) << 15;
    return static_cast<uint16_t>(v);
}

std::string Ecc1(const Bytes& d, uint32_t len, size_t values) {
    Bytes out(2 * values + 2, 0xEE);  // and one spare value of canary bytes
    unsigned char* end = NAND_m_Ecc1Calculate(d.data(), out.data(), len);
    EXPECT_EQ(end, out.data() + 2 * values);
    return ToHex(out.data(), out.size());
}

}  // namespace

TEST(Hamming, NandEcc1KnownAnswersAndLengths) {
    struct Case {
        Bytes data;
        uint32_t len;
        size_t values;
        std::string want;
    };
    const std::vector<Case> table = {
        {Filled(256, 0x00), 256, 1, "00 00 EE EE"},
        {Filled(256, 0xFF), 256, 1, "00 00 EE EE"},
        {OneBit(256, 0, 0), 256, 1, "B0 00 EE EE"},
        {OneBit(256, 255, 7), 256, 1, "07 FF EE EE"},
        {Text(256, "abc"), 256, 1, "B0 0B EE EE"},
        // 512 bytes: two values, the first for bytes 0..255.
        {OneBit(512, 0, 0), 512, 2, "B0 00 00 00 EE EE"},
        {OneBit(512, 256, 0), 512, 2, "00 00 B0 00 EE EE"},
        // Below 32 bytes there is no unit to code.
        {Filled(31, 0xFF), 31, 0, "EE EE"},
    };
    for (const Case& c : table) {
        EXPECT_EQ(Ecc1(c.data, c.len, c.values), c.want);
    }
    for (size_t i = 0; i < 256; ++i) {
        for (int j = 0; j < 8; ++j) {
            const Bytes d = OneBit(256, i, j);
            const uint16_t v = Ecc1Reference(d.data(), 256, 0);
            const unsigned char w[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
            ASSERT_EQ(Ecc1(d, 256, 1), ToHex(w, 2) + " EE EE") << "byte " << i << " bit " << j;
        }
    }
}

// A length that is a multiple of 32 but not of 256: the leading units are
// the last units of a block, every further value covers 256 bytes.
TEST(Hamming, NandEcc1LeadingPartialBlock) {
    for (uint32_t len : {96u, 352u, 32u, 224u}) {
        const Bytes d = Random(len, len);
        const size_t lead = (len / 32) % 8;
        std::string want;
        size_t pos = 0;
        auto add = [&](uint16_t v) {
            const unsigned char w[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
            want += ToHex(w, 2) + " ";
        };
        add(Ecc1Reference(d.data(), 32 * lead, 256 - 32 * lead));
        pos = 32 * lead;
        while (pos + 256 <= len) {
            add(Ecc1Reference(d.data() + pos, 256, 0));
            pos += 256;
        }
        EXPECT_EQ(Ecc1(d, len, 1 + len / 256), want + "EE EE") << len;
    }
}

TEST(Hamming, ParityTableAndParityCode) {
    for (int v = 0; v < 256; ++v) {
        int p = 0;
        int bits[9];
        parity_code(static_cast<char>(v), bits);
        for (int b = 0; b < 8; ++b) {
            p ^= (v >> b) & 1;
            EXPECT_EQ(bits[b], (v >> b) & 1);
        }
        EXPECT_EQ(XORTable[v], p) << v;
        EXPECT_EQ(ECCLookup_t[v], p);
        EXPECT_EQ(bits[8], p);
    }
}

// The codecs read only their block and never write it.
TEST(Hamming, ReadOnlyTheirBlock) {
    // Exactly sized heap blocks: a read past the end shows under the
    // address sanitizer.
    for (size_t n : {3u, 8u, 256u, 512u}) {
        std::vector<unsigned char> d = Random(n, static_cast<uint32_t>(n));
        const std::vector<unsigned char> before = d;
        unsigned char o[8];
        switch (n) {
        case 3: make_ecc_3byte(d.data()); break;
        case 8: make_ecc_8_ECC2(o, d.data()); break;
        case 256:
            make_ecc_256_ECC2(o, d.data());
            Compute256(d.data(), o);
            NAND_m_Ecc1Calculate(d.data(), o, 256);
            break;
        default:
            EccGen3(d.data(), true);
            GetECC(d.data(), o);
            make_ecc_512(d.data());
            GetECCVal(d.data(), o);
            NANDCalcSwEcc(d.data(), 512);
            ECC_Hamming_3BYTE(d.data(), o, 2);
            make_ecc_512byte(d.data());
            ECC_Monahans_2_3BByte(d.data(), o);
            break;
        }
        EXPECT_EQ(d, before);
    }
}
