// The zone, boot-area, read-back, table-block and table-page schemes end to
// end on the simulated programmer with 2,048-block chips: four sockets with
// different factory-bad blocks, erase, program, verify, a read of every
// socket, and each chip compared block by block with where the scheme's
// rules put every logical block (worked out here from the bad-block lists).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "tests/engine/scheme_job.h"

using rig::Rig;

namespace {

constexpr uint32_t kBlocks = 2048;
constexpr uint32_t kPage = sim::kPageBytes;  // 2,112
constexpr uint32_t kPages = 64;
constexpr uint32_t kBlockBytes = kPages * kPage;
constexpr uint32_t kNo = 0xFFFFFFFFu;

using Lists = std::array<std::vector<uint32_t>, 4>;
using Page = std::vector<uint8_t>;

bool Listed(const std::vector<uint32_t>& bad, uint32_t b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }

// The (k + 1)-th good block counting upwards from `from` (k from 0).
uint32_t UpGood(const std::vector<uint32_t>& bad, uint32_t from, uint32_t k) {
    for (uint32_t b = from; b < kBlocks; ++b)
        if (!Listed(bad, b) && k-- == 0) return b;
    return kNo;
}
// The (k + 1)-th good block counting downwards from `from`, not below `low`.
uint32_t DownGood(const std::vector<uint32_t>& bad, uint32_t from, uint32_t k, uint32_t low) {
    for (uint32_t b = from + 1; b-- > low;)
        if (!Listed(bad, b) && k-- == 0) return b;
    return kNo;
}

// An image of `n` blocks whose pages carry no bad-block mark at spare bytes
// 0 and 53.
std::vector<uint8_t> MakeImage(uint32_t n, uint32_t seed) {
    std::vector<uint8_t> img = rig::NoiseImage(n, seed * 2654435761u + 7u);
    for (size_t p = 0; p < img.size() / kPage; ++p) img[p * kPage + 2048] = img[p * kPage + 2048 + 53] = 0xFF;
    return img;
}

// CRC-32/BZIP2 bit by bit.
uint32_t Bzip2(const uint8_t* d, size_t n) {
    uint32_t r = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        r ^= uint32_t{d[i]} << 24;
        for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    }
    return ~r;
}

struct Case {
    const char* what;
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> params;
    Lists bad;
    std::vector<std::pair<uint32_t, uint32_t>> windows;  // (first logical block, blocks)
    // Where logical block l lands on socket s (kNo: nowhere).
    std::function<uint32_t(int s, uint32_t l)> place;
    // A page the scheme generates instead of the image's (false: the image's).
    std::function<bool(int s, uint32_t l, uint32_t p, Page& page)> generated = nullptr;
    uint32_t imageBlocks = kBlocks;  // the device table's image size
    // Blocks marked at spare byte 53 only (pages 0 and 1), per socket.
    Lists markAt53 = {};
    uint32_t readBlocks = 4;
};

Page Erased() { return Page(kPage, 0xFF); }

// The zones: 21 (zone 0 one block longer) and 54.
uint32_t ZonePlace(const std::vector<uint32_t>& bad, uint32_t l, uint32_t extra) {
    uint32_t zone = 0, offset = l;
    if (l >= 1000 + extra) {
        zone = (l - extra) / 1000;
        offset = l - extra - 1000 * zone;
    }
    return UpGood(bad, 1024 * zone, offset);
}

// The Techsonic table page of a socket.
Page ModePage(const std::vector<uint32_t>& bad, bool mode5) {
    Page pg = Erased();
    const char* sig = mode5 ? "NAND002GMODE5" : "NAND128MMODE4";
    std::memcpy(pg.data(), sig, 13);
    pg[13] = 0x00;
    const uint32_t n = static_cast<uint32_t>(bad.size()) + 1;
    size_t at = 16;
    pg[at++] = static_cast<uint8_t>(n);
    if (mode5) pg[at++] = static_cast<uint8_t>(n >> 8);
    pg[at++] = 0x00;
    pg[at++] = 0x00;
    for (uint32_t b : bad) {
        pg[at++] = static_cast<uint8_t>(b);
        pg[at++] = static_cast<uint8_t>(b >> 8);
    }
    return pg;
}

// The PalmOne table page of a socket.
Page PalmPage(const std::vector<uint32_t>& bad) {
    Page pg = Erased();
    auto le32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) pg[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    const uint8_t head[4] = {0xCE, 0xFA, 0xAD, 0xBA}, tail[4] = {0xAF, 0xDE, 0xFE, 0xCA};
    std::memcpy(pg.data(), head, 4);
    le32(4, static_cast<uint32_t>(bad.size()));
    size_t at = 8;
    for (uint32_t b : bad) {
        le32(at, b);
        at += 4;
    }
    std::memcpy(pg.data() + at, tail, 4);
    const uint32_t last = uint32_t{pg[2044]} << 24 | uint32_t{pg[2045]} << 16 | uint32_t{pg[2046]} << 8 | pg[2047];
    le32(2049, Bzip2(pg.data(), 2044) ^ last);
    return pg;
}

// Every socket's chip, block by block: the logical block the rules put
// there, page by page (the image's or the scheme's page), or erased; the
// factory-bad blocks are left as they were.
void ExpectChips(Rig& r, const Case& c, const std::vector<std::vector<uint8_t>>& images) {
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "socket " << s);
        std::map<uint32_t, std::pair<size_t, uint32_t>> holds;  // physical -> (window, logical)
        for (size_t w = 0; w < c.windows.size(); ++w)
            for (uint32_t l = c.windows[w].first; l < c.windows[w].first + c.windows[w].second; ++l) {
                const uint32_t b = c.place(s, l);
                if (b == kNo) continue;
                ASSERT_EQ(holds.count(b), 0u) << "two logical blocks on block " << b;
                holds[b] = {w, l};
            }
        for (uint32_t b = 0; b < kBlocks; ++b) {
            if (Listed(c.bad[s], b) || Listed(c.markAt53[s], b)) {
                ASSERT_EQ(holds.count(b), 0u) << "data on the bad block " << b;
                continue;
            }
            auto it = holds.find(b);
            if (it == holds.end()) {
                for (uint32_t p = 0; p < kPages; ++p) {
                    const uint8_t* got = r.sim.Chip(s).Page(b * kPages + p);
                    ASSERT_TRUE(got == nullptr || std::all_of(got, got + kPage, [](uint8_t v) { return v == 0xFF; }))
                        << "block " << b << " page " << p << " not erased";
                }
                continue;
            }
            for (uint32_t p = 0; p < kPages; ++p) {
                const uint8_t* got = r.sim.Chip(s).Page(b * kPages + p);
                Page want = Erased();
                const uint32_t l = it->second.second;
                if (!c.generated || !c.generated(s, l, p, want)) {
                    const size_t off = size_t{l - c.windows[it->second.first].first} * kBlockBytes + size_t{p} * kPage;
                    want.assign(images[it->second.first].begin() + off, images[it->second.first].begin() + off + kPage);
                }
                if (got == nullptr) {
                    ASSERT_EQ(want, Erased()) << "block " << b << " page " << p << " erased";
                } else {
                    ASSERT_EQ(Page(got, got + kPage), want) << "block " << b << " page " << p;
                }
            }
        }
    }
}

// A read of every socket over the first blocks of each window (`readBlocks`
// at most): the pages the rules put there, untouched (0x5A) where read
// leaves a page out.
void ExpectReads(Rig& r, const Case& c, const std::vector<std::vector<uint8_t>>& images) {
    for (size_t w = 0; w < c.windows.size(); ++w) {
        const uint32_t first = c.windows[w].first, n = std::min(c.windows[w].second, c.readBlocks);
        // Read walks the blocks below the scheme's read count only.
        if (first >= r.e->m_bb_mgr_p->NumBlocksReadGet()) continue;
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(testing::Message() << "read of socket " << s << " from logical " << first);
            std::vector<uint8_t> buf(size_t{n} * kBlockBytes, 0x5A);
            ImagePageInfo win = rig::OffsetWindow(buf, first);
            r.SetReadSocket(s);
            ASSERT_EQ(r.e->Read(win), 0);
            for (uint32_t l = first; l < first + n; ++l) {
                const bool read = c.place(s, l) != kNo;
                for (uint32_t p = 0; p < kPages; ++p) {
                    const size_t off = size_t{l - first} * kBlockBytes + size_t{p} * kPage;
                    Page want(kPage, 0x5A);
                    if (read && (!c.generated || !c.generated(s, l, p, want)))
                        want.assign(images[w].begin() + off, images[w].begin() + off + kPage);
                    ASSERT_EQ(Page(buf.begin() + off, buf.begin() + off + kPage), want)
                        << "logical " << l << " page " << p;
                }
            }
        }
    }
}

void RunCase(const Case& c) {
    SCOPED_TRACE(c.what);
    Rig r(rig::PageEngine(kBlocks, 40));  // the page engine: the fast road
    r.host.SetCallLog(false);
    devtable::Put32(r.tables.ap.bytes, 4, c.imageBlocks);
    rig::ChooseScheme(r, c.id, c.params);
    for (int s = 0; s < 4; ++s) {
        for (uint32_t b : c.bad[s]) r.sim.Chip(s).MarkFactoryBad(b);
        for (uint32_t b : c.markAt53[s]) {
            Page pg = Erased();
            pg[2048 + 53] = 0x00;
            for (uint32_t p = 0; p < 2; ++p) r.sim.Chip(s).SetPage(b * kPages + p, pg.data());
        }
    }
    r.Up();
    for (int s = 0; s < 4; ++s) {
        for (uint32_t b : c.bad[s]) EXPECT_TRUE(r.e->IsBlockBad(static_cast<uint32_t>(s), b)) << s << " " << b;
        for (uint32_t b : c.markAt53[s]) EXPECT_TRUE(r.e->IsBlockBad(static_cast<uint32_t>(s), b)) << s << " " << b;
    }
    ASSERT_TRUE(r.host.Failures().empty());
    ASSERT_EQ(r.e->Erase(), 0);
    std::vector<std::vector<uint8_t>> images;
    for (size_t w = 0; w < c.windows.size(); ++w) images.push_back(MakeImage(c.windows[w].second, c.id + uint32_t(w)));
    for (size_t w = 0; w < c.windows.size(); ++w) {
        ImagePageInfo win = rig::OffsetWindow(images[w], c.windows[w].first);
        ASSERT_EQ(r.e->Program(win), 0);
        ASSERT_EQ(r.e->Verify(win), 0);
    }
    EXPECT_TRUE(r.host.Failures().empty());
    ExpectChips(r, c, images);
    ExpectReads(r, c, images);
    r.e->PowerDown();
    EXPECT_TRUE(r.host.Failures().empty());
    EXPECT_TRUE(r.host.Faults().empty());
    EXPECT_EQ(r.host.CheckGuards(), 0u);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(r.sim.Chip(s).ErrorCount(), 0u) << "protocol errors on socket " << s;
}

// Four sockets with different bad blocks, the same for most schemes.
const Lists kBad = {{{3}, {1000, 1024}, {5, 6, 700}, {}}};

}  // namespace

TEST(SkipLayoutOps, Zones) {
    // Socket 0's block 1001 carries its mark at spare byte 53 only, where
    // "Bad Block Marker Offset" 1 tells the engine to look.
    Case c{"21, mark at spare byte 53",
           21,
           {{"Bad Block Marker Offset", 1}},
           kBad,
           {{0, 4}, {999, 4}},
           [&](int s, uint32_t l) {
               std::vector<uint32_t> bad = kBad[s];
               if (s == 0) bad.push_back(1001);
               return ZonePlace(bad, l, 1);
           }};
    c.markAt53 = {{{1001}, {}, {}, {}}};
    RunCase(c);
    RunCase(Case{"54", 54, {}, kBad, {{0, 4}, {998, 4}}, [](int s, uint32_t l) { return ZonePlace(kBad[s], l, 0); }});
}

TEST(SkipLayoutOps, BootAreaReplacement) {
    const Lists bad = {{{5}, {3, 7, 511}, {500, 2000}, {4, 5, 6}}};
    auto place = [bad](int s, uint32_t l) {
        if (!Listed(bad[s], l)) return l;
        uint32_t below = 0;  // the place of l in the ascending list
        for (uint32_t b : bad[s]) below += b < l ? 1 : 0;
        return DownGood(bad[s], 511, below, 480);
    };
    for (uint32_t id : {127u, 169u}) {
        Case c{id == 127 ? "127" : "169", id, {}, bad, {{0, 8}, {476, 4}}, place};
        RunCase(c);
    }
}

TEST(SkipLayoutOps, ReadBackWindow) {
    // Same positions, chip blocks 4 .. 8: the blocks bad on any socket are
    // neither written nor read on any socket.
    const Lists bad = {{{6}, {}, {3}, {}}};
    auto inWindow = [](uint32_t l) { return l >= 4 && l < 9; };
    Case same{"140, same positions",
              140,
              {{"BBM RB: Read Chip Blocks From", 4}, {"BBM RB: Total Read Blocks", 5}},
              bad,
              {{0, 12}},
              [&](int, uint32_t l) { return inWindow(l) && l != 6 ? l : kNo; }};
    same.readBlocks = 10;
    RunCase(same);
    // Moved: chip blocks 100 .. 102 into image blocks 0 .. 2; chip block 101
    // is bad on socket 1.
    const Lists bad2 = {{{}, {101}, {}, {}}};
    Case moved{
        "140, moved",
        140,
        {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 3}},
        bad2,
        {{0, 3}},
        [](int, uint32_t l) { return l == 1 ? kNo : 100 + l; }};
    RunCase(moved);
}

TEST(SkipLayoutOps, TechsonicTableBlock) {
    const Lists bad = {{{1}, {2, 3}, {}, {700}}};
    Case m4{"53",
            53,
            {},
            bad,
            {{0, 3}, {2008, 1}},
            [bad](int s, uint32_t l) { return UpGood(bad[s], 0, l == 2008 ? 0 : l + 1); },
            [bad](int s, uint32_t l, uint32_t, Page& pg) {
                if (l != 2008) return false;
                pg = ModePage(bad[s], false);
                return true;
            }};
    RunCase(m4);
    // 100 image blocks: the table is logical block 99.
    Case m5{"72, 100 image blocks",
            72,
            {},
            bad,
            {{0, 3}, {97, 3}},
            [bad](int s, uint32_t l) { return UpGood(bad[s], 0, l == 99 ? 0 : l + 1); },
            [bad](int s, uint32_t l, uint32_t, Page& pg) {
                if (l != 99) return false;
                pg = ModePage(bad[s], true);
                return true;
            }};
    m5.imageBlocks = 100;
    RunCase(m5);
}

TEST(SkipLayoutOps, PalmOneTablePage) {
    const Lists bad = {{{1}, {700}, {1, 700}, {}}};
    Case c{"39",
           39,
           {},
           bad,
           {{0, 3}},
           [bad](int s, uint32_t l) { return UpGood(bad[s], 0, l); },
           [bad](int s, uint32_t l, uint32_t p, Page& pg) {
               if (l != 0 || p != 15) return false;
               pg = PalmPage(bad[s]);
               return true;
           }};
    RunCase(c);
}

TEST(SkipLayoutOps, TechsonicSocketWithoutAPositionFailsAlone) {
    // Socket 2 has exactly the 40 allowed bad blocks: with a full image its
    // last position (logical 2007, position 2008) has no good block left.
    // That socket fails when handed the block; the others take it at 2008.
    rig::Options o;
    o.blocks = kBlocks;
    o.maxBad = 40;
    Rig r(o);
    r.host.SetCallLog(false);
    r.host.SetParam("Bad block handling type", 53);
    for (uint32_t b = 100; b < 140; ++b) r.sim.Chip(2).MarkFactoryBad(b);
    r.Up();
    ASSERT_TRUE(r.host.Failures().empty());
    std::vector<uint8_t> img = MakeImage(1, 9);
    ImagePageInfo w = rig::OffsetWindow(img, 2007);
    EXPECT_EQ(r.e->Program(w), 0);
    ASSERT_EQ(r.host.Failures().size(), 1u);
    EXPECT_EQ(r.host.Failures()[0].dev_op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(r.host.Failures()[0].socket_mask, 0x4);
    EXPECT_TRUE(r.host.Errors().empty());
    for (int s : {0, 1, 3}) {
        const uint8_t* got = r.sim.Chip(s).Page(2008 * kPages + 3);
        ASSERT_NE(got, nullptr) << s;
        EXPECT_TRUE(std::equal(got, got + kPage, img.begin() + 3 * kPage)) << s;
    }
    EXPECT_EQ(r.sim.Chip(2).Page(2047 * kPages), nullptr);
}
