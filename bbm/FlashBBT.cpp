#include "bbm/FlashBBT.h"

#include <cstring>

const uint8_t FlashBBT::table0[FlashBBT::kRecordBytes] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xFF};
const uint8_t FlashBBT::table1[FlashBBT::kRecordBytes] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF};

void FlashBBT::MapBuild(uint8_t* map, uint32_t mapBytes, const BadBlockMgr::BadBlkTable* list, uint32_t count) {
    std::memset(map, 0xFF, mapBytes);
    if (list == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) MarkBad(map, mapBytes, list[i].bad_blk_num);
}

bool FlashBBT::CopyBack(BadBlockMgr& mgr, const uint16_t* words, uint8_t* page, uint32_t pageBytes) {
    if (words == nullptr || page == nullptr || pageBytes < mgr.m_page_sz_bytes) return false;
    // Both services take byte pointers; neither writes through the source.
    mgr.BBTable_Flexmemcpy(page, reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(words)), 0, 0);
    mgr.BBMgr_SwapEndian(page, 0, nullptr, 0);
    return true;
}

bool FlashBBT::Matches(const uint8_t* page, uint32_t pageBytes, const PageCheck& check) {
    if (page == nullptr) return false;
    if (check.patternBytes != 0) {
        if (check.pattern == nullptr || check.patternOffset > pageBytes ||
            check.patternBytes > pageBytes - check.patternOffset)
            return false;
        if (std::memcmp(page + check.patternOffset, check.pattern, check.patternBytes) != 0) return false;
    }
    return !check.codeMatches || check.codeMatches(page, pageBytes);
}

bool FlashBBT::ReadBack(BadBlockMgr& mgr, const uint16_t* words, uint8_t* page, uint32_t pageBytes,
                        const PageCheck& check) {
    return CopyBack(mgr, words, page, pageBytes) && Matches(page, mgr.m_page_sz_bytes, check);
}
