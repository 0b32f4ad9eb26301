// "Skip BBT": the classic skip, with logical block 0 (the first good block of
// each socket) programmed with the socket's block map instead of image data:
// entry i the physical block of logical block i, 16-bit big-endian, page
// after page, 0xFFFF from N - c on (N = m_dev_blocks - m_blk_bad_max, c the
// socket's listed bad blocks). "Special partition end block" keeps the end
// of the device out of programming.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "bbm/ByteFields.h"
#include "bbm/HostBuffer.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    explicit BBMgr_Skip_BBT(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_BBT>(p); }

    int Initialize() override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_BBT() override;

    // Builds the four maps from the current lists; answers 1.
    int mapblock();

    // ---- Members, in this order. ----
    // The first block not programmed ("Special partition end block", or
    // m_dev_blocks), kept whole: a value at or past the device end
    // deselects nothing.
    uint32_t m_special_end_blk = 0;
    SocketBuffers m_map_p;         // per socket 2 * m_map_entries + 2 bytes, big-endian entries
    SocketBuffers m_table_page_p;  // per socket the page handed out (m_page_bytes + 100)
    uint32_t m_map_entries = 0;    // N = m_dev_blocks - m_blk_bad_max
};
