// "BBM_ReadBack": for read jobs. Reads a window of consecutive chip blocks
// into the image, at the same block positions or moved down to image block
// 0, and leaves bad blocks unread unless asked to read them. Logical block n
// is chip block n (same positions) or n + the window's first block (moved).
// It can impose a special bad-block mark given by two job parameters, and
// writes nothing into the device of its own.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SpecialMarkTable.h"

class BBMgr_ReadBack : public BadBlockMgr {
public:
    explicit BBMgr_ReadBack(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_ReadBack>(p); }

    // The notice, the base Initialize, the window and mark parameters, the
    // summary of what will be read.
    int Initialize() override;
    // The chip block of `logical` on each socket; 0xFFFFFFFF on a socket that
    // lists it bad (unless bad blocks are read).
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    // Move mode: the window's size; same positions: min(m_dev_blocks, m_image_blocks).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // One pointer for all sockets: where read puts the page, so verify
    // compares exactly the pages read fills.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    // The page's place in the image window; none outside the chip window or
    // for a block bad on any socket (unless bad blocks are read).
    void PageDataGetRead(uint32_t blk, uint32_t page, uint8_t*& data_p, ImagePageInfo& ipi) override;
    // No socket fails for its bad blocks.
    int BadBlocksReadNotify() override { return 0; }
    int HasSpecialBBmark() override { return m_special_bbmark.Has(); }
    SpecialBBMarkTable GetSpecialBBmark() override { return m_special_bbmark.Get(); }
    ~BBMgr_ReadBack() override;

    uint8_t m_read_bad_blocks = 0;   // bad blocks are read like good ones
    uint8_t m_move_read_blocks = 0;  // the window lands at image block 0 onwards
    uint32_t m_read_start_blk = 0;   // first chip block of the window
    uint32_t m_read_num_blks = 0;    // blocks in the window
    uint8_t m_bbmark_none = 1;       // no special bad-block mark
    SpecialMarkTable m_special_bbmark;

private:
    // The chip block of logical block `blk`.
    uint64_t ChipBlock(uint32_t blk) const { return m_move_read_blocks ? uint64_t{blk} + m_read_start_blk : blk; }
    // Posts a text in event-log lines of at most 85 characters.
    void Post(const char* text);
};
