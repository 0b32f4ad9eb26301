// The codes of the WSP control pages (P and N of 256 bytes) and of the
// Lexmark table sectors (32-bit Hamming code and CRC byte over the sector in
// its 32-bit byte order): known answers, and single bits against the
// parities worked out from their addresses.
#include <gtest/gtest.h>

#include <cstring>

#include "ecc/hamming.h"
#include "ecc/hamming_crc.h"
#include "ecc_test_util.h"

using namespace ecctest;

namespace {

TEST(WspCode256, KnownBlocks) {
    struct Row {
        const char* name;
        Bytes data;
        uint16_t p, n;
    };
    Bytes mask = Filled(256, 0xFF);
    mask[0] = 0xDF;  // bit address 5 cleared
    mask[1] = 0xFD;  // bit address 9 cleared
    const Row rows[] = {
        {"zeros", Filled(256, 0x00), 0, 0},
        {"erased", Filled(256, 0xFF), 0, 0},
        // Two cleared bits: P and N are 5 ^ 9 and its complement ^ its complement.
        {"bit mask of blocks 5 and 9", mask, 0x00C, 0x00C},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        uint16_t p = 0xAAAA, n = 0xAAAA;
        calculate_ecc_256(r.data.data(), &p, &n);
        EXPECT_EQ(p, r.p);
        EXPECT_EQ(n, r.n);
        EXPECT_EQ(calculate_ecc1(r.data.data()), r.p);
        EXPECT_EQ(calculate_ecc2(r.data.data()), r.n);
    }
}

TEST(WspCode256, EverySingleBitGivesItsAddress) {
    for (uint32_t a = 0; a < 2048; ++a) {
        Bytes d = Filled(256, 0x00);
        d[a / 8] = static_cast<unsigned char>(1u << (a % 8));
        uint16_t p = 0, n = 0;
        calculate_ecc_256(d.data(), &p, &n);
        ASSERT_EQ(p, a) << "address " << a;
        ASSERT_EQ(n, ~a & 0x7FFu) << "address " << a;
    }
}

// Little-endian 32-bit value into a sector.
void Put32(Bytes& s, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[off + i] = static_cast<unsigned char>(v >> (8 * i));
}

TEST(LexmarkSectorCode, KnownSectors) {
    // The header page of a 2,048-block device with 2,048-byte pages of 64
    // per block (IDs EC/DA, 40 bad blocks allowed) and the table sector with
    // the entries 10 -> 2047 and 20 -> 2046, in little-endian order.
    Bytes header = Filled(512, 0xFF);
    Put32(header, 0x44, 0xDAEC);
    Put32(header, 0x48, 2048 * 64);
    Put32(header, 0x4C, 2048u * 2048u * 64u);
    Put32(header, 0x68, 40);
    Put32(header, 0x6C, 130048);
    Put32(header, 0x84, 2048);
    Bytes table = Filled(512, 0xFF);
    Put32(table, 0, 10u << 16 | 2047u);
    Put32(table, 4, 20u << 16 | 2046u);
    struct Row {
        const char* name;
        Bytes sector;
        uint32_t code;
        uint8_t crc;
    };
    const Row rows[] = {
        {"erased", Filled(512, 0xFF), 0, 0x96},
        {"header page", header, 0x077B077Bu, 0x6F},
        {"table sector", table, 0x0FE3001Cu, 0xC8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        uint32_t code = 1;
        uint8_t crc = 0;
        GenerateECCandCRC_512(r.sector.data(), &code, &crc);
        EXPECT_EQ(code, r.code);
        EXPECT_EQ(crc, r.crc);
    }
}

TEST(LexmarkSectorCode, SingleBitsTakeTheReversedByteOrder) {
    // Bit j of sector byte i sits at address 8 * (i ^ 3) + j.
    for (uint32_t i = 0; i < 512; i += 37) {
        for (int j = 0; j < 8; j += 3) {
            Bytes s = Filled(512, 0x00);
            s[i] = static_cast<unsigned char>(1u << j);
            const uint32_t a = 8 * (i ^ 3) + static_cast<uint32_t>(j);
            uint32_t code = 0;
            uint8_t crc = 0;
            GenerateECCandCRC_512(s.data(), &code, &crc);
            ASSERT_EQ(code, (~a & 0xFFFu) << 16 | a) << "byte " << i << " bit " << j;
        }
    }
}

}  // namespace
