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
};

struct Layout {
    std::vector<BlockPlacement> blocks;  // every logical block selected for programming, in order
    // Sockets that were active and not failed during power-up.
    uint8_t liveSockets = 0;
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
    std::vector<uint8_t>& Image() { return m_image; }
    // The program walk: every logical block below NumBlocksProgGet that the
    // host selects, BlockNumTranslate, and per page NumWordsProgPerPageGet and
    // PageDataGet over one window holding the whole image.
    Layout Program();

    // Destroys the scheme now (DeleteObj).
    void Destroy();

private:
    TestHost m_host;
    Geometry m_geo;
    std::unique_ptr<BbmBoard> m_board;
    BadBlockMgr* m_scheme = nullptr;
    uint32_t m_markOffset = 0;
    std::vector<uint8_t> m_info;
    std::vector<uint8_t> m_image;
    uint8_t m_failed = 0;
};

// The rules every scheme keeps, checked on a layout: on each live socket, no
// two data-carrying logical blocks share a physical block, none lies at or
// beyond the device end and, when `avoidsBadBlocks`, none lies on a block
// that is bad on that socket. Answers the first violation, or "" when none.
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
