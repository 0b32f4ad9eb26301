// "Skip with DPS": the classic skip with the last four logical blocks on the
// four highest good blocks, and page 0 of those four blocks rewritten per
// socket: the header's block numbers translated for the socket, its
// bad-block count filled in and the code of the page's four 528-byte
// sectors recomputed. On an 8-bit bus the engine reads the marks at spare
// bytes 0 and 53 (both must read bad).
//
// Header: a stream of data bytes laid over the page's sectors (its bytes
// 0..511 at page bytes 0..511, the rest 16 bytes further on), little-endian
// 32-bit fields: block at 52, bad-block count at 68, entry j's block at
// 96 + 48 j + 8.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"
#include "bbm/SpecialMarkTable.h"

class BBMgr_Skip_DPS : public BadBlockMgr {
public:
    explicit BBMgr_Skip_DPS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_DPS>(p); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override { return BlockNumTranslate(logical, phys, 0); }
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int HasSpecialBBmark() override { return m_bbmark_table.Has(); }
    SpecialBBMarkTable GetSpecialBBmark() override { return m_bbmark_table.Get(); }
    ~BBMgr_Skip_DPS() override;
    virtual int BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t startBlk);

    // The one-bit Hamming code of 256 16-bit words (bit j of word m at
    // address 16 m + j), laid out as make_ecc_512byte (all 24 bits
    // complemented): the same value as make_ecc_512byte of the words' bytes,
    // each word's low byte first.
    static uint32_t make_ecc_256word(const uint16_t* words);

    // ---- Members, in this order. ----
    SocketBuffers m_socket_page;      // per socket the patched copy of the page handed out
    SpecialMarkTable m_bbmark_table;  // 8-bit bus only

private:
    // v advanced past every listed bad block at or below it (the skip), or
    // moved down past every listed bad block at or above it (top-down).
    uint32_t SkipValue(int s, uint32_t v) const;
    uint32_t TopDownValue(int s, uint32_t v) const;
    void HeaderPatch(int s, uint8_t* page) const;
};
