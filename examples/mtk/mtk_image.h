// Images for the MediaTek layouts: the structures the MTK schemes read out
// of an image, written into a byte image of raw pages (main bytes followed
// by spare bytes, page after page), sound or deliberately malformed.
//
//   mtkimage::Geometry g{2048, 64, 64};
//   std::vector<uint8_t> img(40 * g.BlockBytes(), 0xFF);
//   mtkimage::PutFsMap(img, g, 30, {0, 0, 250});          // FDM: FS map block
//   mtkimage::PutFmd4MapTable(img, 4096, {0, 1, 2});       // WCT FMD 4
//   mtkimage::PutFmd5MapTable(img, g, 4096, 7, {10, 11});  // WCT FMD 5
//   mtkimage::PutFmd5Region(img, g, 20, header, entries);
//
// Every multi-byte field is little-endian, written byte by byte. The image
// grows (0xFF) when a structure lies past its end. Used by the scheme tests
// and by nand_mtk_image, which writes the example jobs' images.
#pragma once
#include <cstdint>
#include <vector>

namespace mtkimage {

struct Geometry {
    uint32_t mainBytes = 2048;
    uint32_t spareBytes = 64;
    uint32_t pagesPerBlock = 64;
    uint32_t PageBytes() const { return mainBytes + spareBytes; }
    uint64_t BlockBytes() const { return static_cast<uint64_t>(PageBytes()) * pagesPerBlock; }
    // The image offset of main-data position q (main bytes counted without
    // the spare bytes between them).
    uint64_t MainDataOffset(uint64_t q) const { return q + (q / mainBytes) * spareBytes; }
};

// A little-endian 32-bit value at a plain image offset.
void PutLE32(std::vector<uint8_t>& img, uint64_t offset, uint32_t v);
uint32_t GetLE32(const std::vector<uint8_t>& img, uint64_t offset);
// The same at main-data position q (each byte at its own image offset).
void PutMainLE32(std::vector<uint8_t>& img, const Geometry& g, uint64_t q, uint32_t v);

// FDM: the FS map, one LE32 value per FS logical block from byte 0 of
// logical block `block` (the block after the pattern blocks).
void PutFsMap(std::vector<uint8_t>& img, const Geometry& g, uint32_t block, const std::vector<uint32_t>& values);

// WCT FMD 4: the map table at plain image offset `offset`: the LE32 count
// (values.size(), unless count overrides it) followed by the values.
void PutFmd4MapTable(std::vector<uint8_t>& img, uint64_t offset, const std::vector<uint32_t>& values,
                     int64_t count = -1);

// WCT FMD 5: the LE32 disk length at plain image offset `offset`, then the
// physical block numbers T(i) at main-data positions offset + 4 + 4i.
void PutFmd5MapTable(std::vector<uint8_t>& img, const Geometry& g, uint64_t offset, uint32_t diskLength,
                     const std::vector<uint32_t>& entries);

// WCT FMD 5 region header (eight LE32 fields at byte 0 of the region's
// first block) and its entries ((physical block << 8) | group, from byte 48).
struct Fmd5Header {
    uint32_t mapBlkOffset = 1;
    uint32_t groupNum = 1;
    uint32_t physicalBlkNum = 0;
    uint32_t dataBlkNum = 0;
    uint32_t field4 = 0;
    uint32_t rvdBlkStartAddr = 0;
    uint32_t rvdBlkStartLogAddr = 0;
    uint32_t mappingTableSize = 0;
};
void PutFmd5Region(std::vector<uint8_t>& img, const Geometry& g, uint32_t block, const Fmd5Header& h,
                   const std::vector<uint32_t>& entries);
// V310 IM header: 48 bytes at the start of page 0 of block 0 (main data),
// little-endian fields by byte offset.
struct ImHeader {
    uint32_t pageSize = 2048;  // bytes 0..1
    uint32_t blockSize = 128;  // bytes 2..3, main KiB per block
    uint32_t ioWidth = 8;      // byte 8
    uint32_t featureSet = 0;   // bytes 9..11
    uint32_t fdmVer = 0x500;   // bytes 12..13
    uint32_t eccVer = 3;       // bytes 14..15
    uint32_t imexVer = 1;      // bytes 16..19
    uint32_t bootOffset = 0;   // bytes 32..35
    uint32_t imageOffset = 0;  // bytes 36..39
    uint32_t ctrlOffset = 0;   // bytes 40..43
    uint32_t bootCount = 1;    // bytes 44..45
    uint32_t imageCount = 1;   // bytes 46..47
};
void PutImHeader(std::vector<uint8_t>& img, const ImHeader& h);

// V310 IM file: the header, the boot table, the image table (code images,
// then FS disks: the first entry with attr bit 0x04) and the control list
// (LE32 size, then the physical blocks by position), written one after the
// other as main data of image block 0 from main byte 48 on. The header's
// table offsets (image byte offsets) and counts are filled in from the
// tables unless keepHeader is set (the sizes stay as the header holds them). The FS disks' regions go in with
// PutFmd5Region.
struct ImEntry {
    uint32_t startBlk = 0, numBlks = 0, attr = 0, reserveBlks = 0;
};
struct ImFile {
    ImHeader header;
    std::vector<ImEntry> boot, images;
    std::vector<uint32_t> ctrl;
    bool keepHeader = false;
};
void PutImFile(std::vector<uint8_t>& img, const Geometry& g, ImFile& f);
// Main bytes at main-data position q onwards (each byte at its own offset).
void PutMainBytes(std::vector<uint8_t>& img, const Geometry& g, uint64_t q, const std::vector<uint8_t>& bytes);

// The IM image of the V310 example job and the scheme tests: `blocks`
// blocks of pages whose main areas differ page by page (erased spare
// areas), with in image block 0 an IM file of two boot images (blocks 1..2,
// and 3..4 with a reserve of 4), code images 0 (blocks 7..9, reserve 6),
// 1 (10..11, mapping-table pages and rotation) and 2 (12..13) placed over
// control-list positions 0 .. listBlocks - 1 (physical blocks 0 ..
// listBlocks - 1), and one FS disk at fsStart of one region: header block
// fsStart, table block fsStart + 1, data blocks fsStart + 2 .. + 5 from the
// region's entries fsPhys .. fsPhys + 3, reserve entries fsPhys + 4 ..
// fsPhys + 11 (group 0). Needs 2,048 or 512 main bytes a page.
struct V310Layout {
    uint32_t listBlocks = 40;
    uint32_t fsStart = 20;
    uint32_t fsPhys = 44;
};
std::vector<uint8_t> V310Image(const Geometry& g, uint32_t blocks, const V310Layout& l = V310Layout());
ImFile V310File(const Geometry& g, const V310Layout& l = V310Layout());
// Fills main areas with a page-dependent pattern, spare areas 0xFF.
void FillPattern(std::vector<uint8_t>& img, const Geometry& g);

inline uint32_t Fmd5EntryOf(uint32_t physBlock, uint32_t group) { return physBlock << 8 | (group & 0xFFu); }

}  // namespace mtkimage
