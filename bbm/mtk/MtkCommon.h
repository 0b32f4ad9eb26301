// What the MediaTek FDM and WCT layout schemes share: an unregistered scheme
// class under BBMgr_Qualcomm that every MTK scheme derives from.
//
//   - per-socket maps (logical -> physical block, kNoBlock = unmapped) and
//     their translation;
//   - image access that never reads at or past the host's image size
//     (INFO_IMAGE_SIZE): plain image offsets, and main-data positions of an
//     image that interleaves main and spare bytes page by page;
//   - the two MTK spare layouts of generated pages (version 1 with the LE16
//     spare checksum, version 2 with the 256- and 8-byte ECC2 codes) and the
//     flags for where the FDM and WCT targets differ;
//   - the FMD 4 file-system regions: region bad-block counts, pattern blocks
//     and FS data block placement;
//   - the FMD 5 region reader: the region headers and entries of an FS disk
//     carried by the image;
//   - the page builders: boot header records, partition list page, FOTA
//     partition (space) page, partition map page, region header values.
//
// A scheme keeps its own parameters and decides which page is which; these
// helpers only build. Block numbers are 32-bit; every value read from the
// image or the job is bounds-checked before it indexes anything.
#pragma once
#include <cstdint>
#include <vector>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/HostBuffer.h"

class BBMgr_MTK_Common : public BBMgr_Qualcomm {
public:
    explicit BBMgr_MTK_Common(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}

    // phys[s] = socket s's map entry; kNoBlock for an unmapped block (also
    // before the first power-up and for a block outside the map).
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    // m_dev_blocks - m_blk_bad_max (0 when the limit exceeds the device).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

    // ---- Spare layouts of generated pages. ----
    // Where the FDM scheme and the WCT schemes differ.
    struct SpareStyle {
        // The four-sector case is chosen by the main bytes per page (WCT)
        // rather than by m_page_size (FDM).
        bool fourSectorsByMainBytes = false;
        // Version 1 region mode: ECC of all four sectors (WCT) instead of two.
        bool v1RegionAllSectors = false;
        // Version 1 region mode writes the region value (FDM; WCT with FMD 4).
        bool v1RegionValue = true;
        // Version 2: four sectors in region mode too (WCT) instead of two.
        bool v2RegionAllSectors = false;
    };
    // Version 1 on a page held as main bytes then spare bytes: ECC i = the
    // 4-byte GetECCVal of main sector i; normal mode adds the LE16 spare
    // checksum in the last two spare bytes, region mode the LE32 region
    // value. Bytes not named keep what the page held.
    void SpareAreaV1(uint8_t* page, bool region, uint32_t value, const SpareStyle& st) const;
    // Version 2: per sector the two make_ecc_256_ECC2 codes and, in region
    // mode, the make_ecc_8_ECC2 of the 8 spare bytes before the field.
    void SpareAreaV2(uint8_t* page, bool region, const SpareStyle& st) const;

    // ---- Image access. ----
    // Bytes the host's image holds (INFO_IMAGE_SIZE, decimal text).
    uint64_t ImageBytes() const;
    // Copies n image bytes from `offset` into dst; bytes at or past the
    // image size are left as dst held them. Answers the bytes copied.
    uint32_t ImageRead(uint64_t offset, uint8_t* dst, uint32_t n) const;
    // A little-endian 32-bit value at a plain image offset, 0 where the image
    // ends first. swap16: the two bytes of each 16-bit unit exchanged first
    // (images of a 16-bit device).
    uint32_t ImageLE32(uint64_t offset, bool swap16 = false) const;
    // True when all four bytes at `offset` lie inside the image.
    bool ImageHolds(uint64_t offset, uint32_t n) const { return offset + n <= ImageBytes(); }
    // The image offset of main-data position q: q + (q / M) x spare bytes.
    uint64_t MainDataOffset(uint64_t q) const;
    // A little-endian 32-bit value at main-data position q (each byte at its
    // own image offset), 0 where the image ends first.
    uint32_t MainDataLE32(uint64_t q, bool swap16 = false) const;

protected:
    uint32_t MainBytes() const { return m_mainarea_sz_bytes; }
    uint64_t BlockBytes() const { return static_cast<uint64_t>(m_page_sz_bytes) * m_pages_per_blk; }

    // Initialize's common part: refuses a page geometry the layouts cannot
    // serve (main bytes below 512 or not a multiple of 512, spare below 16
    // bytes, or below 4 x 16 with 2,048 main bytes), then takes the maps
    // (0xFF: unmapped) and page buffers unless held already.
    void CommonInit(int line, const char* file);
    uint32_t* Map(int s) const { return m_map.As<uint32_t>(s); }
    // The map entry, kNoBlock for a block outside the map.
    uint32_t MapAt(int s, uint32_t logical) const;
    void MapSet(int s, uint32_t logical, uint32_t phys);
    void ClearMaps();
    // Logical block `logical` on every socket = the skip walk of `position`
    // from block 0 (the position-th good block); a walk at or past the device
    // end is stored as kNoBlock.
    void SkipMap(uint32_t logical, uint32_t position);
    // Logical blocks first .. first + count - 1 on socket s take the good
    // blocks from `from` upwards; answers the position after the last block
    // taken, or kNoBlock when the device ran out (the rest left unmapped).
    uint32_t PlaceUpwards(int s, uint32_t first, uint32_t count, uint32_t from);
    // The highest mapped physical block of logical blocks [first, end) on s,
    // or -1 when none is mapped.
    int64_t HighestMapped(int s, uint32_t first, uint32_t end) const;

    // ---- FMD 4 file-system regions. ----
    struct FsRegions {
        uint32_t physStart = 0;      // first physical block of region 0
        uint32_t logStart = 0;       // FS logical block 0
        uint32_t regions = 0;        // regions of 256 blocks
        uint32_t logicalBlocks = 0;  // FS logical blocks
    };
    // Refuses with 553 an FS area that does not fit the device or its
    // regions: physStart + 256 x regions and logStart + logicalBlocks +
    // regions within m_dev_blocks, logicalBlocks at most 244 x regions.
    void CheckFsRegions(const FsRegions& fs, int line, const char* file) const;
    // Listed bad blocks of socket s in [first, end).
    uint32_t BadBlocksIn(int s, uint64_t first, uint64_t end) const;
    // The FS area of socket s: the bad blocks of each region into
    // m_regionBad, every region's pattern block (logical logStart +
    // logicalBlocks + r = the first good block of the region), and FS
    // logical block logStart + l into the region its value selects (value(l)
    // against U(r), the sum of 244 - bad blocks over regions 0..r), on the
    // region's next unused good block after the pattern block. A value at or
    // above the socket's total, or a region out of good blocks, fails the
    // socket. Answers 1 when the host answered a report with 0 (stop).
    // The values are the LE32 words at plain image offset valuesOffset + 4l.
    int MapFsRegions(int s, const FsRegions& fs, uint64_t valuesOffset, bool swap16);
    // Region value of a region header page: bad blocks of region r + 12.
    uint32_t RegionValue(int s, uint32_t r) const;
    SocketBuffers m_regionBad;  // per socket: one 32-bit count per region

    // ---- FMD 5 regions. ----
    // One region of an FS disk as its header in the image gives it.
    struct Fmd5Region {
        uint32_t block = 0;  // R: the region's first logical block
        uint32_t mapBlkOffset = 0, groupNum = 0, physicalBlkNum = 0, dataBlkNum = 0;
        uint32_t rvdBlkStartAddr = 0, mappingTableSize = 0;
        uint32_t tableBlocks = 1;  // mapping-table blocks (T)
        uint32_t disk = 0;         // index of its disk
        uint32_t TableBlock() const { return block + mapBlkOffset; }
        uint32_t DataBlock(uint32_t u) const { return block + mapBlkOffset + tableBlocks + u; }
        uint32_t Span() const { return mapBlkOffset + tableBlocks + dataBlkNum; }
    };
    // Reads the regions of a disk of `length` logical blocks from `start`
    // onwards and appends them to out: a region's header at image byte
    // R x block bytes (eight LE32 fields), the next region after
    // MapBlkOffset + T + DataBlknum blocks, while the offset stays below the
    // length. T = 1, or with tableBlocksBySize the mapping table's blocks
    // (mapping_table_size over a block's main bytes, rounded up). A header
    // that is malformed (no group or more than 256, more data blocks than
    // entries, a reserve start past the entries, no table) or a region that
    // leaves the device raises 553; so do 256 regions in all. errorText,
    // when given, replaces the texts of these errors.
    void ReadFmd5Regions(uint32_t start, uint32_t length, uint32_t disk, bool tableBlocksBySize, bool swap16,
                         std::vector<Fmd5Region>& out, int line, const char* file,
                         const char* errorText = nullptr) const;
    // Entry x of a region (LE32 (physical block << 8) | group), when it lies
    // among the region's PhysicalBlkNum entries and inside the image.
    bool Fmd5Entry(const Fmd5Region& rg, uint32_t x, bool swap16, uint32_t* entry) const;

    // ---- Generated pages. ----
    // Socket s's page buffer holding a copy of the image page `image` (main
    // and spare; 0xFF where the page is absent).
    uint8_t* PageCopy(int s, const uint8_t* image);
    uint8_t* PageBuf(int s) const { return m_pageBuf[s]; }
    // Boot header records: eight records of 64 bytes; bytes 50..61 of each
    // hold LE16 values for the six logical blocks first + 1 .. first + 6:
    // socket s's physical block when the block is below `limit`, else 0.
    void BootHeaderRecords(uint8_t* page, int s, uint32_t first, uint32_t limit) const;
    // The location of a logical block that generated pages carry: its
    // physical block (schemes with map-table indexes answer those).
    virtual uint32_t Location(int s, uint32_t logical) const { return MapAt(s, logical); }
    // Partition map page: from main byte 0 the LE32 values Location(start +
    // 1 + qE + j), j < min(E, size - qE), E = M / 4. Only for qE <= size.
    void PartitionMapPage(uint8_t* page, int s, uint32_t start, uint32_t size, uint32_t q) const;
    // Whether partition map page q exists: qE <= size.
    bool MapPageExists(uint32_t size, uint32_t q) const { return static_cast<uint64_t>(q) * (MainBytes() / 4) <= size; }
    // Region header value V at main bytes 64..67 and 320..323.
    static void RegionHeaderValue(uint8_t* page, uint32_t v);
    // The 12-byte slot of a partition in the FOTA partition (space) page:
    // locations of its start, its last block and the end of its window.
    static void PartitionSlot(uint8_t* slot, uint32_t locStart, uint32_t locLast, uint32_t maxBlocks);
    // The FOTA partition (space) page: LE32 count at 4..7; from byte 8 one
    // 12-byte slot per partition i = first .. end - 1 (PartitionSlot of its
    // start, its last block and its window for i < limit, 12 zero bytes for
    // i >= limit or i = zeroSlot) with the 16 bytes of uSlot before the slot
    // of first + 10; 76 zero bytes at 192; the LE32 sum of the 67 words at
    // 0..267 into 268..271. Bytes 0..3 keep the page's.
    struct Partitions {
        const uint32_t* start;
        const uint32_t* size;
        const uint32_t* maxBlocks;
    };
    void SpacePage(uint8_t* page, int s, const Partitions& p, uint32_t first, uint32_t end, uint32_t limit,
                   uint32_t count, const uint8_t* uSlot, int64_t zeroSlot = -1) const;
    // Socket s's copy of the image page `image` for each socket, filled by
    // fill(page, s), handed out in DATA_MODE_SET.
    // With m_swapGenerated on a 16-bit device the two bytes of every 16-bit
    // unit are exchanged around fill.
    template <class Fill>
    void Generate(DATA_MODE_E& mode, uint8_t** data_pp, Fill fill) {
        const uint8_t* image = data_pp[0];
        const bool swap = m_swapGenerated && m_dev_word_size == 2;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* buf = PageCopy(s, image);
            if (swap) SwapPage16(buf);
            fill(buf, s);
            if (swap) SwapPage16(buf);
            data_pp[s] = buf;
        }
        mode = DATA_MODE_SET;
    }
    // Exchanges the two bytes of every 16-bit unit of a page (16-bit devices).
    void SwapPage16(uint8_t* page) const;

    bool m_swapGenerated = false;  // generated pages are built in 16-bit byte order
    SocketBuffers m_map;           // per socket: m_dev_blocks 32-bit entries
    SocketBuffers m_pageBuf;       // per socket: one page with its spare area
};
