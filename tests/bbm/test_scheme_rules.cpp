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

#include "bbm/multipart/multipart_scheme_cases.h"
#include "bbm/partition/qmp_scheme_cases.h"
#include "bbm/scheme_cases.h"
#include "bbm/scheme_kit.h"
#include "mtk_image.h"
#include "platform/ose.h"

namespace {

using bbmtest::Geometry;
using bbmtest::PatternGen;
using bbmtest::SchemeKit;

using bbmtest::SchemeCase;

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
    {66, true, mptest::SmpRow(), {}},          // "Skip with Partition style"
    {6, true, {}, {}},     // "Qualcomm MSM6100 style"
    {26, true, qmptest::ThreePartitions(), {}},   // "Qualcomm Multiple Partition style"
    {9, true, mptest::EfsRow(), {}},    // "Qualcomm MSM6100 EFS style"
    {93, true, mptest::PalmRow(), {}},  // "Palm MultiPartition"
    {116, true, qmptest::ThreePartitions(), {}},  // "Generic Multiple Partition"
    {114, true, qmptest::ThreePartitions(), {}},  // "X-Loader Skip"
    {115, true, qmptest::ThreeOffsetPartitions(Geometry(), false, 1), {}},  // "Qualcomm Multiple Partition v2.1"
    {120, true, mptest::SmpOmapRow(), {}},     // "Skip with Partition style" (OMAP boot)
    {105, true, qmptest::ThreePartitions(), {}},  // "Marvell File System"
    {99, true, MtkFdmParams(false), MtkGeometry(), {}, BuildMtkFdmImage},   // "MTK File Trans format"
    {129, true, qmptest::ThreePartitions(), {}},  // "NFC MPF"
    {56, true, mptest::EfsRow(), {}},   // "Qualcomm MSM6280 EFS style"
    {149, true, mptest::SmpNoOmapRow(), {}},   // "Skip with Partition style" (no OMAP boot)
    {43, true, mptest::EfsRow(), {}},   // "Qualcomm MSM EFS Skip"
    {136, true, qmptest::ThreePartitions("IMP Partition %u"), {}},  // "Infinion Multiple Partitions style"
    {153, true, qmptest::ThreePartitions(), {}},  // "Multiple Parition Skip for MLC"
    {157, true, MtkFdmParams(true), MtkGeometry(), {}, BuildMtkFdmImage},   // "MTK NAND FDM 4.5"
    {181, true, {}, {}},   // "Skip with Atmel BBM Largepage"
    {86, true, qmptest::ThreeViewPartitions(), qmptest::XorWindowDevice()},  // "BroadCom XOR Remapping"
    {190, true, qmptest::ThreePartitions(), {}},  // "Harman Multiple Partition style"
    {203, true, mptest::PhoenixRow(), {}},     // "Mixed style Multiple Partition"
    {178, true, MtkWctParams(), MtkGeometry(), {}, BuildMtkWctImage},       // "MTK WCT/SE2/CS5 Style"
    {213, true, mptest::MtdRow(), {}},  // "MTK_MTD_MP"
    {215, true, mptest::SmpV21Row(), {}},      // "Skip with Partition V21 style"
    {217, true, qmptest::ThreePartitions(), {}},  // "Qualcomm Multiple Partition style"
    {219, true, qmptest::ThreePartitions(), {}},  // "QMP with Special BB Mark"
    {182, true, qmptest::ThreeOffsetPartitions(Geometry(), true, 0), {}},  // "NComputing L300 0.4"
    {221, true, qmptest::ThreePartitions(), {}},  // "Harman Multiple Partition V2 style"
    {185, true, MtkWctParams(), MtkGeometry(), {}, BuildMtkWctImage},       // "MTK WCT/SE2/CS5 Style V306"
    {231, true, qmptest::ThreePartitions(), {}},  // "QMP with BRCM ECC"
    {243, true, mptest::MbbsRow(), {}},        // "Multi bad block scheme multi partition style"
    {257, true, mptest::IeccRow(), {}},        // "MPF IECC"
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
