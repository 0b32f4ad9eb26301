// The Monahans replacement-table schemes end to end on the simulated
// programmer: chosen by id, power-up with different factory-bad blocks on
// the four sockets, erase, program, verify, read back and power-down; the
// image lands on each socket's own blocks and the table page on the last
// page of logical block 0's block.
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

constexpr uint32_t kPage = rig::kJobPage;
constexpr uint32_t kMain = 2048;
constexpr uint32_t kBlockBytes = rig::kJobBlock;
constexpr uint32_t kBlocks = 32;  // the Monahans chips

using rig::ImageWindow;

struct Case {
    const char* name;
    uint32_t id;
    rig::Params params;
    uint32_t blocks;            // of the chips
    uint32_t logical;           // the scheme's logical blocks
    bool table;                 // logical block 0's last page is the "NR" table
    rig::Spans windows;         // (first logical block, blocks) programmed and read
    std::vector<uint32_t> bmp;  // logical blocks whose page 0 is a FlashFX BMP page
};

// 32 blocks with a reserve of 6 at the top: 26 logical blocks; the window
// of logical blocks 0..7 holds every bad block below the reserve. The
// composite on 300 blocks: Monahans blocks 0..5 and 295..299, FlashFX 4.1
// over 6..294 (289 blocks, 6 reserved, 283 user blocks), its BMP blocks
// the composite's logical 289 and 290.
const rig::Params kR6 = {{"MON: Number of Reserved blocks", 6}, {"Spare area", 1}};
const rig::Spans kFirst8 = {{0, 8}};
// clang-format off
const Case kCases[] = {
    {"Monahans BBM", 108, kR6, kBlocks, 26, true, kFirst8, {}},
    {"Monahans with BCH ECC", 248, kR6, kBlocks, 26, true, kFirst8, {}},
    {"Monahans with AtmelECC", 201, kR6, kBlocks, 26, true, kFirst8, {}},
    {"Monahans with InternalECC", 230, kR6, kBlocks, 26, true, kFirst8, {}},
    {"Monahans with InternalECC V2", 233, kR6, kBlocks, 26, true, kFirst8, {}},
    {"Skip With Monahans ECC", 192, {}, kBlocks, 28, false, kFirst8, {}},
    {"Boot Rom", 225, {{"RBA area: Number of blocks", 6}}, kBlocks, 26, true, kFirst8, {}},
    {"Boot Rom upward", 225, {{"RBA area: Number of blocks", 6}, {"Reserved block direction", 0}}, kBlocks, 26, true,
     kFirst8, {}},
    {"Monahans_FX41_MIX", 236, {{"MON: Number of Reserved blocks", 5}}, 300, 291, true, {{0, 8}, {287, 4}},
     {289, 290}},
};
// clang-format on

// Different bad blocks per socket, block 0 good everywhere (and block 6,
// the composite's FlashFX block 0).
std::vector<uint32_t> Bad(int s, uint32_t blocks) {
    switch (s) {
    case 0: return {5};
    case 1: return {blocks - 1};
    case 2: return {3, blocks - 2};
    default: return {3, 7, blocks - 5};
    }
}

bool Generated(const Case& c, uint32_t l, uint32_t p) {
    return (c.table && l == 0 && p == 63) || (p == 0 && std::count(c.bmp.begin(), c.bmp.end(), l) != 0);
}

void RunJob(const Case& c) {
    SCOPED_TRACE(c.name);
    rig::Rig r(rig::PageEngine(c.blocks));
    std::vector<uint32_t> bad[4];
    for (int s = 0; s < 4; ++s) bad[s] = Bad(s, c.blocks);
    uint32_t imageBlocks = 0;
    for (const auto& w : c.windows) imageBlocks = std::max(imageBlocks, w.first + w.second);
    std::vector<uint8_t> img = rig::PatternImage(imageBlocks, 108u);
    ASSERT_NO_FATAL_FAILURE(rig::StartJob(r, c.id, c.params, bad));
    BadBlockMgr* scheme = r.e->m_bb_mgr_p;
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->NumBlocksProgGet(), c.logical);
    rig::EraseProgramVerify(r, img, c.windows);
    EXPECT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);

    uint8_t page[kPage];
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "socket " << s);
        for (const auto& win : c.windows)
            for (uint32_t l = win.first; l < win.first + win.second; ++l) {
                uint32_t phys[4];
                scheme->BlockNumTranslate(l, phys);
                ASSERT_LT(phys[s], c.blocks);
                EXPECT_EQ(std::count(bad[s].begin(), bad[s].end(), phys[s]), 0) << "logical " << l;
                for (uint32_t p = 0; p < 64; p += 9) {
                    r.sim.Chip(s).CopyPage(phys[s] * 64 + p, page);
                    const uint8_t* want = img.data() + size_t{l} * kBlockBytes + size_t{p} * kPage;
                    if (c.table && l == 0 && p == 63) {
                        // 'N' 'R', the socket's count, then the image from byte 28.
                        EXPECT_EQ(page[0], 'N');
                        EXPECT_EQ(page[1], 'R');
                        EXPECT_EQ(page[2], bad[s].size());
                        EXPECT_EQ(std::memcmp(page + 28, want + 28, kMain - 28), 0);
                    } else if (Generated(c, l, p)) {
                        const uint8_t spare[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
                        EXPECT_EQ(std::memcmp(page + kMain, spare, 8), 0) << "BMP block " << l;
                    } else {
                        ASSERT_EQ(std::memcmp(page, want, kMain), 0) << "logical " << l << " page " << p;
                    }
                }
            }
        // Read back: every page at its image position.
        for (const auto& win : c.windows) {
            std::vector<uint8_t> back;
            ASSERT_NO_FATAL_FAILURE(rig::ReadBack(r, s, back, img.size(), {win}));
            for (uint32_t l = win.first; l < win.first + win.second; ++l)
                for (uint32_t p = 0; p < 64; ++p) {
                    if (Generated(c, l, p)) continue;
                    const size_t at = size_t{l} * kBlockBytes + size_t{p} * kPage;
                    ASSERT_EQ(std::memcmp(back.data() + at, img.data() + at, kMain), 0) << "read logical " << l;
                }
        }
    }
    rig::PowerDownClean(r);
}

TEST(MonahansEngine, EraseProgramVerifyReadOnFourSockets) {
    for (const Case& c : kCases) RunJob(c);
}

}  // namespace
