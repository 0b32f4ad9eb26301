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
#pragma once
#include <cstdint>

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
};
