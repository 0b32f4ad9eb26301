// One-bit-correcting Hamming codes over 3-, 8-, 256- and 512-byte blocks.
//
// Every codec here computes the same parities and differs only in how it
// packs them. With bit j of byte i (bit 0 the least significant) at address
// a = 8*i + j, P_k is the exclusive-or of the data bits whose address has bit
// k set, N_k that of the bits whose address has bit k clear, and ALL the
// exclusive-or of every bit (ALL = P_k ^ N_k for any k). Two other address
// orders occur: the 16-bit order a = 8*(i ^ 1) + j (bytes of each 16-bit unit
// exchanged) and the 32-bit order a = 8*(i ^ 3) + j (bytes of each 32-bit
// unit reversed).
//
// The codecs read their input only, allocate nothing and report no error.
// EccGen3 and make_ecc_512 leave their result in the process-wide buffer
// ecc_gen (callers copy it out at once); each also has a form that writes
// to a caller's buffer, which is what the buffer form calls.
#ifndef NAND_ECC_HAMMING_H
#define NAND_ECC_HAMMING_H

#include <array>
#include <cstdint>

namespace ecc_detail {
constexpr std::array<unsigned char, 256> MakeParityTable() {
    std::array<unsigned char, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int p = 0;
        for (int b = 0; b < 8; ++b) {
            p ^= (v >> b) & 1;
        }
        t[v] = static_cast<unsigned char>(p);
    }
    return t;
}
}  // namespace ecc_detail

// Entry v is the parity of the bits of v (1 when v has an odd number of set
// bits). ECCLookup_t is the same table under another name.
inline constexpr std::array<unsigned char, 256> XORTable = ecc_detail::MakeParityTable();
inline constexpr const std::array<unsigned char, 256>& ECCLookup_t = XORTable;

// Result buffer of EccGen3 and make_ecc_512.
extern unsigned char ecc_gen[3];

// 512 bytes, byte order. out[0] = P6 N6 P5 N5 P4 N4 P3 N3, out[1] = P10 N10
// P9 N9 P8 N8 P7 N7, out[2] = P2 N2 P1 N1 P0 N0 P11 N11 (bit 7 first); invert
// stores all 24 bits complemented. The buffer form with invert true is also
// the 512-byte code of the EMP SDKR2A and Hyundai layouts
// (LLCalculateECC512, Calculate_ECC).
void EccGen3(const unsigned char* data, bool invert, unsigned char* out);
void EccGen3(const unsigned char* data, bool invert);  // into ecc_gen

// 512 bytes: ecc[0..2] = EccGen3(data, true); ecc[3] = 0xF0 when ALL is 0,
// 0xA0 when ALL is 1.
void GetECC(const unsigned char* data, unsigned char* ecc);

// The 3-byte code of the XSR boot-loader layout over 512 bytes, byte order,
// complemented. Every output byte holds four pairs ~P_k ~N_k, pair q at bits
// 2q + 1 and 2q. wordBytes is the device word size: 1 (8-bit bus) gives
// pairs k = 5..8 | 9, 10, 11, 0 | 1..4 in bytes 0 | 1 | 2, 2 (16-bit bus)
// k = 6..9 | 10, 11, 0, 1 | 2..5.
void GetECC_XSR(const unsigned char* data, unsigned char* ecc, unsigned wordBytes);

// 512 bytes: EccGen3's layout, not complemented, in the 32-bit address order.
void make_ecc_512(const unsigned char* data, unsigned char* out);
void make_ecc_512(const unsigned char* data);  // into ecc_gen

// 512 bytes, not complemented: N11..N0 and P11..P0 as two little-endian
// 16-bit fields: ecc[0..1] = N, ecc[2..3] = P.
void GetECCVal(const unsigned char* data, unsigned char* ecc);

// count bytes (512 in every use), 12 address bits: returns (N << 12) | P,
// not complemented.
uint32_t NANDCalcSwEcc(const unsigned char* data, uint32_t count);

// 512 bytes, not complemented; mode is the device word size in bytes: 2
// takes the 16-bit address order, any other value the byte order.
// ecc[0] = N7..N0, ecc[1] = P7..P0, ecc[2] = P11..P8 N11..N8.
void ECC_Hamming_3BYTE(const unsigned char* data, unsigned char* ecc, unsigned char mode);

// 512 bytes, byte order, complemented; bits 31..24 of the result are 0:
// 23..16 = ~(P3 N3 P2 N2 P1 N1 P0 N0), 15..8 = ~(P11 N11 .. P8 N8),
// 7..0 = ~(P7 N7 .. P4 N4).
uint32_t make_ecc_512byte(const unsigned char* data);

// 3 bytes (addresses 0..23, 5 address bits), complemented; bits 9..0 of the
// result = ~(P3 N3 P2 N2 P1 N1 P0 N0 P4 N4).
uint32_t make_ecc_3byte(const unsigned char* data);

// bits[0..7] = bits 0..7 of byte (each 0 or 1), bits[8] = their parity.
void parity_code(char byte, int* bits);

// 256 bytes, byte order, complemented: v = (~N10..~N0) << 12 | (~P10..~P0),
// bits 23 and 11 zero, stored big-endian in ecc[0..2].
void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data);

// 8 bytes, byte order: ecc[0] = 0 ~ALL ~N5..~N0, ecc[1] = 0 1 ~P5..~P0.
void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data);

// 256 bytes, byte order, complemented: ecc[0] = ~(P10 N10 .. P7 N7),
// ecc[1] = ~(P6 N6 .. P3 N3), ecc[2] = ~(P2 N2 P1 N1 P0 N0) 1 1.
void Compute256(const unsigned char* data, unsigned char* ecc);

// 512 bytes: Compute256 of each 256-byte half in the 16-bit address order,
// the first half at ecc[0..2], the second at ecc[3..5].
void ECC_Monahans_2_3BByte(const unsigned char* data, unsigned char* ecc);

// One 16-bit value per 256 bytes (byte order, 11 address bits), written high
// byte first at out: bits 10..0 = P10..P0, bit 12 = N0, bit 13 = N1, bits 11
// and 14 zero, bit 15 = exclusive-or of bits 13 and 10..1. The data are taken
// in 32-byte units; when len/32 is not a multiple of 8 the first value covers
// the leading (len/32 mod 8) units as the last units of a 256-byte block.
// Returns the position after the last value written.
unsigned char* NAND_m_Ecc1Calculate(const unsigned char* data, unsigned char* out, uint32_t len);

// 256 bytes, byte order (11 address bits), not complemented: calculate_ecc1
// answers P10..P0, calculate_ecc2 N10..N0 (bits 11..15 zero; 256 zero bytes
// give 0 and 0). calculate_ecc_256 answers both from one pass over the data.
uint16_t calculate_ecc1(const unsigned char* data);
uint16_t calculate_ecc2(const unsigned char* data);
void calculate_ecc_256(const unsigned char* data, uint16_t* p, uint16_t* n);

#endif  // NAND_ECC_HAMMING_H
