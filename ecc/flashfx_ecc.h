// The two Hamming-type codes of the FlashFX layouts:
//
//   DclEccGenerate      the Datalight code of count bytes (512 in every use)
//                       as a 32-bit value, and DclEccPack3, its 3-byte form in
//                       the spare area of the FlashFX 4.1 header pages.
//   ECC_Monahans_6BYTE  the 6-byte code of 512 bytes that the Marvell
//                       Monahans NAND controller keeps (also used by the
//                       Monahans replacement-table schemes).
//
// Notation: bit j of byte i (bit 0 the least significant). Pure functions:
// they read their input only, allocate nothing and report no error.
#ifndef NAND_ECC_FLASHFX_ECC_H
#define NAND_ECC_FLASHFX_ECC_H

#include <cstdint>

// The Datalight code of data[0 .. count-1]. With P_k the parity of all bits
// of the bytes whose index has bit k set and N_k that over the bytes whose
// index has bit k clear: bits 0-5 hold the inverted column parities (bit 0:
// bits 0,2,4,6 of every byte; bit 1: 1,3,5,7; bit 2: 0,1,4,5; bit 3: 2,3,6,7;
// bit 4: 0-3; bit 5: 4-7), bit 6 + 2k = NOT N_k and bit 7 + 2k = NOT P_k for
// k = 0 .. 12. 512 bytes of 0x00 or 0xFF give 0xFFFFFFFF; 512 zero bytes with
// bit 0 of byte 0 set give 0xAAAAAAAA.
uint32_t DclEccGenerate(const uint8_t* data, uint32_t count);

// The 3 bytes of a Datalight code v as the FlashFX 4.1 header pages store
// them: out[0] = bits 14-21, out[1] = bits 6-13, out[2] = (v << 2 | 3) & 0xFF
// (bits 0-5 moved up by two, bits 0 and 1 set). Bits 22-31 are not stored.
void DclEccPack3(uint32_t v, uint8_t* out);

// The 6-byte code of 512 bytes, not inverted. D is the data as the device
// stores it: width 1 takes data as is; width 2 takes data as 256 16-bit units
// whose two bytes are exchanged (the page buffers of 16-bit devices), so
// D[2w] = data[2w + 1] and D[2w + 1] = data[2w]. The bits of D split into two
// streams by s = bit index & 1; within a stream the address is
// A = (8i + j) >> 1 (11 bits). N(t,s) / P(t,s) are the parities of the
// stream-s bits whose A has bit t clear / set. The 48-bit value with bit
// 2t + s = N(t,s) and bit 22 + 2t + s = P(t,s) (bits 44-47 zero) goes to
// ecc[0..5], ecc[0] holding bits 0-7.
// 512 bytes of 0x00 or 0xFF give 00 00 00 00 00 00; byte 0 = 0x01, the rest
// 0x00, gives 55 55 15 00 00 00.
void ECC_Monahans_6BYTE(const uint8_t* data, uint8_t* ecc, uint8_t width);

#endif
