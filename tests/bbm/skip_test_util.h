// Small helpers of the skip-style table scheme tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bbm/scheme_kit.h"
#include "platform/FlashProgAPI.h"

namespace skiptest {

// A power-up's bad-block info: (socket, blocks) pairs.
inline std::vector<uint8_t> Info(uint32_t blocks, std::initializer_list<std::pair<int, std::vector<uint32_t>>> bad) {
    std::vector<uint8_t> info(blocks, 0);
    for (const auto& sb : bad)
        for (uint32_t b : sb.second) info[b] |= static_cast<uint8_t>(1u << sb.first);
    return info;
}

// fn raises `code` with `text` from `file` (any line: errors whose line the
// scheme chose itself).
template <class F>
::testing::AssertionResult RaisesCode(F&& f, int code, const std::string& file, const std::string& text) {
    try {
        f();
    } catch (const FlashProgError& e) {
        if (e.Code() == code && e.File() == file && e.Text() == text) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "raised (" << e.Code() << ", " << e.Line() << ", \"" << e.File() << "\", \"" << e.Text() << "\")";
    }
    return ::testing::AssertionFailure() << "nothing raised";
}

// One page as the scheme hands it out for socket s.
struct PageOut {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    uint8_t* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    const uint8_t* For(int s) const { return mode == BadBlockMgr::DATA_MODE_GANG ? data[0] : data[s]; }
};

// PageDataGet over a window holding the kit's whole image.
inline PageOut PageGet(bbmtest::SchemeKit& kit, uint32_t blk, uint32_t page) {
    ImagePageInfo ipi{};
    std::vector<uint8_t>& img = kit.Image();
    ipi.beg_data_p = img.data();
    ipi.end_data_p = img.data() + img.size() - 1;
    ipi.first_blk = 0;
    ipi.num_blks = kit.Geo().image_blocks;
    ipi.stream_pos = ~static_cast<uint64_t>(0);
    PageOut out;
    kit.Scheme()->PageDataGet(blk, page, out.mode, out.data, ipi);
    return out;
}

// Where PageDataGetRead puts the page (a window holding the whole image).
inline const uint8_t* PageRead(bbmtest::SchemeKit& kit, uint32_t blk, uint32_t page) {
    ImagePageInfo ipi{};
    ipi.beg_data_p = kit.Image().data();
    ipi.end_data_p = kit.Image().data() + kit.Image().size() - 1;
    uint8_t* rd = nullptr;
    kit.Scheme()->PageDataGetRead(blk, page, rd, ipi);
    return rd;
}

inline std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) {
    return p == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(p, p + n);
}

// The image's own page.
inline std::vector<uint8_t> ImagePage(bbmtest::SchemeKit& kit, uint32_t blk, uint32_t page) {
    const size_t pb = kit.Geo().PageBytes();
    const size_t at = (static_cast<size_t>(blk) * kit.Geo().pages_per_blk + page) * pb;
    return std::vector<uint8_t>(kit.Image().begin() + at, kit.Image().begin() + at + pb);
}

inline std::vector<uint32_t> Translate(BadBlockMgr& s, uint32_t logical) {
    uint32_t phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    s.BlockNumTranslate(logical, phys);
    return std::vector<uint32_t>(phys, phys + MAX_SOCKET_NUM);
}

// The 2,048 + 64-byte page of the K9F2G08U0A on a device of `blocks` blocks.
inline bbmtest::Geometry K9Geometry(uint32_t blocks, uint32_t image, uint32_t pages, uint32_t maxBad) {
    bbmtest::Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = image;
    g.pages_per_blk = pages;
    g.blk_bad_max = maxBad;
    g.page_size = 2048;
    g.spare_words = 64;
    return g;
}

// Boot tables in the image's block N - 4 (N = dev_blocks), little-endian
// fields at table offset t (byte t up to 512, t + gap beyond); entries
// (flag, logical block), the rest of the 16 flag 255.
inline void BootTablePut(std::vector<uint8_t>& img, const bbmtest::Geometry& g, uint32_t gap,
                         const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    const size_t at = static_cast<size_t>(g.dev_blocks - 4) * g.pages_per_blk * g.PageBytes();
    if (img.size() < at + 1100) return;
    uint8_t* p = img.data() + at;
    auto put = [&](uint32_t t, uint32_t v) {
        const uint32_t b = t <= 512 ? t : t + gap;
        for (int i = 0; i < 4; ++i) p[b + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 0x400DB1B1u);  // B1 B1 0D 40
    for (uint32_t n = 0; n < 16; ++n) {
        const bool given = n < entries.size();
        put(96 + 48 * n + 4, given ? entries[n].first : 255);
        put(96 + 48 * n + 8, given ? entries[n].second : 0);
    }
}
// The i.MX31 table (entries naming logical blocks 2, 3 and, flag 255, 5).
inline void Mx31Image(std::vector<uint8_t>& img, const bbmtest::Geometry& g) {
    BootTablePut(img, g, 16, {{0, 2}, {0, 3}, {255, 5}});
}
// The i.MX51 structure: entries 3, 7, 12, then 0 (the BADT page in block 12,
// which starts "BADT").
inline void Mx51Image(std::vector<uint8_t>& img, const bbmtest::Geometry& g) {
    BootTablePut(img, g, 26, {{0, 3}, {0, 7}, {0, 12}, {0, 0}});
    const size_t badt = static_cast<size_t>(12) * g.pages_per_blk * g.PageBytes();
    if (img.size() > badt + 4) std::memcpy(img.data() + badt, "BADT", 4);
}
// Blocks N - M .. N - 3 erased: the SG layout has no place for them.
inline void SgImage(std::vector<uint8_t>& img, const bbmtest::Geometry& g) {
    const size_t block = static_cast<size_t>(g.pages_per_blk) * g.PageBytes();
    const size_t from = (g.dev_blocks - g.blk_bad_max) * block, to = (g.dev_blocks - 2) * block;
    if (img.size() >= to)
        std::fill(img.begin() + static_cast<std::ptrdiff_t>(from), img.begin() + static_cast<std::ptrdiff_t>(to), 0xFF);
}

}  // namespace skiptest
