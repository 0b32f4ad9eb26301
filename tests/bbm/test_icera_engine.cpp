// The ICERA layouts end to end on the simulated programmer with "bad block
// detection" 2: the first power-up of erased chips finds no valid bitmap and
// falls back to the mark scan; the job writes the header copies; the next
// power-up takes the bad blocks from the bitmaps (a block gone bad since is
// not found), unless a bitmap page of one socket is damaged, which sends the
// whole scan back to the marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "raised.h"
#include "tests/engine/scheme_job.h"

namespace {

constexpr uint32_t kPage = 2112;
constexpr uint32_t kBlockBytes = 64 * kPage;
constexpr uint32_t kBlocks = 32;
constexpr uint32_t kWindow = 17;  // header copies, boot area and the first file-system block
const char kFallback[] = "Use BBMARK_DEFAULT BB mark style As error met";
const char kMismatch[] = "BB_TableAnalyzeResult ECC mismatch!";

bool Logged(const rig::Rig& r, const char* text) {
    const auto& log = r.host.EventLog();
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::vector<uint32_t> Listed(BadBlockMgr* m, int s) {
    uint32_t* list = nullptr;
    const uint32_t n = m->GetBadBlockTable(static_cast<uint32_t>(s), &list);
    return std::vector<uint32_t>(list, list + n);
}

// Factory-bad blocks per socket: one in the boot area, in the file system,
// two, none.
const std::vector<uint32_t> kBad[4] = {{5}, {20}, {9, 30}, {}};

enum class Damage { None, MainBit, SpareBit, Erased };

struct Case {
    const char* name;
    Damage damage;
    bool readBack;  // the second power-up takes the bitmaps
};

const Case kCases[] = {
    {"intact bitmaps", Damage::None, true},
    {"a flipped bitmap bit", Damage::MainBit, false},
    {"a flipped code bit", Damage::SpareBit, false},
    {"an erased bitmap page", Damage::Erased, false},
};

void RunSessions(uint32_t id) {
    SCOPED_TRACE(testing::Message() << "scheme " << id);
    rig::Rig r(rig::PageEngine(kBlocks));
    std::vector<uint8_t> img = rig::PatternImage(kWindow, 152u);

    // The first life: erased chips, no bitmap passes its code.
    ASSERT_NO_FATAL_FAILURE(rig::StartJob(r, id, {{"bad block detection", 2}}, kBad));
    EXPECT_TRUE(Logged(r, kMismatch));
    EXPECT_TRUE(Logged(r, kFallback));
    BadBlockMgr* m = r.e->m_bb_mgr_p;
    ASSERT_NE(m, nullptr);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(Listed(m, s), kBad[s]) << "socket " << s;
    rig::EraseProgramVerify(r, img, {{0, kWindow}});
    // Read back on each socket: file-system block 16 where the layout put it.
    for (int s = 0; s < 4; ++s) {
        std::vector<uint8_t> back(kBlockBytes, 0x5A);
        r.SetReadSocket(s);
        ImagePageInfo rw = rig::OffsetWindow(back, 16);
        ASSERT_EQ(r.e->Read(rw), 0);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), img.begin() + 16 * kBlockBytes)) << "socket " << s;
    }
    // The power-down re-scan reads the new bitmaps: the same bad blocks.
    rig::PowerDownClean(r);
    r.Destroy();

    // Block 25 goes bad on socket 1 after the job.
    r.sim.Chip(1).MarkFactoryBad(25);
    const uint32_t row = 2 * 64 + 1;  // page 1 of header copy 2, on socket 3
    uint8_t written[kPage];
    r.sim.Chip(3).CopyPage(row, written);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        uint8_t page[kPage];
        std::memcpy(page, written, kPage);
        switch (c.damage) {
        case Damage::None: break;
        case Damage::MainBit: page[1] ^= 0x10; break;          // the bitmap of blocks 8..15
        case Damage::SpareBit: page[2048 + 8] ^= 0x01; break;  // the first chunk's code
        case Damage::Erased: std::memset(page, 0xFF, kPage); break;
        }
        r.sim.Chip(3).SetPage(row, page);
        r.host.ClearRecords();
        r.Up();
        ASSERT_TRUE(r.host.Errors().empty()) << r.host.Errors().front().text;
        ASSERT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
        m = r.e->m_bb_mgr_p;
        EXPECT_EQ(Logged(r, kFallback), !c.readBack);
        EXPECT_EQ(Logged(r, kMismatch), !c.readBack);
        for (int s = 0; s < 4; ++s) {
            std::vector<uint32_t> expect = kBad[s];
            if (s == 1 && !c.readBack) expect.push_back(25);  // the mark scan finds it
            EXPECT_EQ(Listed(m, s), expect) << "socket " << s;
        }
        r.Destroy();
    }
    for (int s = 0; s < 4; ++s) EXPECT_EQ(r.sim.Chip(s).ErrorCount(), 0u) << "protocol errors on socket " << s;
}

TEST(IceraEngine, BitmapsReadBackAtTheNextPowerUp) {
    for (uint32_t id : {152u, 240u}) RunSessions(id);
}

}  // namespace
