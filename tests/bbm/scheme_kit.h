// The scheme test kit: builds a scheme through the registry from job
// parameters on the test host, drives it as the engine does at
// initialisation and power-up, and collects where every logical block lands
// on each socket and the data each page gets.
//
//     bbmtest::SchemeKit kit(geometry);
//     kit.Host().values["Some parameter"] = 5;
//     kit.Build(1);                         // "Skip Bad Blocks"
//     kit.PowerUp(badBlockInfo);            // one byte per block, bit s = bad on socket s
//     bbmtest::Layout layout = kit.Program();
//
// One kit (or BbmBoard) at a time: each puts the process-wide board helper
// and its aligned-buffer stack back to their start state.
//
// Everything is small on purpose (a device of a few dozen blocks of a few
// pages): the sanitizer and qemu builds run it too.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/test_host.h"

namespace bbmtest {

struct Geometry {
    uint32_t dev_blocks = 64;
    uint32_t image_blocks = 64;
    uint32_t pages_per_blk = 4;
    uint32_t blk_bad_max = 8;
    uint32_t page_size = 32;   // main-area bus words
    uint32_t spare_words = 4;  // spare-area bus words
    uint8_t word_bits = 8;
    uint32_t die_avail_start = 0;
    uint32_t die_data_start = 0;
    uint32_t die_avail_end = 0;
    uint32_t die_data_end = 0;
    uint32_t whole_avail_size = 0;

    uint32_t PageBytes() const { return (word_bits / 8u) * (page_size + spare_words); }
    BadBlockMgr::BB_SCHEME_PARAMS Params(FlashProgAPI* api) const;
};

// What one logical block became on the sockets.
struct BlockPlacement {
    uint32_t logical = 0;
    uint32_t phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    // Per socket: at least one page of the block carries data there.
    bool carries[MAX_SOCKET_NUM] = {false, false, false, false};
    // Per socket and page: the bytes programmed (empty: not programmed).
    std::vector<std::vector<uint8_t>> pages[MAX_SOCKET_NUM];
    // Per page: the data mode PageDataGet answered (Read(): always GANG).
    std::vector<BadBlockMgr::DATA_MODE_E> modes;
};

struct Layout {
    std::vector<BlockPlacement> blocks;  // every logical block selected for programming, in order
    // Sockets that were active and not failed during power-up.
    uint8_t liveSockets = 0;
};

// The chips in the four sockets, page by page: main bytes then spare bytes
// (Geometry::PageBytes() per page), 0xFF when erased. On a 16-bit bus, bus
// word w of a page is bytes 2w (bits 8-15) and 2w + 1 (bits 0-7), the order in
// which the engine stores what it reads.
class KitChips {
public:
    explicit KitChips(const Geometry& g) : m_geo(g) {}
    // The page's bytes (created erased on first use). Socket 0 .. 3, block
    // below dev_blocks, page below pages_per_blk.
    std::vector<uint8_t>& Page(int socket, uint32_t blk, uint32_t page);
    const std::vector<uint8_t>* Find(int socket, uint32_t blk, uint32_t page) const;
    // Bus word w of a page (x8: the byte; erased: 0xFF / 0xFFFF).
    uint16_t Word(int socket, uint32_t blk, uint32_t page, uint32_t w) const;
    // Some byte of the block differs from 0xFF.
    bool Programmed(int socket, uint32_t blk) const;
    void Erase(int socket, uint32_t blk);
    // A factory mark: spare bus word `spareWord` of each page in `pages` set
    // to `value` (x8: its low byte).
    void MarkBad(int socket, uint32_t blk, uint32_t spareWord = 0, uint16_t value = 0,
                 const std::vector<uint32_t>& pages = {0, 1});
    // Writes `bytes` (at most a page) at the start of the page, as a program
    // does: bits only go from 1 to 0.
    void Program(int socket, uint32_t blk, uint32_t page, const std::vector<uint8_t>& bytes);

private:
    Geometry m_geo;
    std::map<uint64_t, std::vector<uint8_t>> m_pages;  // (socket, block, page) -> bytes
};

// How the engine would end a power-up report.
enum class PowerUpResult {
    Passed,
    ReportBadBlockFailed,  // 553 "Unknown error calling ReportBadBlock"
    BadBlocksReadFailed,   // 553 "unexpected number or position of bad blocks see eventlog"
};

class SchemeKit {
public:
    explicit SchemeKit(const Geometry& g = Geometry(), uint8_t activeMask = 0xF);
    ~SchemeKit();
    SchemeKit(const SchemeKit&) = delete;
    SchemeKit& operator=(const SchemeKit&) = delete;

    TestHost& Host() { return m_host; }
    BbmBoard& Board() { return *m_board; }
    const Geometry& Geo() const { return m_geo; }

    // The engine's initialisation: GetAllBBSchemes, Construct (the id in
    // "Bad block handling type"), GetBadBlockMarkOffset, Initialize,
    // NewImageDataNotify. Errors propagate as FlashProgError.
    BadBlockMgr& Build(uint32_t id);
    // The same without setting the id parameter (tests of the selection).
    BadBlockMgr& BuildFromParams(const char* paramName = nullptr);
    // The same steps with a scheme class built directly by its static
    // Construct (a test's own scheme class, not registered).
    BadBlockMgr& BuildWith(BadBlockMgr::BBSchemeCtr construct);
    BadBlockMgr* Scheme() { return m_scheme; }
    // The mark offset the scheme answered right after construction.
    uint32_t MarkOffset() const { return m_markOffset; }

    // The power-up report in the engine's order: GetBlocksToMarkBad (its
    // blocks are added to the info of the active sockets), NewDevicesNotify,
    // ReportBadBlock per non-zero byte, ReportBackBadBlock, PostBadBlockInfo,
    // BadBlocksReadNotify. Sockets the scheme failed through the host are
    // taken out of the active mask afterwards, as the host disables them.
    PowerUpResult PowerUp(const std::vector<uint8_t>& info);
    // The power-up info after the scheme's own blocks were added.
    const std::vector<uint8_t>& Info() const { return m_info; }
    uint8_t FailedSockets() const { return m_failed; }

    // The image the program walk maps: image_blocks x pages x page bytes,
    // filled with a pattern (byte i = low byte of i*7 + i/251); replaceable.
    // It is the host's image too (ImageBufGet reads it).
    std::vector<uint8_t>& Image() { return m_host.image; }
    // The program walk: every logical block below NumBlocksProgGet that the
    // host selects, BlockNumTranslate, and per page NumWordsProgPerPageGet and
    // PageDataGet over one window holding the whole image.
    Layout Program();
    // The read walk: every logical block below NumBlocksReadGet,
    // BlockNumTranslate, and per page NumWordsReadPerPageGet and
    // PageDataGetRead over a window of the image's size. The pages answer the
    // bytes read back from Chips() at the translated block (a page that
    // PageDataGetRead leaves without a buffer stays empty). The window
    // itself, as the read left it: ReadWindow().
    Layout Read();
    const std::vector<uint8_t>& ReadWindow() const { return m_readWindow; }
    // The socket whose bytes Read() puts into the window (the engine's read
    // socket); the window starts as 0xFF.
    int readSocket = 0;

    // ---- The chips and the engine's device operations on them. ----
    KitChips& Chips() { return m_chips; }
    // The engine's bad-block scan over Chips() on the active sockets, in the
    // scheme's style (BB_QueryStyle), after BB_InitialHandleBBMark:
    //  - BBMARK_DEFAULT: pages 0 and 1 of every block; with HasSpecialBBmark
    //    the scheme's table over the spare words (first code's verdict, then
    //    odd codes AND, even codes OR; word code 1 whole word, 3 bits 0-7,
    //    5 bits 8-15), else the spare word at `markOffset` (the scheme's
    //    GetBadBlockMarkOffset when non-zero, else defaultMarkOffset); a word other than
    //    erased marks the block bad;
    //    (the scheme's own style runs only when the job parameter "bad block
    //    detection" is non-zero, as in the engine; otherwise the default scan)
    //  - BBMARK_PAGECHECK: per block BB_MarkGetNumPages pages from
    //    BB_MarkQueryPage, each bus word compared with its data and mask (mask
    //    bit set = bit not compared; result bit s set when socket s differs),
    //    BB_MarkAnalyzePageResult; its high byte stops the scan when it names
    //    an active socket; then BB_GetBadBlockInfo;
    //  - BBMARK_TABLE: the pages of BB_TableQueryPage read per socket as bus
    //    words, BB_TableAnalyzeResult (0 ends the reading), then
    //    BB_GetBadBlockInfo.
    // When the style's BB_GetBadBlockInfo answers false: with "bad block
    // detection" 2 or more the default scan runs, below 2 every active socket
    // is failed (SocketFailReport(DEV_OP_BADBLOCK, active, 0, 0)) and the info
    // stays empty, as in the engine. Answers the bad-block info (bit s = bad
    // on socket s, four sockets only).
    std::vector<uint8_t> Scan();
    uint32_t defaultMarkOffset = 0;
    // Scan(), then PowerUp() with its result.
    PowerUpResult ScanPowerUp();
    // Erase as the engine runs it: with NeedBBMStyleErase, every logical
    // block below NumBlocksProgGet selected for erase, translated, erased on
    // the sockets that have a physical block (below dev_blocks); otherwise
    // every physical block selected for erase (blocks from NumBlocksProgGet
    // on always), on each socket except where Info() marks it bad. Only
    // active sockets are erased. Answers the erased blocks per socket.
    struct Erased {
        std::vector<uint32_t> blocks[MAX_SOCKET_NUM];
    };
    Erased Erase();
    // Program() written into Chips() at the translated blocks (a page with
    // data on a socket programs that page), then the scheme's pre-programmed
    // blocks (GetNumBlocksPreProg / GetPreProgBlock: the image bytes of
    // their logical block, or 0xFF for a logical block past the image, on
    // the physical blocks the scheme names). Answers the layout.
    Layout ProgramChips();
    // The pre-programmed blocks the scheme names: (logical, phys[4]).
    struct PreProg {
        uint32_t logical;
        uint32_t phys[MAX_SOCKET_NUM];
    };
    std::vector<PreProg> PreProgBlocks();

    // Destroys the scheme now (DeleteObj).
    void Destroy();

private:
    BadBlockMgr& Start();
    // Logical block `logical` translated, its pages and modes sized.
    BlockPlacement Placement(uint32_t logical);
    uint16_t BusWord(int socket, uint32_t blk, uint32_t page, uint32_t w) const;
    uint8_t MarkVerdict(uint32_t blk, uint32_t page, uint8_t active);
    void ScanTableStyle();
    void ScanPageCheckStyle(uint8_t active);

    TestHost m_host;
    Geometry m_geo;
    std::unique_ptr<BbmBoard> m_board;
    BadBlockMgr* m_scheme = nullptr;
    uint32_t m_markOffset = 0;
    std::vector<uint8_t> m_info;
    std::vector<uint8_t> m_readWindow;
    KitChips m_chips;
    uint8_t m_failed = 0;
};

// A power-up's bad-block info for PowerUp: one byte per block of g, from
// (block, socket mask) pairs.
inline std::vector<uint8_t> BadInfo(const Geometry& g, const std::vector<std::pair<uint32_t, uint8_t>>& bad) {
    std::vector<uint8_t> info(g.dev_blocks, 0);
    for (const auto& b : bad) info.at(b.first) |= b.second;
    return info;
}

// The rules every scheme keeps, checked on a layout: on each live socket, no
// two data-carrying logical blocks share a physical block, none lies at or
// beyond the device end and, when `avoidsBadBlocks`, none lies on a block
// that is bad on that socket. A logical block the scheme answers with no
// physical block there (BadBlockMgr::kNoBlock) takes no part: the engine
// programs it nowhere and, when it carries data, fails that socket ("its
// data cannot be programmed"). Answers the first violation, or "" when none.
std::string CheckLayout(const Layout& layout, const std::vector<uint8_t>& info, uint32_t devBlocks,
                        bool avoidsBadBlocks);

// A deterministic generator for bad-block patterns (the same sequence on
// every build and byte order).
class PatternGen {
public:
    explicit PatternGen(uint32_t seed) : m_state(seed * 2654435761u + 1u) {}
    uint32_t Next();
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }

private:
    uint32_t m_state;
};

}  // namespace bbmtest
