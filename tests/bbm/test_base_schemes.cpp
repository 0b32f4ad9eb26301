// The base schemes None, Skip (also as "Skip with Atmel BBM Largepage") and
// Qualcomm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/BBMgr_Skip.h"
#include "bbm/raises.h"
#include "bbm/scheme_kit.h"

namespace {

using bbmtest::Geometry;
using bbmtest::Layout;
using bbmtest::PatternGen;
using bbmtest::RaisesError;
using bbmtest::SchemeKit;

// ---------------------------------------------------------------- None

TEST(None, BlockCounts) {
    struct Case {
        uint32_t image, dev, prog, read;
    };
    const Case cases[] = {{2048, 2048, 2048, 2048}, {3000, 2048, 2048, 3000}, {100, 2048, 100, 100}};
    for (const Case& c : cases) {
        bbmtest::TestHost host;
        bbmtest::BbmBoard board(host);
        Geometry g;
        g.image_blocks = c.image;
        g.dev_blocks = c.dev;
        g.blk_bad_max = 40;
        BadBlockMgr::BB_SCHEME_PARAMS p = g.Params(&host);
        BadBlockMgr* s = BBMgr_None::Construct(&p);
        EXPECT_EQ(s->NumBlocksProgGet(), c.prog);
        EXPECT_EQ(s->NumBlocksReadGet(), c.read);
        s->DeleteObj();
    }
}

TEST(None, MarkerOffsetOption) {
    struct Case {
        bool present;
        uint32_t value;
        uint32_t pageWords;
        int offset;  // -1: raises
    };
    const Case cases[] = {
        {true, 1, 2048, 48}, {true, 2, 2048, 0},  {false, 0, 2048, 0},
        {true, 0, 1024, 0},  {true, 1, 1024, -1}, {true, 1, 512, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " on " << c.pageWords << "-word pages");
        Geometry g;
        g.page_size = c.pageWords;
        g.spare_words = 64;
        g.image_blocks = 2;
        SchemeKit kit(g);
        if (c.present) kit.Host().values["Bad Block Marker Offset"] = c.value;
        if (c.offset < 0) {
            EXPECT_TRUE(RaisesError([&] { kit.Build(0); }, ALGERR_GENERAL, 108, "bbm/BBMgr_None.cpp",
                                    "Invalid setting for \"BB Marker Offset\""));
            continue;
        }
        kit.Build(0);
        EXPECT_EQ(kit.MarkOffset(), static_cast<uint32_t>(c.offset));
    }
}

TEST(None, WritesThroughBadBlocksAndNeverFailsASocket) {
    Geometry g;
    g.blk_bad_max = 2;
    SchemeKit kit(g);
    kit.Build(0);
    std::vector<uint8_t> info(64, 0);
    info[0] = 0xF;                                // block 0 bad everywhere
    for (int b = 10; b < 20; ++b) info[b] = 0x2;  // far too many on socket 1
    EXPECT_EQ(kit.PowerUp(info), bbmtest::PowerUpResult::Passed);
    EXPECT_TRUE(kit.Host().failReports.empty());
    // The lists are still kept and reported.
    EXPECT_EQ(kit.Host().evtlog[2], "Skt3 bad blocks= <11> found(only  3 listed) 0, 10, 11,");
    Layout layout = kit.Program();
    ASSERT_EQ(layout.blocks.size(), 64u);
    for (const auto& bp : layout.blocks)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) EXPECT_EQ(bp.phys[s], bp.logical);
}

// ---------------------------------------------------------------- Skip

TEST(Skip, BlockCounts) {
    struct Case {
        uint32_t image, dev, max, blocks;
    };
    const Case cases[] = {{2048, 2048, 40, 2008}, {1000, 2048, 40, 1000}, {2008, 2048, 40, 2008}};
    for (const uint32_t id : {1u, 181u, 6u}) {
        for (const Case& c : cases) {
            Geometry g;
            g.image_blocks = c.image;
            g.dev_blocks = c.dev;
            g.blk_bad_max = c.max;
            g.pages_per_blk = 1;
            g.page_size = 4;
            g.spare_words = 0;
            SchemeKit kit(g);
            BadBlockMgr& s = kit.Build(id);
            EXPECT_EQ(s.NumBlocksProgGet(), c.blocks);
            EXPECT_EQ(s.NumBlocksReadGet(), c.blocks);
        }
    }
}

// The (n + 1)-th block counted from 0 that is not in the list.
uint32_t NthGood(const std::vector<uint32_t>& listed, uint32_t n) {
    uint32_t b = 0;
    for (;; ++b) {
        bool bad = false;
        for (uint32_t x : listed) bad = bad || x == b;
        if (!bad) {
            if (n == 0) return b;
            --n;
        }
    }
}

TEST(Skip, LogicalBlockNLandsOnTheNthGoodBlock) {
    // Random patterns within the limit (block 0 good); every scheme that is a
    // plain skip places alike and programs the image pages unchanged.
    for (const uint32_t id : {1u, 181u, 6u}) {
        for (uint32_t trial = 0; trial < 8; ++trial) {
            SCOPED_TRACE(testing::Message() << "id " << id << " trial " << trial);
            PatternGen gen(trial + 17);
            Geometry g;  // 64 blocks, at most 8 bad
            SchemeKit kit(g);
            kit.Build(id);
            std::vector<uint8_t> info(64, 0);
            std::vector<uint32_t> listed[MAX_SOCKET_NUM];
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                const uint32_t n = gen.Below(9);
                for (uint32_t i = 0; i < n; ++i) info[1 + gen.Below(63)] |= static_cast<uint8_t>(1u << s);
            }
            for (uint32_t b = 0; b < 64; ++b)
                for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                    if (info[b] & (1u << s)) listed[s].push_back(b);
            ASSERT_EQ(kit.PowerUp(info), bbmtest::PowerUpResult::Passed);
            ASSERT_TRUE(kit.Host().failReports.empty());
            Layout layout = kit.Program();
            ASSERT_EQ(layout.blocks.size(), 56u);
            const uint32_t pageBytes = g.PageBytes();
            for (const auto& bp : layout.blocks) {
                for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                    EXPECT_EQ(bp.phys[s], NthGood(listed[s], bp.logical)) << "socket " << s;
                    for (uint32_t p = 0; p < g.pages_per_blk; ++p) {
                        const size_t at = (static_cast<size_t>(bp.logical) * g.pages_per_blk + p) * pageBytes;
                        const std::vector<uint8_t> expected(kit.Image().begin() + at,
                                                            kit.Image().begin() + at + pageBytes);
                        EXPECT_EQ(bp.pages[s][p], expected);
                    }
                }
            }
        }
    }
}

TEST(Skip, SocketWithTooManyBadBlocksPlacesByItsListedOnes) {
    Geometry g;
    g.blk_bad_max = 3;
    SchemeKit kit(g);
    BadBlockMgr& s = kit.Build(1);
    std::vector<uint8_t> info(64, 0);
    for (int b = 5; b <= 8; ++b) info[b] = 0x1;
    kit.PowerUp(info);
    ASSERT_EQ(kit.Host().failReports.size(), 1u);
    EXPECT_EQ(s.m_bad_blk_count[0], 3u);
    uint32_t phys[MAX_SOCKET_NUM] = {};
    s.BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[0], 8u);  // block 8 is bad but not listed
    EXPECT_EQ(phys[1], 5u);
}

// NumBlocksReadGet asks the object's own NumBlocksProgGet.
class ShortSkip : public BBMgr_Skip {
public:
    explicit ShortSkip(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    uint32_t NumBlocksProgGet() override { return 3; }
};

TEST(Skip, ReadCountFollowsAnOverriddenProgramCount) {
    bbmtest::TestHost host;
    bbmtest::BbmBoard board(host);
    Geometry g;
    BadBlockMgr::BB_SCHEME_PARAMS p = g.Params(&host);
    BadBlockMgr* s = BadBlockMgr::ConstructScheme<ShortSkip>(&p);
    EXPECT_EQ(s->NumBlocksReadGet(), 3u);
    s->DeleteObj();
}

// ---------------------------------------------------------------- Qualcomm

TEST(Qualcomm, SameAsSkipAndOnlyById6) {
    PatternGen gen(99);
    std::vector<uint8_t> info(64, 0);
    for (int i = 0; i < 20; ++i) info[1 + gen.Below(63)] |= static_cast<uint8_t>(1u << gen.Below(4));
    Layout layouts[2];
    const uint32_t ids[2] = {1, 6};
    for (int k = 0; k < 2; ++k) {
        SchemeKit kit;
        BadBlockMgr& s = kit.Build(ids[k]);
        if (k == 1) {
            EXPECT_NE(dynamic_cast<BBMgr_Qualcomm*>(&s), nullptr);
        }
        kit.PowerUp(info);
        layouts[k] = kit.Program();
    }
    ASSERT_EQ(layouts[0].blocks.size(), layouts[1].blocks.size());
    for (size_t i = 0; i < layouts[0].blocks.size(); ++i)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            EXPECT_EQ(layouts[0].blocks[i].phys[s], layouts[1].blocks[i].phys[s]);
            EXPECT_EQ(layouts[0].blocks[i].pages[s], layouts[1].blocks[i].pages[s]);
        }
    // Only id 6 selects it.
    BadBlockMgr::BBQueryFunc q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(6, &q));
    const char* name = nullptr;
    BadBlockMgr::BBSchemeGetName(q, &name);
    EXPECT_STREQ(name, "Qualcomm MSM6100 style");
}

}  // namespace
