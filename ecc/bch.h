// Binary BCH codes over GF(2^13): systematic encoders whose parity is the
// remainder of the data polynomial, shifted by the parity length, divided by
// the code's generator. A polynomial is written as an integer whose bit i is
// the coefficient of x^i; "MSB first" means bit 7 of each byte enters the
// division first (the first bit fed is the highest-degree coefficient).
//
// Generators:
//   g8  (x^13 + x^4 + x^3 + x + 1, t = 8):  x^104 + 0x15F914E07B0C138741C5C4FB23
//   g4  (same field, t = 4):                x^52 + 0x4523043AB86AB
//   g4' (x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1, t = 4): x^52 + 0x381A10BDA2D8F
// The GF(2^15) code of the boot ROM is in Monahans_BCH.h.
#ifndef NAND_ECC_BCH_H
#define NAND_ECC_BCH_H

#include <cstdint>

#include "ecc/Monahans_BCH.h"

// Coefficients of x^103 down to x^0 of g8, most significant first.
extern const unsigned char _bgenpoly_data[13];
// Row v = v(x) * x^104 mod g8 for the byte v, stored like _bgenpoly_data.
extern const unsigned char (&_encode_LUT_data)[256][13];

// Parameters of the 13-byte encoder (fields 1 to 22 in this order).
struct codeparams {
    int32_t m;                  // 13, bits per field element
    int32_t two_t;              // 16
    int32_t parity_bits;        // 104
    int32_t two_t_plus_1;       // 17
    int32_t t;                  // 8
    int32_t data_bits;          // 4096
    int32_t code_bits;          // 4200
    int32_t reserved;           // 1
    int32_t code_bytes;         // 525
    int32_t data_bytes;         // 512
    int32_t parity_bytes;       // 13
    int32_t code_bytes_2;       // 525
    int32_t data_bytes_2;       // 512
    unsigned char genpoly[16];  // the 13 bytes of _bgenpoly_data; the last three not set
    int32_t lut_rows;           // 256
    int32_t lut_row_bytes;      // 13
    int32_t lut_step_bits;      // 8
    const unsigned char* lut;   // _encode_LUT_data
    int32_t n;                  // 8191
};

// The decoder's companion record; the encoder never touches it.
struct decparams {
    unsigned char reserved[488];
};

// Fills cp for the t = 8 code over 512-byte sectors; leaves dp untouched.
// Result 0.
int initialize_BCH(codeparams* cp, decparams* dp);

// t = 8, g8, the cp->data_bits / 8 (512) bytes fed MSB first, not
// complemented: ecc[0] = c103..c96 (bit 7 = c103), ..., ecc[12] = c7..c0.
// Works a byte at a time through cp's table (cp->parity_bytes per row).
void bch_compute_checks(codeparams* cp, const unsigned char* data, unsigned char* ecc);

// t = 8, g8, not complemented, len = 515 in every use (512 sector bytes and
// 3 spare bytes): the two bytes of each 16-bit unit of the first 512 bytes
// exchanged and the bytes after them reversed (512 <-> 514), each byte fed
// LSB first; ecc[0..12] = the remainder least significant byte first (ecc[0]
// bit 0 = c0). Exactly 13 bytes are written.
void Ecc_13B_BCH(const unsigned char* data, unsigned char* ecc, int len);

// i.MX51 layout, t = 8, g8, 524 bytes: the complemented data with the bytes
// of each 16-bit unit exchanged, fed MSB first; the 13 remainder bytes (c103
// first) and a zero byte, complemented, with the bytes of each 16-bit unit
// exchanged, into ecc[0..13]; ecc[14] = ecc[15] = 0.
void ECC_Skip_MX51_14BYTE(const unsigned char* data, unsigned char* ecc);

// i.MX51 layout, t = 4, g4, 520 bytes: fed as above; the 64-bit value
// R * 2^12 most significant byte first, complemented, with the bytes of each
// 16-bit unit exchanged, into ecc[0..7].
void ECC_Skip_iMX51_8BYTE(const unsigned char* data, unsigned char* ecc);

// t = 4, g4', not complemented; len = 512 and eccBytes = 8 in every use: the
// len bytes fed MSB first (the data as big-endian 16-bit words, bit 15
// first); ecc[0..eccBytes-1] cleared, then the 64-bit value R * 2^12 most
// significant byte first into its first (at most 8) bytes.
void BCH_4bits_m13(const unsigned char* data, unsigned char* ecc, int len, int eccBytes);

// MediaTek 528-byte sector, t = 4, g4, not complemented, in place: bytes
// 0..519 fed least significant bit first; the 52 remainder bits continue the
// stream, c51 in bit 0 of byte 520 down to c0 in bit 3 of byte 526. The high
// nibble of byte 526 and byte 527 are not changed; no memory is taken.
void make_ecc_512_4bit_v31(unsigned char* sector);

// The PocketMory file system's code: t = 4, generator (x + 1) g4 =
// x^53 + 0x1CF650C4FC8BFD (degree 53), the n bytes fed MSB first, not
// complemented: the 53 remainder bits from c52 in bit 7 of ecc[0] down to c0
// in bit 3 of ecc[6]; the three low bits of ecc[6] are 0. Exactly 7 bytes
// are written; an all-zero input gives seven zero bytes.
void enc_reg(uint32_t n, const unsigned char* data, unsigned char* ecc);
// One byte-wise step of that division: the seven bytes (laid out as ecc
// above) that a feedback byte v adds, v(x) x^53 mod (x + 1) g4.
void enc_mult(unsigned char feedback, unsigned char* step);

#endif  // NAND_ECC_BCH_H
