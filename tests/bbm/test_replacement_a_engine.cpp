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
#include "tests/engine/stdnand_rig.h"

namespace {

constexpr uint32_t kPage = 2112;
constexpr uint32_t kPages = 64;
constexpr uint32_t kBlockBytes = kPages * kPage;
constexpr uint32_t kBlocks = 16;

// Pseudo-random main areas, erased spare areas (no page carries a mark).
std::vector<uint8_t> MakeImage(size_t bytes) {
    std::vector<uint8_t> img(bytes, 0xFF);
    uint32_t x = 77u;
    for (size_t i = 0; i < img.size(); ++i) {
        if (i % kPage >= 2048) continue;
        x = x * 1103515245u + 12345u;
        img[i] = static_cast<uint8_t>(x >> 16);
    }
    return img;
}

struct Case {
    const char* name;
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> params;
    size_t imageBytes;               // the file the host holds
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

std::vector<std::pair<std::string, uint32_t>> PocketMory() {
    return bbmtest::PocketMoryParams(
        {{1, 2, 4, 6, 10, 11, 13}, {1, 3, 5, 9, 10, 12, 15}, {1, 1, 2, 2, 0, 0, 2}, 0});
}

std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t b = from; b < to; ++b) v.push_back(b);
    return v;
}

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

ImagePageInfo Window(std::vector<uint8_t>& img, uint32_t blocks) {
    ImagePageInfo w{};
    w.beg_data_p = img.data();
    w.end_data_p = img.data() + size_t{blocks} * kBlockBytes - 1;
    w.num_blks = blocks;
    w.stream_pos = ~0ull;
    return w;
}

void RunJob(const Case& c) {
    SCOPED_TRACE(c.name);
    rig::Options o;
    o.fpga = rig::kAcceleratedFpga;
    o.revision = 6;
    o.blocks = kBlocks;
    o.maxBad = 4;
    rig::Rig r(o);
    r.host.SetParam("Bad block handling type", c.id);
    for (const auto& p : c.params) r.host.SetParam(p.first, p.second);
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : c.bad[s]) r.sim.Chip(s).MarkFactoryBad(b);
    std::vector<uint8_t> file = MakeImage(c.imageBytes);
    for (uint32_t b : c.blankBlocks)
        std::fill(file.begin() + size_t{b} * kBlockBytes, file.begin() + size_t{b + 1} * kBlockBytes, 0xFF);
    r.host.SetImage(file);
    // The window covers the device, 0xFF past the file.
    std::vector<uint8_t> img(kBlocks * size_t{kBlockBytes}, 0xFF);
    std::copy(file.begin(), file.end(), img.begin());
    r.Up();
    ASSERT_TRUE(r.host.Errors().empty()) << r.host.Errors().front().text;
    ASSERT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
    BadBlockMgr* scheme = r.e->m_bb_mgr_p;
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(r.e->Erase(), 0);
    ImagePageInfo w = Window(img, kBlocks);
    EXPECT_EQ(r.e->Program(w), 0);
    EXPECT_EQ(r.e->Verify(w), 0);

    uint8_t page[kPage];
    uint32_t tablePhys[4] = {0, 0, 0, 0};
    scheme->BlockNumTranslate(c.tableBlock, tablePhys);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "socket " << s);
        for (uint32_t l : c.dataBlocks) {
            uint32_t phys[4];
            scheme->BlockNumTranslate(l, phys);
            EXPECT_EQ(std::count(c.bad[s].begin(), c.bad[s].end(), phys[s]), 0) << "logical " << l;
            for (uint32_t p = 0; p < kPages; p += 21) {
                if (l == 0 && p == 0 && c.tableBlock == 0) continue;  // the map page
                r.sim.Chip(s).CopyPage(phys[s] * kPages + p, page);
                ASSERT_EQ(std::memcmp(page, img.data() + c.imagePage(l, p) * kPage, kPage), 0)
                    << "logical " << l << " page " << p << " on block " << phys[s];
            }
        }
        EXPECT_EQ(std::count(c.bad[s].begin(), c.bad[s].end(), tablePhys[s]), 0);
        r.sim.Chip(s).CopyPage(tablePhys[s] * kPages + c.tablePage, page);
        c.checkTable(page, s);
        // Read back: every logical block lands at its own window position.
        std::vector<uint8_t> back(img.size(), 0x5A);
        r.SetReadSocket(s);
        ImagePageInfo rw = Window(back, scheme->NumBlocksReadGet());
        ASSERT_EQ(r.e->Read(rw), 0);
        for (uint32_t l : c.dataBlocks)
            for (uint32_t p = 1; p < kPages; p += 21)
                EXPECT_EQ(std::memcmp(back.data() + Linear(l, p) * kPage, img.data() + c.imagePage(l, p) * kPage, kPage),
                          0)
                    << "read back logical " << l << " page " << p;
    }
    r.e->PowerDown();
    EXPECT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
    EXPECT_TRUE(r.host.Errors().empty());
    for (int s = 0; s < 4; ++s) EXPECT_EQ(r.sim.Chip(s).ErrorCount(), 0u) << "protocol errors on socket " << s;
}

TEST(ReplacementEngine, EraseProgramVerifyReadOnFourSockets) {
    for (const Case& c : kCases) RunJob(c);
}

}  // namespace
