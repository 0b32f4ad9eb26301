// "Voicemate2" (51) on the simulated programmer: a folded block that is
// blank is left unprogrammed on every socket, one that carries data has no
// block to go to, so the engine fails the sockets with its own report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/scheme_job.h"

namespace {

constexpr uint32_t kPage = 2112;
constexpr uint32_t kBlockBytes = 64 * kPage;

TEST(Voicemate2Engine, FoldedBlocks) {
    rig::Rig r(rig::PageEngine(2048, 40));
    const std::vector<uint32_t> bad[4] = {{}, {66}, {}, {}};
    ASSERT_NO_FATAL_FAILURE(rig::StartJob(r, 51, {}, bad));

    // Block 150: blank, nothing programmed, nothing failed.
    std::vector<uint8_t> blank(kBlockBytes, 0xFF);
    ImagePageInfo w = rig::OffsetWindow(blank, 150);
    EXPECT_EQ(r.e->Program(w), 0);
    EXPECT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);

    // Block 100 with data in its page 3: every socket fails.
    std::vector<uint8_t> data(kBlockBytes, 0xFF);
    data[3 * kPage + 17] = 0x5A;
    w = rig::OffsetWindow(data, 100);
    r.e->Program(w);
    uint8_t failed = 0;
    for (const auto& f : r.host.Failures()) {
        EXPECT_EQ(f.dev_op, AlgorithmTypes::DEV_OP_PROGRAM);
        failed |= f.socket_mask;
    }
    EXPECT_EQ(failed, 0xF) << rig::FailureList(r.host);
    bool logged = false;
    for (const std::string& line : r.host.EventLog())
        logged = logged || line.find("Block 100 has no physical block on socket") != std::string::npos;
    EXPECT_TRUE(logged);
    // Nothing reached the fold's block.
    uint8_t page[kPage];
    for (int s = 0; s < 4; ++s) {
        r.sim.Chip(s).CopyPage(192 * 64 + 3, page);
        EXPECT_EQ(page[17], 0xFF) << s;
    }
}

}  // namespace
