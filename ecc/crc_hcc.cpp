#include "ecc/crc_hcc.h"

namespace crc {

const CrcEngine& CrcHccEffs() {
    static const CrcEngine engine(CrcModel{32, 0x00011021u, 0x80000000u, true, true, 0});
    return engine;
}

}  // namespace crc
