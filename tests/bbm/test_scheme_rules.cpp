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
#include "platform/ose.h"

namespace {

using bbmtest::Geometry;
using bbmtest::PatternGen;
using bbmtest::SchemeKit;

using bbmtest::SchemeCase;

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
    {129, true, qmptest::ThreePartitions(), {}},  // "NFC MPF"
    {56, true, mptest::EfsRow(), {}},   // "Qualcomm MSM6280 EFS style"
    {149, true, mptest::SmpNoOmapRow(), {}},   // "Skip with Partition style" (no OMAP boot)
    {43, true, mptest::EfsRow(), {}},   // "Qualcomm MSM EFS Skip"
    {136, true, qmptest::ThreePartitions("IMP Partition %u"), {}},  // "Infinion Multiple Partitions style"
    {153, true, qmptest::ThreePartitions(), {}},  // "Multiple Parition Skip for MLC"
    {181, true, {}, {}},   // "Skip with Atmel BBM Largepage"
    {86, true, qmptest::ThreeViewPartitions(), qmptest::XorWindowDevice()},  // "BroadCom XOR Remapping"
    {190, true, qmptest::ThreePartitions(), {}},  // "Harman Multiple Partition style"
    {203, true, mptest::PhoenixRow(), {}},     // "Mixed style Multiple Partition"
    {213, true, mptest::MtdRow(), {}},  // "MTK_MTD_MP"
    {215, true, mptest::SmpV21Row(), {}},      // "Skip with Partition V21 style"
    {217, true, qmptest::ThreePartitions(), {}},  // "Qualcomm Multiple Partition style"
    {219, true, qmptest::ThreePartitions(), {}},  // "QMP with Special BB Mark"
    {182, true, qmptest::ThreeOffsetPartitions(Geometry(), true, 0), {}},  // "NComputing L300 0.4"
    {221, true, qmptest::ThreePartitions(), {}},  // "Harman Multiple Partition V2 style"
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
