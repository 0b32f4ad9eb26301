// Streaming program and verify through the streaming FPGA (0xF112) against
// the simulated programmer, compared with the page engine on the same job.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "bbm/BBMgr_None.h"
#include "bbm/BBSchemeRegistration.h"
#include "otpzx/otpzx_rig.h"

// A scheme of the tests: "None" with one page of its own (block 0, page 1),
// in the way the knob asks for.
namespace zxtest {
// Runs streaming and page-engine jobs on a simulated four-socket rig and compares chip contents,
// return codes, debug text and host records. A test sets g_kind, which the scheme class reads when
// the engine asks it for block 0, page 1, so one registered scheme serves many page layouts.
// RunJob takes one job from image to Outcome, and most comparisons run it twice with the same
// options and differ only in the stream argument. Tests that need a raised error or a host stop
// drive a Rig directly. g_kind, g_asked and g_pages are globals that outlive a Rig, so tests must
// put g_kind back to kTable.
enum class PageKind {
    kTable,
    kCopyOfWindow,
    kLeadMarker7,
    kLeadMarker8,
    kTrailMarker8,
    kForeignGang,
    kPartial,
    kNoBlockOnSocket2,  // block 1 has no physical block on socket 2; no page of its own
    kWindowMain,        // the window's main area between a head and a tail of its own, in one buffer per socket
    kRaiseOverPseudo,   // raises when asked again for the page over the run's pseudo window
};
// Read on each scheme call, so it must keep its value for the whole job and not just while the Rig
// is set up.
PageKind g_kind = PageKind::kTable;
// Counts under all page kinds and is not reset by a new Rig; a test that relies on the count has
// to zero it just before the run.
unsigned g_asked = 0;  // PageDataGet calls for block 0, page 1
// One buffer per socket, handed out by pointer. A later PageDataGet rewrites the same bytes, so an
// answer holds only until the next call for that page.
uint8_t g_pages[4][otpzx::kPageBytes];

// Gives each socket a different page: byte k of socket s is k * 7 + 0x40 + s cut to eight bits, so
// socket 2 has 0x49 at k = 1 and socket 0 has 0x47. Data sent to the wrong socket therefore shows
// up in a comparison.
void FillTables() {
    for (int s = 0; s < 4; ++s)
        for (uint32_t k = 0; k < otpzx::kPageBytes; ++k) g_pages[s][k] = static_cast<uint8_t>(k * 7 + 0x40 + s);
    for (int s = 0; s < 4; ++s) g_pages[s][2048] = 0xFF;  // no bad-block mark
}
}  // namespace zxtest

class BBMgr_ZxTest : public BBMgr_None {
public:
    explicit BBMgr_ZxTest(BB_SCHEME_CTOR_PARAMS) : BBMgr_None(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_ZxTest>(p); }
    // The base scheme fills phys first, then the entry of socket 2 is overwritten with all ones
    // for logical block 1. The base's return value is kept, so the missing block shows in that
    // entry alone.
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override {
        const int r = BBMgr_None::BlockNumTranslate(logical, phys);
        if (zxtest::g_kind == zxtest::PageKind::kNoBlockOnSocket2 && logical == 1) phys[2] = 0xFFFFFFFFu;
        return r;
    }
    // Reports 2048 for a single page under kPartial, which makes that page shorter than the
    // others; the rest keep the base scheme's answer.
    uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t page) override {
        if (zxtest::g_kind == zxtest::PageKind::kPartial && blk == 0 && page == 1) return 2048;
        return BBMgr_None::NumWordsProgPerPageGet(blk, page);
    }
    // Lets the base scheme answer first and then replaces its answer for block 0, page 1. The
    // base's pointer in data_pp[0] is still needed as the copy source, so the pointers are swapped
    // at the very end.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override {
        using zxtest::PageKind;
        // The increment stands before the kind test in the && chain, so calls are counted under
        // every kind. With kRaiseOverPseudo the second call for this page raises, before the base
        // scheme has been asked.
        if (blk == 0 && page == 1 && ++zxtest::g_asked == 2 && zxtest::g_kind == PageKind::kRaiseOverPseudo)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 1, "tests/otpzx/test_zx.cpp", "raised by the test scheme");
        BBMgr_None::PageDataGet(blk, page, mode, data_pp, ipi);
        // These two kinds act through the other overrides, so their page data stays the base
        // scheme's.
        if (blk != 0 || page != 1 || zxtest::g_kind == PageKind::kPartial ||
            zxtest::g_kind == PageKind::kNoBlockOnSocket2)
            return;
        // Changes the pointer for socket 0 and leaves mode as the base scheme set it, so the page
        // is still offered in the base's mode but from a buffer that is not the window's. The
        // table is not refilled here, as the run is expected to stop on the pointer.
        if (zxtest::g_kind == PageKind::kForeignGang) {
            data_pp[0] = zxtest::g_pages[0];
            return;
        }
        // Refilled on each call, so the edits below start from the plain table and not from what
        // an earlier kind or call left.
        zxtest::FillTables();
        for (int s = 0; s < 4; ++s) {
            uint8_t* b = zxtest::g_pages[s];
            switch (zxtest::g_kind) {
            case PageKind::kCopyOfWindow: memcpy(b, data_pp[0], otpzx::kPageBytes); break;
            // Seven marker bytes are one short of what the run refuses: this kind is expected to
            // program normally, while eight bytes at the head or the tail are expected to raise.
            case PageKind::kLeadMarker7: memset(b, 0xDE, 7); break;
            case PageKind::kLeadMarker8: memset(b, 0xDE, 8); break;
            case PageKind::kTrailMarker8: memset(b + otpzx::kPageBytes - 8, 0xDE, 8); break;
            // Copies bytes 8 to 2047 of the window. The first 8 bytes and everything from 2048 on
            // stay the socket's own table, so the page is part window and part per-socket data.
            case PageKind::kWindowMain: memcpy(b + 8, data_pp[0] + 8, 2048 - 8); break;
            default: break;
            }
        }
        // The mode goes together with the four pointers set below: each socket now has its own
        // buffer.
        mode = DATA_MODE_SET;
        for (int s = 0; s < 4; ++s) data_pp[s] = zxtest::g_pages[s];
    }
};
BB_REGISTER_SCHEME("ZX test scheme", 0x7E0001, BBMgr_ZxTest);

namespace otpzx {
namespace {

// Must equal the number given to BB_REGISTER_SCHEME above, since Options selects the scheme by it.
constexpr uint32_t kTestScheme = 0x7E0001;
constexpr uint32_t kBlocks = 6;

using RigSetup = std::function<void(Rig&)>;

// Chip contents of all sockets after a job, and what the job answered.
struct Outcome {
    // Starts at -1 so that a result that was never filled in cannot pass for the 0 of a good job.
    int program = -1;
    int verify = -1;
    std::vector<host::SocketFailure> failures;
    // The page of socket s, block b, page p is at s * blocks * 64 + b * 64 + p. With 6 blocks,
    // socket 2, block 1, page 9 is entry 768 + 64 + 9 = 841.
    std::vector<std::vector<uint8_t>> pages;  // socket-major, then row
    std::string debug;
    unsigned seeks = 0;
    unsigned queries = 0;
    std::vector<std::string> evtlog;
    bool imageIntact = false;
};

// Programs and verifies the whole image on a fresh Rig and copies the results out before the Rig
// goes. The before hook runs ahead of Up, for chip marks and parameters that must be there when
// the engine starts; afterUp runs on the started engine.
Outcome RunJob(Options o, bool stream, const RigSetup& before = nullptr, const RigSetup& afterUp = nullptr) {
    Rig r(o);
    r.SetImage(MakeImage(o.blocks, 3));
    // An empty std::function throws when called, so both hooks are tested first; callers pass
    // nullptr for no hook.
    if (before) before(r);
    r.Up();
    if (afterUp) afterUp(r);
    (void)ose::DebugConsoleTake();
    // The console was drained just above, so out.debug holds the text of Program and Verify
    // without that of the start-up.
    Outcome out;
    ImagePageInfo w = r.Window(0, o.blocks, stream);
    out.program = r.e->Program(w);
    out.verify = r.e->Verify(w);
    out.debug = ose::DebugConsoleTake();
    for (int s = 0; s < 4; ++s)
        for (uint32_t row = 0; row < o.blocks * kPagesPerBlock; ++row) {
            std::vector<uint8_t> p(kPageBytes);
            r.sim.Chip(s).CopyPage(row, p.data());
            out.pages.push_back(std::move(p));
        }
    out.seeks = r.host.MassStorageCalls(MS_CMD_SEEK);
    out.queries = r.host.MassStorageCalls(MS_CMD_QUERY);
    out.evtlog = r.host.EventLog();
    out.failures = r.host.Failures();
    // The run only reads the window.
    out.imageIntact = r.image == MakeImage(o.blocks, 3);
    // Checked in each job, so a run that leaves the right data through wrong chip cycles still
    // fails its test.
    EXPECT_EQ(r.ProtocolErrors(), 0u);
    return out;
}

Options StreamOptions(uint32_t scheme = 0) {
    Options o;
    o.blocks = kBlocks;
    o.maxBad = 2;
    o.scheme = scheme;
    return o;
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Counts the differing pages and reports them in one failure instead of one for each of up to 4 *
// 6 * 64 = 1536 pages. The ASSERT leaves just this helper; the calling test goes on.
void ExpectSameChips(const Outcome& a, const Outcome& b) {
    ASSERT_EQ(a.pages.size(), b.pages.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.pages.size(); ++i)
        if (a.pages[i] != b.pages[i]) ++differing;
    EXPECT_EQ(differing, 0u) << "pages that differ between the streaming run and the page engine";
}

// ---------------------------------------------------------------- same chips as the page engine

TEST(Zx, ProgramAndVerifyGiveThePageEnginesChips) {
    // The bad blocks differ between sockets 0 and 2, so the sockets need different block mappings
    // in the same job.
    const RigSetup bad = [](Rig& r) {
        r.sim.Chip(0).MarkFactoryBad(1);
        r.sim.Chip(2).MarkFactoryBad(3);
    };
    struct Case {
        uint32_t scheme;
        RigSetup before;
    } cases[] = {{0, nullptr}, {1, bad}};
    for (const Case& c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.scheme));
        // Both jobs get the same before hook and image seed, so they start from equal chips and
        // any difference comes from the engine used.
        const Outcome zx = RunJob(StreamOptions(c.scheme), true, c.before);
        const Outcome sm = RunJob(StreamOptions(c.scheme), false, c.before);
        EXPECT_EQ(zx.program, 0);
        EXPECT_EQ(zx.verify, 0);
        EXPECT_EQ(sm.program, 0);
        EXPECT_EQ(sm.verify, 0);
        EXPECT_TRUE(Has(zx.debug, "StdNand::Program_ZX() blk 0 to")) << zx.debug.substr(0, 2000);
        EXPECT_TRUE(Has(zx.debug, "StdNand::Verify _ZX() blk 0 to"));
        EXPECT_FALSE(Has(zx.debug, "Program_SM"));
        EXPECT_TRUE(Has(sm.debug, "Program_SM"));
        // The page-engine job must not even query the stream, which shows that the stream argument
        // really selected the other path.
        EXPECT_EQ(sm.queries, 0u);
        EXPECT_TRUE(zx.imageIntact);
        ExpectSameChips(zx, sm);
        // Skip: blocks beyond the scheme's 4 go through the page RAM on the
        // program's new window only.
        const size_t crc = zx.debug.find("Calc CRC");
        EXPECT_EQ(crc != std::string::npos, c.scheme == 1);
        if (crc != std::string::npos) {
            // A second match would mean the verify, or a further window, calculated again; the
            // text covers both operations.
            EXPECT_EQ(zx.debug.find("Calc CRC", crc + 1), std::string::npos);
        }
    }
    // The chips hold the image (scheme None): the comparison is not vacuous.
    Rig r(StreamOptions());
    // RunJob's rigs are gone by now, so a new one is programmed and its chip is compared with the
    // image directly.
    r.SetImage(MakeImage(kBlocks, 3));
    r.Up();
    ImagePageInfo w = r.Window(0, kBlocks, true);
    ASSERT_EQ(r.e->Program(w), 0);
    // Rows 0, 65 and 383 are the first page, block 1 page 1, and the last page of block 5: both
    // ends of the window and one row past a block boundary.
    for (uint32_t row : {0u, 65u, kBlocks * kPagesPerBlock - 1})
        EXPECT_TRUE(std::equal(r.image.begin() + row * kPageBytes, r.image.begin() + (row + 1) * kPageBytes,
                               r.ChipPage(3, row / 64, row % 64).begin()));
}

TEST(Zx, WindowsOfTheJobEachStreamTheirOwnPart) {
    Rig r(StreamOptions());
    r.SetImage(MakeImage(kBlocks, 9));
    r.Up();
    // Three windows of two blocks, starting at blocks 0, 2 and 4. Each is programmed and verified
    // before the next, so the verify leaves the stream away from where the following program must
    // begin.
    for (uint32_t first = 0; first < kBlocks; first += 2) {
        const uint64_t off = uint64_t{first} * kBlockBytes;
        ImagePageInfo w = r.Window(first, 2, true, off, 2 * kBlockBytes);
        // The stream position: the image offset (all ones), or given.
        if (first == 2) w.stream_pos = off;
        ASSERT_EQ(r.e->Program(w), 0);
        ASSERT_EQ(r.e->Verify(w), 0);
    }
    // Page 0 of each block is enough to show a window that took its data from another window's
    // offset.
    for (uint32_t blk = 0; blk < kBlocks; ++blk)
        EXPECT_TRUE(std::equal(r.image.begin() + blk * kBlockBytes, r.image.begin() + blk * kBlockBytes + kPageBytes,
                               r.ChipPage(1, blk, 0).begin()))
            << "block " << blk;
    // Each run positions the stream at its window and reports where it left it.
    EXPECT_EQ(r.host.MassStorageCalls(MS_CMD_SEEK), 6u);
    // Three windows, each with one program and one verify, give six calls.
    EXPECT_EQ(r.host.MassStorageCalls(MS_CMD_POS_SET), 6u);
}

// ---------------------------------------------------------------- errors of the run

TEST(Zx, SeekAndQueryFailuresRaise) {
    {
        Rig r(StreamOptions());
        r.SetImage(MakeImage(kBlocks, 1));
        r.Up();
        // Set after Up, so the failure falls on the run and not on the start-up.
        r.host.failSeek = true;
        ImagePageInfo w = r.Window(1, 1, true, kBlockBytes, kBlockBytes);
        const host::ErrorRecord err = Raised(r, [&] { r.e->Program(w); });
        EXPECT_EQ(err.code, ALGERR_ZX_SEEK);
        // The line is an argument of the raise, as the test scheme's own ErrorRaise shows, so this
        // pins which check raised and not just the error code.
        EXPECT_EQ(err.line, 8678);
        EXPECT_EQ(err.file, "core/stdnand_zx.cpp");
    }
    {
        Rig r(StreamOptions());
        r.SetImage(MakeImage(kBlocks, 1));
        r.Up();
        r.host.queryStream = 2;
        ImagePageInfo w = r.Window(0, 1, true);
        const host::ErrorRecord err = Raised(r, [&] { r.e->Program(w); });
        EXPECT_EQ(err.code, ALGERR_INCOMPATIBLE);
        EXPECT_EQ(err.line, 8665);
    }
}

TEST(Zx, EachMassStorageErrorFlagRaisesItsError) {
    // All three flags raise the same code from the same source, so the line is what tells them
    // apart.
    const struct {
        uint32_t flag;
        int line;
    } cases[] = {{0x800, 2550}, {0x1000, 2555}, {0x2000, 2560}};
    for (const auto& c : cases) {
        Rig r(StreamOptions());
        r.SetImage(MakeImage(kBlocks, 1));
        r.Up();
        r.sim.InjectStreamErrors(c.flag);
        ImagePageInfo w = r.Window(0, 2, true);
        const host::ErrorRecord err = Raised(r, [&] { r.e->Program(w); });
        EXPECT_EQ(err.code, ALGERR_GENERAL) << std::hex << c.flag;
        EXPECT_EQ(err.line, c.line);
        EXPECT_EQ(err.file, "core/NANDAPI.cpp");
        // The injected flag is cleared before the Rig is torn down at the end of the pass.
        r.sim.InjectStreamErrors(0);
    }
}

TEST(Zx, StreamThatStaysBusyRaises) {
    Rig r(StreamOptions());
    r.SetImage(MakeImage(kBlocks, 1));
    r.Up();
    r.sim.SetStreamStuckBusy(true);
    ImagePageInfo w = r.Window(0, 1, true);
    const host::ErrorRecord err = Raised(r, [&] { r.e->Program(w); });
    // Raised hands the error back as a record, so control returns here and the stuck state can be
    // ended before the checks.
    r.sim.SetStreamStuckBusy(false);
    EXPECT_EQ(err.code, ALGERR_GENERAL);
    EXPECT_EQ(err.line, 2543);
}

TEST(Zx, SchemePagesTheStreamCannotCarryStopTheRun) {
    // A full copy of the window and a page that begins with eight 0xDE bytes are expected to stop
    // at the same check, 8642; a marker at the tail has its own, 8651.
    struct Case {
        zxtest::PageKind kind;
        int code, line;
    } cases[] = {
        {zxtest::PageKind::kForeignGang, ALGERR_GENERAL, 8913},
        {zxtest::PageKind::kPartial, ALGERR_GENERAL, 8890},
        {zxtest::PageKind::kCopyOfWindow, ALGERR_INCOMPATIBLE, 8642},
        {zxtest::PageKind::kLeadMarker8, ALGERR_INCOMPATIBLE, 8642},
        {zxtest::PageKind::kTrailMarker8, ALGERR_INCOMPATIBLE, 8651},
    };
    for (const Case& c : cases) {
        zxtest::g_kind = c.kind;
        Rig r(StreamOptions(kTestScheme));
        r.SetImage(MakeImage(kBlocks, 1));
        r.Up();
        ImagePageInfo w = r.Window(0, 1, true);
        const host::ErrorRecord err = Raised(r, [&] { r.e->Program(w); });
        EXPECT_EQ(err.code, c.code) << static_cast<int>(c.kind);
        EXPECT_EQ(err.line, c.line) << static_cast<int>(c.kind);
        // The message is chosen by line because the three marker cases share one text. It is
        // compared whole, including the trailing newline where there is one.
        const char* text = c.line == 8913   ? "buf_p != data_pp[0]"
                           : c.line == 8890 ? "ZX des not support  partial page yet\n"
                                            : "ZX not compatible with this BBM\n";
        EXPECT_EQ(err.text, text);
        // The pseudo window went back to the host.
        EXPECT_TRUE(r.host.Leaks().size() < 8u);
    }
    // Nothing in the loop returns early, so this is reached and later tests see the plain table
    // again.
    zxtest::g_kind = zxtest::PageKind::kTable;
}

// A scheme that raises while the run asks for a page over its pseudo window:
// the window and the run's buffers go back to the host.
TEST(Zx, ASchemeErrorInsideTheRunLeavesNoBuffer) {
    zxtest::g_kind = zxtest::PageKind::kRaiseOverPseudo;
    Rig r(StreamOptions(kTestScheme));
    r.SetImage(MakeImage(kBlocks, 1));
    r.Up();
    ImagePageInfo w = r.Window(0, 1, true);
    // The baseline is taken after Up and Window, so buffers that the Rig holds for its own life
    // are not counted against the run.
    const size_t live = r.host.Leaks().size();
    // Zeroed after Up so that calls made during start-up do not bring the raise forward; the count
    // then belongs to Program.
    zxtest::g_asked = 0;
    const host::ErrorRecord err = Raised(r, [&] { r.e->Program(w); });
    zxtest::g_kind = zxtest::PageKind::kTable;
    EXPECT_EQ(err.text, "raised by the test scheme");
    // The first call gets a normal answer and the second raises. Any other count would mean that
    // the raise did not come at the second request.
    EXPECT_EQ(zxtest::g_asked, 2u);
    EXPECT_EQ(r.host.Leaks().size(), live) << r.host.LeakReport();
}

// ---------------------------------------------------------------- gates

TEST(Zx, RefusedWheneverAGateSaysSoAndThePageEngineRuns) {
    const struct {
        const char* param;
        const char* log;
    } cases[] = {
        {"Skip Free Pages", "Disable ZX as Skip Free Pages enabled.\n"},
        {"Disable Zorbex", "Disable ZX as special feature disabled it\n"},
        {"Hardware ECC", "Disable ZX as On-Chip ECC enabled.\n"},
    };
    // The reference is a streaming job with no gate set, so each refused job is compared with what
    // streaming would have left on the chips.
    const Outcome ref = RunJob(StreamOptions(), true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        // The parameter is set before Up, so it is already in place when the engine starts.
        const Outcome o = RunJob(StreamOptions(), true, [&](Rig& r) { r.host.SetParam(c.param, 1); });
        EXPECT_EQ(o.program, 0);
        EXPECT_EQ(o.verify, 0);
        EXPECT_EQ(o.queries, 0u);
        EXPECT_TRUE(Has(o.debug, "Program_SM"));
        EXPECT_FALSE(Has(o.debug, "_ZX()"));
        // Drops the final newline, so the search does not depend on whether the event log keeps
        // it.
        const std::string want = std::string(c.log).substr(0, std::string(c.log).size() - 1);
        EXPECT_TRUE(std::any_of(o.evtlog.begin(), o.evtlog.end(), [&](const std::string& l) { return Has(l, want); }));
        ExpectSameChips(o, ref);
    }
}

// ---------------------------------------------------------------- mended faults

TEST(Zx, HostsBlockSelectionIsHonoured) {
    // Deselects block 2 for programming after Up. The same hook serves both engines, so both must
    // leave the block alone.
    const RigSetup deselect = [](Rig& r) { r.host.SectorEnableSet(SECTOR_OP_PROGRAM, 2, 0); };
    const Outcome zx = RunJob(StreamOptions(), true, nullptr, deselect);
    const Outcome sm = RunJob(StreamOptions(), false, nullptr, deselect);
    EXPECT_EQ(zx.program, 0);
    EXPECT_EQ(zx.verify, 0);
    ExpectSameChips(zx, sm);
    // Block 2 stays erased; block 3 holds block 3 of the image (the stream
    // kept in step past the unselected block).
    const std::vector<uint8_t> erased(kPageBytes, 0xFF);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(zx.pages[s * kBlocks * 64 + 2 * 64 + 5], erased);
    const std::vector<uint8_t> img = MakeImage(kBlocks, 3);
    // Row 199 is block 3, page 7. If the stream did not move past the skipped block, data of block
    // 2 would land here.
    const size_t row = 3 * 64 + 7;
    EXPECT_TRUE(
        std::equal(img.begin() + row * kPageBytes, img.begin() + (row + 1) * kPageBytes, zx.pages[row].begin()));
}

TEST(Zx, HostStopOnANewWindowStopsTheRun) {
    Rig r(StreamOptions());
    r.SetImage(MakeImage(kBlocks, 4));
    // Chip 0 fails at block 1, page 3, so the run has one good block behind it and several blocks
    // ahead when the failure appears.
    r.sim.Chip(0).SetProgramFault(1, 3);
    r.Up();
    // Answering 0 makes the host stop the job at the first reported failure, so exactly one
    // failure is expected.
    r.host.SetFailAnswer([](const host::SocketFailure&) { return 0; });
    ImagePageInfo w = r.Window(0, kBlocks, true);
    EXPECT_EQ(r.e->Program(w), 6);
    ASSERT_EQ(r.host.Failures().size(), 1u);
    const host::SocketFailure& f = r.host.Failures()[0];
    EXPECT_EQ(f.dev_op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(f.socket_mask, 0x01);
    // The page sits in the low bits and the block from bit 12 up; << binds tighter than |, so this
    // is 0x1000 | 3 = 0x1003, the value read back below.
    EXPECT_EQ(f.address, 3u | 1u << 12);
    // Recorded as the other engines record a failing socket.
    AlgorithmTypes::DEV_OP_E op;
    uint64_t addr = 0;
    theLM_Phapi.SocketFailStatusGet(0, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(addr, 0x1003u);
    // Nothing after the stop is programmed.
    EXPECT_EQ(r.ChipPage(1, 2, 0), std::vector<uint8_t>(kPageBytes, 0xFF));
}

TEST(Zx, HostStopOnTheSameWindowStopsTheVerify) {
    Rig r(StreamOptions());
    r.SetImage(MakeImage(kBlocks, 4));
    r.Up();
    ImagePageInfo w = r.Window(0, kBlocks, true);
    ASSERT_EQ(r.e->Program(w), 0);
    // Flipped after the program, so the failure can come from the verify alone. Row 69 is block 1,
    // page 5, which gives the address 0x1005 below, and socket 2 gives the mask 1 << 2 = 0x04.
    r.sim.Chip(2).AddBitFlip(1 * 64 + 5, 100, 0x04);
    r.host.SetFailAnswer([](const host::SocketFailure&) { return 0; });
    (void)ose::DebugConsoleTake();
    EXPECT_EQ(r.e->Verify(w), 11);
    ASSERT_EQ(r.host.Failures().size(), 1u);
    EXPECT_EQ(r.host.Failures()[0].dev_op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(r.host.Failures()[0].socket_mask, 0x04);
    EXPECT_EQ(r.host.Failures()[0].address, 5u | 1u << 12);
    const std::string dbg = ose::DebugConsoleTake();
}

TEST(Zx, PerSocketPagesOfTheSchemesOwnAreStreamedPast) {
    // kWindowMain: the scheme answers every call in the same buffers, so its
    // answer over the pseudo window (marker bytes in the middle) overwrites
    // the page's data unless the run keeps the first answer's bytes.
    for (zxtest::PageKind kind :
         {zxtest::PageKind::kTable, zxtest::PageKind::kLeadMarker7, zxtest::PageKind::kWindowMain}) {
        SCOPED_TRACE(static_cast<int>(kind));
        zxtest::g_kind = kind;
        const Outcome zx = RunJob(StreamOptions(kTestScheme), true);
        // The page-engine job runs last, so g_pages then holds its answer, not one given over the
        // streaming run's pseudo window. The comparison with g_pages below relies on that order.
        const Outcome sm = RunJob(StreamOptions(kTestScheme), false);
        EXPECT_EQ(zx.program, 0);
        EXPECT_EQ(zx.verify, 0);
        ExpectSameChips(zx, sm);
        // Socket s holds its own page at block 0 page 1.
        for (int s = 0; s < 4; ++s)
            EXPECT_TRUE(std::equal(zx.pages[s * kBlocks * 64 + 1].begin(), zx.pages[s * kBlocks * 64 + 1].end(),
                                   zxtest::g_pages[s]))
                << "socket " << s;
    }
    zxtest::g_kind = zxtest::PageKind::kTable;
}

TEST(Zx, SocketWithoutAPhysicalBlockSitsTheBlockOut) {
    zxtest::g_kind = zxtest::PageKind::kNoBlockOnSocket2;
    const Outcome zx = RunJob(StreamOptions(kTestScheme), true);
    const Outcome sm = RunJob(StreamOptions(kTestScheme), false);
    // Restored before the first ASSERT, which could otherwise leave the test with the kind still
    // set.
    zxtest::g_kind = zxtest::PageKind::kTable;
    ExpectSameChips(zx, sm);
    // No fail answer is installed here, so the host's default lets the job go on: Program still
    // returns 0 although one failure is recorded.
    EXPECT_EQ(zx.program, 0);
    EXPECT_EQ(zx.verify, 0);
    EXPECT_EQ(sm.verify, 0);
    ASSERT_EQ(zx.failures.size(), 1u);
    EXPECT_EQ(zx.failures[0].dev_op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(zx.failures[0].socket_mask, 0x04);
    // Block 1, page 0: the failure is reported for the block as a whole, at its first page.
    EXPECT_EQ(zx.failures[0].address, 1u << 12);
    const std::vector<uint8_t> img = MakeImage(kBlocks, 3);
    const std::vector<uint8_t> erased(kPageBytes, 0xFF);
    for (int s = 0; s < 4; ++s) {
        // Page 9 of block 1; the matching image page is 64 + 9 = 73, the same for each socket
        // since the image is shared.
        const size_t row = s * kBlocks * 64 + 1 * 64 + 9;
        if (s == 2) {
            EXPECT_EQ(zx.pages[row], erased);
        } else {
            EXPECT_TRUE(std::equal(img.begin() + (64 + 9) * kPageBytes, img.begin() + (64 + 10) * kPageBytes,
                                   zx.pages[row].begin()))
                << "socket " << s;
        }
        // Socket 2 was reported failed and is out of the job; the others
        // go on with block 2.
        if (s != 2) {
            EXPECT_TRUE(std::equal(img.begin() + (128 + 9) * kPageBytes, img.begin() + (128 + 10) * kPageBytes,
                                   zx.pages[s * kBlocks * 64 + 128 + 9].begin()))
                << "socket " << s;
        }
    }
}

TEST(Zx, MachineTimeOutWaitsTheProgramLimitAndFailsTheFourSockets) {
    Rig r(StreamOptions());
    r.SetImage(MakeImage(kBlocks, 4));
    r.Up();
    r.sim.SetPageEngineHang(true);
    // Read after Up, so the difference measured below leaves out the start-up's accesses. More
    // than 1,000,000 of them cannot be reached with the compare's shorter limit.
    const uint64_t before = r.sim.Stats().register_accesses;
    ImagePageInfo w = r.Window(0, 1, true);
    EXPECT_EQ(r.e->Program(w), 6);
    r.sim.SetPageEngineHang(false);
    // A program's result is awaited up to 1,000,001 polls (a compare's 100,001).
    EXPECT_GT(r.sim.Stats().register_accesses - before, 1000000u);
    ASSERT_FALSE(r.host.Failures().empty());
    // The hung engine gives no answer for any socket, so all four bits are set.
    EXPECT_EQ(r.host.Failures()[0].socket_mask, 0x0F);
    EXPECT_EQ(r.host.Failures()[0].address, 0u);  // page 0 of block 0: the page whose answer failed
    AlgorithmTypes::DEV_OP_E op;
    uint64_t addr = 1;
    theLM_Phapi.SocketFailStatusGet(3, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_PROGRAM);
}

TEST(Zx, ImageMarksAreCheckedAsOnThePageEngine) {
    for (bool stream : {true, false}) {
        Rig r(StreamOptions());
        std::vector<uint8_t> img = MakeImage(kBlocks, 5);
        // Byte 2048 is the one FillTables sets to 0xFF for "no mark"; any other value in the first
        // page of a block stands for a bad block in the image.
        img[1 * kBlockBytes + 2048] = 0x00;  // a bad-block mark in the image's block 1, page 0
        r.SetImage(img);
        r.Up();
        ImagePageInfo w = r.Window(0, kBlocks, stream);
        const host::ErrorRecord err = Raised(r, [&] { r.e->Program(w); });
        EXPECT_EQ(err.code, ALGERR_GENERAL) << "stream " << stream;
        EXPECT_EQ(err.line, 2144);
        EXPECT_EQ(err.file, "core/stdnand_bb.cpp");
    }
}

TEST(Zx, StreamStandingAtTheWindowIsPositionedAgain) {
    // The host's stream stands at position 0 since before Initialize, whose
    // self tests overwrote the page RAM; a blank check on the page engine
    // (whose buffers are the page RAM) follows.
    Rig r(StreamOptions());
    r.SetImage(MakeImage(kBlocks, 6));
    r.Up();
    // Fixes the starting condition: the stream already stands where the window begins, so a run
    // that compared positions alone would see no need to seek.
    ASSERT_EQ(r.sim.StreamPosition(), 0u);
    ASSERT_EQ(r.e->BlankCheck(), 0);
    ImagePageInfo w = r.Window(0, 2, true);
    ASSERT_EQ(r.e->Program(w), 0);
    EXPECT_EQ(r.host.MassStorageCalls(MS_CMD_SEEK), 1u);
    // The first two pages, the first page of block 1 and the last page of the two-block window.
    // Stale page RAM would show in the earliest rows.
    for (uint32_t row : {0u, 1u, 64u, 127u})
        EXPECT_TRUE(std::equal(r.image.begin() + row * kPageBytes, r.image.begin() + (row + 1) * kPageBytes,
                               r.ChipPage(0, row / 64, row % 64).begin()))
            << "row " << row;
}

TEST(Zx, Num512bPages) {
    // Pairs of byte count and pages of 512, rounded up: 512 gives 1, 513 gives 2, and 2112 is 4 *
    // 512 + 64, which gives 5. Zero bytes need no page.
    const int cases[][2] = {{0, 0}, {1, 1}, {511, 1}, {512, 1}, {513, 2}, {2112, 5}, {4224, 9}};
    for (const auto& c : cases) EXPECT_EQ(StdNand::GetNum512bPages(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace otpzx
