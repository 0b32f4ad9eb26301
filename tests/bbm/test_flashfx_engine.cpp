// The FlashFX schemes end to end on the simulated programmer: chosen by id,
// power-up with different factory-bad blocks on the four sockets, erase,
// program, verify, read back and power-down; the image lands on each
// socket's own blocks and the block-map or header pages on its own blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "raised.h"
#include "tests/engine/scheme_job.h"

namespace {

using rig::Join;
using rig::Range;

constexpr uint32_t kPage = rig::kJobPage;
constexpr uint32_t kBlockBytes = rig::kJobBlock;

struct Case {
    const char* name;
    uint32_t id;
    uint32_t blocks;
    uint32_t maxBad;
    rig::Params params;
    std::vector<uint32_t> bad[4];
    rig::Spans windows;                // (first logical block, blocks) programmed and read
    std::vector<uint32_t> dataBlocks;  // logical blocks carrying the image
    std::vector<uint32_t> unread;      // logical blocks a read leaves untouched
    uint32_t tableBlock;               // logical block whose page 0 is generated
    std::string signature;             // its first bytes
};

const std::string kBmp = "\xDB\xC0\x95\x77\x7A\x5C\xF7\x2C";
// clang-format off
const rig::Params kTi = {
    {"TI Parition: 1st Image Start Block", 0}, {"TI Partition: 2nd Image Start Block", 3},
    {"TI Partition: FS Image Start Block", 6}, {"TI Partition: 1st Image Code Size (blocks)", 2},
    {"TI Partition: 2nd Image Code Size (blocks)", 2}};

// 256 blocks keep a reserved area of 6 blocks (R - 2 = 4 bad blocks per
// socket); the first 8 user blocks, the last two and the two block-map
// blocks (logical 250, 251) are programmed. The TI and 3.3 layouts run on
// 16 blocks, the whole device.
const std::vector<std::pair<uint32_t, uint32_t>> kFfx30Windows = {{0, 8}, {248, 4}};
const std::vector<uint32_t> kFfx30Data = Join(Range(0, 8), {248, 249});
const Case kCases[] = {
    {"Datalight FlashFX Pro 3.0", 76, 256, 4, {}, {{5}, {255}, {3, 254}, {3, 6}}, kFfx30Windows, kFfx30Data, {}, 250,
     kBmp},
    {"Datalight FlashFX Pro 4.1", 210, 256, 4, {}, {{5}, {255}, {3, 254}, {3, 6}}, kFfx30Windows, kFfx30Data, {}, 250,
     kBmp},
    {"FlashFX Pro 4.1 with OMAP", 212, 256, 4, {}, {{5}, {255}, {3, 254}, {3, 6}}, kFfx30Windows, kFfx30Data, {}, 250,
     kBmp},
    {"FlashFX Pro 3.0 with MarvelECC", 142, 256, 4, {}, {{5}, {255}, {3, 254}, {3, 6}}, kFfx30Windows, kFfx30Data, {},
     250, kBmp},
    {"TI X-Loader and FFX3.0", 141, 16, 4, kTi, {{1}, {3}, {}, {8}}, {{0, 14}}, Join(Join(Range(0, 2), Range(3, 5)),
     Range(6, 12)), {2, 5}, 12, kBmp},
    {"Datalight FlashFX Pro 3.3", 206, 16, 4, {{"BB: max allowed", 3}}, {{5}, {15}, {}, {13}}, {{0, 16}},
     Range(0, 13), {}, 14, "dBBM5.00"},
    {"FlashFX Pro 3.3 with BCM5892", 208, 16, 4, {{"BB: max allowed", 3}}, {{5}, {15}, {}, {13}}, {{0, 16}},
     Range(0, 13), {}, 14, "dBBM5.00"},
};
// clang-format on

void RunJob(const Case& c) {
    SCOPED_TRACE(c.name);
    rig::Rig r(rig::PageEngine(c.blocks, c.maxBad));
    std::vector<uint8_t> img = rig::PatternImage(c.blocks, 2024u);
    ASSERT_NO_FATAL_FAILURE(rig::StartJob(r, c.id, c.params, c.bad));
    BadBlockMgr* scheme = r.e->m_bb_mgr_p;
    ASSERT_NE(scheme, nullptr);
    rig::EraseProgramVerify(r, img, c.windows);

    uint8_t page[kPage];
    uint32_t tablePhys[4] = {0, 0, 0, 0};
    scheme->BlockNumTranslate(c.tableBlock, tablePhys);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "socket " << s);
        for (uint32_t l : c.dataBlocks) ASSERT_NO_FATAL_FAILURE(rig::ExpectImageBlock(r, *scheme, s, l, img));
        // The generated page on the socket's own block, never a bad one.
        EXPECT_EQ(std::count(c.bad[s].begin(), c.bad[s].end(), tablePhys[s]), 0);
        r.sim.Chip(s).CopyPage(tablePhys[s] * 64, page);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(page), c.signature.size()), c.signature);
        // Read back: the image's blocks where they were; blocks without a
        // physical block are left as the window was.
        rig::Spans readable;
        for (const auto& win : c.windows)
            readable.push_back({win.first, std::min(win.second, scheme->NumBlocksReadGet() - win.first)});
        std::vector<uint8_t> back;
        ASSERT_NO_FATAL_FAILURE(rig::ReadBack(r, s, back, img.size(), readable));
        for (uint32_t l : c.dataBlocks) EXPECT_TRUE(rig::SameBlock(back, img, l)) << "read back logical " << l;
        for (uint32_t l : c.unread)
            EXPECT_TRUE(std::all_of(back.begin() + size_t{l} * kBlockBytes, back.begin() + size_t{l + 1} * kBlockBytes,
                                    [](uint8_t b) { return b == 0x5A; }))
                << "logical " << l << " was read";
    }
    rig::PowerDownClean(r);
}

TEST(FlashFxEngine, EraseProgramVerifyReadOnFourSockets) {
    for (const Case& c : kCases) RunJob(c);
}

}  // namespace
