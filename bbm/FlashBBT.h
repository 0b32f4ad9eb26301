// The on-flash two-bit-per-block bad-block table (the Linux MTD flash
// bad-block table format) and its writer, shared by every scheme that puts
// such a table into the device.
//
// Map: block b is described by bits 2*(b mod 4) and 2*(b mod 4) + 1 of map
// byte b / 4; 11 = good, 00 = bad. A writer starts from 0xFF bytes and clears
// the two bits of each bad block (AND with 0xFC, 0xF3, 0xCF, 0x3F for
// b mod 4 = 0..3), so marking only ever clears bits. The map of N blocks takes
// N / 4 bytes.
//
// Pattern records (8 bytes: pattern, version 1, three 0xFF): table1 for the
// main copy ("Bbt0"), table0 for the mirror ("1tbB"). Where a scheme puts the
// map and the record in its page, and which code protects the page, is the
// scheme's own layout.
//
// The reader: Entry / IsBad answer the two bits of a block in a map read back
// from a chip, and ReadBack turns one page of the engine's table scan into a
// byte page and tells whether it carries a table (pattern, and the page's own
// code where the scheme has one). Every access stays inside the page.
#pragma once
#include <cstdint>
#include <functional>

#include "bbm/BadBlockMgr.h"

struct FlashBBT {
    static constexpr uint32_t kRecordBytes = 8;
    // Mirror copy: "1tbB", version 1.
    static const uint8_t table0[kRecordBytes];
    // Main copy: "Bbt0", version 1.
    static const uint8_t table1[kRecordBytes];

    // The map byte of block blk and the mask that clears its two bits.
    static void ParseBlockNum(uint32_t blk, uint32_t& byte, uint32_t& mask) {
        static const uint8_t kMasks[4] = {0xFC, 0xF3, 0xCF, 0x3F};
        byte = blk / 4;
        mask = kMasks[blk % 4];
    }

    // Marks block blk bad in a map of mapBytes bytes; a block the map does
    // not reach is left out.
    static void MarkBad(uint8_t* map, uint32_t mapBytes, uint32_t blk) {
        uint32_t byte = 0, mask = 0;
        ParseBlockNum(blk, byte, mask);
        if (byte < mapBytes) map[byte] = static_cast<uint8_t>(map[byte] & mask);
    }

    // A map of mapBytes bytes from 0xFF with the first `count` blocks of
    // `list` marked bad: the table of one socket's current bad-block list.
    static void MapBuild(uint8_t* map, uint32_t mapBytes, const BadBlockMgr::BadBlkTable* list, uint32_t count);

    // ---- The reader. ----
    // The two bits of block blk in `byte` (the map byte that holds it):
    // 3 = good, 0 = bad; 1 and 2 are neither (not bad).
    static uint32_t Bits(uint8_t byte, uint32_t blk) { return (static_cast<uint32_t>(byte) >> (2u * (blk % 4u))) & 3u; }
    // The two bits of block blk in a map of mapBytes bytes; a block the map
    // does not reach (or a null map) answers 3 (good).
    static uint32_t Entry(const uint8_t* map, uint32_t mapBytes, uint32_t blk) {
        return (map == nullptr || blk / 4u >= mapBytes) ? 3u : Bits(map[blk / 4u], blk);
    }
    // Block blk is marked bad (00) in the map.
    static bool IsBad(const uint8_t* map, uint32_t mapBytes, uint32_t blk) { return Entry(map, mapBytes, blk) == 0; }

    // What a page read back from a chip must show to count as a table.
    struct PageCheck {
        // The pattern (for instance table1: "Bbt0", version 1, 0xFF ...) and
        // where it starts in the page; patternBytes of 0 checks no pattern.
        uint32_t patternOffset = 0;
        const uint8_t* pattern = nullptr;
        uint32_t patternBytes = 0;
        // The page's own code, recomputed over the byte page: true when it
        // matches what the page stores. Empty: no code check (the pattern
        // alone decides). Called only for a page whose pattern matched; it
        // gets the page and its length and must stay inside them.
        std::function<bool(const uint8_t* page, uint32_t pageBytes)> codeMatches;
    };

    // One page of the engine's table scan (`words`: the page's bus words,
    // main then spare, as 16-bit values; mgr.m_page_size + mgr.m_spare_sz_words
    // of them) into the byte page `page` of `pageBytes` bytes: the scheme's
    // BBTable_Flexmemcpy over the whole page (width and count from the
    // device), then BBMgr_SwapEndian in place over mgr.m_page_sz_bytes bytes
    // (a copy on an 8-bit bus, the two bytes of every 16-bit unit exchanged
    // on a 16-bit bus). Answers false, copying nothing, for a null buffer or a
    // page smaller than mgr.m_page_sz_bytes.
    static bool CopyBack(BadBlockMgr& mgr, const uint16_t* words, uint8_t* page, uint32_t pageBytes);
    // The check of a byte page: a pattern that does not fit inside the page
    // fails; then the pattern bytes, then the code check. Answers true when
    // the page carries a table.
    static bool Matches(const uint8_t* page, uint32_t pageBytes, const PageCheck& check);
    // The read-back step: CopyBack, then Matches over mgr.m_page_sz_bytes.
    // Answers true when the page carries a table; `page` then holds it.
    static bool ReadBack(BadBlockMgr& mgr, const uint16_t* words, uint8_t* page, uint32_t pageBytes,
                         const PageCheck& check);
};
