// What the skip schemes with tables at the device end share: the plain skip
// over the whole device kept in per-socket block maps, built at power-up.
// Logical blocks below N - M (N = m_dev_blocks, M = m_blk_bad_max) go by
// the skip walk from block 0; the last `top` logical blocks go top-down on
// the highest good blocks (logical N - 1 on the highest); the blocks
// between have no block.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "bbm/SocketBlockMap.h"

class BBMgr_Skip_Mapped : public BBMgr_Skip {
public:
    explicit BBMgr_Skip_Mapped(BB_SCHEME_CTOR_PARAMS);

    // The maps' entries.
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // ---- Members, in this order. ----
    uint32_t m_main_bytes;       // main bytes per page
    uint32_t m_spare_bytes;      // spare bytes per page
    uint32_t m_raw_page_bytes;   // their sum
    uint32_t m_raw_block_bytes;  // m_pages_per_blk pages of that
    SocketBlockMap m_block_map;
    uint32_t m_scratch[MAX_SOCKET_NUM] = {0, 0, 0, 0};

protected:
    // Takes the maps (Initialize); a refusal raises 553 from `file`.
    void MapsAllocate(int line, const char* file);
    // The maps of this power-up with the last `top` logical blocks top-down,
    // and the collision guard (SocketBlockMap). Answers true when the host
    // stopped the power-up.
    bool BlocksPlace(uint32_t top);
};
