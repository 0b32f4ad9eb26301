// What every scheme must keep, over random bad-block patterns: on each live
// socket no two data-carrying logical blocks share a physical block, none
// lands at or beyond the device end, and (for schemes that avoid bad blocks)
// none lands on a block that is bad on that socket.
//
// Each scheme takes part with one row of kSchemeCases: its unique id, whether
// it avoids bad blocks, the job parameters it needs and, when the default
// small device does not suit it, its geometry.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bbm/scheme_cases.h"
#include "bbm/scheme_kit.h"
#include "mtk_image.h"
#include "platform/ose.h"

namespace {

using bbmtest::Geometry;
using bbmtest::PatternGen;
using bbmtest::SchemeKit;

using bbmtest::SchemeCase;

// The GBBM family on 64 blocks of eight 528-byte pages: the RBA is the last
// 16 blocks, the unlocked area starts at block 16 (the locked one at U = 0,
// or at 8 above the XSR boot area); the limit is S - K bad blocks.
const Geometry kGbbm20Geo{64, 64, 8, 13, 512, 16, 8};
const Geometry kGbbm22Geo{64, 64, 8, 10, 512, 16, 8};
const std::vector<std::pair<std::string, uint32_t>> kGbbmAreas = {
    {"Unlocked area: Start block", 16}, {"RBA area: Start block", 48}, {"RBA area: Number of blocks", 16},
    {"UBA area: Start block", 0}};
std::vector<std::pair<std::string, uint32_t>> With(std::vector<std::pair<std::string, uint32_t>> a,
                                                   const std::vector<std::pair<std::string, uint32_t>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The MediaTek layouts need pages of at least 512 bytes and FS regions of
// 256 blocks.
Geometry MtkGeometry() {
    Geometry g;
    g.dev_blocks = 300;
    g.image_blocks = 300;
    g.pages_per_blk = 2;
    g.page_size = 512;
    g.spare_words = 16;
    return g;
}

// FDM: partitions 1 (blocks 0..2) and 2 (3..6, with map pages), the FS
// partition from block 20 (one region, 4 FS blocks); fdm45 adds the window
// sizes and the settings of feature set 1 with spare layout version 2.
std::vector<std::pair<std::string, uint32_t>> MtkFdmParams(bool fdm45) {
    struct P {
        uint32_t start, size, code, flag, extra;
    };
    const P parts[3] = {{0, 3, 1, 0, 0}, {3, 4, 1, 1, 0}, {20, 256, 0, 4, 4}};
    std::vector<std::pair<std::string, uint32_t>> v;
    for (uint32_t i = 0; i < 16; ++i) {
        const P p = i < 3 ? parts[i] : P{0xFFFFFFFFu, 0, 1, 0, 0};
        const std::string n = "MTK Partition " + std::to_string(i + 1);
        v.emplace_back(n + " Start", p.start);
        v.emplace_back(n + " Size", p.size);
        v.emplace_back(n + " CodeFlag", p.code);
        v.emplace_back(n + (fdm45 ? " MRFlag" : " MFlag"), fdm45 && i == 2 ? 0 : p.flag);
        if (fdm45) v.emplace_back(n + " Max blocks", p.extra);
    }
    if (fdm45) {
        v.emplace_back("Version", 2);
        v.emplace_back("Feature set", 1);
    }
    return v;
}

// The FDM FS map (FS blocks 0..3 into the one region) in block 25.
void BuildMtkFdmImage(std::vector<uint8_t>& image, const Geometry& g) {
    mtkimage::PutFsMap(image, mtkimage::Geometry{g.page_size, g.spare_words, g.pages_per_blk}, 25, {0, 1, 2, 3});
}

// The WCT FMD 4 map table (4 FS blocks) at image byte 1,056.
void BuildMtkWctImage(std::vector<uint8_t>& image, const Geometry& g) {
    (void)g;
    mtkimage::PutFmd4MapTable(image, 1056, {0, 1, 2, 3});
}

// WCT, feature set 3 with an FMD 4 FS area from logical block 20 (physical
// 30, one region) after code partitions 0..2.
std::vector<std::pair<std::string, uint32_t>> MtkWctParams() {
    return {{"FMD Version", 0},
            {"Feature set", 3},
            {"Map Table Offset", 1056},
            {"FielSystem Start Block", 20},
            {"FielSystem Start Physical Block", 30},
            {"FileSystem Physical number of Blocks", 256},
            {"Max Partitions", 3},
            {"MTK Partition 0 Start", 0},
            {"MTK Partition 0 Size", 4},
            {"MTK Partition 1 Start", 4},
            {"MTK Partition 1 Size", 4},
            {"MTK Partition 1 Attribute", 1},
            {"MTK Partition 2 Start", 12},
            {"MTK Partition 2 Size", 4}};
}

const SchemeCase kSchemeCases[] = {
    {0, false, {}, {}},    // "None" writes through bad blocks
    {1, true, {}, {}},     // "Skip Bad Blocks"
    {33, true, With(kGbbmAreas, {{"OS: Start block", 0}, {"OS: Number of blocks", 0}}), kGbbm20Geo},
    {28, true, With(kGbbmAreas, {{"OS: Start block", 0}, {"OS: Number of blocks", 0},
                                 {"LPCB location in image file", 1}}), kGbbm20Geo},
    {6, true, {}, {}},     // "Qualcomm MSM6100 style"
    {95, true, With(kGbbmAreas, {{"NumOfPartEntry", 1}, {"Partition 1 ID", 1}, {"Partition 1 Attribute", 2},
                                 {"Partition 1 Start", 0}, {"Partition 1 Length", 40}, {"EPIAID", 7},
                                 {"EPIASize", 9}}), kGbbm22Geo, {{"EPIAInf1", "first"}}},
    {112, true, With(kGbbmAreas, {{"NumOfPartEntry", 0}, {"EPIAID", 7}, {"EPIASize", 9}}), kGbbm22Geo},
    {99, true, MtkFdmParams(false), MtkGeometry(), {}, BuildMtkFdmImage},   // "MTK File Trans format"
    {157, true, MtkFdmParams(true), MtkGeometry(), {}, BuildMtkFdmImage},   // "MTK NAND FDM 4.5"
    {77, true, With(kGbbmAreas, {{"Partition 1 ID", 1}, {"Partition 1 Attribute", 2}, {"Partition 1 Start", 0},
                                 {"Partition 1 Length", 40}, {"Partition Table Format start size", 0}}),
     kGbbm22Geo},
    {181, true, {}, {}},   // "Skip with Atmel BBM Largepage"
    {172, true, {{"Unlocked area: Start block", 16}, {"RBA area: Start block", 48}, {"RBA area: Number of blocks", 16},
                 {"BootCode SizeBlock", 3}, {"Partition Table Format start size", 0}}, kGbbm22Geo},
    {178, true, MtkWctParams(), MtkGeometry(), {}, BuildMtkWctImage},       // "MTK WCT/SE2/CS5 Style"
    {185, true, MtkWctParams(), MtkGeometry(), {}, BuildMtkWctImage},       // "MTK WCT/SE2/CS5 Style V306"
};

const SchemeCase* CaseFor(uint32_t id) {
    for (const SchemeCase& c : kSchemeCases)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

const SchemeCase* bbmtest::SchemeCaseFor(uint32_t id) { return CaseFor(id); }

namespace {

// Registered schemes that take no part in the invariant test, each with the
// reason why. A registered scheme with neither a kSchemeCases row nor an
// entry here fails SchemeRules.EveryRegisteredSchemeTakesPart.
struct Exemption {
    uint32_t id;
    const char* reason;
};
const std::vector<Exemption> kExempt = {};

TEST(SchemeRules, EveryRegisteredSchemeTakesPart) {
    for (int i = 0; i < BadBlockMgr::RegisteredCount(); ++i) {
        BadBlockMgr::BBQueryFunc q = BadBlockMgr::RegisteredQuery(i);
        void* idSlot = nullptr;
        const char* name = nullptr;
        ASSERT_TRUE(q != nullptr && q(BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID, &idSlot) &&
                    BadBlockMgr::BBSchemeGetName(q, &name))
            << "registry entry " << i;
        const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(idSlot));
        const Exemption* ex = nullptr;
        for (const Exemption& e : kExempt)
            if (e.id == id) ex = &e;
        const bool hasRow = CaseFor(id) != nullptr;
        if (!hasRow && ex == nullptr)
            ADD_FAILURE() << "scheme id " << id << " \"" << name
                          << "\" has no kSchemeCases row and no exemption with a reason";
        if (hasRow && ex != nullptr)
            ADD_FAILURE() << "scheme id " << id << " has a kSchemeCases row and an exemption";
        if (ex != nullptr && (ex->reason == nullptr || ex->reason[0] == '\0'))
            ADD_FAILURE() << "scheme id " << id << ": exemption without a reason";
    }
    for (const Exemption& e : kExempt) {
        BadBlockMgr::BBQueryFunc q = nullptr;
        EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(e.id), &q)) << "exempt id " << e.id;
    }
}

// A random power-up: each socket gets up to two more bad blocks than the
// scheme allows, anywhere on the device (block 0 included); a random set of
// active sockets (at least one).
struct Pattern {
    std::vector<uint8_t> info;
    uint8_t active;
};

Pattern MakePattern(PatternGen& gen, const Geometry& g, bool block0Good) {
    Pattern p;
    p.info.assign(g.dev_blocks, 0);
    p.active = static_cast<uint8_t>(1 + gen.Below(15));
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t n = gen.Below(g.blk_bad_max + 3);
        for (uint32_t i = 0; i < n; ++i) p.info[gen.Below(g.dev_blocks)] |= static_cast<uint8_t>(1u << s);
    }
    if (block0Good && !p.info.empty()) p.info[0] = 0;
    return p;
}

TEST(SchemeRules, EveryKnownSchemeOverRandomPatterns) {
    const int kTrials = 24;
    int schemesRun = 0;
    for (int i = 0; i < BadBlockMgr::RegisteredCount(); ++i) {
        void* slot = nullptr;
        BadBlockMgr::BBQueryFunc q = BadBlockMgr::RegisteredQuery(i);
        if (q == nullptr || !q(BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID, &slot)) continue;
        const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot));
        const SchemeCase* c = CaseFor(id);
        if (c == nullptr) continue;
        ++schemesRun;
        for (int t = 0; t < kTrials; ++t) {
            SCOPED_TRACE(testing::Message() << "scheme id " << id << ", trial " << t);
            PatternGen gen(id * 1000u + static_cast<uint32_t>(t));
            const Pattern pat = MakePattern(gen, c->geometry, c->block0Good);
            SchemeKit kit(c->geometry, pat.active);
            for (const auto& kv : c->params) kit.Host().values[kv.first] = kv.second;
            for (const auto& kv : c->texts) kit.Host().strings[kv.first] = kv.second;
            if (c->buildImage != nullptr) c->buildImage(kit.Image(), c->geometry);
            kit.Build(id);
            kit.PowerUp(pat.info);
            const bbmtest::Layout layout = kit.Program();
            EXPECT_EQ(bbmtest::CheckLayout(layout, kit.Info(), c->geometry.dev_blocks, c->avoidsBadBlocks), "");
            // Some logical block carries data on every live socket.
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                if ((layout.liveSockets & (1u << s)) == 0) continue;
                bool any = false;
                for (const auto& bp : layout.blocks) any = any || bp.carries[s];
                EXPECT_TRUE(any) << "socket " << s << " gets nothing";
            }
            ose::DebugConsoleTake();
        }
    }
    // Every row names a registered scheme.
    for (const SchemeCase& c : kSchemeCases) {
        BadBlockMgr::BBQueryFunc q = nullptr;
        EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &q)) << "id " << c.id;
    }
    EXPECT_EQ(schemesRun, static_cast<int>(sizeof kSchemeCases / sizeof kSchemeCases[0]));
}

TEST(SchemeRules, TheCheckFindsEachViolation) {
    // The checker itself, on hand-made layouts.
    bbmtest::Layout layout;
    layout.liveSockets = 0x1;
    bbmtest::BlockPlacement a, b;
    a.logical = 0;
    a.phys[0] = 3;
    a.carries[0] = true;
    b.logical = 1;
    b.phys[0] = 3;
    b.carries[0] = true;
    layout.blocks = {a, b};
    std::vector<uint8_t> info(8, 0);
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, true), "socket 0, logical 1 -> physical 3: also holds logical 0");
    layout.blocks[1].carries[0] = false;  // no data: no conflict
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, true), "");
    info[3] = 0x1;
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, true), "socket 0, logical 0 -> physical 3: a bad block");
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, false), "");
    layout.blocks[0].phys[0] = 8;
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, false),
              "socket 0, logical 0 -> physical 8: at or beyond the device end");
    layout.liveSockets = 0x2;  // a dead socket is not checked
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, false), "");
}

}  // namespace
