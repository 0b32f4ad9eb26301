// "MTK WCT/SE2/CS5 Style V310" (id 232): MediaTek targets whose image (the
// IM file) describes its own layout. This class holds the parts built so
// far and is not registered yet:
//
//   - the IM file reader: exact-size reads of main data only, the 48-byte
//     header checked against the device;
//   - the power-up mark scan of its own: two checks of the indicator at byte
//     512 of page 0 (0xFFFF for an unprogrammed block, the remark value for
//     the remark block the scheme writes on each chip's last good block), so
//     that a re-programmed chip's remark block is not taken for a bad block;
//   - the zero fill of bad blocks at the first program after power-up, so
//     that every factory-bad block carries a differing indicator at byte 512;
//   - the conversion of a page into the target's 528-byte sectors.
#pragma once
#include <cstdint>

#include "bbm/mtk/MtkCommon.h"

class BBMgr_MTK_WCT_V310 : public BBMgr_MTK_Common {
public:
    explicit BBMgr_MTK_WCT_V310(BB_SCHEME_CTOR_PARAMS) : BBMgr_MTK_Common(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MTK_WCT_V310>(p); }

    int Initialize() override;
    int FillBadBlocksWithZeros() override { return 1; }
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkGetNumPages(int blk) override { (void)blk; return 2; }
    int BB_MarkQueryPage(int j, int blk, int& page, uint16_t* data, uint16_t* mask) override;
    uint16_t BB_MarkAnalyzePageResult(int j, int blk, uint16_t* result) override;
    bool BB_GetBadBlockInfo(uint8_t* info) override;

    static constexpr uint16_t kBlankBI = 0xFFFF;    // indicator of a block never programmed
    static constexpr uint16_t kRemarkBI = 0x1234;   // default indicator of the remark block
    static constexpr uint32_t kBIOffset = 0x200;    // indicator's byte offset in page 0
    static constexpr char kRemarkPattern[] = "REMARKED BLOCK";
    static constexpr uint32_t kHeaderBytes = 48;

    // The IM header fields as read (little-endian in the image).
    struct ImHeader {
        uint32_t pageSize = 0, blockSize = 0, ioWidth = 0, featureSet = 0;
        uint32_t fdmVer = 0, eccVer = 0, imexVer = 0;
        uint32_t bootOffset = 0, imageOffset = 0, ctrlOffset = 0;
        uint32_t bootCount = 0, imageCount = 0;
    };
    const ImHeader& Header() const { return m_header; }
    uint16_t RemarkBI() const { return m_goodBI[1]; }
    const char* RemarkText() const { return m_remarkText; }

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
    void ReadHeader();
    void ReadRemarkSettings();

    ImHeader m_header;
    HostBuffer m_checkMap[2];  // bit s of byte b: socket s's check k differed
    uint16_t m_goodBI[2] = {kBlankBI, kRemarkBI};
    const char* m_remarkText = kRemarkPattern;
};
