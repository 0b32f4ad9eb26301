// Behaviours of the engine where a literal reading of its description loses
// data or reports a failure as success: each case here fails on that reading.
#include <gtest/gtest.h>

#include <algorithm>

#include "bbm/BadBlockMgr.h"
#include "tests/engine/stdnand_rig.h"
#include "tests/ops/test_scheme.h"

using rig::Rig;

namespace {

constexpr uint32_t kPage = sim::kPageBytes;
constexpr uint32_t kBlockBytes = 64 * kPage;

std::vector<uint8_t> MakeImage(uint32_t blocks, uint32_t seed = 7) {
    std::vector<uint8_t> img(size_t{blocks} * kBlockBytes);
    uint32_t x = seed;
    for (uint8_t& b : img) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    for (size_t p = 0; p < img.size() / kPage; ++p) img[p * kPage + 2048] = 0xFF;
    return img;
}

bool PageEquals(Rig& r, int s, uint32_t row, const uint8_t* want) {
    uint8_t page[kPage];
    r.sim.Chip(s).CopyPage(row, page);
    return memcmp(page, want, kPage) == 0;
}
bool PageErased(Rig& r, int s, uint32_t row) { return r.sim.Chip(s).Page(row) == nullptr; }

int GoOnKeepingSockets(const host::SocketFailure&) { return 1; }
int Stop(const host::SocketFailure&) { return 0; }

struct Engine {
    uint16_t fpga;
    uint8_t revision;
};
class Faults : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { testscheme::Reset(); }
    void TearDown() override { testscheme::Reset(); }
    rig::Options Opt() const {
        rig::Options o;
        o.fpga = GetParam().fpga;
        o.revision = GetParam().revision;
        return o;
    }
    bool PageEngine() const { return GetParam().fpga != rig::kStandardFpga; }
};

// Scenarios that end in exactly one socket failure report: the rig set up
// (scheme, host answer, image, arrange before the power-up), the operation
// run after the power-up (act, its answer expected as result; none: the
// power-up is the operation), then the report and what else holds.
constexpr int kAny = -1;            // an op or mask the scenario does not check
constexpr int kDefaultScheme = -1;  // "Bad block handling type" left unset
using Image = std::vector<uint8_t>;
struct OneFailure {
    const char* what;
    bool pageEngineOnly;
    int scheme;
    int (*answer)(const host::SocketFailure&);  // nullptr: the host's default
    uint32_t imageBlocks;
    void (*arrange)(Rig&);
    int (*act)(Rig&, Image&);
    int result;
    int op;
    int mask;
    uint32_t addressBits;  // the bits of the address the scenario checks
    uint32_t address;
    void (*also)(Rig&, Image&);
};

int ProgramWindow(Rig& r, Image& img) {
    ImagePageInfo w = rig::ImageWindow(img, 0, static_cast<uint32_t>(img.size() / kBlockBytes));
    return r.e->Program(w);
}

// clang-format off
const OneFailure kOneFailure[] = {
    // The status of page p - 1 is checked on every socket it went to, before
    // the sockets are narrowed to those with data for page p; the report
    // names p - 1.
    {"previous page's status checked before the sockets are narrowed", false, testscheme::kId, nullptr, 1,
     [](Rig& r) {
         testscheme::Cfg().setMode = true;
         testscheme::Cfg().noData = {{1, 5}};  // socket 1 sits page 5 out
         r.sim.Chip(1).SetProgramFault(0, 4);
     },
     ProgramWindow, 0, AlgorithmTypes::DEV_OP_PROGRAM, 0x2, ~0u, 4u,
     [](Rig& r, Image& img) {
         EXPECT_TRUE(PageErased(r, 1, 5));
         EXPECT_TRUE(PageEquals(r, 0, 5, img.data() + 5 * kPage));
     }},
    // After the host answers stop, no further page is started.
    {"no page started after the host stops", false, 0, Stop, 2,
     [](Rig& r) { r.sim.Chip(1).SetProgramFault(1, 30); }, ProgramWindow, 6, kAny, kAny, ~0u, 30u | 1u << 12,
     [](Rig& r, Image& img) {
         EXPECT_TRUE(PageEquals(r, 0, 64 + 30, img.data() + size_t{64 + 30} * kPage));
         EXPECT_TRUE(PageErased(r, 0, 64 + 31));
         EXPECT_EQ(r.sim.Chip(0).ErrorCount(), 0u);
     }},
    // The page engine's own verify while programming compares the pages and
    // its mismatches are reported (the register-driven engine verifies
    // separately).
    {"verify while programming reports mismatches", true, 0, nullptr, 1,
     [](Rig& r) {
         r.host.SetParam("Verify After Programming", 1);
         r.sim.Chip(2).AddBitFlip(10, 7, 0x02);  // block 0 page 10, one data bit
     },
     ProgramWindow, 0, AlgorithmTypes::DEV_OP_VERIFY, 0x4, ~0u, 10u, nullptr},
    // "Verify After Programming" on the page engine: the machine verifies the
    // one-buffer pages while programming; pages with a buffer per socket go
    // out by registers, so a program-and-verify still verifies them
    // separately.
    {"per-socket pages verified with verify after programming", false, testscheme::kId, nullptr, 1,
     [](Rig& r) {
         r.host.SetParam("Verify After Programming", 1);
         r.host.SetCurDevOp(AlgorithmTypes::DEV_OP_PROG_VERIFY);
         testscheme::Cfg().setMode = true;
         r.sim.Chip(1).AddBitFlip(5, 300, 0x04);  // block 0 page 5
     },
     [](Rig& r, Image& img) {
         ImagePageInfo w = rig::ImageWindow(img, 0, 1);
         EXPECT_EQ(r.e->Program(w), 0);
         return r.e->Verify(w);
     },
     0, AlgorithmTypes::DEV_OP_VERIFY, 0x2, ~0u, 5u + 300u, nullptr},
    // One-buffer-per-socket verify: a socket fails once per page, and another
    // socket's errors count against nobody else.
    {"per-socket verify reports a failed socket once", false, testscheme::kId, GoOnKeepingSockets, 1,
     [](Rig& r) {
         r.host.SetParam("Error bits allowed in one page", 4);
         testscheme::Cfg().setMode = true;
     },
     [](Rig& r, Image& img) {
         ImagePageInfo w = rig::ImageWindow(img, 0, 1);
         EXPECT_EQ(r.e->Program(w), 0);
         for (uint32_t k = 0; k < 5; ++k) r.sim.Chip(0).AddBitFlip(3, 100 + k, 0x10);  // socket 0: 5 bits
         for (uint32_t k = 0; k < 3; ++k) r.sim.Chip(1).AddBitFlip(3, 900 + k, 0x01);  // socket 1: 3 bits, later
         r.host.ClearRecords();
         return r.e->Verify(w);
     },
     0, kAny, 0x1, ~0xFFFu, 0u, nullptr},
    // The whole-device erase reports a real erase failure on a good socket
    // even when that block is bad on another socket.
    {"erase failure on a good socket beside a bad block", false, 1, Stop, 0,
     [](Rig& r) {
         r.sim.Chip(1).MarkFactoryBad(3);
         r.sim.Chip(2).SetEraseFault(3);
     },
     [](Rig& r, Image&) { return r.e->Erase(); }, 10, AlgorithmTypes::DEV_OP_ERASE, 0x4, ~0u, 3u << 12,
     [](Rig& r, Image&) {
         uint8_t page[kPage];
         r.sim.Chip(1).CopyPage(3 * 64, page);
         EXPECT_EQ(page[2048], 0x00);  // the factory mark survives
     }},
    // "No physical block": the engine never addresses it; the socket sits the
    // block out and fails once with a report for that block when the scheme
    // still has data for it.
    {"no physical block is sat out and reported", false, testscheme::kId, GoOnKeepingSockets, 4,
     [](Rig&) { testscheme::Cfg().translate[2] = {2, 0xFFFFFFFFu, 16, 2}; },  // socket 2: at the device end
     ProgramWindow, 0, AlgorithmTypes::DEV_OP_PROGRAM, 0x6, ~0u, 2u << 12,
     [](Rig& r, Image& img) {
         ImagePageInfo w = rig::ImageWindow(img, 0, 4);
         EXPECT_EQ(r.e->Verify(w), 0);
         EXPECT_EQ(r.host.Failures().size(), 1u);
         for (int s : {1, 2}) {
             EXPECT_EQ(r.sim.Chip(s).ProgrammedPages(), 3u * 64) << s;  // blocks 0, 1 and 3 only
             EXPECT_TRUE(PageEquals(r, s, 3 * 64 + 7, img.data() + size_t{3 * 64 + 7} * kPage));
             EXPECT_EQ(r.sim.Chip(s).ErrorCount(), 0u);
         }
         EXPECT_TRUE(PageEquals(r, 0, 2 * 64 + 7, img.data() + size_t{2 * 64 + 7} * kPage));
     }},
    // A table page whose read never gets ready within the time-out: the
    // socket is reported for that page and the debug console names the wait
    // that failed.
    {"table scan read time-out names the wait", false, testscheme::kId, Stop, 0,
     [](Rig& r) {
         r.host.SetParam("bad block detection", 1);
         testscheme::Cfg().tableStyle = true;
         testscheme::Cfg().tableBlk = 2;
         testscheme::Cfg().tablePage = 1;
         r.sim.Chip(2).Timing().read_polls = 100;  // the read allows 30 polls
         (void)ose::DebugConsoleTake();
     },
     nullptr, 0, AlgorithmTypes::DEV_OP_READ, 0x4, ~0u, 1u | 2u << 12,
     [](Rig&, Image&) {
         const std::string dbg = ose::DebugConsoleTake();
         EXPECT_NE(dbg.find("BusyWait(m_read_timeout, READ, addr) != 0\n"), std::string::npos);
         EXPECT_EQ(dbg.find("BlkAddSet(READ_MAIN_ARRAY"), std::string::npos);
     }},
    // IDCheck answers 1 for passed, 0 when a socket fails and the host stops.
    {"ID check answers one for passed", false, kDefaultScheme, Stop, 0, nullptr,
     [](Rig& r, Image&) {
         EXPECT_EQ(r.e->IDCheck(), 1);
         r.sim.Chip(1).SetWrongId();
         return r.e->IDCheck();
     },
     0, AlgorithmTypes::DEV_OP_IDCHECK, 0x2, 0u, 0u, nullptr},
    // A failing program of the run's last page is reported once, with its own
    // address, whether the host takes the socket out or keeps it.
    {"last page of the run, socket taken out", false, 0, nullptr, 2,
     [](Rig& r) { r.sim.Chip(3).SetProgramFault(1, 63); }, ProgramWindow, 0, AlgorithmTypes::DEV_OP_PROGRAM, 0x8,
     ~0u, 63u | 1u << 12, nullptr},
    {"last page of the run, socket kept", false, 0, GoOnKeepingSockets, 2,
     [](Rig& r) { r.sim.Chip(3).SetProgramFault(1, 63); }, ProgramWindow, 0, AlgorithmTypes::DEV_OP_PROGRAM, 0x8,
     ~0u, 63u | 1u << 12, nullptr},
    // A pre-programmed block whose last page fails to program answers 6
    // (program failed), not 11: the page's status is a program result.
    {"pre-programmed block's last page failure is a program failure", false, testscheme::kId, Stop, 1,
     [](Rig& r) {
         testscheme::Config& c = testscheme::Cfg();
         c.nprog = 16;
         c.preProgCount = 1;
         c.preProgBlock = 0xFFFF;  // the last device block, all 0xFF but its mark byte
         c.preProgPhys = {15, 15, 15, 15};
         r.sim.Chip(2).SetProgramFault(15, 63);
     },
     ProgramWindow, 6, AlgorithmTypes::DEV_OP_PROGRAM, 0x4, 0u, 0u, nullptr},
    // One-buffer-per-socket pages: when the host answers a program's ready
    // time-out with stop, the run ends there with 6 on both engines.
    {"per-socket pages stop when the host stops", false, testscheme::kId, Stop, 2,
     [](Rig&) { testscheme::Cfg().setMode = true; },
     [](Rig& r, Image& img) {
         r.sim.Chip(3).Timing().program_polls = 1000;  // beyond the 750 polls allowed
         return ProgramWindow(r, img);
     },
     6, AlgorithmTypes::DEV_OP_PROGRAM, 0x8, 0u, 0u,
     [](Rig& r, Image&) { EXPECT_EQ(r.sim.Chip(0).Stats().programs, 1u); }},  // page 0 only
};
// clang-format on

TEST_P(Faults, OneSocketFailureReported) {
    for (const OneFailure& c : kOneFailure) {
        if (c.pageEngineOnly && !PageEngine()) continue;
        SCOPED_TRACE(c.what);
        testscheme::Reset();
        Rig r(Opt());
        if (c.scheme != kDefaultScheme) r.host.SetParam("Bad block handling type", static_cast<uint32_t>(c.scheme));
        if (c.answer) r.host.SetFailAnswer(c.answer);
        Image img = MakeImage(c.imageBlocks);
        if (c.arrange) c.arrange(r);
        r.Up();
        if (c.act) {
            EXPECT_EQ(c.act(r, img), c.result);
        }
        ASSERT_EQ(r.host.Failures().size(), 1u);
        const host::SocketFailure& f = r.host.Failures()[0];
        if (c.op != kAny) {
            EXPECT_EQ(f.dev_op, c.op);
        }
        if (c.mask != kAny) {
            EXPECT_EQ(f.socket_mask, c.mask);
        }
        EXPECT_EQ(f.address & c.addressBits, c.address);
        if (c.also) c.also(r, img);
    }
}

// The first-run work of Program (marking, pre-programmed blocks) is not done
// again over pages already written when a later Program follows a failed one.
TEST_P(Faults, FirstRunWorkIsNotRepeatedAfterAFailedProgram) {
    Rig r(Opt());
    r.host.SetParam("Bad block handling type", testscheme::kId);
    testscheme::Config& c = testscheme::Cfg();
    c.nprog = 16;  // the filler block lies in the scheme's range
    c.marksType = BLOCKS_TO_MARK_WRITE;
    c.marks[1] = {9};
    c.preProgCount = 1;
    c.preProgBlock = 0xFFFF;  // beyond the image: the last device block, all 0xFF
    c.preProgPhys = {15, 15, 15, 15};
    r.sim.Chip(2).AddBitFlip(15 * 64 + 2, 5, 0x01);  // its verify fails on socket 2
    r.host.SetFailAnswer(Stop);
    std::vector<uint8_t> img = MakeImage(1);
    r.Up();
    ImagePageInfo w = rig::ImageWindow(img, 0, 1);
    EXPECT_EQ(r.e->Program(w), 11);
    const uint64_t before = r.sim.Chip(1).Stats().programs;
    r.sim.Chip(2).ClearFaults();
    EXPECT_EQ(r.e->Program(w), 0);
    EXPECT_EQ(r.sim.Chip(1).Stats().programs - before, 64u);  // the window's pages only
    EXPECT_EQ(r.sim.Chip(1).ErrorCount(sim::ProtocolError::kPartialProgramLimit), 0u);
    uint8_t page[kPage];
    r.sim.Chip(1).CopyPage(9 * 64, page);
    EXPECT_EQ(page[2048], 0x00);  // the mark was written once
}

// Free-page bookkeeping starts fresh for every job.
TEST_P(Faults, FreePagesOfAnEarlierJobAreProgrammedWhenTheyCarryData) {
    Rig r(Opt());
    r.host.SetParam("Bad block handling type", 0);
    r.host.SetParam("Skip Free Pages", 1);
    std::vector<uint8_t> img = MakeImage(1);
    memset(img.data() + 5 * kPage, 0xFF, kPage);
    r.Up();
    ImagePageInfo w = rig::ImageWindow(img, 0, 1);
    ASSERT_EQ(r.e->Program(w), 0);
    EXPECT_TRUE(PageErased(r, 0, 5));
    r.e->PowerDown();
    // The next job: another image, no free-page skipping.
    r.host.ClearParam("Skip Free Pages");
    std::vector<uint8_t> img2 = MakeImage(1, 99);
    r.e->Initialize();
    r.e->PowerUp();
    ASSERT_EQ(r.e->Erase(), 0);
    ImagePageInfo w2 = rig::ImageWindow(img2, 0, 1);
    ASSERT_EQ(r.e->Program(w2), 0);
    EXPECT_EQ(r.e->Verify(w2), 0);
    EXPECT_TRUE(PageEquals(r, 0, 5, img2.data() + 5 * kPage));
    EXPECT_TRUE(r.host.Failures().empty());
}

// The all-0xFF filler a scheme pre-programs in place of a block beyond the
// image is no image data: it never marks the pages of the image's own block
// of that number as free.
TEST_P(Faults, PreProgrammedFillerLeavesTheFreePagesAlone) {
    Rig r(Opt());
    r.host.SetParam("Bad block handling type", testscheme::kId);
    r.host.SetParam("Skip Free Pages", 1);
    testscheme::Config& c = testscheme::Cfg();
    c.nprog = 16;
    c.preProgCount = 1;
    c.preProgBlock = 0xFFFF;  // beyond the image: logical block 15, all 0xFF
    c.preProgPhys = {3, 3, 3, 3};
    std::vector<uint8_t> img = MakeImage(16);
    r.Up();
    ImagePageInfo w = rig::ImageWindow(img, 15, 1);
    EXPECT_EQ(r.e->Program(w), 0);
    EXPECT_EQ(r.e->Verify(w), 0);
    EXPECT_TRUE(r.host.Failures().empty());
    for (int s = 0; s < 4; ++s)
        for (uint32_t p = 0; p < 64; ++p)
            ASSERT_TRUE(PageEquals(r, s, 15 * 64 + p, img.data() + size_t{15 * 64 + p} * kPage)) << s << " " << p;
}

// The power-down re-scan compares against what was actually written.
TEST_P(Faults, PowerDownRescanAfterAJobThatNeverProgrammed) {
    for (bool program : {false, true}) {
        SCOPED_TRACE(program ? "with program" : "erase only");
        testscheme::Reset();
        Rig r(Opt());
        r.host.SetParam("Bad block handling type", testscheme::kId);
        testscheme::Cfg().marksType = BLOCKS_TO_MARK_WRITE;
        testscheme::Cfg().marks[0] = {6};
        std::vector<uint8_t> img = MakeImage(1);
        r.Up();
        EXPECT_TRUE(r.e->IsBlockBad(0, 6));
        EXPECT_EQ(r.e->Erase(), 0);
        if (program) {
            ImagePageInfo w = rig::ImageWindow(img, 0, 1);
            EXPECT_EQ(r.e->Program(w), 0);
        }
        r.e->PowerDown();
        EXPECT_TRUE(r.host.Failures().empty());
        uint8_t page[kPage];
        r.sim.Chip(0).CopyPage(6 * 64, page);
        EXPECT_EQ(page[2048], program ? 0x00 : 0xFF);
    }
}

// Numbers the scheme hands the engine are bounded by the device.
TEST_P(Faults, SchemeBlockListsBeyondTheDeviceAreIgnored) {
    Rig r(Opt());
    r.host.SetParam("Bad block handling type", testscheme::kId);
    testscheme::Cfg().marksType = BLOCKS_TO_MARK_LIST_ONLY;
    testscheme::Cfg().marks[3] = {4, 5000, 0xFFFFFFFFu};
    r.Up();
    EXPECT_TRUE(r.e->IsBlockBad(3, 4));
    r.e->PowerDown();
    EXPECT_TRUE(r.host.Failures().empty());

    testscheme::Cfg().preProgCount = 100;  // more than the 16 blocks
    const host::ErrorRecord err = rig::Raised(r, [&] { r.e->Initialize(); });
    EXPECT_EQ(err.code, 553);
}

// A mark page count beyond the block writes the marked block's own pages
// only, never the blocks after it.
TEST_P(Faults, MarkPageCountBeyondTheBlockIsBounded) {
    Rig r(Opt());
    r.host.SetParam("Bad block handling type", testscheme::kId);
    testscheme::Cfg().marksType = BLOCKS_TO_MARK_WRITE;
    testscheme::Cfg().marks[1] = {9};
    testscheme::Cfg().markPages = 200;
    std::vector<uint8_t> img = MakeImage(1);
    r.Up();
    ImagePageInfo w = rig::ImageWindow(img, 0, 1);
    EXPECT_EQ(r.e->Program(w), 0);
    EXPECT_FALSE(PageErased(r, 1, 9 * 64 + 63));
    for (uint32_t row = 10 * 64; row < 16 * 64; ++row) ASSERT_TRUE(PageErased(r, 1, row)) << row;
    EXPECT_EQ(r.sim.Chip(1).ErrorCount(), 0u);
}

// The table-style scan takes one word per read cycle; what the scheme reads
// back is cut to the four sockets.
TEST_P(Faults, TableScanReadsEveryWordOfTheTablePage) {
    Rig r(Opt());
    r.host.SetParam("Bad block handling type", testscheme::kId);
    r.host.SetParam("bad block detection", 1);
    testscheme::Cfg().tableStyle = true;
    testscheme::Cfg().tableBlk = 2;
    testscheme::Cfg().tablePage = 1;
    uint8_t page[kPage];
    for (int s = 0; s < 4; ++s) {
        for (uint32_t k = 0; k < kPage; ++k) page[k] = static_cast<uint8_t>(k * 7 + s);
        r.sim.Chip(s).SetPage(2 * 64 + 1, page);
    }
    r.Up();
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(testscheme::Cfg().tableRead[s].size(), kPage);
        for (uint32_t k = 0; k < kPage; ++k)
            ASSERT_EQ(testscheme::Cfg().tableRead[s][k] & 0xFF, static_cast<uint8_t>(k * 7 + s)) << s << " " << k;
    }
    for (uint32_t b = 0; b < 16; ++b) EXPECT_FALSE(r.e->IsBlockBad(0, b));
    EXPECT_TRUE(r.host.Failures().empty());
}

// The page-check scan compares every word of the mark pages through the
// scheme; a scheme that cannot give the result fails every socket with
// "bad block detection" 1 and falls back to the engine's own scan with 2.
TEST_P(Faults, PageCheckScanThroughTheScheme) {
    struct Case {
        uint32_t detection;
        bool schemeFills;
        bool failsAll;
    };
    for (const Case& c : {Case{1, true, false}, Case{1, false, true}, Case{2, false, false}}) {
        SCOPED_TRACE(testing::Message() << "detection " << c.detection << (c.schemeFills ? ", scheme fills" : ""));
        testscheme::Reset();
        Rig r(Opt());
        r.host.SetParam("Bad block handling type", testscheme::kId);
        r.host.SetParam("bad block detection", c.detection);
        testscheme::Cfg().pageCheckStyle = true;
        testscheme::Cfg().fillInfo = c.schemeFills;
        r.sim.Chip(2).MarkFactoryBad(5, sim::BadMark::kByte0);
        r.sim.Chip(0).MarkFactoryBad(9, sim::BadMark::kByte0);
        if (c.failsAll) {
            const host::ErrorRecord err = rig::Raised(r, [&] { r.Up(); });
            EXPECT_EQ(err.code, 553);
            EXPECT_EQ(err.line, 4061);
            ASSERT_EQ(r.host.Failures().size(), 1u);
            EXPECT_EQ(r.host.Failures()[0].dev_op, AlgorithmTypes::DEV_OP_BADBLOCK);
            EXPECT_EQ(r.host.Failures()[0].socket_mask, 0xF);
            continue;
        }
        r.Up();
        EXPECT_TRUE(r.host.Failures().empty());
        for (uint32_t b = 0; b < 16; ++b)
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(r.e->IsBlockBad(static_cast<uint32_t>(s), b), (s == 2 && b == 5) || (s == 0 && b == 9))
                    << s << " " << b;
        ASSERT_EQ(testscheme::Cfg().pageCheckBad.size(), 16u);
        EXPECT_EQ(testscheme::Cfg().pageCheckBad[5], 0x4);
    }
}

// An error the scheme raises in the middle of a scan, a blank check or a
// pre-programmed block leaves no host buffer of that operation behind.
TEST_P(Faults, ARaisedErrorLeavesNoHostBufferOfTheOperation) {
    struct Case {
        const char* what;
        const char* raiseIn;
        bool up;  // the raise comes during the power-up (else in the operation after it)
        void (*setUp)(testscheme::Config&);
        int (*run)(Rig&);
    };
    // clang-format off
    const Case cases[] = {
        {"page-check scan, mark query", "markquery", true, [](testscheme::Config& c) { c.pageCheckStyle = true; },
         nullptr},
        {"table scan, table analysis", "tableanalyze", true, [](testscheme::Config& c) { c.tableStyle = true; },
         nullptr},
        {"blank check, translation", "translate", false,
         [](testscheme::Config& c) { c.disturbBlankCheck = true; }, [](Rig& r) { return r.e->BlankCheck(); }},
        {"blank check, page data", "pagedata", false, [](testscheme::Config& c) { c.disturbBlankCheck = true; },
         [](Rig& r) { return r.e->BlankCheck(); }},
        {"pre-programmed filler block, page data", "pagedata", false,
         [](testscheme::Config& c) {
             c.nprog = 16;
             c.preProgCount = 1;
             c.preProgBlock = 0xFFFF;  // beyond the image: the last block, all 0xFF
             c.preProgPhys = {3, 3, 3, 3};
             c.raiseBlock = 15;
         },
         [](Rig& r) {
             static std::vector<uint8_t> img = MakeImage(16);
             ImagePageInfo w = rig::ImageWindow(img, 15, 1);
             return r.e->Program(w);
         }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testscheme::Reset();
        Rig r(Opt());
        r.host.SetParam("Bad block handling type", testscheme::kId);
        r.host.SetParam("bad block detection", 1);
        c.setUp(testscheme::Cfg());
        r.Init();
        if (!c.up) r.e->PowerUp();
        const size_t live = r.host.Leaks().size();
        testscheme::Cfg().raiseIn = c.raiseIn;
        const host::ErrorRecord err = rig::Raised(r, [&] {
            if (c.up) r.e->PowerUp();
            else c.run(r);
        });
        EXPECT_EQ(err.text, "raised by the test scheme");
        EXPECT_EQ(r.host.Leaks().size(), live) << r.host.LeakReport();
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, Faults,
                         testing::Values(Engine{rig::kStandardFpga, 0}, Engine{rig::kAcceleratedFpga, 6}),
                         [](const testing::TestParamInfo<Engine>& i) {
                             return std::string(i.param.fpga == rig::kStandardFpga ? "Register" : "PageEngine");
                         });

}  // namespace
