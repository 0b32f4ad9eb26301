/*
 * Drives a bad-block scheme through the steps of a device job and records the outcome against
 * simulated chips. A build routine constructs the scheme and Start() initialises it; PowerUp()
 * then hands it the bad-block info, which Scan() can derive from marks in the chips. After that,
 * Program() and Read() walk logical blocks into a Layout, and ProgramChips() writes such a layout
 * into KitChips. The board's active mask is shared state: PowerUp() removes failed sockets from
 * it, and later walks, scans and erases follow what is left. CheckLayout() judges a finished
 * layout without needing the kit.
 */
#include "bbm/scheme_kit.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/ImagePageInfo.h"

namespace bbmtest {

// Value-initialising p zeroes whatever field is not assigned below. Page and spare sizes are
// passed in bus words, not bytes; PageBytes() does the conversion for the kit's own buffers.
BadBlockMgr::BB_SCHEME_PARAMS Geometry::Params(FlashProgAPI* api) const {
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = dev_blocks;
    p.image_blocks = image_blocks;
    p.pages_per_blk = pages_per_blk;
    p.blk_bad_max = blk_bad_max;
    p.page_size = page_size;
    p.spare_sz_words = spare_words;
    p.flashapi_p = api;
    p.dev_word_bits = word_bits;
    p.die_avail_start = die_avail_start;
    p.die_data_start = die_data_start;
    p.die_avail_end = die_avail_end;
    p.die_data_end = die_data_end;
    p.whole_avail_size = whole_avail_size;
    return p;
}

SchemeKit::SchemeKit(const Geometry& g, uint8_t activeMask)
    : m_geo(g), m_board(new BbmBoard(m_host, activeMask)), m_chips(g) {
    const size_t bytes = static_cast<size_t>(g.image_blocks) * g.pages_per_blk * g.PageBytes();
    std::vector<uint8_t>& image = m_host.image;
    image.resize(bytes);
    // The i / 251 term breaks the 256-byte period of i * 7. Without it bytes 0 and 256 would both
    // be 0; with it byte 256 is 1792 + 1 = 1793, low byte 1, so data taken from the wrong page
    // tends to show up.
    for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 251);
    m_host.imageSizeText = std::to_string(bytes);
}

SchemeKit::~SchemeKit() {
    // The scheme goes first so that its DeleteObj still runs while the board and the host exist.
    Destroy();
    m_board.reset();
}

void SchemeKit::Destroy() {
    if (m_scheme != nullptr) {
        m_scheme->DeleteObj();
        // Clearing the pointer makes a repeated call harmless, for instance an explicit Destroy()
        // followed by the destructor.
        m_scheme = nullptr;
    }
}

BadBlockMgr& SchemeKit::Build(uint32_t id) {
    m_host.values["Bad block handling type"] = id;
    return BuildFromParams(nullptr);
}

BadBlockMgr& SchemeKit::BuildFromParams(const char* paramName) {
    // The old scheme is released before the new one is constructed. If construction throws,
    // m_scheme is already null and the destructor has nothing to delete twice.
    Destroy();
    BadBlockMgr::GetAllBBSchemes();
    // This block is a local that lives until Start() returns. A scheme may read it through its
    // address during Initialize and NewImageDataNotify, but not in later calls.
    BadBlockMgr::BB_SCHEME_PARAMS params = m_geo.Params(&m_host);
    m_scheme = BadBlockMgr::Construct(&params, paramName);
    return Start();
}

BadBlockMgr& SchemeKit::BuildWith(BadBlockMgr::BBSchemeCtr construct) {
    Destroy();
    BadBlockMgr::BB_SCHEME_PARAMS params = m_geo.Params(&m_host);
    m_scheme = construct(&params);
    return Start();
}

BadBlockMgr& SchemeKit::Start() {
    if (m_scheme == nullptr) throw FlashProgError(ALGERR_GENERAL, 0, "scheme kit", "Initialization failed");
    // Taken before Initialize and kept, because MarkVerdict() uses this early answer in later
    // scans instead of asking the scheme again.
    m_markOffset = m_scheme->GetBadBlockMarkOffset();
    m_scheme->Initialize();
    m_scheme->NewImageDataNotify();
    return *m_scheme;
}

PowerUpResult SchemeKit::PowerUp(const std::vector<uint8_t>& info) {
    BadBlockMgr& s = *m_scheme;
    m_info = info;
    // Info shorter than the device is padded with good blocks and longer info is cut, so the loops
    // below can index every device block.
    m_info.resize(m_geo.dev_blocks, 0);
    // Failure reports already held by the host are left out; the loop at the end folds in just
    // those added from here on.
    const size_t reportsBefore = m_host.failReports.size();

    int counts[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint32_t* lists[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<uint8_t> markPage(m_geo.PageBytes(), 0xFF);
    int markPages = 0;
    if (s.GetBlocksToMarkBad(counts, lists, markPage.data(), &markPages) != BLOCKS_TO_MARK_NONE) {
        const uint8_t active = m_board->ActiveMask();
        for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
            // The scheme may leave a socket's list null, and blocks listed for an inactive socket
            // must not turn up as bad in the info.
            if ((active & (1u << sk)) == 0 || lists[sk] == nullptr) continue;
            for (int i = 0; i < counts[sk]; ++i)
                if (lists[sk][i] < m_geo.dev_blocks) m_info[lists[sk][i]] |= static_cast<uint8_t>(1u << sk);
        }
    }

    s.NewDevicesNotify();
    PowerUpResult result = PowerUpResult::Passed;
    for (uint32_t b = 0; b < m_geo.dev_blocks; ++b) {
        // Blocks are reported in ascending order, one call per block with the mask of all sockets
        // where it is bad: info 0x03 at block 5 gives ReportBadBlock(3, 5). The first non-zero
        // answer stops the reporting and skips the closing notifications.
        if (m_info[b] != 0 && s.ReportBadBlock(m_info[b], b) != 0) {
            result = PowerUpResult::ReportBadBlockFailed;
            break;
        }
    }
    if (result == PowerUpResult::Passed) {
        s.ReportBackBadBlock(m_info.data());
        s.PostBadBlockInfo();
        if (s.BadBlocksReadNotify() != 0) result = PowerUpResult::BadBlocksReadFailed;
    }

    // The host disables the sockets that were reported failed.
    for (size_t i = reportsBefore; i < m_host.failReports.size(); ++i) m_failed |= m_host.failReports[i].mask & 0xF;
    // Done for failed power-ups too. With active mask 0xF and m_failed 0x4 the new mask is 0xB.
    // m_failed accumulates over power-ups and is not reset by building another scheme.
    m_board->SetActiveMask(static_cast<uint8_t>(m_board->ActiveMask() & ~m_failed));
    return result;
}

namespace {

// A window over the whole of `buf`, image offset 0.
ImagePageInfo WindowOver(std::vector<uint8_t>& buf, uint32_t blocks) {
    ImagePageInfo ipi{};
    ipi.beg_data_p = buf.empty() ? nullptr : buf.data();
    // The end pointer is inclusive: it addresses the last byte, not one past it. Read() depends on
    // this when it adds 1 to get the room left.
    ipi.end_data_p = buf.empty() ? nullptr : buf.data() + buf.size() - 1;
    ipi.num_blks = blocks;
    ipi.stream_pos = ~static_cast<uint64_t>(0);
    return ipi;
}

}  // namespace

Layout SchemeKit::Program() {
    BadBlockMgr& s = *m_scheme;
    Layout layout;
    layout.liveSockets = m_board->ActiveMask();

    ImagePageInfo ipi = WindowOver(m_host.image, m_geo.image_blocks);

    const uint32_t pageBytes = m_geo.PageBytes();
    const uint32_t wordBytes = m_geo.word_bits / 8u;
    const uint32_t n = s.NumBlocksProgGet();
    for (uint32_t l = 0; l < n; ++l) {
        // A deselected block gets no entry at all, so an index into layout.blocks is not a logical
        // block number; use BlockPlacement::logical.
        if (m_host.SectorEnableGet(SECTOR_OP_PROGRAM, l) == 0) continue;
        BlockPlacement bp = Placement(l);
        for (uint32_t p = 0; p < m_geo.pages_per_blk; ++p) {
            // Never copy more than a page holds, whatever the scheme answers.
            const uint32_t bytes = std::min(s.NumWordsProgPerPageGet(l, p) * wordBytes, pageBytes);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            // Reset for each page, so a page the scheme gives no buffer for stays empty instead of
            // picking up the previous page's pointer.
            uint8_t* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
            s.PageDataGet(l, p, mode, data, ipi);
            bp.modes[p] = mode;
            for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
                // In gang mode the one buffer in data[0] serves all four sockets; in the other
                // modes each socket has its own entry. Inactive sockets are filled in as well, so
                // users of the layout must filter by liveSockets.
                const uint8_t* buf = (mode == BadBlockMgr::DATA_MODE_GANG) ? data[0] : data[sk];
                if (buf == nullptr) continue;
                // The bytes are copied at once, which leaves the scheme free to reuse its buffer
                // for the next page.
                bp.pages[sk][p].assign(buf, buf + bytes);
                bp.carries[sk] = true;
            }
        }
        layout.blocks.push_back(std::move(bp));
    }
    return layout;
}

BlockPlacement SchemeKit::Placement(uint32_t logical) {
    BlockPlacement bp;
    bp.logical = logical;
    m_scheme->BlockNumTranslate(logical, bp.phys);
    // Gives each socket one empty vector per page. The walks index pages[sk][p] directly, and an
    // entry left empty means that the page has no data.
    for (auto& pages : bp.pages) pages.resize(m_geo.pages_per_blk);
    bp.modes.assign(m_geo.pages_per_blk, BadBlockMgr::DATA_MODE_GANG);
    return bp;
}

Layout SchemeKit::Read() {
    BadBlockMgr& s = *m_scheme;
    Layout layout;
    layout.liveSockets = m_board->ActiveMask();
    // Refilled on every call, so nothing from an earlier read survives where this one writes
    // nothing.
    m_readWindow.assign(m_host.image.size(), 0xFF);

    ImagePageInfo ipi = WindowOver(m_readWindow, m_geo.image_blocks);

    const uint32_t pageBytes = m_geo.PageBytes();
    const uint32_t wordBytes = m_geo.word_bits / 8u;
    const uint32_t n = s.NumBlocksReadGet();
    for (uint32_t l = 0; l < n; ++l) {
        BlockPlacement bp = Placement(l);
        for (uint32_t p = 0; p < m_geo.pages_per_blk; ++p) {
            uint32_t bytes = std::min(s.NumWordsReadPerPageGet(l, p) * wordBytes, pageBytes);
            uint8_t* data = nullptr;
            s.PageDataGetRead(l, p, data, ipi);
            if (data == nullptr) continue;
            for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
                if ((layout.liveSockets & (1u << sk)) == 0 || bp.phys[sk] >= m_geo.dev_blocks) continue;
                const std::vector<uint8_t>* chip = m_chips.Find(sk, bp.phys[sk], p);
                // Starting from 0xFF makes a page absent from the chips read as erased. The
                // earlier cap at pageBytes keeps the copy below inside the stored page.
                std::vector<uint8_t> got(bytes, 0xFF);
                if (chip != nullptr) std::copy(chip->begin(), chip->begin() + bytes, got.begin());
                bp.pages[sk][p] = got;
                bp.carries[sk] = true;
                // Every live socket's bytes go into the layout, but only readSocket's reach the
                // buffer the scheme named. The clipping below applies to buffers inside the
                // window: with 10 bytes left, end_data_p - data is 9, and adding 1 gives 10.
                if (sk != readSocket) continue;
                // What lands in the window never runs past its end.
                if (data >= ipi.beg_data_p && data <= ipi.end_data_p)
                    bytes = std::min<uint32_t>(bytes, static_cast<uint32_t>(ipi.end_data_p - data) + 1);
                std::copy(got.begin(), got.begin() + bytes, data);
            }
        }
        layout.blocks.push_back(std::move(bp));
    }
    return layout;
}

uint16_t SchemeKit::BusWord(int socket, uint32_t blk, uint32_t page, uint32_t w) const {
    const uint16_t v = m_chips.Word(socket, blk, page, w);
    // An 8-bit device leaves bus bits 8-15 high.
    return m_geo.word_bits == 16 ? v : static_cast<uint16_t>(0xFF00u | v);
}

// Answers a mask of the active sockets whose mark on this page is not erased, either from the
// scheme's table or from a single spare word.
uint8_t SchemeKit::MarkVerdict(uint32_t blk, uint32_t page, uint8_t active) {
    BadBlockMgr& s = *m_scheme;
    const uint16_t erased = m_geo.word_bits == 16 ? 0xFFFF : 0x00FF;
    // XOR with 0xFFFF turns each programmed (0) bit into a 1, and `compared` selects the bits that
    // count. Bus word 0xFF0F gives 0x00F0: a difference under 0x00FF, none under 0xFF00.
    auto differs = [&](uint32_t w, uint16_t compared) {
        uint8_t m = 0;
        for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk)
            if ((active & (1u << sk)) != 0 && ((BusWord(sk, blk, page, w) ^ 0xFFFFu) & compared) != 0)
                m |= static_cast<uint8_t>(1u << sk);
        return m;
    };
    const uint16_t* table = s.HasSpecialBBmark() ? s.GetSpecialBBmark() : nullptr;
    if (table == nullptr) {
        // Any non-zero scheme offset wins over the default, but only its low byte is used: 0x0102
        // gives offset 2, so with a page_size of 32 the word examined is 34.
        const uint32_t off = m_markOffset != 0 ? (m_markOffset & 0xFFu) : defaultMarkOffset;
        return differs(m_geo.page_size + off, erased);
    }
    // The engine's evaluation: the first examined word's verdict, then odd
    // codes AND and even codes OR theirs in; an AND that leaves no socket
    // ends the table.
    uint8_t result = 0;
    bool first = true;
    // The table index is also the spare word index. The bound includes spare_words itself so that
    // an end entry following a full set of codes is still reached.
    for (uint32_t k = 0; k <= m_geo.spare_words && table[k] != SPECIAL_BBMARK_END; ++k) {
        const uint16_t code = table[k];
        if (code < 1 || code > 6) continue;
        // Indexed by code. Codes 1 and 2 look at the whole word, 3 and 4 at bits 0-7, 5 and 6 at
        // bits 8-15. On an 8-bit device BusWord() holds the upper bits high, so codes 5 and 6 find
        // no difference there.
        static const uint16_t compared[7] = {0, 0xFFFF, 0xFFFF, 0x00FF, 0x00FF, 0xFF00, 0xFF00};
        const uint8_t v = differs(m_geo.page_size + k, compared[code]);
        if (first) {
            result = v;
            first = false;
        } else if (code & 1) {
            // With verdicts 0x1 then 0x2, a second code of 1 gives 0x1 & 0x2 = 0 and ends the
            // table, while a second code of 2 gives 0x3. The check after this chain covers the
            // first examined word too: an odd code there with no socket differing ends the table
            // at once.
            result &= v;
        } else {
            result |= v;
        }
        if ((code & 1) && result == 0) break;
    }
    return result;
}

void SchemeKit::ScanTableStyle() {
    BadBlockMgr& s = *m_scheme;
    const uint32_t words = m_geo.page_size + m_geo.spare_words;
    std::vector<uint16_t> pages[MAX_SOCKET_NUM];
    uint16_t* bufs[MAX_SOCKET_NUM];
    for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
        pages[sk].assign(words, 0xFFFF);
        bufs[sk] = pages[sk].data();
    }
    // Computed in 64 bits, this caps the reading at one pass over the device's page count, however
    // many pages the scheme asks for. The scheme's count is queried again before each page, so it
    // may change as results are analysed.
    const uint64_t total = static_cast<uint64_t>(m_geo.pages_per_blk) * m_geo.dev_blocks;
    for (int i = 0; i < s.BB_TableGetNumPages() && static_cast<uint64_t>(i) < total; ++i) {
        int blk = 0, page = 0;
        s.BB_TableQueryPage(i, blk, page);
        if (blk < 0 || static_cast<uint32_t>(blk) >= m_geo.dev_blocks || page < 0 ||
            static_cast<uint32_t>(page) >= m_geo.pages_per_blk)
            m_host.ErrorRaise(ALGERR_GENERAL, 0, "scheme kit", "table page outside the device");
        // All four sockets are read, active or not; the scheme gets a full page buffer for each.
        for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk)
            for (uint32_t w = 0; w < words; ++w)
                pages[sk][w] = BusWord(sk, static_cast<uint32_t>(blk), static_cast<uint32_t>(page), w);
        if (s.BB_TableAnalyzeResult(i, bufs) == 0) break;
    }
}

void SchemeKit::ScanPageCheckStyle(uint8_t active) {
    BadBlockMgr& s = *m_scheme;
    const uint32_t words = m_geo.page_size + m_geo.spare_words;
    std::vector<uint16_t> data(words), masks(words), results(words);
    for (uint32_t blk = 0; blk < m_geo.dev_blocks; ++blk) {
        for (int j = 0;
             static_cast<uint32_t>(j) < m_geo.pages_per_blk && j < s.BB_MarkGetNumPages(static_cast<int>(blk)); ++j) {
            int page = 0;
            // Both buffers are cleared before each query so that the previous page's expectations
            // cannot leak in. A mask word the scheme leaves at 0 means that all its bits are
            // compared.
            std::fill(data.begin(), data.end(), 0);
            std::fill(masks.begin(), masks.end(), 0);
            s.BB_MarkQueryPage(j, static_cast<int>(blk), page, data.data(), masks.data());
            // A page outside the block ends the checks for this block only; the scan goes on with
            // the next one.
            if (page < 0 || static_cast<uint32_t>(page) >= m_geo.pages_per_blk) break;
            for (uint32_t w = 0; w < words; ++w) {
                uint16_t m = 0;
                for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk)
                    if ((active & (1u << sk)) != 0 &&
                        ((BusWord(sk, blk, static_cast<uint32_t>(page), w) ^ data[w]) & ~masks[w] & 0xFFFFu) != 0)
                        m |= static_cast<uint16_t>(1u << sk);
                // Holds a socket mask per bus word, not data. For example, bus word 0xFF00 against
                // data 0x00FF with mask 0xFF00 leaves 0x00FF, so that socket's bit is set.
                results[w] = m;
            }
            const uint32_t r = s.BB_MarkAnalyzePageResult(j, static_cast<int>(blk), results.data());
            // The high byte of the low 16 bits is a socket mask: r = 0x0200 names socket 1 and
            // ends the whole scan if that socket is active, but has no effect when only socket 0
            // is.
            if (((r >> 8) & 0xFFu) & active) return;
        }
    }
}

std::vector<uint8_t> SchemeKit::Scan() {
    BadBlockMgr& s = *m_scheme;
    std::vector<uint8_t> info(m_geo.dev_blocks, 0);
    const uint8_t active = m_board->ActiveMask();
    (void)s.BB_InitialHandleBBMark();
    uint32_t detection = 0;
    m_host.SFValueGet("bad block detection", &detection);
    const BBMARK_STYLE_E style = detection != 0 ? s.BB_QueryStyle() : BBMARK_DEFAULT;
    if (style != BBMARK_DEFAULT) {
        if (style == BBMARK_TABLE) ScanTableStyle();
        else ScanPageCheckStyle(active);
        if (s.BB_GetBadBlockInfo(info.data())) {
            // Only four sockets exist, so the upper bits of the scheme's answer are dropped before
            // PowerUp() treats the byte as a socket mask.
            for (uint8_t& b : info) b &= 0x0F;
            return info;
        }
        if (detection < 2) {
            m_host.SocketFailReport(AlgorithmTypes::DEV_OP_BADBLOCK, active, 0, 0);
            std::fill(info.begin(), info.end(), 0);
            return info;
        }
        // The style that answered false may have written into the buffer already, and the default
        // scan ORs its verdicts in, so leftovers would appear as bad blocks.
        std::fill(info.begin(), info.end(), 0);
    }
    // A mark on either of the first two pages is enough, since the verdicts are ORed; a one-page
    // block is judged on page 0 alone.
    for (uint32_t blk = 0; blk < m_geo.dev_blocks; ++blk)
        for (uint32_t page = 0; page < 2 && page < m_geo.pages_per_blk; ++page)
            info[blk] |= MarkVerdict(blk, page, active);
    return info;
}

PowerUpResult SchemeKit::ScanPowerUp() { return PowerUp(Scan()); }

SchemeKit::Erased SchemeKit::Erase() {
    BadBlockMgr& s = *m_scheme;
    Erased out;
    const uint8_t active = m_board->ActiveMask();
    const uint32_t n = s.NumBlocksProgGet();
    if (s.NeedBBMStyleErase()) {
        for (uint32_t l = 0; l < n; ++l) {
            if (m_host.SectorEnableGet(SECTOR_OP_ERASE, l) == 0) continue;
            // Preset to the logical number, so a socket entry the translation leaves alone maps to
            // the same physical block.
            uint32_t phys[MAX_SOCKET_NUM] = {l, l, l, l};
            s.BlockNumTranslate(l, phys);
            for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
                if ((active & (1u << sk)) == 0 || phys[sk] >= m_geo.dev_blocks) continue;
                m_chips.Erase(sk, phys[sk]);
                out.blocks[sk].push_back(phys[sk]);
            }
        }
        return out;
    }
    for (uint32_t b = 0; b < m_geo.dev_blocks; ++b) {
        // The host's selection is consulted only for blocks below n; those from n on are erased
        // without asking.
        if (b < n && m_host.SectorEnableGet(SECTOR_OP_ERASE, b) == 0) continue;
        for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
            if ((active & (1u << sk)) == 0) continue;
            // Skipping blocks known to be bad on this socket keeps their marks in the chips for a
            // later Scan(). Before the first PowerUp() m_info is empty, so no block is held back
            // here.
            if (b < m_info.size() && (m_info[b] & (1u << sk)) != 0) continue;
            m_chips.Erase(sk, b);
            out.blocks[sk].push_back(b);
        }
    }
    return out;
}

std::vector<SchemeKit::PreProg> SchemeKit::PreProgBlocks() {
    BadBlockMgr& s = *m_scheme;
    std::vector<PreProg> out;
    const uint32_t n = s.GetNumBlocksPreProg();
    for (uint32_t i = 0; i < n && i < m_geo.dev_blocks; ++i) {
        PreProg pp{};
        // Preset so that a socket the scheme does not fill in counts as having no block, instead
        // of pointing at block 0.
        for (uint32_t& p : pp.phys) p = BadBlockMgr::kNoBlock;
        pp.logical = s.GetPreProgBlock(i, pp.phys);
        out.push_back(pp);
    }
    return out;
}

Layout SchemeKit::ProgramChips() {
    Layout layout = Program();
    for (const BlockPlacement& bp : layout.blocks) {
        for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
            if ((layout.liveSockets & (1u << sk)) == 0 || bp.phys[sk] >= m_geo.dev_blocks) continue;
            for (uint32_t p = 0; p < m_geo.pages_per_blk; ++p)
                if (!bp.pages[sk][p].empty()) m_chips.Program(sk, bp.phys[sk], p, bp.pages[sk][p]);
        }
    }
    const uint32_t pageBytes = m_geo.PageBytes();
    for (const PreProg& pp : PreProgBlocks()) {
        for (uint32_t p = 0; p < m_geo.pages_per_blk; ++p) {
            std::vector<uint8_t> bytes(pageBytes, 0xFF);
            // The byte offset of the page in the image: logical block 2, page 1, with 4 pages per
            // block and 36-byte pages starts at (2 * 4 + 1) * 36 = 324. The size check below
            // matters because a test may replace the image with a shorter one; a page that does
            // not fit whole stays 0xFF, and programming that changes no bits.
            const size_t at = (static_cast<size_t>(pp.logical) * m_geo.pages_per_blk + p) * pageBytes;
            if (pp.logical < m_geo.image_blocks && at + pageBytes <= m_host.image.size())
                std::copy(m_host.image.begin() + at, m_host.image.begin() + at + pageBytes, bytes.begin());
            for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk)
                if ((layout.liveSockets & (1u << sk)) != 0 && pp.phys[sk] < m_geo.dev_blocks)
                    m_chips.Program(sk, pp.phys[sk], p, bytes);
        }
    }
    return layout;
}

// ---- KitChips ----

namespace {
// Page takes bits 0-23, block 24-55 and socket 56 up, so socket 1, block 2, page 3 becomes
// 0x0100000002000003. Keys stay distinct only while page numbers are below 2^24.
uint64_t PageKey(int socket, uint32_t blk, uint32_t page) {
    return (static_cast<uint64_t>(socket) << 56) | (static_cast<uint64_t>(blk) << 24) | page;
}
}  // namespace

std::vector<uint8_t>& KitChips::Page(int socket, uint32_t blk, uint32_t page) {
    // operator[] creates the entry, and an empty vector marks it as new. References into a
    // std::map survive later insertions, so the result stays valid until Erase() removes the page.
    std::vector<uint8_t>& p = m_pages[PageKey(socket, blk, page)];
    if (p.empty()) p.assign(m_geo.PageBytes(), 0xFF);
    return p;
}

// Looks up without creating, so reading an untouched page does not add it to the map. Null means
// erased.
const std::vector<uint8_t>* KitChips::Find(int socket, uint32_t blk, uint32_t page) const {
    auto it = m_pages.find(PageKey(socket, blk, page));
    return it == m_pages.end() ? nullptr : &it->second;
}

uint16_t KitChips::Word(int socket, uint32_t blk, uint32_t page, uint32_t w) const {
    const std::vector<uint8_t>* p = Find(socket, blk, page);
    if (m_geo.word_bits == 16) {
        // Absent pages and words past the page end both read as erased. Otherwise the even byte is
        // the high half: bytes 0x12, 0x34 give 0x1234.
        if (p == nullptr || 2 * static_cast<size_t>(w) + 1 >= p->size()) return 0xFFFF;
        return static_cast<uint16_t>((*p)[2 * w] << 8 | (*p)[2 * w + 1]);
    }
    if (p == nullptr || w >= p->size()) return 0xFF;
    return (*p)[w];
}

bool KitChips::Programmed(int socket, uint32_t blk) const {
    for (uint32_t pg = 0; pg < m_geo.pages_per_blk; ++pg) {
        const std::vector<uint8_t>* p = Find(socket, blk, pg);
        if (p == nullptr) continue;
        // The contents decide, not the presence of the page, because Page() also stores pages that
        // are still all 0xFF.
        for (uint8_t b : *p)
            if (b != 0xFF) return true;
    }
    return false;
}

void KitChips::Erase(int socket, uint32_t blk) {
    // Dropping the entries is the erase, since a missing page reads as 0xFF. Marks set by
    // MarkBad() go with them.
    for (uint32_t pg = 0; pg < m_geo.pages_per_blk; ++pg) m_pages.erase(PageKey(socket, blk, pg));
}

void KitChips::MarkBad(int socket, uint32_t blk, uint32_t spareWord, uint16_t value,
                       const std::vector<uint32_t>& pages) {
    const uint32_t wb = m_geo.word_bits / 8u;
    const size_t at = static_cast<size_t>(wb) * (m_geo.page_size + spareWord);
    for (uint32_t pg : pages) {
        // Assigns the value outright, unlike Program(), so it can also raise bits. The spare word
        // is counted from the end of the main area: on a 16-bit bus with page_size 32, spare word
        // 1 is at byte 2 * 33 = 66. A position past the page is skipped.
        std::vector<uint8_t>& p = Page(socket, blk, pg);
        if (at + wb > p.size()) continue;
        if (wb == 2) {
            p[at] = static_cast<uint8_t>(value >> 8);
            p[at + 1] = static_cast<uint8_t>(value);
        } else {
            p[at] = static_cast<uint8_t>(value);
        }
    }
}

void KitChips::Program(int socket, uint32_t blk, uint32_t page, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t>& p = Page(socket, blk, page);
    const size_t n = std::min(bytes.size(), p.size());
    // ANDing models cells that can only be cleared: 0xF0 programmed with 0x3C becomes 0x30. Bytes
    // past the end of the page are dropped, and a short input leaves the rest of the page as it
    // was.
    for (size_t i = 0; i < n; ++i) p[i] &= bytes[i];
}

std::string CheckLayout(const Layout& layout, const std::vector<uint8_t>& info, uint32_t devBlocks,
                        bool avoidsBadBlocks) {
    for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
        if ((layout.liveSockets & (1u << sk)) == 0) continue;
        // Fresh for each socket, because the same physical number on two sockets means two
        // different chips.
        std::map<uint32_t, uint32_t> owner;  // physical block -> logical block
        for (const BlockPlacement& bp : layout.blocks) {
            // The no-block answer has to be filtered out before the range check, which is meant
            // for real block numbers.
            if (!bp.carries[sk] || bp.phys[sk] == BadBlockMgr::kNoBlock) continue;
            const uint32_t phys = bp.phys[sk];
            std::ostringstream where;
            where << "socket " << sk << ", logical " << bp.logical << " -> physical " << phys;
            if (phys >= devBlocks) return where.str() + ": at or beyond the device end";
            if (avoidsBadBlocks && phys < info.size() && (info[phys] & (1u << sk)) != 0)
                return where.str() + ": a bad block";
            // emplace does not replace an existing entry, so on a clash `ins.first` still names
            // the earlier logical block, giving a message such as "socket 1, logical 7 -> physical
            // 9: also holds logical 4".
            auto ins = owner.emplace(phys, bp.logical);
            if (!ins.second) {
                where << ": also holds logical " << ins.first->second;
                return where.str();
            }
        }
    }
    return "";
}

uint32_t PatternGen::Next() {
    // xorshift32
    uint32_t x = m_state;
    // Shifts and XORs cannot leave state 0, and the + 1 in the constructor makes seed 0 start at
    // 1. From state 1 the steps give 0x2001, 0x2001 and 0x42021, so the first value is 270369.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_state = x;
    return x;
}

}  // namespace bbmtest
