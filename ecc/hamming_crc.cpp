// The Lexmark table-sector code: Hamming parities and a CRC over the sector
// in its 32-bit byte order.
#include "ecc/hamming_crc.h"

#include "ecc/crc.h"
#include "ecc/hamming.h"

void GenerateECCandCRC_512(const unsigned char* sector, uint32_t* code, uint8_t* crc) {
    unsigned char d[512];
    for (uint32_t j = 0; j < 512; j += 4) {
        d[j] = sector[j + 3];
        d[j + 1] = sector[j + 2];
        d[j + 2] = sector[j + 1];
        d[j + 3] = sector[j];
    }
    unsigned char pn[4];
    GetECCVal(d, pn);  // N then P, each little-endian
    const uint32_t n = static_cast<uint32_t>(pn[0]) | static_cast<uint32_t>(pn[1]) << 8;
    const uint32_t p = static_cast<uint32_t>(pn[2]) | static_cast<uint32_t>(pn[3]) << 8;
    *code = n << 16 | p;
    *crc = static_cast<uint8_t>(crc::Crc16Mcrf4xx().Compute(d, sizeof d));
}
