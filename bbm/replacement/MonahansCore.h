// What the Monahans replacement-table schemes share: a reserve of R blocks
// (blocks E - R .. E - 1) whose good blocks replace, per socket, the bad
// blocks below it, and the "NR" replacement table the target reads from the
// last page of logical block 0.
//
// Logical block n is physical block n, except on a socket whose bad-block
// list holds n: there it is that entry's replacement. The table page of a
// socket (B = main + spare bytes of a page, c bad blocks listed, c <= R):
//
//   offset 0      'N' 'R', then c as a little-endian 16-bit value
//   4 + 4j        bad block j (ascending), LE16, then its replacement, LE16
//                 (0xFFFF for a bad block at or above E - R)
//   4 + 4c        0xFF up to byte 4 + 4R - 1
//   4 + 4R        the image's own bytes of the page, the scheme's spare code
//                 written over some spare bytes
//
// On a 16-bit bus the table bytes are exchanged by 16-bit units, so that the
// device's words, low byte first, carry the sequence above.
//
// Every scheme of the family states only what differs: its texts, where its
// reserve comes from, the direction of its replacements and the spare code of
// its table page (SpareCode).
//
// Safe forms kept by every scheme of the core:
//  - a socket that failed the per-socket limit answers no physical block
//    (kNoBlock) for every logical block, so nothing reads past its arrays;
//  - logical blocks of the reserve (and bad blocks above it, which the table
//    gives no replacement) answer no physical block; their all-0xFF pages are
//    not programmed, so data there fails the socket instead of landing on a
//    block the target uses otherwise;
//  - a translation past the device is refused only for an active socket.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"

class MonahansCore : public BadBlockMgr {
public:
    // `name`: the class name of the debug texts ("<name>::Initialize () ..."
    // and "<name>: dtor\n"); `file`: the scheme's source, named in its error
    // reports; `reserved`: R until Initialize reads it.
    MonahansCore(BB_SCHEME_CTOR_PARAMS, const char* name, const char* file, uint32_t reserved);
    ~MonahansCore() override;

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override { return BlockNumTranslate(logical, phys, 0); }
    // min(I, N - R).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The image; the table page of each socket (DATA_MODE_SET) as the last
    // page of logical block 0; with the force-fill option the 23 pages below
    // it unprogrammed.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    // The base checks, then the limit R, the replacements and the table page
    // of each socket. 1 when the host asked to stop.
    int BadBlocksReadNotify() override;
    // The translation (`lowest` is not used).
    virtual int BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t lowest);

    // The reserve: blocks E - R .. E - 1.
    uint32_t ReserveStart() const { return m_reserved_end - m_reserved_blks; }
    // Socket s's table page (B bytes), as last built.
    const uint8_t* TablePage(int s) const { return m_table_page[s]; }

    // ---- Members, in this order. ----
    uint32_t m_reserved_blks;    // R
    uint32_t m_reserved_end;     // E: the first block above the reserve
    uint8_t m_update_ecc = 0;    // 1: the table page gets its spare code
    uint8_t m_force_ff = 0;      // 1: pages P - 24 .. P - 2 of block 0 stay erased
    SocketBuffers m_rep_blk;     // per socket, R replacement blocks (32-bit)
    SocketBuffers m_table_page;  // per socket, the table page (B bytes)

protected:
    // Runs between the base Initialize and the 64-spare-byte check.
    virtual void BeforeChecks() {}
    // Reads R, E and the options of the scheme, with their checks. The
    // default: "MON: Number of Reserved blocks" (mandatory), "Spare area",
    // AfterSpareArea, the force-fill option, "MON: Next Block of Reserved
    // Area".
    virtual void ReserveRead();
    // Runs right after "Spare area" was read.
    virtual void AfterSpareArea() {}
    // The replacement of socket s's entry j (0-based, ascending): the
    // (j + 1)-th unlisted block counting down from E - 1, inside the reserve;
    // kNoBlock when the reserve has no such block.
    virtual uint32_t Replacement(int s, uint32_t j) const;
    // Writes the scheme's code into the spare of a table page (the image's
    // bytes are in place). Runs when m_update_ecc is 1.
    virtual void SpareCode(uint8_t* page) = 0;

    // The spare codes the family shares, over a table page:
    // ECC_Monahans_6BYTE of each 512-byte sector at spare 40 + 6j
    // (e1 e0 e3 e2 e5 e4 on a 16-bit bus).
    void SixByteCode(uint8_t* page);
    // 0xFF at spare 16j + 8 .. 16j + 15 of each 512-byte sector, left to the
    // device's own ECC.
    void InternalEccSpare(uint8_t* page);
    // CalBootRomEcc over the page's first 2,080 bytes in device order, last
    // code byte first at spare 32..61 (pairs exchanged on a 16-bit bus).
    void BootRomCode(uint8_t* page);

    // Raises ALGERR_GENERAL with `text` at `line` of the scheme's source.
    void Fail(int line, const char* text) const;

    const char* m_name;
    const char* m_file;

private:
    // Socket s failed the limit check at the last power-up.
    bool m_failed[MAX_SOCKET_NUM] = {false, false, false, false};
    void TableBuild(int s);
};
