// What "MTK Android Nand Writer 6516" and "Skip With ReedSolomonECC" share:
// the classic skip with one more logical block after the image (the mark
// block), the members of that layout, and the power-up check that the last
// block the skip walk places still has a block of its own on each socket.
#pragma once
#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostBuffer.h"

class BBMgr_Skip_ExtraBlock : public BBMgr_Skip {
public:
    explicit BBMgr_Skip_ExtraBlock(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

    // The skip count plus the extra block.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Slot 43: exchanges the two bytes of every 2-byte unit of buf.
    virtual void SwapBuff(uint8_t* buf, uint32_t len);

    static constexpr uint32_t kDefaultMarkPos = 24;

    // ---- Members, in this order. ----
    uint16_t m_mark_blk = 0;      // logical number of the extra block
    uint8_t m_bSetBBTable = 0;    // 1 once a power-up delivered the lists
    uint32_t m_bbmark_pos = 0;    // "BB: mark position" (spare-area 16-bit word)
    SocketBuffers m_list_page_p;  // per socket one page (with spare), zeroed

protected:
    // The base Initialize, the list pages and m_mark_blk; markPosAll1 is
    // the position the value 0x0FFFFFFF (and an absent parameter) stands for.
    void InitializeCommon(uint32_t markPosAll1, int line, const char* file);
    // The walk of the last walked logical block `last`: a socket whose block
    // reaches `limit` (the first block not open to it) has none (m_no_block)
    // and fails. Answers true when a report was answered 0.
    bool LastBlockCheck(uint32_t last, uint32_t limit);
    // The skip walk from startBlk with this scheme's range error (line and
    // file), none for the sockets of m_no_block on logical block m_no_block_blk.
    void WalkExtra(uint32_t logical, uint32_t* phys, uint32_t startBlk, int line, const char* file);

    uint8_t m_no_block = 0;  // sockets without a block for m_no_block_blk
    uint32_t m_no_block_blk = 0xFFFFFFFFu;
};
