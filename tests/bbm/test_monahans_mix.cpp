// "Monahans_FX41_MIX" on a 2,048-block device: the two inner schemes'
// areas and translations, the BMP pages' spare, the socket failures of
// either inner scheme, the refusals and the aligned-buffer stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bbm/replacement/BBMgr_Monahans_FX41_MIX.h"
#include "bbm/scheme_device.h"
#include "bbm/scheme_kit.h"
#include "platform/ose.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using Device = bbmtest::SchemeDevice;
using Params = std::vector<std::pair<std::string, uint32_t>>;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNone = BadBlockMgr::kNoBlock;
constexpr uint32_t kMix = 236;

const Geometry kDev{2048, 2048, 64, 48, 2048, 64, 8};
const Params kR5 = {{"MON: Number of Reserved blocks", 5}};
Bytes Sub(const Bytes& p, size_t from, size_t n) { return Bytes(p.begin() + from, p.begin() + from + n); }

// With M = 6 and R = 5 the FlashFX scheme has 2,037 blocks, reserves
// 2,037 * 24 / 1,024 = 47 and has 1,990 user blocks: F = 1,992, and the
// composite 1,998 logical blocks, 1,996 and 1,997 its BMP blocks.
struct Row {
    const char* name;
    std::vector<uint32_t> bad[4];
    std::vector<std::pair<uint32_t, uint32_t>> socket0;  // (logical, physical on socket 0)
    Bytes table;                                         // socket 0's table start
};
// clang-format off
const Row kRows[] = {
    {"no bad block", {{}, {}, {}, {}}, {{0, 0}, {5, 5}, {6, 6}, {1995, 1995}, {1996, 2041}, {1997, 2042}},
     {0x4E, 0x52, 0x00, 0x00, 0xFF}},
    {"bad 3: the table's replacement", {{3}, {}, {}, {}}, {{3, 2047}, {4, 4}, {100, 100}},
     {0x4E, 0x52, 0x01, 0x00, 0x03, 0x00, 0xFF, 0x07, 0xFF}},
    // The table lists 100 -> 2047 too; translation takes the FlashFX one.
    {"bad 100: FlashFX's replacement", {{100}, {}, {}, {}}, {{100, 2040}, {3, 3}, {1996, 2041}},
     {0x4E, 0x52, 0x01, 0x00, 0x64, 0x00, 0xFF, 0x07, 0xFF}},
};
// clang-format on

TEST(MonahansMix, AreasAndTranslations) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        Device d(kMix, kDev, kR5);
        ASSERT_EQ(d.PowerUp(r.bad), 0);
        EXPECT_EQ(d.Scheme().NumBlocksProgGet(), 1998u);
        EXPECT_EQ(d.Scheme().NumBlocksReadGet(), 1998u);
        for (const auto& t : r.socket0) EXPECT_EQ(d.Phys(t.first, 0), t.second) << "logical " << t.first;
        for (uint32_t l : {3u, 100u}) EXPECT_EQ(d.Phys(l, 1), l);
        EXPECT_EQ(Sub(d.Page(0, 63, 0), 0, r.table.size()), r.table);
        EXPECT_TRUE(
            d.Logged("Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #5 blocks "
                     "for BB(at the end of the chip)\n"));
        EXPECT_TRUE(d.Logged("Bad blocking scheme = Monahans BBM"));
        EXPECT_TRUE(d.Logged("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
    }
}

TEST(MonahansMix, OnChipEccStateAndSelection) {
    Device d(kMix, kDev, kR5);
    for (int b = 0; b < 6; ++b) EXPECT_EQ(d.Scheme().QueryExpOnChipECCState(b), 0) << b;
    for (int b : {6, 7, 1997}) EXPECT_EQ(d.Scheme().QueryExpOnChipECCState(b), 15) << b;
    const auto& off = d.Host().deselected[SECTOR_OP_PROGRAM];
    // The Monahans reserve deselected; both BMP blocks selected.
    EXPECT_EQ(off, (std::set<uint32_t>{2043, 2044, 2045, 2046, 2047}));
}

TEST(MonahansMix, JobDeselectionOfTheInnerBmpNumbersStays) {
    // The FlashFX scheme selects its own 1,990 and 1,991: the job's choice
    // for the composite's blocks of those numbers stays.
    bbmtest::TestHost host;
    host.values = {{"Bad block handling type", kMix}, {"MON: Number of Reserved blocks", 5}};
    host.deselected[SECTOR_OP_PROGRAM] = {1990, 1991, 1996};
    bbmtest::BbmBoard board(host);
    BadBlockMgr::GetAllBBSchemes();
    BadBlockMgr::BB_SCHEME_PARAMS p = kDev.Params(&host);
    BadBlockMgr* m = BadBlockMgr::Construct(&p);
    m->Initialize();
    const auto& off = host.deselected[SECTOR_OP_PROGRAM];
    EXPECT_EQ(off.count(1990), 1u);
    EXPECT_EQ(off.count(1991), 1u);
    EXPECT_EQ(off.count(1996), 0u);  // the composite's BMP block is generated
    m->DeleteObj();
    ose::DebugConsoleTake();
}

TEST(MonahansMix, BmpPageSpare) {
    // The FlashFX scheme alone over the same sub-device, for its own bytes
    // (one scheme device at a time).
    Bytes own[2];
    {
        Device fx(210, Geometry{2037, 2037, 64, 48, 2048, 64, 8});
        ASSERT_EQ(fx.PowerUp0({}), 0);
        for (uint32_t copy = 0; copy < 2; ++copy) own[copy] = fx.Page(1990 + copy, 0, 2);
    }
    Device d(kMix, kDev, kR5);
    ASSERT_EQ(d.PowerUp0({}), 0);
    for (uint32_t copy = 0; copy < 2; ++copy) {
        BadBlockMgr::DATA_MODE_E mode;
        const Bytes page = d.Page(1996 + copy, 0, 2, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(Sub(page, 2048, 8), (Bytes{0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB}));
        EXPECT_EQ(Sub(page, 0, 2048), Sub(own[copy], 0, 2048));
        EXPECT_EQ(Sub(page, 2056, 56), Sub(own[copy], 2056, 56));  // the ECC copies at spare 8 and 12
        // The other pages of the BMP blocks are the image's.
        EXPECT_EQ(d.Page(1996 + copy, 1, 2, nullptr, 0x5A), Bytes(2112, 0x5A));
    }
}

TEST(MonahansMix, SocketFailuresOfEitherInnerScheme) {
    {
        // Six bad blocks with R = 5: the Monahans limit.
        Device d(kMix, kDev, kR5);
        ASSERT_EQ(d.PowerUp0({3, 9, 200, 300, 400, 500}), 0);
        EXPECT_TRUE(d.Logged("Found too many bad blocks: 6, on DUT4, max allowed is 5 \n"));
        EXPECT_EQ(d.Phys(3, 0), kNone);
    }
    {
        // Block M is the FlashFX scheme's block 0.
        Device d(kMix, kDev, kR5);
        const std::vector<uint32_t> bad[4] = {{}, {6}, {}, {}};
        ASSERT_EQ(d.PowerUp(bad), 0);
        EXPECT_TRUE(d.Logged("Block 0 is bad on Skt3"));
    }
}

TEST(MonahansMix, NoPhysicalBlockStaysNone) {
    // More bad blocks in the FlashFX area than its reserve holds: the blocks
    // it cannot place answer no physical block, never block M - 1.
    Device d(kMix, kDev, {{"MON: Number of Reserved blocks", 5}});
    std::vector<uint32_t> many;
    for (uint32_t b = 10; b < 10 + 47; ++b) many.push_back(b);
    d.PowerUp0(many);
    int none = 0;
    for (uint32_t l = 6; l < 1996; ++l) {
        const uint32_t p = d.Phys(l, 0);
        EXPECT_NE(p, 5u) << "logical " << l;
        none += p == kNone;
    }
    EXPECT_GT(none, 0);
}

TEST(MonahansMix, Refusals) {
    struct Refusal {
        const char* name;
        Geometry geo;
        Params params;
        const char* text;
    };
    Geometry small = kDev;
    small.page_size = 512;
    small.spare_words = 16;
    // clang-format off
    const Refusal rows[] = {
        {"512-byte pages", small, kR5, "Only 2048 page devices supportted by this BBM now"},
        {"M + R = N", kDev, {{"MONFX41_MIX: Monahans blocks", 2043}, {"MON: Number of Reserved blocks", 5}},
         "Monahans blocks and reserved blocks leave no room for the FlashFX area"},
        {"M + R = I", Geometry{2048, 100, 64, 48, 2048, 64, 8}, {{"MONFX41_MIX: Monahans blocks", 95}, {"MON: Number of Reserved blocks", 5}},
         "Monahans blocks and reserved blocks leave no room for the FlashFX area"},
        {"inner reserve end below N", kDev, {{"MON: Number of Reserved blocks", 5}, {"MON: Next Block of Reserved Area", 2000}},
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
        {"inner R missing", kDev, {}, "Missed Special Feature 'MON: Number of Reserved blocks'"},
    };
    // clang-format on
    for (const Refusal& r : rows) {
        SCOPED_TRACE(r.name);
        const FlashProgError e = testsupport::Raised([&] { Device d(kMix, r.geo, r.params); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), r.text);
    }
}

TEST(MonahansMix, UnregisteredInnerId) {
    bbmtest::TestHost host;
    bbmtest::BbmBoard board(host);
    BadBlockMgr::GetAllBBSchemes();
    BadBlockMgr::BB_SCHEME_PARAMS p = kDev.Params(&host);
    const FlashProgError e = testsupport::Raised([&] { BBMgr_Monahans_FX41_MIX::Construct(&p, 0xD3); });
    EXPECT_EQ(e.Code(), ALGERR_GENERAL);
    EXPECT_EQ(e.Text(), "Unsupported  ID=0xD3");
}

TEST(MonahansMix, StackDepthBackAfterDestruction) {
    bbmtest::TestHost host;
    host.values = {{"Bad block handling type", kMix}, {"MON: Number of Reserved blocks", 5}};
    bbmtest::BbmBoard board(host);
    const uint32_t before = bbmtest::BbmBoard::StackDepth();
    BadBlockMgr::GetAllBBSchemes();
    BadBlockMgr::BB_SCHEME_PARAMS p = kDev.Params(&host);
    BadBlockMgr* m = BadBlockMgr::Construct(&p);
    m->Initialize();
    EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), before + 3);
    m->DeleteObj();
    EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), before);
    const std::string console = ose::DebugConsoleTake();
    // The composite first, then its inner schemes, Monahans first.
    const size_t mix = console.find("BBMgr_Monahans_FX41_MIX: dtor\n");
    const size_t mon = console.find("BBMgr_Monahans: dtor\n");
    const size_t fx = console.find("BBMgrDatalight_v41 Destruct()\n");
    ASSERT_NE(mix, std::string::npos);
    ASSERT_NE(mon, std::string::npos);
    ASSERT_NE(fx, std::string::npos);
    EXPECT_LT(mix, mon);
    EXPECT_LT(mon, fx);
    EXPECT_EQ(host.LiveHostBuffers(), 0);
}

}  // namespace
