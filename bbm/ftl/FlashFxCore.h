// What the FlashFX 3.0 layouts share: user data from block 0 up, a reserved
// block area (RBA) of R blocks at the top of the device holding the
// per-socket replacements of bad user blocks, and two block-map-page (BMP)
// blocks inside the RBA whose page 0 carries a 32-byte header and the RBA map
// that the target's FlashFX translation layer reads.
//
// FlashFxCore holds the members, the BMP pages, the translation and the page
// service of BBMgrDatalight_v3 ("Datalight FlashFX Pro 3.0"); the schemes built
// on it (the 4.1 variants, the Marvell-ECC and TI X-Loader layouts) state
// what differs: how the RBA map is built, the header fields and the spare of
// the BMP pages.
//
// Notation: N = m_dev_blocks, R = m_blk_bad_max, M = main bytes of a page,
// S = its spare bytes.
//
// Logical blocks: 0 .. m_user_blocks - 1 are user blocks (identity, a bad one
// goes to its socket's replacement); m_user_blocks and m_user_blocks + 1 are
// the BMP blocks (copy 0 in the lower, copy 1 in the higher block of the
// socket's pair). A block with no physical block on a socket (a socket whose
// RBA ran out) answers BadBlockMgr::kNoBlock there, which callers that shift
// the answers (a composite scheme) must keep as it is.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"
#include "bbm/SpecialMarkTable.h"

namespace flashfx {

// RBA map entries; entry k describes physical block N - 1 - k.
constexpr uint32_t kMapFree = 0xFFFFFFFFu;      // good and unused, or outside the RBA
constexpr uint32_t kMapBad = 0x7FFFFFFEu;       // bad block inside the RBA
constexpr uint32_t kMapBmp = 0x7FFFFFFFu;       // one of the two BMP blocks
constexpr uint32_t kMapReplaces = 0x80000000u;  // | b: replaces bad user block b

// The four header fields that differ between the layouts, as stored (parity
// bits included): the area at offsets 8 and 16, the block size at 12 and 20,
// the page size at 22, the RBA size at 26 and 28.
struct BmpHeader {
    uint32_t area;
    uint16_t blockSize;
    uint16_t pageSize;
    uint16_t rbaSize;
};

// Block-size code of a block of `bytes` main bytes: log2 for 32 KB .. 2 MB
// (15 .. 21), any other size as itself.
uint32_t BlockSizeCode(uint32_t bytes);

// The parity rule of the header fields: bit `bit` of `value` replaced by a
// parity bit over the other bits of the `width`-bit value (odd = 1: the field
// then has an odd number of set bits; other odd: even parity). Answers false,
// changing nothing, when bit is outside 0 .. width - 1.
bool InsertParity(uint32_t& value, int odd, int bit, int width);

}  // namespace flashfx

class FlashFxCore : public BadBlockMgr {
public:
    // `file`: the scheme's own source, named in its error reports.
    FlashFxCore(BB_SCHEME_CTOR_PARAMS, const char* file);

    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_user_blocks + 2; }
    uint32_t NumBlocksReadGet() override { return m_user_blocks; }
    // The BMP blocks are always programmed with their spare.
    uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t page) override;
    uint32_t NumWordsReadPerPageGet(uint32_t blk, uint32_t page) override;
    // User blocks: the image. BMP blocks: page 0 the socket's BMP page of that
    // copy (DATA_MODE_SET), every other page 0xFF (DATA_MODE_GANG).
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    // The base checks, then BMPBufferGenerate; 1 when the host asked to stop.
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    int HasSpecialBBmark() override { return m_marks.Has(); }
    SpecialBBMarkTable GetSpecialBBmark() override { return m_marks.Get(); }

    // Builds the BMP pages of all four sockets; true when the host answered 0
    // to one of its socket-failure reports.
    virtual bool BMPBufferGenerate() = 0;

    // The header fields' parity bit (odd = 1 everywhere): bit outside 0 .. 15
    // (0 .. 31) raises ALGERR_GENERAL "parity bit location invalid".
    void InsertParityBit(uint16_t& value, int odd, int bit);
    void InsertParityBit(uint32_t& value, int odd, int bit);

    // ---- Members, in this order. ----
    uint32_t m_RBA_start = 0;                           // N - R
    uint32_t m_RBA_size = 0;                            // R
    uint32_t m_UBA_start = 0;                           // 0
    uint32_t m_user_blocks = 0;                         // m_image_blocks - R
    uint32_t m_bmp_page_bytes = 0;                      // M + S
    SocketBuffers m_bmp_buf[2];                         // per copy, per socket: the BMP page
    HostBuffer m_blank_page;                            // M + S bytes of 0xFF
    SpecialMarkTable m_marks;                           // 16-bit devices only
    uint32_t m_bmp_blk[MAX_SOCKET_NUM] = {0, 0, 0, 0};  // lower block of the pair (kNoBlock: none)

protected:
    // Entries of the RBA map in the page: (M - 32) / 4.
    uint32_t MapEntries() const { return m_mainarea_sz_bytes >= 32 ? (m_mainarea_sz_bytes - 32) / 4 : 0; }
    // The part of Initialize every layout shares, after the base Initialize:
    // the BMP page and blank page buffers, the RBA values with the area
    // checks (and R refused when below 2 or beyond the map, or beyond the
    // image), m_user_blocks, and the two BMP blocks selected for programming
    // (closed with SectorEnableUpdate). `line` is the caller's.
    void BmpSetUp(int line);
    // The header of BBMgrDatalight_v3: N - R, the block-size code, R.
    flashfx::BmpHeader V3Header();
    // Writes copy 0 and copy 1 of socket s's BMP page: header, `map`
    // (MapEntries() entries), S bytes of 0xFF; exchanged by 16-bit units on a
    // 16-bit bus.
    void BmpPagesFill(int s, const flashfx::BmpHeader& h, const uint32_t* map);
    // The two too-many-bad-blocks reports of socket s with c bad blocks, the
    // first one also when `short` (the RBA could not take the pair or every
    // replacement). Answers 1 when the host asked to stop.
    int CountChecks(int s, uint32_t c, bool shortOfBlocks);
    // True when a bad user block of socket s was left without replacement.
    bool Unreplaced(int s) const;
    // The 16-bit devices' mark table: low bytes of spare words 0 and 2, bad
    // only when both are; none (and no error) when the host refuses memory.
    void MarkTableSetUp();

    // Initialize of the FlashFX 3.0 layout: R = N * 24 / 1024, the base
    // Initialize, counts cleared, BmpSetUp, the mark table, and the event-log
    // line "Max user data size = %d bytes". `line` is the caller's.
    int V3Initialize(int line);
    // The top-down RBA walk of the Marvell-ECC and TI layouts for socket s:
    // the BMP pair below the top blocks that are bad (a bad block right below
    // a good top block gives both up), then each bad user block from
    // `fsStart` up, in ascending order, gets the next block below (bad blocks
    // met there are entered as bad); its map entry is 0x80000000 | b, or with
    // `fsRelative` b - fsStart with an odd-parity bit 31. Nothing is handed
    // out below N - R: a pair or a replacement that does not fit sets
    // `shortOfBlocks` and is left without a block (kNoBlock). Answers the
    // lower block of the pair, or kNoBlock.
    uint32_t TopDownMap(int s, uint32_t* map, uint32_t fsStart, bool fsRelative, bool& shortOfBlocks);

    const char* m_src;
};
