// "MTK Android Nand Writer 6516": the classic skip and one mark block after
// the image, always on the last physical block of each socket. Pages 0, 1,
// P - 4 and P - 2 of the mark block carry the re-mark text with a 0x00 at
// the bad-block mark position, page P - 1 the socket's bad-block list (32-bit
// big-endian block numbers, 0x00 after them), every other page 0xFF.
#pragma once
#include "bbm/skip/BBMgr_Skip_ExtraBlock.h"

class BBMgr_MTK6516 : public BBMgr_Skip_ExtraBlock {
public:
    explicit BBMgr_MTK6516(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip_ExtraBlock(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MTK6516>(p); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override { return BlockNumTranslate(logical, phys, 0); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    int NeedBBMStyleErase() override { return 1; }
    ~BBMgr_MTK6516() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t startBlk) override;

    // "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!" and its terminating zero.
    static const char MARK[41];

private:
    HostBuffer m_text_page;       // the text page, shared by every socket
    HostBuffer m_ff_page;         // an all-0xFF page
    uint8_t m_no_mark_block = 0;  // sockets whose last block is bad (mark position not 0)
};
