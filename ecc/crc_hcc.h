// The CRC of the HCC EFFS bad-block page: width 32, polynomial 0x00011021,
// initial value 0x80000000, input and output reflected, no final xor (the
// register starts at 1 and shifts right with 0x84088000). "abc" gives
// 0x03794644, "123456789" 0x04FC6C0A.
#ifndef NAND_ECC_CRC_HCC_H
#define NAND_ECC_CRC_HCC_H

#include "ecc/crc.h"

namespace crc {
const CrcEngine& CrcHccEffs();
}

#endif
