// "Skip_MX51" (pages of 4,096 + 224 bytes): the boot structure is the first
// four pages of the image's fourth-last block, 538-byte chunks of 524 data
// bytes and their 14-byte i.MX51 BCH code (table offsets above 512 lie 26
// bytes further on); each of the last four logical blocks receives the
// socket's patched copy in its first four pages. The page 0 the structure's
// last used entry names (BADT) gets the socket's bad-block list. The engine
// reads the marks through the gated special mark table of 200 entries.
#pragma once
#include "bbm/SpecialMarkTable.h"
#include "bbm/skip/BBMgr_Skip_BootArea.h"

class BBMgr_Skip_MX51 : public BBMgr_Skip_BootArea {
public:
    explicit BBMgr_Skip_MX51(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_MX51>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return m_bbmark_table.Has(); }
    SpecialBBMarkTable GetSpecialBBmark() override { return m_bbmark_table.Get(); }
    ~BBMgr_Skip_MX51() override;

    // True when the four bytes of the work space at `offset` are `value`
    // little-endian.
    bool CompareWordOutOfWorkspace(uint32_t value, uint32_t offset) const;

    static constexpr uint32_t kAreaPages = 4;
    static constexpr uint32_t kChunkData = 524;
    static constexpr uint32_t kChunkBytes = 538;
    static constexpr uint32_t kCodeBytes = 14;
    // The BADT list: count at 4, blocks from 8, all before the code at 524.
    static constexpr uint32_t kBadtListMax = (kChunkData - 8) / 4;

    // ---- Members (after the shared ones). ----
    SpecialMarkTable m_bbmark_table;
    uint32_t m_badt_block = 0xFFFFFFFFu;  // none
    SocketBuffers m_badt_page_p;

private:
    // Stores the code of data bytes 0..523 of `chunk` at its bytes 524..537.
    static void ChunkCodePut(uint8_t* chunk);
};
