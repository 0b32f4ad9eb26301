// The GBBM schemes end to end on the simulated programmer: chosen by id,
// power-up with different factory-bad blocks on the four sockets, erase,
// program, verify, read back and power-down; the image lands on each
// socket's own blocks and the control pages on its own control blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/gbbm/GbbmCore.h"
#include "raised.h"
#include "tests/engine/stdnand_rig.h"

namespace {

constexpr uint32_t kPage = 2112;
constexpr uint32_t kBlockBytes = 64 * kPage;

std::vector<uint8_t> MakeImage(uint32_t blocks) {
    std::vector<uint8_t> img(size_t{blocks} * kBlockBytes, 0xFF);
    uint32_t x = 12345u;
    for (size_t i = 0; i < img.size(); ++i) {
        if (i % kPage >= 2048) continue;  // spare areas erased: no page carries a mark
        x = x * 1103515245u + 12345u;
        img[i] = static_cast<uint8_t>(x >> 16);
    }
    return img;
}

ImagePageInfo Window(std::vector<uint8_t>& img, uint32_t blocks) {
    ImagePageInfo w{};
    w.beg_data_p = img.data();
    w.end_data_p = img.data() + size_t{blocks} * kBlockBytes - 1;
    w.num_blks = blocks;
    w.stream_pos = ~0ull;
    return w;
}

struct Case {
    const char* name;
    uint32_t id;
    uint32_t blocks;
    std::vector<std::pair<std::string, uint32_t>> params;
    std::vector<uint32_t> bad[4];
    std::vector<uint32_t> dataBlocks;  // logical blocks carrying the image
    uint32_t upcb, lpcb;               // control block numbers of UPCB#1 and LPCB(#1)
};

std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t b = from; b < to; ++b) v.push_back(b);
    return v;
}

std::vector<uint32_t> Join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::pair<std::string, uint32_t>> Areas(uint32_t U, uint32_t L, uint32_t R, uint32_t S) {
    return {{"UBA area: Start block", U}, {"Unlocked area: Start block", L}, {"RBA area: Start block", R},
            {"RBA area: Number of blocks", S}};
}
template <class... More>
std::vector<std::pair<std::string, uint32_t>> With(std::vector<std::pair<std::string, uint32_t>> a, More... more) {
    for (auto&& m : {more...}) a.push_back(m);
    return a;
}
using P = std::pair<std::string, uint32_t>;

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

void RunJob(const Case& c) {
    SCOPED_TRACE(c.name);
    rig::Options o;
    o.fpga = rig::kAcceleratedFpga;
    o.revision = 6;
    o.blocks = c.blocks;
    rig::Rig r(o);
    r.host.SetParam("Bad block handling type", c.id);
    for (const auto& p : c.params) r.host.SetParam(p.first, p.second);
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : c.bad[s]) r.sim.Chip(s).MarkFactoryBad(b);
    std::vector<uint8_t> img = MakeImage(c.blocks);
    r.Up();
    ASSERT_TRUE(r.host.Errors().empty()) << r.host.Errors().front().text;
    ASSERT_TRUE(r.host.Failures().empty());
    auto* scheme = dynamic_cast<GbbmCore*>(r.e->m_bb_mgr_p);
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(r.e->Erase(), 0);
    ImagePageInfo w = Window(img, c.blocks);
    EXPECT_EQ(r.e->Program(w), 0);
    EXPECT_EQ(r.e->Verify(w), 0);

    uint8_t page[kPage];
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "socket " << s);
        // Every image block on the socket's own block, never a bad one.
        for (uint32_t l : c.dataBlocks) {
            uint32_t phys[4];
            scheme->BlockNumTranslate(l, phys);
            EXPECT_EQ(std::count(c.bad[s].begin(), c.bad[s].end(), phys[s]), 0) << "logical " << l;
            for (uint32_t p = 0; p < 64; p += 21) {
                r.sim.Chip(s).CopyPage(phys[s] * 64 + p, page);
                ASSERT_EQ(std::memcmp(page, img.data() + size_t{l} * kBlockBytes + size_t{p} * kPage, kPage), 0)
                    << "logical " << l << " page " << p << " on block " << phys[s];
            }
        }
        // The header pages on the socket's own control blocks.
        r.sim.Chip(s).CopyPage(scheme->ControlBlock(s, static_cast<int>(c.upcb)) * 64, page);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(page), 8), "ULOCKPCH");
        r.sim.Chip(s).CopyPage(scheme->ControlBlock(s, static_cast<int>(c.lpcb)) * 64, page);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(page), 8), "LOCKPCHD");
        // Read back: the image's blocks where they were.
        std::vector<uint8_t> back(img.size(), 0x5A);
        ImagePageInfo rw = Window(back, c.blocks);
        r.SetReadSocket(s);
        ASSERT_EQ(r.e->Read(rw), 0);
        for (uint32_t l : c.dataBlocks)
            EXPECT_TRUE(std::equal(back.begin() + size_t{l} * kBlockBytes, back.begin() + size_t{l + 1} * kBlockBytes,
                                   img.begin() + size_t{l} * kBlockBytes))
                << "read back logical " << l;
        // Schemes that read their control blocks back place them after the
        // data, as logical blocks N .. N + K - 1.
        const uint32_t n = scheme->DataBlocks();
        if (scheme->NumBlocksReadGet() > n) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(&back[size_t{n + c.upcb} * kBlockBytes]), 8), "ULOCKPCH");
            EXPECT_EQ(std::string(reinterpret_cast<char*>(&back[size_t{n + c.lpcb} * kBlockBytes]), 8), "LOCKPCHD");
        }
    }
    r.e->PowerDown();
    EXPECT_TRUE(r.host.Failures().empty());
    EXPECT_TRUE(r.host.Errors().empty());
    for (int s = 0; s < 4; ++s) EXPECT_EQ(r.sim.Chip(s).ErrorCount(), 0u) << "protocol errors on socket " << s;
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
    ImagePageInfo w = Window(img, 16);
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
