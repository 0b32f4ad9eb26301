// Table-driven CRCs of any width from 8 to 32 bits, described by their model
// (width, polynomial, initial value, reflected input and output, final xor),
// and the instances the schemes use. Each instance builds its 256-entry table
// once, at its first use, and is shared afterwards.
//
// A CRC is computed over bytes in memory order; the caller lays the result
// down in the byte order its record asks for (see bbm/ByteFields.h).
#ifndef NAND_ECC_CRC_H
#define NAND_ECC_CRC_H

#include <cstddef>
#include <cstdint>

struct CrcModel {
    uint8_t width;    // 8 .. 32 bits
    uint32_t poly;    // polynomial, most significant term first, x^width implicit
    uint32_t init;    // register value before the first byte (unreflected)
    bool refin;       // each input byte taken least significant bit first
    bool refout;      // the register reflected before the final xor
    uint32_t xorout;  // xored into the result
};

class CrcEngine {
public:
    // Builds the table of `model`. A width outside 8 .. 32 is taken as 32.
    explicit CrcEngine(const CrcModel& model);

    // The CRC of data[0 .. len-1] (len 0: the CRC of nothing; data may be
    // null then).
    uint32_t Compute(const uint8_t* data, size_t len) const { return Finish(Update(Begin(), data, len)); }

    // The same in pieces: Finish(Update(Update(Begin(), a, n), b, m)) is the
    // CRC of a followed by b.
    uint32_t Begin() const { return m_start; }
    uint32_t Update(uint32_t reg, const uint8_t* data, size_t len) const;
    uint32_t Finish(uint32_t reg) const;

    const CrcModel& Model() const { return m_model; }
    // The 256 table entries (for the reflected models, the reflected table).
    const uint32_t* Table() const { return m_table; }

private:
    CrcModel m_model;
    uint32_t m_mask;
    uint32_t m_start;  // the initial register in the engine's own orientation
    uint32_t m_table[256];
};

namespace crc {

// CRC-32 (reflected polynomial 0xEDB88320, i.e. 0x04C11DB7 reflected; init
// 0xFFFFFFFF; final complement): "123456789" gives 0xCBF43926.
const CrcEngine& Crc32();
// CRC-32/BZIP2 (0x04C11DB7, init 0xFFFFFFFF, no reflection, final complement):
// "123456789" gives 0xFC891918.
const CrcEngine& Crc32Bzip2();
// CRC-16 with polynomial 0x8005 and initial value 0x4F4E, no reflection, no
// final xor (the bad-block list pages of block 0): "abc" gives 0x6B11.
const CrcEngine& Crc16Btss();
// CRC-16/MCRF4XX (reflected polynomial 0x8408, i.e. 0x1021 reflected; init
// 0xFFFF; no final xor): "123456789" gives 0x6F91.
const CrcEngine& Crc16Mcrf4xx();

}  // namespace crc

// The table-page CRC over len >= 4 bytes: the first four bytes taken as a
// big-endian register, inverted, the following bytes shifted in with the
// CRC-32/BZIP2 table, the register inverted again. Equal to the CRC-32/BZIP2
// of data[0 .. len-5] xored with the big-endian value of the last four bytes;
// "abcdefgh" gives 0x582A5423, and len 4 gives the four bytes themselves.
// len below 4 answers the big-endian value of the bytes there are.
uint32_t calc_crc(const uint8_t* data, uint32_t len);

#endif
