// The byte content of the GBBM control pages: header, block-map, partition
// and EPIA pages and the spare layouts of a generated page. Every multi-byte
// field is little-endian and written byte by byte; every byte not written
// keeps what the buffer held (the generator starts from 0xFF pages).
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace gbbm {

constexpr uint32_t kSector = 512;      // bytes of a map, partition or EPIA sector
constexpr uint32_t kMapEntries = 127;  // entries one map sector holds
constexpr uint32_t kPartitions = 31;   // entries of a partition page
constexpr uint32_t kEpiaText = 252;    // bytes of each EPIA text half

// Header page: the 8-character signature ("ULOCKPCH" or "LOCKPCHD"), 01 00,
// the low 16 bits of the partner control block, eight zero bytes.
void PutHeader(uint8_t* page, const char* signature, uint32_t partner);

// Block-map sectors (`sectors` of them at 512-byte steps, each starting with
// the marker FE FC 01 00): one entry (block, block - rbaStart, 16 bits each)
// for every listed bad block b with lo <= b < hi, in list order; sector j
// takes entries while fewer than 127 (j + 1) have been written, and entries
// beyond the last sector are left out. Answers the entries written.
uint32_t PutMap(uint8_t* page, uint32_t sectors, const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t lo,
                uint32_t hi, uint32_t rbaStart);

// Partition page: "XSRPARTI", the version word, the entry count n and n
// entries of four words (ID, attribute, start, length); n is at most 31.
void PutPartitionPage(uint8_t* page, uint32_t version, uint32_t n, const uint32_t (*entries)[4]);

// EPIA page: the ID and size words, then the two 252-byte text halves.
void PutEpiaPage(uint8_t* page, uint32_t id, uint32_t size, const uint8_t* text /* 504 bytes */);

// The small-page spare (16 bytes) of a page of kind `kind`: kinds 0, 2 and 3
// start with the 24-bit page address (rbaStart x pagesPerBlock, (devBlocks -
// 1) x pagesPerBlock, rbaStart x pagesPerBlock + 2), kind 1 gets nothing,
// the others none; then FE, FF FF, EccGen3 of the page's first 512 bytes,
// 00 00, and 0xFF to the end of the 16 bytes.
void PutSmallSpare(const uint8_t* page, uint8_t* spare, int kind, uint32_t rbaStart, uint32_t devBlocks,
                   uint32_t pagesPerBlock);

// The large-page spares, first 16 bytes: FF FF FF FF FF FE FF FF, then
//   plain: nothing more;
//   PIA:   bytes 8-11 the PIA GetECC code of the page's first 512 bytes;
//   XSR:   bytes 8-10 the XSR code (GetECC_XSR) of the page's first 512 bytes.
enum class LargeSpare : uint8_t { Plain, Pia, Xsr };
void PutLargeSpare(const uint8_t* page, uint8_t* spare, LargeSpare style, unsigned wordBytes);

}  // namespace gbbm
