// The skip-style schemes end to end on the simulated programmer: power-up,
// erase, program, verify, a read of each socket and power-down, four
// sockets with different bad blocks, the chips then compared block by block
// with what the scheme's rule puts where. Bad blocks are marked where the
// scheme looks for them; decoy blocks marked elsewhere (spare byte 0 of page
// 0 only) are blocks the scheme, like its target, takes for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/stdnand_rig.h"

using rig::FailureList;
using rig::Rig;

namespace {

constexpr uint32_t kPage = sim::kPageBytes;  // 2,112
constexpr uint32_t kMain = 2048;
constexpr uint32_t kPages = 64;
constexpr uint32_t kBlockBytes = kPages * kPage;
constexpr uint32_t kImageBlocks = 4;

using Params = std::vector<std::pair<std::string, uint32_t>>;
using BadLists = std::vector<std::vector<uint32_t>>;  // per socket

enum class Place {
    Skip,          // logical l on the l-th good block
    Block0Pinned,  // logical 0 on block 0 whatever its state, the others as Skip
    Block0Only,    // only logical 0 programmed, on the first good block
};

struct RigCase {
    const char* what;
    uint32_t id;
    Params params;
    BadLists bad;                     // per socket, marked at markBytes of pages 0 and 1
    std::vector<uint32_t> markBytes;  // spare bytes 0x00 in a bad block's pages 0 and 1; {}: the whole spare
    BadLists decoys;                  // per socket, marked at spare byte 0 of page 0 only
    Place place;
    std::vector<uint32_t> blankPages;  // pages of logical block 0 the scheme leaves erased
    bool inventecMarks;                // bad blocks get 0x00 at spare bytes 5, 21, 37, 53 of every page
    uint8_t powerUpFailed;             // sockets failed at power-up
    uint8_t powerDownFailed;           // sockets whose marks changed (power-down re-scan)
};

bool Contains(const std::vector<uint32_t>& v, uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The image: a pattern of its own per page, spare bytes 0 to 5 blank (no
// page carries a bad-block mark), two pages all 0xFF (MLC3 leaves them out).
std::vector<uint8_t> MakeImage() {
    std::vector<uint8_t> img = rig::NoiseImage(kImageBlocks, 12345u);
    for (size_t p = 0; p < img.size() / kPage; ++p) std::memset(&img[p * kPage + kMain], 0xFF, 6);
    std::memset(&img[size_t{3} * kPage], 0xFF, kPage);                     // block 0, page 3
    std::memset(&img[kBlockBytes * size_t{2} + 10 * kPage], 0xFF, kPage);  // block 2, page 10
    return img;
}

class SkipRig {
public:
    SkipRig(const RigCase& c, uint32_t blocks) : m_c(c), m_blocks(blocks) {}

    // Physical block of logical block l on socket s (blocks + 1: none).
    uint32_t Phys(int s, uint32_t l) const {
        if (m_c.place == Place::Block0Pinned && l == 0) return 0;
        uint32_t b = 0;
        for (uint32_t n = l;; ++b) {
            if (b >= m_blocks) return m_blocks + 1;
            if (Contains(m_c.bad[static_cast<size_t>(s)], b)) continue;
            if (n-- == 0) return b;
        }
    }
    uint32_t Programmed() const { return m_c.place == Place::Block0Only ? 1 : kImageBlocks; }

    // What page p of block b of socket s holds after the job.
    std::vector<uint8_t> Expected(int s, uint32_t b, uint32_t p, const std::vector<uint8_t>& img) const {
        for (uint32_t l = 0; l < Programmed(); ++l) {
            if (Phys(s, l) != b) continue;
            if (l == 0 && Contains(m_c.blankPages, p)) break;
            const uint8_t* src = img.data() + size_t{l} * kBlockBytes + size_t{p} * kPage;
            return std::vector<uint8_t>(src, src + kPage);
        }
        std::vector<uint8_t> page(kPage, 0xFF);
        if (!Contains(m_c.bad[static_cast<size_t>(s)], b)) return page;
        if (p < 2) {
            if (m_c.markBytes.empty()) std::memset(&page[kMain], 0x00, kPage - kMain);
            else
                for (uint32_t k : m_c.markBytes) page[kMain + k] = 0x00;
        }
        if (m_c.inventecMarks)
            for (uint32_t k : {5u, 21u, 37u, 53u}) page[kMain + k] = 0x00;
        return page;
    }

    void Mark(Rig& r) const {
        for (int s = 0; s < 4; ++s) {
            for (uint32_t b : m_c.bad[static_cast<size_t>(s)]) {
                if (m_c.markBytes.empty()) {
                    r.sim.Chip(s).MarkFactoryBad(b);
                    continue;
                }
                std::vector<uint8_t> page(kPage, 0xFF);
                for (uint32_t k : m_c.markBytes) page[kMain + k] = 0x00;
                for (uint32_t p = 0; p < 2; ++p) r.sim.Chip(s).SetPage(b * kPages + p, page.data());
            }
            for (uint32_t b : m_c.decoys[static_cast<size_t>(s)]) r.sim.Chip(s).MarkFactoryBad(b, sim::BadMark::kByte0);
        }
    }

private:
    const RigCase& m_c;
    uint32_t m_blocks;
};

// Where a page differs from what it should hold ("" when equal).
std::string Diff(const uint8_t* got, const std::vector<uint8_t>& want) {
    for (uint32_t i = 0; i < kPage; ++i) {
        if (got[i] == want[i]) continue;
        char buf[64];
        snprintf(buf, sizeof buf, "column %u: 0x%02X instead of 0x%02X", i, got[i], want[i]);
        return buf;
    }
    return "";
}

uint8_t FailedMask(const host::Host& h, size_t from) {
    uint8_t m = 0;
    for (size_t i = from; i < h.Failures().size(); ++i) m |= h.Failures()[i].socket_mask;
    return m;
}

const BadLists kNone = {{}, {}, {}, {}};

// clang-format off
const RigCase kCases[] = {
    {"Thales Navigation Skip", 23, {}, {{1}, {2, 3}, {}, {5}}, {}, kNone, Place::Skip, {}, false, 0, 0},
    {"Skip with Specail Bad Block Mark: bytes 0, 5 and 3", 60, {{"Bad Block Marker Offset", 3}},
     {{1}, {2, 3}, {}, {5}}, {0, 3, 5}, {{4}, {}, {2}, {}}, Place::Skip, {}, false, 0, 0},
    {"Skip_Inventec: a protected bad block fails socket 3", 88, {}, {{11}, {12}, {}, {4}}, {}, kNone, Place::Skip,
     {}, true, 0x8, 0},
    {"Skip with Required Good Blocks: area 2..3", 94,
     {{"Required good block area: Start block", 2}, {"Required good block area: Number of blocks", 2}},
     {{1}, {4, 5}, {3}, {}}, {}, kNone, Place::Skip, {}, false, 0x4, 0},
    {"Skip Bad Blocks for MLC", 98, {}, {{1}, {2, 3}, {}, {5}}, {}, kNone, Place::Skip, {2, 3, 4, 5}, false, 0, 0},
    {"Skip Bad Blocks within PrivateArea", 107, {{"Blocks of Private Area", 6}}, {{1}, {2, 3}, {}, {5}}, {}, kNone,
     Place::Skip, {}, false, 0, 0},
    {"Skip bad blocks MLC2", 138, {}, {{1}, {2, 3}, {}, {5}}, {}, kNone, Place::Skip, {4, 5, 6, 7, 8, 9}, false, 0,
     0},
    {"Skip bad blocks MLC4", 176, {}, {{2}, {}, {1, 4}, {3}}, {}, kNone, Place::Skip, {4, 5, 6, 7, 8, 9}, false, 0,
     0},
    {"Skip bad blocks MLC5", 186, {}, {{}, {1}, {6}, {2, 3}}, {}, kNone, Place::Skip, {4, 5, 6, 7, 8, 9}, false, 0,
     0},
    {"Magellan Navigation large blocks: byte 5 alone", 150, {}, {{1}, {2, 3}, {}, {5}}, {5}, {{3}, {}, {1}, {}},
     Place::Skip, {}, false, 0, 0},
    {"Skip bad blocks MLC3", 139, {}, {{1}, {2, 3}, {}, {5}}, {}, kNone, Place::Skip, {}, false, 0, 0},
    {"EMP File System for SDKR2A: bytes 0, 1 and 5; IFBS bad on socket 1", 146, {}, {{2}, {1}, {}, {3, 4}},
     {0, 1, 5}, {{3}, {}, {1}, {}}, Place::Skip, {}, false, 0x2, 0},
    {"Block 0 Only", 209, {}, {{1}, {0, 3}, {}, {5}}, {}, kNone, Place::Block0Only, {}, false, 0x2, 0},
    {"Skip BCH24-EC", 251, {}, {{1}, {2, 3}, {}, {5}}, {}, kNone, Place::Skip, {}, false, 0, 0},
    {"Skip with Check image ECC: block 0 bad on socket 2", 254, {}, {{1}, {2, 3}, {0}, {5}}, {}, kNone,
     Place::Block0Pinned, {}, false, 0, 0x4},
};
// clang-format on

// One case; an ASSERT ends only this case.
void RunCase(const RigCase& c, const rig::Options& o) {
    Rig r(o);
    const SkipRig expect(c, o.blocks);
    r.host.SetParam("Bad block handling type", c.id);
    for (const auto& kv : c.params) r.host.SetParam(kv.first, kv.second);
    expect.Mark(r);
    std::vector<uint8_t> img = MakeImage();
    r.Up();
    EXPECT_EQ(FailedMask(r.host, 0), c.powerUpFailed) << FailureList(r.host);
    const uint8_t live = static_cast<uint8_t>(0xF & ~c.powerUpFailed);
    EXPECT_EQ(r.host.ActiveMask(), live);
    const size_t failuresAfterUp = r.host.Failures().size();
    EXPECT_EQ(r.e->Erase(), 0) << FailureList(r.host);
    ImagePageInfo w = rig::OffsetWindow(img, 0);
    r.host.SetCurDevOp(AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(r.e->Program(w), 0) << FailureList(r.host);
    r.host.SetCurDevOp(AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(r.e->Verify(w), 0) << FailureList(r.host);
    EXPECT_EQ(r.host.Failures().size(), failuresAfterUp) << FailureList(r.host);
    // A read of each live socket gives what its chip holds at the
    // translated blocks.
    r.host.SetCurDevOp(AlgorithmTypes::DEV_OP_READ);
    for (int s = 0; s < 4; ++s) {
        if (!(live & (1u << s))) continue;
        SCOPED_TRACE(testing::Message() << "read socket " << s);
        std::vector<uint8_t> buf(img.size(), 0x5A);
        ImagePageInfo rw = rig::OffsetWindow(buf, 0);
        r.SetReadSocket(s);
        ASSERT_EQ(r.e->Read(rw), 0);
        for (uint32_t l = 0; l < kImageBlocks; ++l)
            for (uint32_t p = 0; p < kPages; ++p)
                ASSERT_EQ(Diff(&buf[size_t{l} * kBlockBytes + size_t{p} * kPage],
                               expect.Expected(s, expect.Phys(s, l), p, img)),
                          "")
                    << "logical " << l << " page " << p;
    }
    r.e->PowerDown();
    EXPECT_EQ(FailedMask(r.host, failuresAfterUp), c.powerDownFailed) << FailureList(r.host);
    for (int s = 0; s < 4; ++s) {
        if (!(live & (1u << s))) continue;
        SCOPED_TRACE(testing::Message() << "socket " << s);
        uint8_t page[kPage];
        for (uint32_t b = 0; b < o.blocks; ++b)
            for (uint32_t p = 0; p < kPages; ++p) {
                r.sim.Chip(s).CopyPage(b * kPages + p, page);
                ASSERT_EQ(Diff(page, expect.Expected(s, b, p, img)), "") << "block " << b << " page " << p;
            }
        EXPECT_EQ(r.sim.Chip(s).ErrorCount(), 0u) << "protocol errors";
    }
    EXPECT_TRUE(r.host.Faults().empty());
    ose::DebugConsoleTake();
}

struct Engine {
    const char* name;
    uint16_t fpga;
    uint8_t revision;
};
const Engine kEngines[] = {{"register-driven", rig::kStandardFpga, 0}, {"page engine", rig::kAcceleratedFpga, 6}};

class SkipSchemesOnTheProgrammer : public testing::TestWithParam<Engine> {};

TEST_P(SkipSchemesOnTheProgrammer, EraseProgramVerifyReadEachSocket) {
    rig::Options o;
    o.fpga = GetParam().fpga;
    o.revision = GetParam().revision;
    for (const RigCase& c : kCases) {
        SCOPED_TRACE(c.what);
        RunCase(c, o);
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, SkipSchemesOnTheProgrammer, testing::ValuesIn(kEngines),
                         [](const testing::TestParamInfo<Engine>& i) {
                             return std::string(i.param.fpga == rig::kStandardFpga ? "Register" : "PageEngine");
                         });

}  // namespace
