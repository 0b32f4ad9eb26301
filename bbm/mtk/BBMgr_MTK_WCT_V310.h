// "MTK WCT/SE2/CS5 Style V310" (id 232): MediaTek targets whose image (the
// IM file) describes its own layout.
//
//   - the IM file: the 48-byte header in page 0 of image block 0, the boot
//     table, the image table (code images, then FS disks), the control list
//     of physical blocks and the FMD 5 regions of each FS disk, all checked
//     before use ("IM File Error.\n");
//   - per socket at power-up: image block 0 (the remark block) on the last
//     good block, the boot images (the first from physical block 0, the
//     others by control-list position), the code images by position with
//     bad blocks skipped or replaced, and the FS regions' data blocks from
//     their entries (reserve entries for bad ones, the mapping table
//     patched) with the table blocks from the top of the entries; a block
//     never serves two images;
//   - generated pages with the target's 4-bit BCH parity per 528-byte
//     sector: the boot layout page, the code boot record, the list and space
//     pages, the mapping-table pages of code images, the patched FS mapping
//     tables; the remark block; every other page only converted to sectors;
//   - the power-up mark scan of its own: two checks of the indicator at byte
//     512 of page 0 (0xFFFF for an unprogrammed block, the remark value for
//     the remark block), so that a re-programmed chip's remark block is not
//     taken for a bad block; the zero fill of bad blocks at the first program
//     after power-up, so that every factory-bad block carries a differing
//     indicator at byte 512.
#pragma once
#include <cstdint>
#include <vector>

#include "bbm/mtk/MtkCommon.h"

class BBMgr_MTK_WCT_V310 : public BBMgr_MTK_Common {
public:
    explicit BBMgr_MTK_WCT_V310(BB_SCHEME_CTOR_PARAMS) : BBMgr_MTK_Common(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MTK_WCT_V310>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    int FillBadBlocksWithZeros() override { return 1; }
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkGetNumPages(int blk) override {
        (void)blk;
        return 2;
    }
    int BB_MarkQueryPage(int j, int blk, int& page, uint16_t* data, uint16_t* mask) override;
    uint16_t BB_MarkAnalyzePageResult(int j, int blk, uint16_t* result) override;
    bool BB_GetBadBlockInfo(uint8_t* info) override;

    static constexpr uint16_t kBlankBI = 0xFFFF;   // indicator of a block never programmed
    static constexpr uint16_t kRemarkBI = 0x1234;  // default indicator of the remark block
    static constexpr uint32_t kBIOffset = 0x200;   // indicator's byte offset in page 0
    static constexpr char kRemarkPattern[] = "REMARKED BLOCK";
    static constexpr uint32_t kHeaderBytes = 48;
    static constexpr uint32_t kSectorBytes = 528;

    // attr bits of an image-table entry.
    static constexpr uint32_t kAttrMapPages = 0x01;
    static constexpr uint32_t kAttrFsDisk = 0x04;
    static constexpr uint32_t kAttrUImage = 0x10;
    static constexpr uint32_t kAttrMapFromPage1 = 0x20;
    static constexpr uint32_t kAttrRotate = 0x40;
    static constexpr uint32_t kAttrBImage = 0x80;

    // The IM header fields as read (little-endian in the image).
    struct ImHeader {
        uint32_t pageSize = 0, blockSize = 0, ioWidth = 0, featureSet = 0;
        uint32_t fdmVer = 0, eccVer = 0, imexVer = 0;
        uint32_t bootOffset = 0, imageOffset = 0, ctrlOffset = 0;
        uint32_t bootCount = 0, imageCount = 0;
    };
    // A boot, code or FS disk entry (four LE32 values).
    struct Image {
        uint32_t startBlk = 0, numBlks = 0, attr = 0, reserveBlks = 0;
    };
    // Page numbers of an image's placement: its first page; the first page
    // after its area (boot images) or the last page of its area (code
    // images); the last page of the last block it took.
    struct RemapRec {
        uint32_t startPage = 0, areaPage = 0, lastPage = 0;
    };
    // Per socket, what a page builder reads.
    struct SocketRecords {
        std::vector<RemapRec> boot, code;
        uint32_t boot1StartPage = 0, bootEndPage = 0, lastBootBlk = 0, codeStartBlk = 0, code0EndBlk = 0;
    };

    const ImHeader& Header() const { return m_header; }
    uint16_t RemarkBI() const { return m_goodBI[1]; }
    const char* RemarkText() const { return m_remarkText; }
    uint32_t CodeImageCount() const { return m_codeCount; }
    uint32_t FsDiskCount() const { return static_cast<uint32_t>(m_images.size()) - m_codeCount; }
    int UImageIndex() const { return m_uImage; }
    const SocketRecords& Records(int s) const { return m_rec[s]; }
    // Socket s's list position (for boot image 0: physical block) of an
    // image block; kNoBlock for none.
    uint32_t ReMapIndex(int s, uint32_t blk) const;
    // Bytes of the patched mapping table that table block blk carries on
    // socket s (0: its pages are the image's).
    uint32_t FsTableSize(int s, uint32_t blk) const;

    // `bytes` bytes of the image from `offset`: mainOnly takes only the main
    // bytes of each page (a position inside a spare area moves on to the next
    // page); every piece must arrive whole, else 553 "Size unmatch.\n". An
    // offset outside the image's blocks, no buffer or no bytes: 553
    // "Invalid parameter for GetImageData.\n". On a 16-bit device the two
    // bytes of every 16-bit unit are exchanged afterwards (swap16).
    void GetImageData(uint64_t offset, uint8_t* buffer, uint32_t bytes, bool mainOnly, bool swap16);
    // The page in 528-byte sectors: sector k = main bytes 512k .. 512k + 511,
    // then the 16 spare bytes from 16k into the spare area.
    void ConvertFormat(uint8_t* dst, const uint8_t* src) const;

private:
    // One FMD 5 region of an FS disk with its entries (host values).
    struct Region {
        Fmd5Region rg;
        std::vector<uint32_t> entries;
        uint32_t bufPage = 0;  // first page of its table in the socket's table buffer
        uint32_t TablePages(uint32_t m) const { return (rg.mappingTableSize + m - 1) / m; }
    };

    void ReadHeader();
    void ReadTables();
    void ReadImages(uint32_t offset, uint32_t count, std::vector<Image>& out);
    void CheckInImage(uint64_t mainOffset, uint64_t bytes);
    void CheckImages();
    void InitCodeData();
    void InitFSData();
    void ReadRemarkSettings();
    void EnableBlocks(uint32_t first, uint64_t end, int on);
    void ImFileError(int line);  // raises 553 "IM File Error.\n"

    int NotEnough(int s);
    bool BadBlockOverNum(int s, const Image& im);
    int MakeLastGoodBlockTable(int s);
    int MakeBootRemapTable(int s);
    int MakeCodeRemapTable(int s);
    int MakeFSRemapTable(int s);
    // Takes list position pos (its block unused), or moves up to the next
    // one; answers kNoBlock at the list's end or at `limit`.
    uint32_t NextFreePosition(int s, uint32_t pos, uint64_t limit) const;
    void Take(int s, uint32_t imageBlk, uint32_t phys, uint32_t index);
    uint8_t* Usage(int s) const { return m_usage[s]; }
    uint32_t* Index(int s) const { return m_index.As<uint32_t>(s); }

    void MakeBRLYTPage(uint8_t* page, int s) const;
    void MakeCBRPage(uint8_t* page, int s) const;
    void MakeListPage(uint8_t* page, int s) const;
    void MakeSpacePage(uint8_t* page, int s) const;
    // Answers true when the page carries entries.
    bool MakeMappingTablePage(uint8_t* page, int s, uint32_t image, uint32_t pageNo) const;
    // The table page of FS table block blk on socket s, or null.
    uint8_t* FsTablePage(int s, uint32_t blk, uint32_t page);
    void PutValue(uint8_t* page, uint32_t at, uint32_t v) const;
    void AddParity(uint8_t* page) const;

    ImHeader m_header;
    std::vector<Image> m_boot, m_images;  // boot table; code images then FS disks
    std::vector<uint32_t> m_ctrl;         // the control list: physical blocks by position
    std::vector<Region> m_regions;        // every FS disk's regions, disk by disk
    uint32_t m_codeCount = 0;
    int m_uImage = -1;
    uint32_t m_tablePages = 0;  // pages of all regions' tables

    HostBuffer m_checkMap[2];   // bit s of byte b: socket s's check k differed
    SocketBuffers m_index;      // per socket: list position of each image block
    SocketBuffers m_usage;      // per socket: 1 = block bad or taken
    SocketBuffers m_tableSize;  // per socket: patched table bytes per table block
    SocketBuffers m_tableBuf;   // per socket: every region's table pages
    HostBuffer m_work;          // one page
    SocketRecords m_rec[MAX_SOCKET_NUM];
    uint16_t m_goodBI[2] = {kBlankBI, kRemarkBI};
    const char* m_remarkText = kRemarkPattern;
};
