// The "BBT" bad-block table pages of the SG targets (device format, pages
// of 2,048 + 64 bytes, multi-byte values little-endian), shared by every
// scheme that writes them.
//
// Two copies, BBT0 in the highest good block and BBT1 in the next good block
// below it, each a header page (page 0) and a map page (page 1):
//   header  0..3 "BBT" 00, 4..7 0, 8..11 copy number (0 or 1), 12..15 0x200,
//           16..19 the socket's count of listed bad blocks, 20..30 0x00,
//           then 0xFF;
//   map     the two-bit map of FlashBBT over the main area (0xFF past the
//           device's blocks);
//   codes   for chunk m = 0..7 (main bytes m * main / 8, 256 bytes each) the
//           NAND_m_Ecc1Calculate value of the chunk at spare bytes 2m (low
//           byte) and 2m + 1 (high byte); the rest of the spare area 0xFF.
//
// A socket's four pages lie one after the other: BBT0 header, BBT0 map,
// BBT1 header, BBT1 map (the SG_BBT_* indices), pageBytes each.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "platform/FlashProgAPI.h"

struct SG_BBTPages {
    enum { SG_BBT0_HEADER = 0, SG_BBT0_MAP = 1, SG_BBT1_HEADER = 2, SG_BBT1_MAP = 3, SG_BBT_PAGES = 4 };

    // Bytes 0..30 of the header pages 0x00, everything else 0xFF.
    static void Preset(uint8_t* pages, uint32_t pageBytes);
    // The preset pages completed from a socket's bad-block list: header
    // fields, map entries and the codes of all four pages. mainBytes is the
    // main area (2,048); the codes need 16 spare bytes.
    static void Build(uint8_t* pages, uint32_t pageBytes, uint32_t mainBytes, const BadBlockMgr::BadBlkTable* list,
                      uint32_t count);
    // The eight codes of one page (main area of mainBytes) into its spare area.
    static void CodesPut(uint8_t* page, uint32_t mainBytes);
    // The table pages of the four sockets in one area (socket s's four pages
    // from pages + 4 * s * pageBytes): pages 0 and 1 of logical block
    // devBlocks - 1 are each socket's BBT0 header and map pages, those of
    // devBlocks - 2 its BBT1 pages. For such a page answers true with
    // DATA_MODE_SET and the four sockets' pages in data_pp; else false,
    // leaving both alone.
    // The host work space for the four sockets' pages (16 pages of pageBytes,
    // at least 33,792 bytes); a smaller one raises 545 "Work Space not large
    // enough, check Database !!!" from (line, file). Answers it.
    static uint8_t* WorkspaceTake(FlashProgAPI* api, uint32_t pageBytes, int line, const char* file);
    // Preset over the four sockets' pages.
    static void PresetAll(uint8_t* pages, uint32_t pageBytes);
    static bool Serve(uint8_t* pages, uint32_t pageBytes, uint32_t devBlocks, uint32_t blk, uint32_t page,
                      BadBlockMgr::DATA_MODE_E& mode, uint8_t** data_pp);
};
