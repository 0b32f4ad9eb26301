#include "bbm/FlashBBT.h"

#include <cstring>

const uint8_t FlashBBT::table0[FlashBBT::kRecordBytes] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xFF};
const uint8_t FlashBBT::table1[FlashBBT::kRecordBytes] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF};

void FlashBBT::MapBuild(uint8_t* map, uint32_t mapBytes, const BadBlockMgr::BadBlkTable* list, uint32_t count) {
    std::memset(map, 0xFF, mapBytes);
    if (list == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) MarkBad(map, mapBytes, list[i].bad_blk_num);
}
