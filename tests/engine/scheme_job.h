// One scheme's job on the engine rig, step by step: the scheme chosen by id
// with its job parameters, each socket's factory-bad blocks, a power-up that
// leaves neither an error nor a failed socket, erase, program and verify of
// image windows, the chips' blocks compared with the image, a read-back per
// socket and a power-down that changes no socket. Each step that stops the
// job on a fault is run under ASSERT_NO_FATAL_FAILURE by its caller.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "tests/engine/stdnand_rig.h"

namespace rig {

constexpr uint32_t kJobPage = 2112;            // bytes of a page, spare area included
constexpr uint32_t kJobBlock = 64 * kJobPage;  // bytes of a block

using Params = std::vector<std::pair<std::string, uint32_t>>;
using Span = std::pair<uint32_t, uint32_t>;  // (first logical block, blocks)
using Spans = std::vector<Span>;

// Blocks from .. to - 1.
inline std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t b = from; b < to; ++b) v.push_back(b);
    return v;
}

// The blocks of `a`, then those of `b`.
inline std::vector<uint32_t> Join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The page-engine FPGA (revision 6) with chips of `blocks` blocks and
// `maxBad` allowed bad blocks.
inline Options PageEngine(uint32_t blocks, uint32_t maxBad = 4) {
    Options o;
    o.fpga = kAcceleratedFpga;
    o.revision = 6;
    o.blocks = blocks;
    o.maxBad = maxBad;
    return o;
}

// Scheme `id` with its job parameters.
inline void ChooseScheme(Rig& r, uint32_t id, const Params& params) {
    r.host.SetParam("Bad block handling type", id);
    for (const auto& p : params) r.host.SetParam(p.first, p.second);
}

// Socket s's factory-bad blocks bad[s], for the four sockets.
template <class Lists>
void MarkFactoryBad(Rig& r, const Lists& bad) {
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : bad[s]) r.sim.Chip(s).MarkFactoryBad(b);
}

// The scheme chosen, the bad blocks marked and the module powered up: no
// error raised, no socket failed.
template <class Lists>
void StartJob(Rig& r, uint32_t id, const Params& params, const Lists& bad) {
    ChooseScheme(r, id, params);
    MarkFactoryBad(r, bad);
    r.Up();
    ASSERT_TRUE(r.host.Errors().empty()) << r.host.Errors().front().text;
    ASSERT_TRUE(r.host.Failures().empty()) << FailureList(r.host);
}

// Erase, then program and verify each window of `img`.
inline void EraseProgramVerify(Rig& r, std::vector<uint8_t>& img, const Spans& windows) {
    EXPECT_EQ(r.e->Erase(), 0);
    for (const Span& w : windows) {
        ImagePageInfo win = ImageWindow(img, w.first, w.second);
        EXPECT_EQ(r.e->Program(win), 0) << "window at " << w.first;
        EXPECT_EQ(r.e->Verify(win), 0) << "window at " << w.first;
    }
}

// Socket s's read of each window into `back`, `bytes` bytes of 0x5A before.
inline void ReadBack(Rig& r, int s, std::vector<uint8_t>& back, size_t bytes, const Spans& windows) {
    back.assign(bytes, 0x5A);
    r.SetReadSocket(s);
    for (const Span& w : windows) {
        ImagePageInfo rw = ImageWindow(back, w.first, w.second);
        ASSERT_EQ(r.e->Read(rw), 0) << "window at " << w.first;
    }
}

// Where page p of a logical block comes from in the image (nullptr: the
// page is not compared).
using PageSource = std::function<const uint8_t*(uint32_t p)>;

// Logical block l on socket s: on a block of the chip that is not marked
// factory-bad, its pages 0, 21, 42 and 63 as `want` has them. `phys`, when
// given, answers the block.
inline void ExpectImageBlock(Rig& r, BadBlockMgr& m, int s, uint32_t l, const PageSource& want,
                             uint32_t* phys = nullptr) {
    uint32_t at[4] = {0, 0, 0, 0};
    m.BlockNumTranslate(l, at);
    if (phys) *phys = at[s];
    sim::NandChip& chip = r.sim.Chip(s);
    ASSERT_LT(at[s], r.opts.blocks) << "logical " << l;
    EXPECT_FALSE(chip.FactoryBad(at[s])) << "logical " << l;
    uint8_t page[kJobPage];
    for (uint32_t p = 0; p < 64; p += 21) {
        const uint8_t* expected = want(p);
        if (!expected) continue;
        chip.CopyPage(at[s] * 64 + p, page);
        ASSERT_EQ(std::memcmp(page, expected, kJobPage), 0)
            << "logical " << l << " page " << p << " on block " << at[s];
    }
}

// The same where logical block l carries the image's block l.
inline void ExpectImageBlock(Rig& r, BadBlockMgr& m, int s, uint32_t l, const std::vector<uint8_t>& img,
                             uint32_t* phys = nullptr) {
    const uint8_t* block = img.data() + size_t{l} * kJobBlock;
    ExpectImageBlock(
        r, m, s, l, [block](uint32_t p) { return block + size_t{p} * kJobPage; }, phys);
}

// Blocks l .. l + n - 1 of `a` and of `b` hold the same bytes.
inline bool SameBlock(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t l, uint32_t n = 1) {
    const size_t at = size_t{l} * kJobBlock, bytes = size_t{n} * kJobBlock;
    return a.size() >= at + bytes && b.size() >= at + bytes && std::memcmp(a.data() + at, b.data() + at, bytes) == 0;
}

// No chip saw a command out of protocol.
inline void ExpectNoProtocolErrors(Rig& r) {
    for (int s = 0; s < 4; ++s) EXPECT_EQ(r.sim.Chip(s).ErrorCount(), 0u) << "protocol errors on socket " << s;
}

// Power-down: no socket failed, no error raised, no protocol error.
inline void PowerDownClean(Rig& r) {
    r.e->PowerDown();
    EXPECT_TRUE(r.host.Failures().empty()) << FailureList(r.host);
    EXPECT_TRUE(r.host.Errors().empty());
    ExpectNoProtocolErrors(r);
}

}  // namespace rig
