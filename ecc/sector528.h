// The code of a 528-byte controller sector (512 data bytes followed by 16
// spare bytes) as the i.MX31 and DPS boot loaders check it.
#ifndef NAND_ECC_SECTOR528_H
#define NAND_ECC_SECTOR528_H

#include <cstdint>

// Spare bytes 518..520 of the sector (sector bytes 518..520) = the 24-bit
// make_ecc_512byte of data bytes 0..511, low byte first; with spareCode also
// bytes 521..522 = make_ecc_3byte of sector bytes 512..514, low byte first.
void Sector528CodePut(unsigned char* sector, bool spareCode);

#endif  // NAND_ECC_SECTOR528_H
