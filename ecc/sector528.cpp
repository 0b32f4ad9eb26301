#include "ecc/sector528.h"

#include "ecc/hamming.h"

void Sector528CodePut(unsigned char* sector, bool spareCode) {
    const uint32_t c = make_ecc_512byte(sector);
    sector[518] = static_cast<unsigned char>(c);
    sector[519] = static_cast<unsigned char>(c >> 8);
    sector[520] = static_cast<unsigned char>(c >> 16);
    if (!spareCode) return;
    const uint32_t s = make_ecc_3byte(sector + 512);
    sector[521] = static_cast<unsigned char>(s);
    sector[522] = static_cast<unsigned char>(s >> 8);
}
