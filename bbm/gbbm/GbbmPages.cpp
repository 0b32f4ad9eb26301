// The GBBM control pages, field by field.
#include "bbm/gbbm/GbbmPages.h"

#include <cstring>

#include "bbm/ByteFields.h"
#include "ecc/hamming.h"

namespace gbbm {

// Fills bytes 0 to 19 and leaves the rest of the page as the caller prepared it. The signature
// must have at least 8 characters; its terminating zero is not copied.
void PutHeader(uint8_t* page, const char* signature, uint32_t partner) {
    std::memcpy(page, signature, 8);
    PutLE16(page, 8, 1);
    PutLE16(page, 10, partner);
    std::memset(page + 12, 0x00, 8);
}

uint32_t PutMap(uint8_t* page, uint32_t sectors, const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t lo,
                uint32_t hi, uint32_t rbaStart) {
    static const uint8_t kMarker[4] = {0xFE, 0xFC, 0x01, 0x00};
    // Every sector gets the marker, even one that receives no entries.
    for (uint32_t j = 0; j < sectors; ++j) std::memcpy(page + kSector * j, kMarker, sizeof kMarker);
    uint32_t written = 0;
    for (uint32_t i = 0; i < count && written < kMapEntries * sectors; ++i) {
        const uint32_t b = list[i].bad_blk_num;
        if (b < lo || b >= hi) continue;
        const uint32_t j = written / kMapEntries;
        const uint32_t at = kSector * j + 4 + 4 * (written % kMapEntries);
        PutLE16(page, at, b);
        // The replacement is stored relative to the RBA start: block 37 replaced by 1021 with R =
        // 1000 is stored as 37 and 21.
        PutLE16(page, at + 2, list[i].rep_blk_num - rbaStart);
        ++written;
    }
    return written;
}

void PutPartitionPage(uint8_t* page, uint32_t version, uint32_t n, const uint32_t (*entries)[4]) {
    std::memcpy(page, "XSRPARTI", 8);
    PutLE32(page, 8, version);
    // The count is written as given, while the loop stops at kPartitions entries.
    PutLE32(page, 12, n);
    for (uint32_t i = 0; i < n && i < kPartitions; ++i)
        for (uint32_t w = 0; w < 4; ++w) PutLE32(page, 16 + 16 * i + 4 * w, entries[i][w]);
}

void PutEpiaPage(uint8_t* page, uint32_t id, uint32_t size, const uint8_t* text) {
    PutLE32(page, 0, id);
    PutLE32(page, 4, size);
    // The text must supply 2 * kEpiaText bytes.
    std::memcpy(page + 8, text, 2 * kEpiaText);
}

void PutSmallSpare(const uint8_t* page, uint8_t* spare, int kind, uint32_t rbaStart, uint32_t devBlocks,
                   uint32_t pagesPerBlock) {
    if (kind == 1) return;
    // The nominal page address, not the socket's own control block.
    uint32_t at = 0;
    if (kind == 0 || kind == 2 || kind == 3) {
        const uint32_t block = kind == 2 ? devBlocks - 1 : rbaStart;
        // With R = 1000, 1,024 blocks and 32 pages per block, kind 0 gets 32,000, kind 3 gets
        // 32,002 and kind 2 gets 32,736.
        PutLE24(spare, 0, block * pagesPerBlock + (kind == 3 ? 2u : 0u));
        at = 3;
    }
    // After an address the marker is at byte 3 and the code at 6 to 8; without one they are at 0
    // and 3 to 5.
    spare[at] = 0xFE;
    spare[at + 1] = 0xFF;
    spare[at + 2] = 0xFF;
    EccGen3(page, false, spare + at + 3);
    spare[at + 6] = 0x00;
    spare[at + 7] = 0x00;
    std::memset(spare + at + 8, 0xFF, 16 - (at + 8));
}

void PutLargeSpare(const uint8_t* page, uint8_t* spare, LargeSpare style, unsigned wordBytes) {
    static const uint8_t kLead[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
    std::memcpy(spare, kLead, sizeof kLead);
    // The codes cover the main area, so the content must be final by now.
    if (style == LargeSpare::Pia) GetECC(page, spare + 8);
    if (style == LargeSpare::Xsr) GetECC_XSR(page, spare + 8, wordBytes);
}

}  // namespace gbbm
