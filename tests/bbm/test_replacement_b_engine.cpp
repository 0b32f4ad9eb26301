// "WSP NAND Training", "MTK_MTD_MP" (HIFFS), "Lexmark RBA style" and
// "HYUNDAI" end to end on the simulated programmer: chosen by id, four
// sockets with different factory-bad blocks, erase, program, verify and
// read back; and the Lexmark table read back from the chips at the next
// power-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "tests/engine/scheme_job.h"

namespace {

using rig::Range;

constexpr uint32_t kPage = rig::kJobPage;
constexpr uint32_t kBlockBytes = rig::kJobBlock;

std::vector<uint8_t> MakeImage(uint32_t blocks) { return rig::PatternImage(blocks, 4711u); }

struct Job {
    const char* name;
    uint32_t id;
    uint32_t blocks;
    rig::Params params;
    std::vector<uint32_t> bad[4];
    rig::Spans windows;                                    // (first logical block, count)
    std::vector<uint32_t> dataBlocks;                      // logical blocks that carry the image unchanged
    std::vector<std::pair<uint32_t, uint32_t>> generated;  // (logical block, page) the scheme builds
};

// clang-format off
const rig::Params kLexParams = {
    {"Lex: Manufactory ID", 0xEC}, {"Lex: Device ID", 0xDA}, {"Lex: Number of Reserved blocks", 4},
    {"Check BB Marker In DataFile", 0}};

const Job kJobs[] = {
    // List of two entries, mask of 16 blocks: reserve 10 .. 13, control
    // blocks 14 and 15 (or the next good ones below).
    {"WSP NAND Training", 148, 16, {{"Bad Block Table Size", 4}, {"Bit Mask Table Size", 2}},
     {{3}, {5, 15}, {}, {1, 11}}, {{0, 16}}, Range(0, 10), {{14, 0}, {14, 3}, {14, 4}, {15, 0}, {15, 3}, {15, 4}}},
    // Four allowed bad blocks: reserve 10 .. 15, map blocks logical 10 and 11.
    {"MTK_MTD_MP", 214, 16, {}, {{3}, {5, 15}, {}, {10, 2}}, {{0, 12}}, Range(0, 10), {{10, 0}, {11, 0}}},
    // Reserve 12 .. 15; the table in block 0.
    {"Lexmark RBA style", 222, 16, kLexParams, {{3}, {5, 9}, {}, {12}}, {{0, 12}}, Range(1, 12), {{0, 0}, {0, 63}}},
    // 1,024 blocks: reserve 1002 .. 1021, map blocks 1022 and 1023; the
    // image's first blocks and the map blocks.
    {"HYUNDAI", 218, 1024, {}, {{3}, {5, 1010}, {}, {1, 2}}, {{0, 6}, {1022, 2}}, Range(0, 6), {{1022, 0}, {1023, 0}}},
};
// clang-format on

void RunJob(const Job& j) {
    SCOPED_TRACE(j.name);
    rig::Rig r(rig::PageEngine(j.blocks));
    std::vector<uint8_t> img = MakeImage(j.blocks);
    ASSERT_NO_FATAL_FAILURE(rig::StartJob(r, j.id, j.params, j.bad));
    BadBlockMgr* m = r.e->m_bb_mgr_p;
    ASSERT_NE(m, nullptr);
    rig::EraseProgramVerify(r, img, j.windows);
    ASSERT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);

    uint8_t page[kPage];
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "socket " << s);
        std::vector<uint32_t> used;
        for (uint32_t l : j.dataBlocks) {
            uint32_t phys = 0;
            ASSERT_NO_FATAL_FAILURE(rig::ExpectImageBlock(r, *m, s, l, img, &phys));
            for (uint32_t u : used) EXPECT_NE(u, phys) << "logical " << l;
            used.push_back(phys);
        }
        // The generated pages are on the chip and differ from the image's.
        for (const auto& g : j.generated) {
            uint32_t phys[4];
            m->BlockNumTranslate(g.first, phys);
            ASSERT_LT(phys[s], j.blocks);
            EXPECT_FALSE(r.sim.Chip(s).FactoryBad(phys[s]));
            r.sim.Chip(s).CopyPage(phys[s] * 64 + g.second, page);
            EXPECT_NE(std::memcmp(page, img.data() + size_t{g.first} * kBlockBytes + size_t{g.second} * kPage, kPage),
                      0)
                << "logical " << g.first << " page " << g.second;
        }
        // Read back: the image's blocks where they were.
        std::vector<uint8_t> back;
        ASSERT_NO_FATAL_FAILURE(rig::ReadBack(r, s, back, img.size(), j.windows));
        for (uint32_t l : j.dataBlocks) EXPECT_TRUE(rig::SameBlock(back, img, l)) << "logical " << l;
    }
}

TEST(ReplacementJobs, ProgramVerifyReadOnFourSockets) {
    for (const Job& j : kJobs) RunJob(j);
}

// The bad blocks each socket's scheme list holds after power-up.
std::vector<uint32_t> Listed(BadBlockMgr* m, int s) {
    uint32_t* out = nullptr;
    const uint32_t n = m->GetBadBlockTable(static_cast<uint32_t>(s), &out);
    return std::vector<uint32_t>(out, out + n);
}

TEST(ReplacementJobs, LexmarkTableIsReadBackAtTheNextPowerUp) {
    rig::Options o;
    o.blocks = 16;
    rig::Rig r(o);
    rig::ChooseScheme(r, 222, kLexParams);
    const std::vector<uint32_t> bad[4] = {{3}, {5, 9}, {}, {12}};
    rig::MarkFactoryBad(r, bad);
    std::vector<uint8_t> img = MakeImage(16);
    // The table sector's bytes past the entries are the image's and are read
    // back as entries: a Lexmark image leaves them erased.
    std::fill(img.begin() + 63 * kPage + 1024, img.begin() + 63 * kPage + 1536, 0xFF);
    r.Up();
    ASSERT_TRUE(r.host.Errors().empty()) << r.host.Errors().front().text;
    ImagePageInfo w = rig::ImageWindow(img, 0, 12);
    ASSERT_EQ(r.e->Program(w), 0);
    ASSERT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
    // Block 0's page 0 carries 0x00 at spare byte 0, the target's layout.
    uint8_t page[kPage];
    r.sim.Chip(1).CopyPage(0, page);
    EXPECT_EQ(page[2048], 0x00);
    r.Destroy();

    // A block marked bad now is not in the table: the table alone tells the
    // bad blocks at this power-up.
    r.sim.Chip(2).MarkFactoryBad(7);
    r.host.SetParam("bad block detection", 1);
    r.Up();
    ASSERT_TRUE(r.host.Errors().empty()) << r.host.Errors().front().text;
    EXPECT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(Listed(r.e->m_bb_mgr_p, s), bad[s]) << "socket " << s;
    EXPECT_EQ(r.e->Verify(w), 0);
}

TEST(ReplacementJobs, LexmarkOnBlankChipsFailsOrFallsBack) {
    for (uint32_t detection : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "bad block detection " << detection);
        rig::Options o;
        o.blocks = 16;
        rig::Rig r(o);
        rig::ChooseScheme(r, 222, kLexParams);
        r.host.SetParam("bad block detection", detection);
        r.sim.Chip(2).MarkFactoryBad(7);
        if (detection == 1) {
            // No socket has a table: every socket fails the detection, and
            // the power-up ends with an error.
            EXPECT_EQ(rig::Raised(r, [&] { r.Up(); }).code, ALGERR_GENERAL);
            ASSERT_EQ(r.host.Failures().size(), 1u) << rig::FailureList(r.host);
            EXPECT_EQ(r.host.Failures()[0].dev_op, 7);  // DEV_OP_BADBLOCK
            EXPECT_EQ(r.host.Failures()[0].socket_mask, 0xF);
        } else {
            // The engine's own scan finds the factory mark.
            r.Up();
            EXPECT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
            EXPECT_EQ(Listed(r.e->m_bb_mgr_p, 2), std::vector<uint32_t>{7});
            EXPECT_TRUE(Listed(r.e->m_bb_mgr_p, 0).empty());
        }
    }
}

}  // namespace
