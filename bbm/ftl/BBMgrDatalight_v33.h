// "Datalight FlashFX Pro 3.3" (id 206): the data keeps its block numbers, the
// top R blocks supply per-socket replacements of bad blocks, and a
// "dBBM5.00" header (little-endian fields, a replacement table of R + 2
// entries and a CRC-32) is written into page 0 of the second-highest good
// block of each socket, carried by the image's logical block
// m_image_blocks - 2. Base of "FlashFX Pro 3.3 with BCM5892" (id 208).
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"

class BBMgrDatalight_v33 : public BadBlockMgr {
public:
    explicit BBMgrDatalight_v33(BB_SCHEME_CTOR_PARAMS, const char* file = __FILE__);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgrDatalight_v33>(p); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_image_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The image; the header pages of logical m_image_blocks - 2 per socket
    // (DATA_MODE_SET): the image page with its main area replaced by the
    // socket's header.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgrDatalight_v33() override;

    // Builds the four headers; answers 0.
    virtual int BMPBufferGenerate();

    // Offsets of the header.
    static constexpr uint32_t kCrcOffset = 44;
    static constexpr uint32_t kTableOffset = 48;

    uint32_t m_hdr_size = 0;            // 4 * m_ReservedAreaBlocks + 48
    SocketBuffers m_hdr_buf;            // header, then 0xFF (m_hdr_size + m_page_bytes)
    SocketBuffers m_page_buf;           // the assembled header page
    uint32_t m_ReservedAreaBlocks = 0;  // R + 2
    uint32_t m_serial_number = 0;
    uint32_t m_HeaderPhyBlockNext[MAX_SOCKET_NUM];  // the block receiving the header page
    uint32_t m_HeaderPhyBlock[MAX_SOCKET_NUM];      // the highest good block

protected:
    // The header page `page` is one of logical block blk's.
    bool IsHeaderPage(uint32_t blk, uint32_t page) const {
        return m_image_blocks >= 2 && blk == m_image_blocks - 2 && page <= m_hdr_size / m_mainarea_sz_bytes;
    }
    const char* m_src;
};
