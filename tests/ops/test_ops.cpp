// The engine's device operations end to end on the simulated programmer:
// power-up with bad-block detection, erase, program, verify, read and blank
// check in four sockets, with "None" and "Skip Bad Blocks", on the
// register-driven and the page-engine FPGA, with injected chip faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "bbm/BadBlockMgr.h"
#include "tests/engine/stdnand_rig.h"
#include "tests/ops/test_scheme.h"

using rig::FailureList;
using rig::Rig;

namespace {

// Turns the first six recorded protocol events of a chip into one string for an assertion message.
// The loop stops at the seventh, so a flood of events cannot bury the failure, and snprintf cuts
// each event to fit the 128-byte buffer.
std::string ChipEvents(sim::NandChip& c) {
    std::string out;
    char buf[128];
    size_t n = 0;
    for (const sim::ProtocolEvent& e : c.Events()) {
        if (++n > 6) break;
        snprintf(buf, sizeof buf, "{%s v 0x%X row %u col %u} ", sim::ProtocolErrorName(e.kind), e.value, e.row,
                 e.column);
        out += buf;
    }
    return out;
}

constexpr uint32_t kPage = sim::kPageBytes;  // 2,112
// 135,168 bytes: spare areas are counted, so image offsets and chip pages use the same 2,112-byte
// page.
constexpr uint32_t kBlockBytes = 64 * kPage;

// Noise could put any value at byte 2048, the first spare byte, and Program refuses an image with
// a mark there. The second step therefore forces that byte to 0xFF on each page. The seed
// arithmetic is unsigned and wraps harmlessly.
std::vector<uint8_t> MakeImage(uint32_t blocks, uint32_t seed = 1) {
    std::vector<uint8_t> img = rig::NoiseImage(blocks, seed * 2654435761u + 12345u);
    // No page of the image carries a bad-block mark.
    for (size_t p = 0; p < img.size() / kPage; ++p) img[p * kPage + 2048] = 0xFF;
    return img;
}

using BadLists = std::array<std::vector<uint32_t>, 4>;

// Callers run this before Up(), because power-up is where the bad blocks are detected.
void MarkBad(Rig& r, const BadLists& bad) {
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : bad[s]) r.sim.Chip(s).MarkFactoryBad(b);
}

// Physical block of each logical block on a socket: the n-th good block
// (skip), or the block itself (none).
std::vector<uint32_t> Placement(const std::vector<uint32_t>& bad, uint32_t blocks, bool skip) {
    // With bad blocks {2, 3} on a 16-block chip, skip gives 0, 1, 4, 5 and so on up to 15: 14
    // entries, fewer than the chip has blocks. Without skip the bad list is ignored and each block
    // maps to itself.
    std::vector<uint32_t> out;
    for (uint32_t b = 0; b < blocks; ++b)
        if (!skip || std::find(bad.begin(), bad.end(), b) == bad.end()) out.push_back(b);
    return out;
}

// Block by block: logical block l of the image on its physical block,
// factory-bad blocks still marked, everything else erased.
void ExpectChip(Rig& r, int s, const std::vector<uint32_t>& bad, bool skip, const std::vector<uint8_t>& img,
                uint32_t imgBlocks) {
    // Inverts Placement() to learn which image block, if any, each physical block must hold, then
    // compares the chip's contents directly, without the engine's own Read or Verify. Passing
    // imgBlocks as 0 demands that every good block is blank, as the erase test does.
    SCOPED_TRACE(testing::Message() << "socket " << s);
    const std::vector<uint32_t> place = Placement(bad, r.opts.blocks, skip);
    // -1 means that no image data belongs in the block. The loop below also stops at place.size(),
    // since skipping can leave fewer places than the image has blocks.
    std::vector<int> logicalOf(r.opts.blocks, -1);
    for (uint32_t l = 0; l < imgBlocks && l < place.size(); ++l) logicalOf[place[l]] = static_cast<int>(l);
    uint8_t page[kPage];
    for (uint32_t b = 0; b < r.opts.blocks; ++b) {
        const bool isBad = std::find(bad.begin(), bad.end(), b) != bad.end();
        // Only the mark byte on the first two pages of a skipped block is checked; its other bytes
        // are not compared. Without skip a listed block falls through and is compared like the
        // rest.
        if (isBad && skip) {
            for (uint32_t p = 0; p < 2; ++p) {
                r.sim.Chip(s).CopyPage(b * 64 + p, page);
                EXPECT_EQ(page[2048], 0x00) << "mark of block " << b << " page " << p;
            }
            continue;
        }
        for (uint32_t p = 0; p < 64; ++p) {
            r.sim.Chip(s).CopyPage(b * 64 + p, page);
            if (logicalOf[b] >= 0) {
                // Logical block 2, page 3 starts at (2 * 64 + 3) * 2,112 = byte 276,672 of the
                // image. The ASSERT leaves only this helper, so the caller still checks the
                // remaining sockets.
                const uint8_t* want = img.data() + size_t(logicalOf[b]) * kBlockBytes + size_t{p} * kPage;
                ASSERT_EQ(memcmp(page, want, kPage), 0) << "block " << b << " page " << p;
            } else {
                for (uint32_t k = 0; k < kPage; ++k) ASSERT_EQ(page[k], 0xFF) << "block " << b << " page " << p;
            }
        }
    }
}

void ExpectReadBack(Rig& r, int s, const std::vector<uint8_t>& img, uint32_t first, uint32_t n) {
    SCOPED_TRACE(testing::Message() << "read socket " << s);
    // Prefilled with 0x5A so that bytes Read leaves untouched show up as mismatches instead of
    // passing by chance. The buffer is as large as the whole image because the comparison uses the
    // same block offsets in both.
    std::vector<uint8_t> buf(img.size(), 0x5A);
    ImagePageInfo w = rig::ImageWindow(buf, first, n);
    // Read delivers the data of one socket, so the socket has to be chosen before each call.
    r.SetReadSocket(s);
    ASSERT_EQ(r.e->Read(w), 0);
    EXPECT_TRUE(std::equal(buf.begin() + size_t{first} * kBlockBytes, buf.begin() + size_t{first + n} * kBlockBytes,
                           img.begin() + size_t{first} * kBlockBytes));
}

struct Engine {
    const char* name;
    uint16_t fpga;
    uint8_t revision;
};
// Each TEST_P below runs once per entry, so an expectation must hold for both engines unless the
// test branches on GetParam().
const Engine kEngines[] = {{"register-driven", rig::kStandardFpga, 0}, {"page engine", rig::kAcceleratedFpga, 6}};

class Ops : public testing::TestWithParam<Engine> {
protected:
    // Overrides only the FPGA and its revision; the chip size and other settings keep the rig's
    // defaults.
    rig::Options Opt() const {
        rig::Options o;
        o.fpga = GetParam().fpga;
        o.revision = GetParam().revision;
        return o;
    }
};

// ---------------------------------------------------------------- the main road

struct RoadCase {
    const char* what;
    uint32_t scheme;  // 0 None, 1 Skip
    BadLists bad;
};

// Runs the full job on one rig per case. With skip, the four image blocks land in 0, 2, 3, 4 on
// socket 0, in 0, 1, 4, 5 on socket 1, and in 0 to 3 on sockets 2 and 3, so one parallel program
// operation has to address different blocks per socket.
TEST_P(Ops, EraseProgramVerifyReadOnEverySocket) {
    const RoadCase cases[] = {
        {"None, blank chips", 0, {}},
        {"Skip, bad blocks of its own on each socket", 1, {{{1}, {2, 3}, {}, {5, 6}}}},
    };
    const uint32_t n = 4;
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(Opt());
        r.host.SetParam("Bad block handling type", c.scheme);
        MarkBad(r, c.bad);
        std::vector<uint8_t> img = MakeImage(n);
        r.Up();
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : c.bad[s]) EXPECT_TRUE(r.e->IsBlockBad(static_cast<uint32_t>(s), b));
        // IDCheck reports success as 1, unlike the operations below, which return 0.
        EXPECT_EQ(r.e->IDCheck(), 1);
        EXPECT_EQ(r.e->BlankCheck(), 0) << FailureList(r.host);
        EXPECT_EQ(r.e->Erase(), 0) << FailureList(r.host);
        ImagePageInfo w = rig::ImageWindow(img, 0, n);
        EXPECT_EQ(r.e->Program(w), 0) << FailureList(r.host);
        // Checked right after Program so that the printed events are not mixed with those of
        // Verify and Read. The count is checked again on all sockets after power-down.
        EXPECT_EQ(r.sim.Chip(0).ErrorCount(), 0u) << ChipEvents(r.sim.Chip(0));
        EXPECT_EQ(r.e->Verify(w), 0) << FailureList(r.host);
        for (int s = 0; s < 4; ++s) ExpectReadBack(r, s, img, 0, n);
        r.e->PowerDown();
        EXPECT_TRUE(r.host.Failures().empty());
        for (int s = 0; s < 4; ++s) ExpectChip(r, s, c.bad[s], c.scheme == 1, img, n);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(r.sim.Chip(s).ErrorCount(), 0u) << "protocol errors on socket " << s;
        EXPECT_TRUE(r.host.Faults().empty());
        EXPECT_EQ(r.host.CheckGuards(), 0u);
    }
}

// ---------------------------------------------------------------- failures of one socket

TEST_P(Ops, ProgramFailureOnAMiddlePageFailsThatSocketOnly) {
    Rig r(Opt());
    r.host.SetParam("Bad block handling type", 1);
    const BadLists bad = {{{}, {3}, {}, {}}};
    MarkBad(r, bad);
    // The bad block on this socket is 3, above the fault, so logical block 2 is also physical
    // block 2. Only image block 3 is shifted, to physical block 4.
    r.sim.Chip(1).SetProgramFault(2, 30);  // logical block 2 on socket 1
    std::vector<uint8_t> img = MakeImage(4);
    r.Up();
    ImagePageInfo w = rig::ImageWindow(img, 0, 4);
    // The result is 0 although a socket failed: with the rig's default answer the host takes the
    // socket out and the job goes on. Result codes for a host that stops are covered by
    // ResultCodesOfEveryOperation.
    EXPECT_EQ(r.e->Program(w), 0);
    ASSERT_EQ(r.host.Failures().size(), 1u);
    const host::SocketFailure f = r.host.Failures()[0];
    EXPECT_EQ(f.dev_op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(f.socket_mask, 0x2);
    // The block number starts at bit 12 and the page sits in the low bits: block 2, page 30 gives
    // 0x201E.
    EXPECT_EQ(f.address, 30u | 2u << 12);
    // Passes because socket 1 is no longer active; its incomplete data is not compared.
    EXPECT_EQ(r.e->Verify(w), 0);
    for (int s : {0, 2, 3}) ExpectChip(r, s, bad[s], true, img, 4);
    EXPECT_EQ(r.host.ActiveMask(), 0xD);
}

TEST_P(Ops, EraseFailureFailsThatSocketOnly) {
    Rig r(Opt());
    r.host.SetParam("Bad block handling type", 1);
    std::vector<uint8_t> img = MakeImage(2);
    // Something to erase first.
    r.Up();
    ImagePageInfo w = rig::ImageWindow(img, 0, 2);
    ASSERT_EQ(r.e->Program(w), 0);
    // Set after programming, so that only the erase of block 1 on socket 2 can fail.
    r.sim.Chip(2).SetEraseFault(1);
    EXPECT_EQ(r.e->Erase(), 0);
    ASSERT_EQ(r.host.Failures().size(), 1u);
    EXPECT_EQ(r.host.Failures()[0].dev_op, AlgorithmTypes::DEV_OP_ERASE);
    EXPECT_EQ(r.host.Failures()[0].socket_mask, 0x4);
    EXPECT_EQ(r.host.Failures()[0].address, 1u << 12);
    // An image length of 0 makes ExpectChip demand blank blocks throughout. Socket 2 is left out,
    // as its failed block has no defined contents here.
    for (int s : {0, 1, 3}) ExpectChip(r, s, {}, true, img, 0);
}

// Both faults exist before Up(), so power-up itself has to find them: the chip that is never ready
// shows up as a read failure, the absent one as an ID check failure.
TEST_P(Ops, NeverReadyAndAbsentChipsFailOnlyTheirSockets) {
    struct Case {
        const char* what;
        bool neverReady;  // socket 3 never ready, else socket 2 absent
        int op;
        uint8_t mask;
    };
    for (const Case& c : {Case{"never ready", true, AlgorithmTypes::DEV_OP_READ, 0x8},
                          Case{"absent", false, AlgorithmTypes::DEV_OP_IDCHECK, 0x4}}) {
        SCOPED_TRACE(c.what);
        Rig r(Opt());
        r.host.SetParam("Bad block handling type", 1);
        if (c.neverReady) r.sim.Chip(3).SetNeverReady(true);
        else r.sim.SetPresent(2, false);
        std::vector<uint8_t> img = MakeImage(2);
        r.Up();
        ASSERT_FALSE(r.host.Failures().empty());
        EXPECT_EQ(r.host.Failures()[0].dev_op, c.op);
        EXPECT_EQ(r.host.Failures()[0].socket_mask, c.mask);
        // One dead socket may leave several records, so their number is left open, but none may
        // name another socket.
        for (const host::SocketFailure& f : r.host.Failures()) EXPECT_EQ(f.socket_mask, c.mask);
        // Removing socket 3 leaves 0x7, removing socket 2 leaves 0xB. The later operations must
        // succeed on those remaining sockets.
        EXPECT_EQ(r.host.ActiveMask(), 0xF & ~c.mask);
        ImagePageInfo w = rig::ImageWindow(img, 0, 2);
        EXPECT_EQ(r.e->Erase(), 0);
        EXPECT_EQ(r.e->Program(w), 0);
        EXPECT_EQ(r.e->Verify(w), 0);
        for (int s = 0; s < 4; ++s)
            if (!(c.mask & (1 << s))) ExpectChip(r, s, {}, true, img, 2);
    }
}

// Three bad blocks against a limit of two take the socket out during power-up, before any
// operation is started.
TEST_P(Ops, TooManyBadBlocksFailTheSocket) {
    Rig r(Opt());
    r.host.SetParam("Bad block handling type", 1);
    r.host.SetParam("BB: max allowed", 2);
    MarkBad(r, {{{}, {2, 4, 6}, {}, {}}});
    r.Up();
    ASSERT_EQ(r.host.Failures().size(), 1u);
    EXPECT_EQ(r.host.Failures()[0].dev_op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(r.host.Failures()[0].socket_mask, 0x2);
    EXPECT_EQ(r.host.Failures()[0].expected, 1);
}

// ---------------------------------------------------------------- verify allowances

TEST_P(Ops, VerifyBitFlipsWithinAndBeyondTheAllowance) {
    struct Case {
        uint32_t allowed;
        uint32_t flips;
        bool fails;
    };
    for (const Case& c : {Case{4, 3, false}, Case{4, 5, true}, Case{0, 1, true},
                          // A wholly wrong page against the largest allowance: the
                          // page engine's counter saturates at 15.
                          Case{16, 200, true}}) {
        SCOPED_TRACE(testing::Message() << c.flips << " flips, " << c.allowed << " allowed");
        Rig r(Opt());
        r.host.SetParam("Bad block handling type", 0);
        r.host.SetParam("Error bits allowed in one page", c.allowed);
        std::vector<uint8_t> img = MakeImage(2);
        r.Up();
        ImagePageInfo w = rig::ImageWindow(img, 0, 2);
        ASSERT_EQ(r.e->Program(w), 0);
        // The flips go into the chip after programming, so the image stays intact. Page 67 of the
        // chip is block 1, page 3.
        r.sim.Chip(1).AddBitFlips(1 * 64 + 3, c.flips);  // block 1, page 3
        r.host.ClearRecords();
        EXPECT_EQ(r.e->Verify(w), 0);  // the host goes on with the other sockets
        if (c.fails) {
            ASSERT_EQ(r.host.Failures().size(), 1u);
            EXPECT_EQ(r.host.Failures()[0].dev_op, AlgorithmTypes::DEV_OP_VERIFY);
            EXPECT_EQ(r.host.Failures()[0].socket_mask, 0x2);
            // Clears the low 12 bits, so the test fixes the block, 0x1000 for block 1, and leaves
            // the page bits open.
            EXPECT_EQ(r.host.Failures()[0].address & ~0xFFFu, 1u << 12);
            EXPECT_NE(r.host.Failures()[0].address, 0xFFFFFFFFu);
        } else {
            EXPECT_TRUE(r.host.Failures().empty());
            // Flips within the allowance must also stay silent: no log line may contain "fail",
            // even if no failure was recorded.
            for (const std::string& l : r.host.EventLog()) EXPECT_EQ(l.find("fail"), std::string::npos) << l;
        }
    }
}

TEST_P(Ops, PageEngineCompareFailureReportedOnceWithItsOwnAddress) {
    Rig r(Opt());
    r.host.SetParam("Bad block handling type", 0);
    std::vector<uint8_t> img = MakeImage(2);
    r.Up();
    ImagePageInfo w = rig::ImageWindow(img, 0, 2);
    ASSERT_EQ(r.e->Program(w), 0);
    r.sim.Chip(0).AddBitFlip(63, 100, 0x01);  // last page of block 0
    r.host.ClearRecords();
    // Keeping the socket active matters: a failure that was reported a second time would reach the
    // host and break the count of one below.
    r.host.SetFailAnswer([](const host::SocketFailure&) { return 1; });  // go on, socket stays active
    EXPECT_EQ(r.e->Verify(w), 0);
    ASSERT_EQ(r.host.Failures().size(), 1u);
    EXPECT_EQ(r.host.Failures()[0].socket_mask, 0x1);
    // The mask keeps the block from bit 12 up and the six page bits, and ignores bits 6 to 11.
    // Block 0, page 63 gives 63.
    EXPECT_EQ(r.host.Failures()[0].address & 0xFFFFF03Fu, 63u);
}

// ---------------------------------------------------------------- the image's own marks

TEST_P(Ops, ImageCarryingABadBlockMarkIsRefused) {
    for (bool check : {true, false}) {
        SCOPED_TRACE(check ? "marks checked" : "marks not checked");
        Rig r(Opt());
        r.host.SetParam("Bad block handling type", 0);
        if (!check) r.host.SetParam("Check BB Marker In DataFile", 0);
        std::vector<uint8_t> img = MakeImage(1);
        img[1 * kPage + 2048] = 0x00;  // page 1, spare byte 0
        r.Up();
        ImagePageInfo w = rig::ImageWindow(img, 0, 1);
        if (check) {
            // Program is expected to raise an error here rather than return a code; Raised() runs
            // the call and hands back the record. Code, line and text are compared exactly, so
            // changing any of them breaks this test.
            const host::ErrorRecord err = rig::Raised(r, [&] { r.e->Program(w); });
            EXPECT_EQ(err.code, 553);
            EXPECT_EQ(err.line, 2144);
            EXPECT_EQ(
                err.text,
                "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n");
            bool posted = false;
            for (const std::string& l : r.host.EventLog())
                posted = posted || l == "Datafile has invalid bad block mark: blk=0, page=1";
            EXPECT_TRUE(posted);
        } else {
            // With the check off the mark is programmed like ordinary data and must arrive on the
            // chip unchanged.
            EXPECT_EQ(r.e->Program(w), 0);
            uint8_t page[kPage];
            r.sim.Chip(0).CopyPage(1, page);
            EXPECT_EQ(page[2048], 0x00);
        }
    }
}

// ---------------------------------------------------------------- special mark tables and zero fill

// Spare bytes 0..2 of page 0 of block 4 per socket; the table decides.
TEST_P(Ops, SpecialMarkTableOnTheDeviceAndInTheImage) {
    struct Case {
        // Entry i judges spare byte i. The AND table needs bytes 0 and 1 both low, which only
        // socket 0 has, hence 0x1. The OR table accepts byte 0 or byte 2, which matches sockets 0,
        // 1 and 2, hence 0x7.
        std::vector<uint16_t> table;
        // Bit s is set when block 4 of socket s must be detected as bad.
        uint8_t badSockets;
        int imageSpare;          // which socket's spare bytes the image's page 0 carries
        const char* imageError;  // nullptr: the image passes
    };
    // Socket 0: bytes 0 and 1 marked; socket 1: byte 0; socket 2: byte 2; socket 3: none.
    const uint8_t spare[4][3] = {{0, 0, 0xFF}, {0, 0xFF, 0xFF}, {0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF}};
    // clang-format off
    const Case cases[] = {
        {{SPECIAL_BBMARK_LOW_AND, SPECIAL_BBMARK_LOW_AND, SPECIAL_BBMARK_END}, 0x1, 1, nullptr},
        {{SPECIAL_BBMARK_LOW_OR, SPECIAL_BBMARK_SKIP, SPECIAL_BBMARK_LOW_OR, SPECIAL_BBMARK_END}, 0x7, 2,
         "Datafile has invalid bad block mark: blk=0, page=0 BBmark != NULL i =  3\n"},
        // No check entry: nothing on the device is bad, and no image page can pass.
        {{SPECIAL_BBMARK_SKIP, SPECIAL_BBMARK_END}, 0x0, 3,
         "Datafile has invalid bad block mark: blk=0, page=0 BBmark != NULL i =  1\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bad sockets 0x" << std::hex << int(c.badSockets));
        // The scheme's settings live outside the Rig and would carry over, so they are reset
        // before each case and once more after the loop for the tests that follow.
        testscheme::Reset();
        testscheme::Cfg().nprog = 16;
        testscheme::Cfg().special = c.table;
        Rig r(Opt());
        r.host.SetParam("Bad block handling type", testscheme::kId);
        uint8_t page[kPage];
        for (int s = 0; s < 4; ++s) {
            memset(page, 0xFF, kPage);
            memcpy(page + 2048, spare[s], 3);
            // The rest of the page stays 0xFF, so the three spare bytes alone decide whether block
            // 4 is bad.
            r.sim.Chip(s).SetPage(4 * 64, page);
        }
        r.Up();
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(r.e->IsBlockBad(static_cast<uint32_t>(s), 4), ((c.badSockets >> s) & 1) != 0) << s;
        // The image's mark pages go through the same table.
        std::vector<uint8_t> img = MakeImage(1);
        // In the AND case the image gets socket 1's bytes: byte 0 is low but byte 1 is not, so the
        // image passes. In the OR case socket 2's low byte 2 is enough for refusal.
        memcpy(img.data() + 2048, spare[c.imageSpare], 3);
        ImagePageInfo w = rig::ImageWindow(img, 0, 1);
        if (c.imageError) {
            const host::ErrorRecord err = rig::Raised(r, [&] { r.e->Program(w); });
            EXPECT_EQ(err.code, 553);
            EXPECT_EQ(err.line, 2110);
            EXPECT_EQ(err.text, c.imageError);
        } else {
            EXPECT_EQ(r.e->Program(w), 0);
        }
    }
    testscheme::Reset();
}

// Either parameter must have the same effect: pages 0 and 1 of the bad block become zero
// throughout, not just in the mark byte.
TEST_P(Ops, InitialBadBlocksFilledWithZeroOnTheirSocketsOnly) {
    for (const char* param : {"Fill00 to Initial BB", "Fill bad block with zero"}) {
        SCOPED_TRACE(param);
        Rig r(Opt());
        r.host.SetParam("Bad block handling type", 1);
        r.host.SetParam(param, 1);
        r.sim.Chip(2).MarkFactoryBad(6, sim::BadMark::kByte0);
        std::vector<uint8_t> img = MakeImage(1);
        r.Up();
        ImagePageInfo w = rig::ImageWindow(img, 0, 1);
        EXPECT_EQ(r.e->Program(w), 0);
        uint8_t page[kPage];
        for (uint32_t p = 0; p < 2; ++p) {
            r.sim.Chip(2).CopyPage(6 * 64 + p, page);
            EXPECT_TRUE(std::all_of(page, page + kPage, [](uint8_t b) { return b == 0; })) << p;
            // A null page means the simulated chip holds no data there, so block 6 of the other
            // sockets was not written at all.
            for (int s : {0, 1, 3}) EXPECT_EQ(r.sim.Chip(s).Page(6 * 64 + p), nullptr) << s;
        }
        // The fill ends after the two mark pages; page 2 of the bad block stays untouched.
        EXPECT_EQ(r.sim.Chip(2).Page(6 * 64 + 2), nullptr);
        EXPECT_TRUE(r.host.Failures().empty());
    }
}

// ---------------------------------------------------------------- erase, whole device and through the scheme

TEST_P(Ops, EraseWholeDeviceAndThroughTheScheme) {
    Rig r(Opt());
    r.host.SetParam("Bad block handling type", 1);  // Skip: 12 logical blocks of the 16
    r.sim.Chip(1).MarkFactoryBad(2);
    uint8_t page[kPage];
    // Any contents other than 0xFF would do; the pattern only makes an erased page
    // distinguishable. It is stored after Up(), so bad-block detection does not see it.
    memset(page, 0x3C, kPage);
    r.Up();
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : {1u, 3u, 13u, 14u}) r.sim.Chip(s).SetPage(b * 64 + 1, page);
    // Whole device: a deselected block below the scheme's range is spared,
    // one at or beyond it is erased all the same.
    r.host.SectorEnableSet(SECTOR_OP_ERASE, 3, 0);
    // Block 14 lies beyond the 12 logical blocks, so this deselection has no effect on the
    // whole-device erase, while that of block 3 is honoured.
    r.host.SectorEnableSet(SECTOR_OP_ERASE, 14, 0);
    EXPECT_EQ(r.e->Erase(), 0);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(r.sim.Chip(s).Page(1 * 64 + 1), nullptr) << s;
        EXPECT_NE(r.sim.Chip(s).Page(3 * 64 + 1), nullptr) << s;
        EXPECT_EQ(r.sim.Chip(s).Page(14 * 64 + 1), nullptr) << s;
    }
    r.sim.Chip(1).CopyPage(2 * 64, page);
    EXPECT_EQ(page[2048], 0x00);  // the factory mark survives
    // Through the scheme: logical blocks only, each socket on its own block.
    devtable::Put32(r.tables.parms.bytes, DEVPARMS::kOrgFlags, 0x1);
    // Block 3 was spared in the first pass; it has to be selected again to be erased in the
    // second.
    r.host.SectorEnableSet(SECTOR_OP_ERASE, 3, 1);
    // CopyPage above overwrote the buffer with the factory-marked page, so the pattern has to be
    // restored.
    memset(page, 0x3C, kPage);
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : {3u, 13u}) r.sim.Chip(s).SetPage(b * 64 + 1, page);
    EXPECT_EQ(r.e->Erase(), 0);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(r.sim.Chip(s).Page(3 * 64 + 1), nullptr) << s;
        // Logical block 11 is physical block 11, or 12 on socket 1: block 13 stays.
        EXPECT_NE(r.sim.Chip(s).Page(13 * 64 + 1), nullptr) << s;
    }
    EXPECT_TRUE(r.host.Failures().empty());
}

// "Verify Level" 25: the page engine verifies (and blank-checks) pages 0 to
// 15 of each block only; the register-driven verify checks every page.
TEST_P(Ops, VerifyLevelLimitsThePageEngine) {
    Rig r(Opt());
    r.host.SetParam("Bad block handling type", 0);
    r.host.SetParam("Verify Level", 25);
    std::vector<uint8_t> img = MakeImage(1);
    r.Up();
    ImagePageInfo w = rig::ImageWindow(img, 0, 1);
    ASSERT_EQ(r.e->Program(w), 0);
    // Page 20 lies outside the 16 pages the page engine looks at (25 percent of 64), so only the
    // register-driven engine can notice this flip.
    r.sim.Chip(3).AddBitFlip(20, 11, 0x80);
    r.host.ClearRecords();
    EXPECT_EQ(r.e->Verify(w), 0);
    const bool pageEngine = GetParam().fpga != rig::kStandardFpga;
    ASSERT_EQ(r.host.Failures().size(), pageEngine ? 0u : 1u);
    if (!pageEngine) {
        EXPECT_EQ(r.host.Failures()[0].address, 20u);
    }
}

// ---------------------------------------------------------------- result codes

TEST_P(Ops, ResultCodesOfEveryOperation) {
    struct Case {
        // Not only a label: the loop below picks the preparation and the buffer by how this text
        // begins, so renaming a case can change what it runs. "blank check of a programmed chip"
        // merely contains "program" and therefore still gets a programmed chip.
        const char* what;
        // May be null, for cases that need no fault or special answer.
        std::function<void(Rig&)> setUp;  // after programming the window
        std::function<int(Rig&, ImagePageInfo&)> op;
        int result;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"program passed", nullptr, [](Rig& r, ImagePageInfo& w) { return r.e->Program(w); }, 0},
        {"program aborted", [](Rig& r) { r.host.SetAbortAtCall(2); },
         [](Rig& r, ImagePageInfo& w) { return r.e->Program(w); }, 1},
        {"program failed, host stops",
         [](Rig& r) {
             r.sim.Chip(0).SetProgramFault(0, 10);
             // Answering 0 makes the host stop the job, which is what turns a socket failure into
             // a non-zero result; the same holds for the erase, verify and read cases.
             r.host.SetFailAnswer([](const host::SocketFailure&) { return 0; });
         },
         [](Rig& r, ImagePageInfo& w) { return r.e->Program(w); }, 6},
        {"blank check of a programmed chip", nullptr, [](Rig& r, ImagePageInfo&) { return r.e->BlankCheck(); }, 3},
        {"erase failed, host stops",
         [](Rig& r) {
             r.sim.Chip(3).SetEraseFault(0);
             r.host.SetFailAnswer([](const host::SocketFailure&) { return 0; });
         },
         [](Rig& r, ImagePageInfo&) { return r.e->Erase(); }, 10},
        {"verify failed, host stops",
         [](Rig& r) {
             r.sim.Chip(2).AddBitFlips(5, 2);
             r.host.SetFailAnswer([](const host::SocketFailure&) { return 0; });
         },
         [](Rig& r, ImagePageInfo& w) { return r.e->Verify(w); }, 11},
        {"read failed, host stops",
         [](Rig& r) {
             // Set only after power-up and programming have passed, so the failure belongs to the
             // read. The operation then selects this very socket.
             r.sim.Chip(1).SetNeverReady(true);
             r.host.SetFailAnswer([](const host::SocketFailure&) { return 0; });
         },
         [](Rig& r, ImagePageInfo& w) {
             r.SetReadSocket(1);
             return r.e->Read(w);
         }, 12},
        {"verify passed", nullptr, [](Rig& r, ImagePageInfo& w) { return r.e->Verify(w); }, 0},
        {"erase passed", nullptr, [](Rig& r, ImagePageInfo&) { return r.e->Erase(); }, 0},
        {"read passed", nullptr, [](Rig& r, ImagePageInfo& w) { return r.e->Read(w); }, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(Opt());
        r.host.SetParam("Bad block handling type", 0);
        std::vector<uint8_t> img = MakeImage(2);
        r.Up();
        ImagePageInfo w = rig::ImageWindow(img, 0, 2);
        // Program runs on erased chips; the other operations on programmed ones.
        if (std::string(c.what).rfind("program", 0) == 0) ASSERT_EQ(r.e->Erase(), 0);
        else ASSERT_EQ(r.e->Program(w), 0);
        if (c.setUp) c.setUp(r);
        // Read writes into its window, so it gets a buffer of its own and the image stays
        // unchanged.
        std::vector<uint8_t> readBuf(img.size());
        ImagePageInfo rw = rig::ImageWindow(readBuf, 0, 2);
        EXPECT_EQ(c.op(r, std::string(c.what).find("read") == 0 ? rw : w), c.result);
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so the texts in kEngines,
// with their space and hyphen, cannot serve here.
INSTANTIATE_TEST_SUITE_P(BothEngines, Ops, testing::ValuesIn(kEngines), [](const testing::TestParamInfo<Engine>& i) {
    return std::string(i.param.fpga == rig::kStandardFpga ? "Register" : "PageEngine");
});

}  // namespace
