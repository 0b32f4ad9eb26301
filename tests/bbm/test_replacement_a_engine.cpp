// "File System style", "Samsung Windows CE style", "Motorola NAND" and
// "Samsung PocketMory Filesystem" end to end on the simulated programmer: chosen by id, power-up with different
// factory-bad blocks on the four sockets, erase, program, verify, read back
// and power-down; the image lands on each socket's own blocks and the
// generated table page on its own block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/pocketmory_params.h"
#include "tests/engine/scheme_job.h"

namespace {

using rig::Range;

constexpr uint32_t kPage = rig::kJobPage;
constexpr uint32_t kPages = 64;
constexpr uint32_t kBlockBytes = rig::kJobBlock;
constexpr uint32_t kBlocks = 16;

struct Case {
    const char* name;
    uint32_t id;
    rig::Params params;
    size_t imageBytes;                  // the file the host holds
    std::vector<uint32_t> blankBlocks;  // blocks of the file left all 0xFF
    std::vector<uint32_t> bad[4];
    std::vector<uint32_t> dataBlocks;  // logical blocks carrying image pages
    // The image page that logical page (l, p) carries.
    std::function<size_t(uint32_t l, uint32_t p)> imagePage;
    uint32_t tableBlock;  // logical block whose page `tablePage` is generated
    uint32_t tablePage;
    // Checks that page on socket s (its bytes, the socket's bad blocks).
    std::function<void(const uint8_t* page, int s)> checkTable;
};

size_t Linear(uint32_t l, uint32_t p) { return size_t{l} * kPages + p; }

rig::Params PocketMory() {
    return bbmtest::PocketMoryParams({{1, 2, 4, 6, 10, 11, 13}, {1, 3, 5, 9, 10, 12, 15}, {1, 1, 2, 2, 0, 0, 2}, 0});
}

// clang-format off
const Case kCases[] = {
    // Reserve 12..15; socket 1 loses reserve block 12, socket 2 two reserve
    // blocks, socket 3 block 5.
    {"File System style", 11, {}, 12 * size_t{kBlockBytes}, {}, {{3}, {12, 7}, {13, 14, 2}, {5}}, Range(0, 12), Linear, 0, 0,
     [](const uint8_t* page, int s) {
         // {bad, replacement} entries from byte 8, ascending bad blocks.
         const std::vector<std::vector<uint8_t>> want = {
             {3, 0, 12, 0, 0xFF}, {7, 0, 13, 0, 12, 0, 14, 0, 0xFF}, {2, 0, 12, 0, 13, 0, 15, 0, 14, 0, 16, 0, 0xFF},
             {5, 0, 12, 0, 0xFF}};
         EXPECT_EQ(std::vector<uint8_t>(page + 8, page + 8 + want[s].size()), want[s]);
     }},
    // T = 11 holds the BBFI in the highest good block; the image is 11
    // blocks and one page.
    {"Samsung Windows CE style", 16, {}, (11 * size_t{kPages} + 1) * kPage, {}, {{3}, {15}, {2, 14}, {}}, Range(0, 11),
     [](uint32_t l, uint32_t p) { return size_t{l} * kPages + p + 1; }, 11, 1,
     [](const uint8_t* page, int s) {
         // V[0] = the count, V[j + 1] = the entry of block j.
         const uint32_t count[4] = {1, 2, 3, 0};
         EXPECT_EQ(page[0] | page[1] << 8, count[s]);
         if (s == 0) { EXPECT_EQ(page[8] | page[9] << 8, 14); }  // block 3 -> 14
     }},
    // Data 0..6, reserve 7..15, tables (logical 7..11) in the five highest
    // good blocks.
    {"Motorola NAND", 174, {}, kBlocks * size_t{kBlockBytes}, {}, {{3}, {15}, {2, 5}, {7}}, Range(0, 7), Linear, 11, 0,
     [](const uint8_t* page, int s) {
         // BBM entries: the replacement's index in the reserve.
         const std::vector<std::pair<uint32_t, uint32_t>> want[4] = {
             {{3, 0}, {2, 0xFFFF}}, {{3, 0xFFFF}}, {{2, 0}, {5, 1}}, {{3, 0xFFFF}}};
         for (const auto& e : want[s]) EXPECT_EQ(page[2 * e.first] | page[2 * e.first + 1] << 8, e.second);
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(page) + kPage - 4, 4), "m1Bb");
     }},
    // Partitions 1..7 at 1, 2, 4, 6, 10, 11, 13 (reserve 11..12, context
    // block 10); bad blocks of partitions 4 and 7 take reserve entries,
    // the reserve's own pages are blank.
    {"Samsung PocketMory Filesystem", 111, PocketMory(), kBlocks * size_t{kBlockBytes}, {11, 12},
     {{7}, {14}, {12}, {}}, {0, 1, 2, 4, 5, 6, 7, 13, 14}, Linear, 10, 0,
     [](const uint8_t* page, int s) {
         // The context: bank 0, the count of bad blocks, the list.
         const uint32_t count[4] = {1, 1, 1, 0};
         const uint32_t entry0[4] = {7, 14, 0, 0};
         EXPECT_EQ(page[0] | page[1] << 8 | page[2] << 16 | page[3] << 24, 0);
         EXPECT_EQ(page[144] | page[145] << 8, count[s]);
         EXPECT_EQ(page[152] | page[153] << 8, entry0[s]);
         if (s == 2) { EXPECT_EQ(page[154] | page[155] << 8, 0xFFFF); }
         EXPECT_EQ(page[2048 + 8], 0x00);
     }},
};
// clang-format on

void RunJob(const Case& c) {
    SCOPED_TRACE(c.name);
    rig::Rig r(rig::PageEngine(kBlocks));
    std::vector<uint8_t> file = rig::PatternBytes(c.imageBytes, 77u);
    for (uint32_t b : c.blankBlocks)
        std::fill(file.begin() + size_t{b} * kBlockBytes, file.begin() + size_t{b + 1} * kBlockBytes, 0xFF);
    r.host.SetImage(file);
    // The window covers the device, 0xFF past the file.
    std::vector<uint8_t> img(kBlocks * size_t{kBlockBytes}, 0xFF);
    std::copy(file.begin(), file.end(), img.begin());
    ASSERT_NO_FATAL_FAILURE(rig::StartJob(r, c.id, c.params, c.bad));
    BadBlockMgr* scheme = r.e->m_bb_mgr_p;
    ASSERT_NE(scheme, nullptr);
    rig::EraseProgramVerify(r, img, {{0, kBlocks}});

    uint8_t page[kPage];
    uint32_t tablePhys[4] = {0, 0, 0, 0};
    scheme->BlockNumTranslate(c.tableBlock, tablePhys);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "socket " << s);
        for (uint32_t l : c.dataBlocks) {
            const rig::PageSource want = [&](uint32_t p) -> const uint8_t* {
                if (l == 0 && p == 0 && c.tableBlock == 0) return nullptr;  // the map page
                return img.data() + c.imagePage(l, p) * kPage;
            };
            ASSERT_NO_FATAL_FAILURE(rig::ExpectImageBlock(r, *scheme, s, l, want));
        }
        EXPECT_EQ(std::count(c.bad[s].begin(), c.bad[s].end(), tablePhys[s]), 0);
        r.sim.Chip(s).CopyPage(tablePhys[s] * kPages + c.tablePage, page);
        c.checkTable(page, s);
        // Read back: every logical block lands at its own window position.
        std::vector<uint8_t> back;
        ASSERT_NO_FATAL_FAILURE(rig::ReadBack(r, s, back, img.size(), {{0, scheme->NumBlocksReadGet()}}));
        for (uint32_t l : c.dataBlocks)
            for (uint32_t p = 1; p < kPages; p += 21)
                EXPECT_EQ(
                    std::memcmp(back.data() + Linear(l, p) * kPage, img.data() + c.imagePage(l, p) * kPage, kPage), 0)
                    << "read back logical " << l << " page " << p;
    }
    rig::PowerDownClean(r);
}

TEST(ReplacementEngine, EraseProgramVerifyReadOnFourSockets) {
    for (const Case& c : kCases) RunJob(c);
}

}  // namespace
