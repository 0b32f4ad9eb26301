#include "bbm/scheme_kit.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/ImagePageInfo.h"

namespace bbmtest {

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
    for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 251);
    m_host.imageSizeText = std::to_string(bytes);
}

SchemeKit::~SchemeKit() {
    Destroy();
    m_board.reset();
}

void SchemeKit::Destroy() {
    if (m_scheme != nullptr) {
        m_scheme->DeleteObj();
        m_scheme = nullptr;
    }
}

BadBlockMgr& SchemeKit::Build(uint32_t id) {
    m_host.values["Bad block handling type"] = id;
    return BuildFromParams(nullptr);
}

BadBlockMgr& SchemeKit::BuildFromParams(const char* paramName) {
    Destroy();
    BadBlockMgr::GetAllBBSchemes();
    BadBlockMgr::BB_SCHEME_PARAMS params = m_geo.Params(&m_host);
    m_scheme = BadBlockMgr::Construct(&params, paramName);
    if (m_scheme == nullptr) throw FlashProgError(ALGERR_GENERAL, 0, "scheme kit", "Initialization failed");
    m_markOffset = m_scheme->GetBadBlockMarkOffset();
    m_scheme->Initialize();
    m_scheme->NewImageDataNotify();
    return *m_scheme;
}

PowerUpResult SchemeKit::PowerUp(const std::vector<uint8_t>& info) {
    BadBlockMgr& s = *m_scheme;
    m_info = info;
    m_info.resize(m_geo.dev_blocks, 0);
    const size_t reportsBefore = m_host.failReports.size();

    int counts[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint32_t* lists[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<uint8_t> markPage(m_geo.PageBytes(), 0xFF);
    int markPages = 0;
    if (s.GetBlocksToMarkBad(counts, lists, markPage.data(), &markPages) != BLOCKS_TO_MARK_NONE) {
        const uint8_t active = m_board->ActiveMask();
        for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
            if ((active & (1u << sk)) == 0 || lists[sk] == nullptr) continue;
            for (int i = 0; i < counts[sk]; ++i)
                if (lists[sk][i] < m_geo.dev_blocks) m_info[lists[sk][i]] |= static_cast<uint8_t>(1u << sk);
        }
    }

    s.NewDevicesNotify();
    PowerUpResult result = PowerUpResult::Passed;
    for (uint32_t b = 0; b < m_geo.dev_blocks; ++b) {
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
    m_board->SetActiveMask(static_cast<uint8_t>(m_board->ActiveMask() & ~m_failed));
    return result;
}

Layout SchemeKit::Program() {
    BadBlockMgr& s = *m_scheme;
    Layout layout;
    layout.liveSockets = m_board->ActiveMask();

    std::vector<uint8_t>& image = m_host.image;
    ImagePageInfo ipi{};
    ipi.beg_data_p = image.empty() ? nullptr : image.data();
    ipi.end_data_p = image.empty() ? nullptr : image.data() + image.size() - 1;
    ipi.data_offset = 0;
    ipi.data_offset_hi = 0;
    ipi.first_blk = 0;
    ipi.num_blks = m_geo.image_blocks;
    ipi.stream_pos = ~static_cast<uint64_t>(0);

    const uint32_t pageBytes = m_geo.PageBytes();
    const uint32_t wordBytes = m_geo.word_bits / 8u;
    const uint32_t n = s.NumBlocksProgGet();
    for (uint32_t l = 0; l < n; ++l) {
        if (m_host.SectorEnableGet(SECTOR_OP_PROGRAM, l) == 0) continue;
        BlockPlacement bp;
        bp.logical = l;
        s.BlockNumTranslate(l, bp.phys);
        for (auto& pages : bp.pages) pages.resize(m_geo.pages_per_blk);
        bp.modes.resize(m_geo.pages_per_blk, BadBlockMgr::DATA_MODE_GANG);
        for (uint32_t p = 0; p < m_geo.pages_per_blk; ++p) {
            // Never copy more than a page holds, whatever the scheme answers.
            const uint32_t bytes = std::min(s.NumWordsProgPerPageGet(l, p) * wordBytes, pageBytes);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            uint8_t* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
            s.PageDataGet(l, p, mode, data, ipi);
            bp.modes[p] = mode;
            for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
                const uint8_t* buf = (mode == BadBlockMgr::DATA_MODE_GANG) ? data[0] : data[sk];
                if (buf == nullptr) continue;
                bp.pages[sk][p].assign(buf, buf + bytes);
                bp.carries[sk] = true;
            }
        }
        layout.blocks.push_back(std::move(bp));
    }
    return layout;
}

Layout SchemeKit::Read() { return Layout(); }

std::vector<uint8_t> SchemeKit::Scan() { return std::vector<uint8_t>(m_geo.dev_blocks, 0); }

PowerUpResult SchemeKit::ScanPowerUp() { return PowerUp(Scan()); }

SchemeKit::Erased SchemeKit::Erase() { return Erased(); }

Layout SchemeKit::ProgramChips() { return Program(); }

std::vector<SchemeKit::PreProg> SchemeKit::PreProgBlocks() { return {}; }

// ---- KitChips ----

namespace {
uint64_t PageKey(int socket, uint32_t blk, uint32_t page) {
    return (static_cast<uint64_t>(socket) << 56) | (static_cast<uint64_t>(blk) << 24) | page;
}
}  // namespace

std::vector<uint8_t>& KitChips::Page(int socket, uint32_t blk, uint32_t page) {
    std::vector<uint8_t>& p = m_pages[PageKey(socket, blk, page)];
    if (p.empty()) p.assign(m_geo.PageBytes(), 0xFF);
    return p;
}

const std::vector<uint8_t>* KitChips::Find(int socket, uint32_t blk, uint32_t page) const {
    auto it = m_pages.find(PageKey(socket, blk, page));
    return it == m_pages.end() ? nullptr : &it->second;
}

uint16_t KitChips::Word(int socket, uint32_t blk, uint32_t page, uint32_t w) const {
    const std::vector<uint8_t>* p = Find(socket, blk, page);
    if (m_geo.word_bits == 16) {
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
        for (uint8_t b : *p)
            if (b != 0xFF) return true;
    }
    return false;
}

void KitChips::Erase(int socket, uint32_t blk) {
    for (uint32_t pg = 0; pg < m_geo.pages_per_blk; ++pg) m_pages.erase(PageKey(socket, blk, pg));
}

void KitChips::MarkBad(int socket, uint32_t blk, uint32_t spareWord, uint16_t value,
                       const std::vector<uint32_t>& pages) {
    const uint32_t wb = m_geo.word_bits / 8u;
    const size_t at = static_cast<size_t>(wb) * (m_geo.page_size + spareWord);
    for (uint32_t pg : pages) {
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
    for (size_t i = 0; i < n; ++i) p[i] &= bytes[i];
}

std::string CheckLayout(const Layout& layout, const std::vector<uint8_t>& info, uint32_t devBlocks,
                        bool avoidsBadBlocks) {
    for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
        if ((layout.liveSockets & (1u << sk)) == 0) continue;
        std::map<uint32_t, uint32_t> owner;  // physical block -> logical block
        for (const BlockPlacement& bp : layout.blocks) {
            if (!bp.carries[sk]) continue;
            const uint32_t phys = bp.phys[sk];
            std::ostringstream where;
            where << "socket " << sk << ", logical " << bp.logical << " -> physical " << phys;
            if (phys >= devBlocks) return where.str() + ": at or beyond the device end";
            if (avoidsBadBlocks && phys < info.size() && (info[phys] & (1u << sk)) != 0)
                return where.str() + ": a bad block";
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
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_state = x;
    return x;
}

}  // namespace bbmtest
