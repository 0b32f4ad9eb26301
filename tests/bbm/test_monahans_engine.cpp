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
#include "tests/engine/stdnand_rig.h"

namespace {

constexpr uint32_t kPage = 2112;
constexpr uint32_t kMain = 2048;
constexpr uint32_t kBlockBytes = 64 * kPage;
constexpr uint32_t kBlocks = 32;

std::vector<uint8_t> MakeImage(uint32_t blocks) {
    std::vector<uint8_t> img(size_t{blocks} * kBlockBytes, 0xFF);
    uint32_t x = 108u;
    for (size_t i = 0; i < img.size(); ++i) {
        if (i % kPage >= kMain) continue;  // spare areas erased: no page carries a mark
        x = x * 1103515245u + 12345u;
        img[i] = static_cast<uint8_t>(x >> 16);
    }
    return img;
}

using rig::ImageWindow;

struct Case {
    const char* name;
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> params;
    uint32_t logical;  // the scheme's logical blocks
    bool table;        // logical block 0's last page is the "NR" table
};

// 32 blocks with a reserve of 6 at the top: 26 logical blocks.
const std::vector<std::pair<std::string, uint32_t>> kR6 = {{"MON: Number of Reserved blocks", 6},
                                                           {"Spare area", 1}};
const Case kCases[] = {
    {"Monahans BBM", 108, kR6, 26, true},
    {"Monahans with BCH ECC", 248, kR6, 26, true},
    {"Monahans with AtmelECC", 201, kR6, 26, true},
    {"Monahans with InternalECC", 230, kR6, 26, true},
    {"Monahans with InternalECC V2", 233, kR6, 26, true},
    {"Skip With Monahans ECC", 192, {}, 28, false},
    {"Boot Rom", 225, {{"RBA area: Number of blocks", 6}}, 26, true},
    {"Boot Rom upward", 225, {{"RBA area: Number of blocks", 6}, {"Reserved block direction", 0}}, 26, true},
};

// Different bad blocks per socket, block 0 good everywhere; the window of
// logical blocks 0..7 programmed and read holds every bad block below the
// reserve.
const std::vector<uint32_t> kBad[4] = {{5}, {31}, {3, 30}, {3, 6, 27}};
constexpr uint32_t kWindow = 8;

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
        for (uint32_t b : kBad[s]) r.sim.Chip(s).MarkFactoryBad(b);
    std::vector<uint8_t> img = MakeImage(kWindow);
    r.Up();
    ASSERT_TRUE(r.host.Errors().empty()) << r.host.Errors().front().text;
    ASSERT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
    BadBlockMgr* scheme = r.e->m_bb_mgr_p;
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->NumBlocksProgGet(), c.logical);
    EXPECT_EQ(r.e->Erase(), 0);
    ImagePageInfo w = ImageWindow(img, 0, kWindow);
    EXPECT_EQ(r.e->Program(w), 0);
    EXPECT_EQ(r.e->Verify(w), 0);
    EXPECT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);

    uint8_t page[kPage];
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "socket " << s);
        for (uint32_t l = 0; l < kWindow; ++l) {
            uint32_t phys[4];
            scheme->BlockNumTranslate(l, phys);
            ASSERT_LT(phys[s], kBlocks);
            EXPECT_EQ(std::count(kBad[s].begin(), kBad[s].end(), phys[s]), 0) << "logical " << l;
            for (uint32_t p = 0; p < 64; p += 9) {
                const bool tablePage = c.table && l == 0 && p == 63;
                r.sim.Chip(s).CopyPage(phys[s] * 64 + p, page);
                const uint8_t* want = img.data() + size_t{l} * kBlockBytes + size_t{p} * kPage;
                if (tablePage) {
                    // 'N' 'R', the socket's count, then the image from byte 28.
                    EXPECT_EQ(page[0], 'N');
                    EXPECT_EQ(page[1], 'R');
                    EXPECT_EQ(page[2], kBad[s].size());
                    EXPECT_EQ(std::memcmp(page + 28, want + 28, kMain - 28), 0);
                } else {
                    ASSERT_EQ(std::memcmp(page, want, kMain), 0) << "logical " << l << " page " << p;
                }
            }
        }
        // Read back: every page at its image position, the table page too.
        std::vector<uint8_t> back(img.size(), 0x5A);
        r.SetReadSocket(s);
        ImagePageInfo rw = ImageWindow(back, 0, kWindow);
        ASSERT_EQ(r.e->Read(rw), 0);
        for (uint32_t l = 0; l < kWindow; ++l)
            for (uint32_t p = 0; p < 64; ++p) {
                if (c.table && l == 0 && p == 63) continue;
                const size_t at = size_t{l} * kBlockBytes + size_t{p} * kPage;
                ASSERT_EQ(std::memcmp(back.data() + at, img.data() + at, kMain), 0) << "read logical " << l;
            }
    }
    r.e->PowerDown();
    EXPECT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
    EXPECT_TRUE(r.host.Errors().empty());
    for (int s = 0; s < 4; ++s) EXPECT_EQ(r.sim.Chip(s).ErrorCount(), 0u) << "protocol errors on socket " << s;
}

TEST(MonahansEngine, EraseProgramVerifyReadOnFourSockets) {
    for (const Case& c : kCases) RunJob(c);
}

}  // namespace
