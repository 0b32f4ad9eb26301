// What the ICERA layouts share: H header-copy blocks at the start of the
// device, copies of the boot code after them, a boot spare area, then up to
// five file-system partitions, each skip-mapped over bad blocks from its own
// start.
//
// Page 0 of each header copy is the image's page with a header (device size,
// copy number, the physical blocks of the boot-code copies on the socket and
// a checksum); page 1 is a bitmap of the socket's bad blocks. Both carry a
// code per 528-byte chunk of the page in the spare area. At the next
// power-up the engine reads the bitmap pages back (table scan); when every
// copy on every active socket passes its code, their bitmaps replace the
// engine's mark scan.
//
// The two layouts differ in the chunk code: ICERA's 16-bit code
// (BBMgr_ICERA) or the 52-bit code of the 4-bit ECC variant
// (BBMgr_ICERA_4bitECC), whose header also records the last block of the
// fourth boot-code copy and whose read-back compares the whole spare area.
//
// Notation: N = m_dev_blocks, P = NumBlocksProgGet, M = main bytes of a
// page, H = header copies.
#pragma once
#include <cstdint>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"

class IceraCore : public BadBlockMgr {
public:
    // The code of the header-copy pages.
    enum class Code {
        Icera16,   // 16 bits per 528-byte chunk
        Parity52,  // 52 bits in eight bytes per chunk, the last chunk's first 520 bytes
    };
    static constexpr uint32_t kParts = 5;
    static constexpr uint32_t kChunk = 528;

    IceraCore(BB_SCHEME_CTOR_PARAMS, Code code, const char* className);

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return SkipBlockCount(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0 ? 1 : 0; }
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, uint16_t** bufs) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_dwNumHeaderCpy); }
    bool BB_GetBadBlockInfo(uint8_t* info) override;

    // The first partition in use whose data blocks hold `block`, or -1.
    int FindFSPartition(uint32_t block) const;
    // Writes the chunk codes of a page in device byte order (m_page_sz_bytes).
    void WriteChunkCodes(uint8_t* page) const;

protected:
    bool PartitionInUse(uint32_t i) const;

    uint32_t m_RBA_start = 0;
    uint32_t m_RBA_size = 0;
    uint32_t m_UBA_start = 0;
    int32_t m_last_table_page = -1;
    uint32_t m_dwNumHeaderCpy = 4;
    uint32_t m_dwMaxBBallowedWithinHeaderArea = 0;
    uint32_t m_dwBootCodeBlocks = 1;
    uint32_t m_dwBootCodeCopies = 4;
    uint32_t m_dwImageFSStartBlock = 16;
    uint32_t m_fs_part_start[kParts] = {};
    uint32_t m_fs_part_blocks[kParts] = {};
    uint32_t m_fs_part_bb_max[kParts] = {};
    uint32_t m_boot_spare_blocks = 0;

private:
    void BuildBitmapPage(int s);
    // One socket's read-back page checked; ORs its bitmap into the info.
    // False on a code mismatch.
    // The text to the event log and the usual socket-failure report;
    // answers 1 when the host stops.
    int FailSocket(int s, const std::string& text);
    bool CheckTablePage(int s, const uint16_t* words, uint8_t* scratch);

    const Code m_code;
    const char* const m_class;
    HostBuffer m_BadBlockInfo_p;
    SocketBuffers m_hdr_page_buf;
    SocketBuffers m_bitmap_page_buf;
    SocketBuffers m_ecc_page_buf;
};
