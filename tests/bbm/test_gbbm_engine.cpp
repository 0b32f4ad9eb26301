// The GBBM schemes end to end on the simulated programmer: chosen by id,
// power-up with different factory-bad blocks on the four sockets, erase,
// program, verify, read back and power-down; the image lands on each
// socket's own blocks and the control pages on its own control blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/gbbm/GbbmCore.h"
#include "raised.h"
#include "tests/engine/scheme_job.h"

namespace {

using rig::Join;
using rig::Range;

constexpr uint32_t kPage = rig::kJobPage;
constexpr uint32_t kBlockBytes = rig::kJobBlock;

std::vector<uint8_t> MakeImage(uint32_t blocks) { return rig::PatternImage(blocks, 12345u); }

struct Case {
    const char* name;
    uint32_t id;
    uint32_t blocks;
    rig::Params params;
    std::vector<uint32_t> bad[4];
    std::vector<uint32_t> dataBlocks;  // logical blocks carrying the image
    uint32_t upcb, lpcb;               // control block numbers of UPCB#1 and LPCB(#1)
};

rig::Params Areas(uint32_t U, uint32_t L, uint32_t R, uint32_t S) {
    return {{"UBA area: Start block", U},
            {"Unlocked area: Start block", L},
            {"RBA area: Start block", R},
            {"RBA area: Number of blocks", S}};
}
template <class... More>
rig::Params With(rig::Params a, More... more) {
    for (auto&& m : {more...}) a.push_back(m);
    return a;
}
using P = std::pair<std::string, uint32_t>;

// clang-format off
const Case kCases[] = {
    {"Samsung GBBM2_UPCB", 28, 16,
     With(Areas(0, 4, 8, 8), P{"OS: Start block", 0}, P{"OS: Number of blocks", 0}, P{"LPCB location in image file", 0}),
     {{1}, {2, 9}, {}, {5, 15}}, Range(0, 8), 0, 2},
    {"GBBM v2.2 for SMD Image Format", 95, 16,
     With(Areas(0, 4, 8, 8), P{"NumOfPartEntry", 1}, P{"Partition 1 ID", 1}, P{"Partition 1 Attribute", 0},
          P{"Partition 1 Start", 0}, P{"Partition 1 Length", 8}, P{"EPIAID", 1}, P{"EPIASize", 2}),
     {{1}, {2, 9}, {}, {5, 15}}, Range(0, 8), 2, 4},
    {"AMAX GBBM v2.2", 112, 16, With(Areas(0, 4, 8, 8), P{"NumOfPartEntry", 0}, P{"EPIAID", 1}, P{"EPIASize", 2}),
     {{1}, {2, 9}, {}, {5, 15}}, Range(0, 8), 2, 4},
    {"Samsung GBBM2.2 For PIA File", 77, 16,
     With(Areas(0, 4, 8, 8), P{"Partition 1 ID", 1}, P{"Partition 1 Attribute", 0}, P{"Partition 1 Start", 0},
          P{"Partition 1 Length", 8}, P{"Partition Table Format start size", 0}),
     {{1}, {2, 9}, {}, {5, 15}}, Range(0, 8), 2, 4},
    {"XSR with ADI solution", 172, 16,
     {{"Unlocked area: Start block", 8}, {"RBA area: Start block", 9}, {"RBA area: Number of blocks", 7},
      {"BootCode SizeBlock", 3}, {"Partition Table Format start size", 0}},
     {{1}, {10}, {}, {8}}, Join(Range(0, 3), Range(8, 9)), 2, 4},
};
// clang-format on

void RunJob(const Case& c) {
    SCOPED_TRACE(c.name);
    rig::Rig r(rig::PageEngine(c.blocks));
    std::vector<uint8_t> img = MakeImage(c.blocks);
    ASSERT_NO_FATAL_FAILURE(rig::StartJob(r, c.id, c.params, c.bad));
    auto* scheme = dynamic_cast<GbbmCore*>(r.e->m_bb_mgr_p);
    ASSERT_NE(scheme, nullptr);
    const rig::Spans whole = {{0, c.blocks}};
    rig::EraseProgramVerify(r, img, whole);

    uint8_t page[kPage];
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "socket " << s);
        // Every image block on the socket's own block, never a bad one.
        for (uint32_t l : c.dataBlocks) ASSERT_NO_FATAL_FAILURE(rig::ExpectImageBlock(r, *scheme, s, l, img));
        // The header pages on the socket's own control blocks.
        r.sim.Chip(s).CopyPage(scheme->ControlBlock(s, static_cast<int>(c.upcb)) * 64, page);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(page), 8), "ULOCKPCH");
        r.sim.Chip(s).CopyPage(scheme->ControlBlock(s, static_cast<int>(c.lpcb)) * 64, page);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(page), 8), "LOCKPCHD");
        // Read back: the image's blocks where they were.
        std::vector<uint8_t> back;
        ASSERT_NO_FATAL_FAILURE(rig::ReadBack(r, s, back, img.size(), whole));
        for (uint32_t l : c.dataBlocks) EXPECT_TRUE(rig::SameBlock(back, img, l)) << "read back logical " << l;
        // Schemes that read their control blocks back place them after the
        // data, as logical blocks N .. N + K - 1.
        const uint32_t n = scheme->DataBlocks();
        if (scheme->NumBlocksReadGet() > n) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(&back[size_t{n + c.upcb} * kBlockBytes]), 8), "ULOCKPCH");
            EXPECT_EQ(std::string(reinterpret_cast<char*>(&back[size_t{n + c.lpcb} * kBlockBytes]), 8), "LOCKPCHD");
        }
    }
    rig::PowerDownClean(r);
}

TEST(GbbmEngine, EraseProgramVerifyReadOnFourSockets) {
    for (const Case& c : kCases) RunJob(c);
}

TEST(GbbmEngine, Gbbm2ProgramsTheDataAndStopsAtTheFirstControlPage) {
    rig::Rig r;
    r.host.SetParam("Bad block handling type", 33);
    for (const auto& p : With(Areas(0, 4, 8, 8), P{"OS: Start block", 0}, P{"OS: Number of blocks", 0}))
        r.host.SetParam(p.first, p.second);
    r.sim.Chip(1).MarkFactoryBad(2);
    std::vector<uint8_t> img = MakeImage(16);
    r.Up();
    ASSERT_TRUE(r.host.Errors().empty());
    ImagePageInfo w = rig::ImageWindow(img, 0, 16);
    const host::ErrorRecord e = testsupport::Raised(r, [&] { r.e->Program(w); });
    EXPECT_EQ(e.code, ALGERR_INCOMPATIBLE);
    EXPECT_EQ(e.text, "Under development.");
    // Logical block 2 went to its replacement 14 on socket 1.
    uint8_t page[kPage];
    r.sim.Chip(1).CopyPage(14 * 64 + 3, page);
    EXPECT_EQ(std::memcmp(page, img.data() + 2 * kBlockBytes + 3 * kPage, kPage), 0);
    r.sim.Chip(0).CopyPage(7 * 64 + 63, page);
    EXPECT_EQ(std::memcmp(page, img.data() + 7 * kBlockBytes + 63 * kPage, kPage), 0);
}

}  // namespace
