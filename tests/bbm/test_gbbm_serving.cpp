// Which page each control block gets: the serving tables of every GBBM
// scheme on 512-word 8- and 16-bit pages and on 2,112-byte pages (1,024
// words of a 16-bit bus, 2,048 words of an 8-bit bus), walked as the engine
// programs them (logical blocks N .. N + K - 1), with the host's 16-bit byte
// order 0 and 1. Expected pages are put together from the generated buffers
// (their bytes are the page tests' subject), the FF page and the image, as
// each scheme's layout names them.
#include <gtest/gtest.h>

#include <cstring>

#include "bbm/gbbm/GbbmV20.h"
#include "ecc/hamming.h"
#include "gbbm_support.h"

namespace {

using namespace gbbmtest;
using gbbm::kEpia;
using gbbm::kLbmp;
using gbbm::kLock;
using gbbm::kPart;
using gbbm::kUbmp;
using gbbm::kULock;
using gbbm::kULock2;
using Page = std::vector<uint8_t>;
// Each page expected as kGang below is the same for all four sockets. The reverse does not hold:
// several schemes hand out an FF page as kSet, so the mode has to be checked apart from the bytes.
constexpr BadBlockMgr::DATA_MODE_E kSet = BadBlockMgr::DATA_MODE_SET;
constexpr BadBlockMgr::DATA_MODE_E kGang = BadBlockMgr::DATA_MODE_GANG;

// A job on a small device: 64 blocks of four pages, RBA 48 .. 63, unlocked
// area from 16, UBA start 0 (XSR: the boot area below 8); a few bad blocks
// per socket so that the control blocks differ by socket.
struct Job {
    SchemeKit kit;
    bbmtest::Layout layout;
    // The order matters: byte order and job parameters must be in the host before Build, and the
    // bad blocks are found by PowerUp before Program walks the control blocks. The spare is words
    // / 32, so 512 words give 528 bytes on an 8-bit bus and 1,056 on a 16-bit one, while 1,024 x
    // 16 and 2,048 x 8 both give (2,048 + 64) = 2,112.
    Job(uint32_t id, uint32_t words, uint8_t bits, int native)
        : kit(Geometry{64, 64, 4, id == kGbbm2 || id == kGbbm2Upcb ? 13u : 10u, words, words / 32, bits}) {
        kit.Host().nativeByteOrder = native;
        SetJob(kit, id, {0, 16, 48, 16});
        kit.Build(id);
        kit.PowerUp(Bad(64, {{10, 0x1}, {20, 0x1}, {48, 0x2}, {63, 0x4}, {30, 0x8}}));
        layout = kit.Program();
    }
    GbbmCore& Core() { return gbbmtest::Core(kit); }
    uint32_t PageBytes() const { return kit.Geo().PageBytes(); }
    // The page control block k got on socket s.
    const bbmtest::BlockPlacement& Block(uint32_t k) {
        for (const auto& b : layout.blocks)
            if (b.logical == Core().DataBlocks() + k) return b;
        ADD_FAILURE() << "control block " << k << " not programmed";
        return layout.blocks.front();
    }
    const Page& Served(uint32_t k, uint32_t page, int s) { return Block(k).pages[s][page]; }
    // Modes are kept per page and not per socket, unlike the page contents.
    BadBlockMgr::DATA_MODE_E Mode(uint32_t k, uint32_t page) { return Block(k).modes[page]; }
    Page Kind(int kind, int s) { return Bytes(Core().KindBuffer(kind, s), PageBytes()); }
    // The image page of logical block N + k.
    Page ImagePage(uint32_t block, uint32_t page) {
        // Pages are counted through the whole image, spare included: block 50, page 0 with four
        // 2,112-byte pages per block starts at (50 * 4 + 0) * 2,112 = 422,400.
        const size_t at = (static_cast<size_t>(block) * kit.Geo().pages_per_blk + page) * PageBytes();
        return Page(kit.Image().begin() + at, kit.Image().begin() + at + PageBytes());
    }
};

Page FF(size_t n) { return Filled(n, 0xFF); }
// 512 bytes of `src` from sector `j`, or its first four bytes then 0xFF.
Page Sector(const Page& src, int j) { return Page(src.begin() + 512 * j, src.begin() + 512 * j + 512); }
Page MarkerSector(const Page& src) { return Cat(Page(src.begin(), src.begin() + 4), FF(508)); }
// 16 spare bytes of a 2,112-byte page, where the spare follows the 2,048 data bytes: chunk 2 is
// bytes 2,080 .. 2,095. Shorter pages must not be passed in.
Page Chunk(const Page& src, int j = 0) { return Page(src.begin() + 2048 + 16 * j, src.begin() + 2048 + 16 * j + 16); }
// A 2,112-byte page from its sectors and chunks.
Page Composed(const std::vector<Page>& sectors, const std::vector<Page>& chunks) {
    // The size is not checked here. Callers pass four sectors and four chunks, 4 * 512 + 4 * 16 =
    // 2,112 bytes; any other number would show up as a mismatch against the served page.
    Page out;
    for (const Page& s : sectors) out = Cat(out, s);
    for (const Page& c : chunks) out = Cat(out, c);
    return out;
}
// Version 2.2 chunks: the source's spare with the inverted code of the sector.
Page CodedChunk(const Page& src, const Page& sector) {
    // Starts from the source's chunk 0 and replaces bytes 8 .. 10 only, so bytes 0 .. 7 and 11 ..
    // 15 stay as generated. The code is computed from `sector`, which must be the one this chunk
    // stands for.
    Page c = Chunk(src);
    uint8_t code[3];
    EccGen3(sector.data(), true, code);
    std::memcpy(c.data() + 8, code, 3);
    return c;
}
// Repeats the first 512 bytes in the second 512 of a 1,056-byte page and leaves the spare from
// byte 1,024 on alone. The page is taken by value, so the caller's buffer is not changed.
Page Mirrored(Page p) {
    std::memcpy(p.data() + 512, p.data(), 512);
    return p;
}

// Every page of every control block, on every socket, against `want`.
template <class Want>
void ExpectAll(Job& j, uint32_t controlBlocks, Want want) {
    // The bounds of four pages and four sockets match the Job's geometry. `want` is called once
    // for each block, page and socket, so it can depend on the socket's own buffers. A wrong mode
    // is reported once per socket, as the mode is compared inside the innermost loop.
    for (uint32_t k = 0; k < controlBlocks; ++k)
        for (uint32_t p = 0; p < 4; ++p)
            for (int s = 0; s < 4; ++s) {
                const std::pair<Page, BadBlockMgr::DATA_MODE_E> w = want(k, p, s);
                EXPECT_EQ(j.Served(k, p, s), w.first) << "control block " << k << " page " << p << " socket " << s;
                EXPECT_EQ(j.Mode(k, p), w.second) << "control block " << k << " page " << p;
            }
}

// ---------------------------------------------------------------- version 2.0

TEST(GbbmServing, Gbbm2On512WordPages) {
    for (uint8_t bits : {8, 16}) {
        SCOPED_TRACE(int{bits});
        Job j(kGbbm2, 512, bits, 1);
        const size_t n = j.PageBytes();
        ExpectAll(j, 3, [&](uint32_t k, uint32_t p, int s) -> std::pair<Page, BadBlockMgr::DATA_MODE_E> {
            if (k == 0) return {p < 2 ? j.Kind(kULock, s) : FF(n), kSet};  // pages 4 and up: the UBMP
            if (k == 1) return {FF(n), kSet};
            // The last control block has its generated page twice, then goes back to the image for
            // pages 2 and 3. That is the only place in this layout where a control block is served
            // in gang mode.
            if (p < 2) return {j.Kind(kLock, s), kSet};
            return {j.ImagePage(j.Core().DataBlocks() + 2, p), kGang};
        });
    }
    // Pages 4 and up of UPCB#1 and the LPCB are the maps.
    SchemeKit kit(Geometry{64, 64, 6, 13, 512, 16, 8});
    // A second kit with six pages per block is needed, because a Job has only pages 0 .. 3 and the
    // maps begin at page 4.
    SetJob(kit, kGbbm2, {0, 16, 48, 16});
    kit.Build(kGbbm2);
    kit.PowerUp(Bad(64, {{20, 1}}));
    const bbmtest::Layout layout = kit.Program();
    const GbbmCore& s = Core(kit);
    // The three control blocks are the last three of the layout, so size - 3 is the first of them
    // and back() the last.
    const auto& upcb = layout.blocks[layout.blocks.size() - 3];
    const auto& lpcb = layout.blocks.back();
    EXPECT_EQ(upcb.pages[0][5], Bytes(s.KindBuffer(kUbmp, 0), 528));
    EXPECT_EQ(lpcb.pages[0][4], Bytes(s.KindBuffer(kLbmp, 0), 528));
}

TEST(GbbmServing, Gbbm2On1024WordPages) {
    // The same expectation serves both byte orders: the generated buffers come from the same job
    // as the served pages, so any swap is already on both sides.
    for (int native : {0, 1}) {
        SCOPED_TRACE(native);
        Job j(kGbbm2, 1024, 16, native);
        const Page img = j.ImagePage(j.Core().DataBlocks() + 2, 0);
        ExpectAll(j, 3, [&](uint32_t k, uint32_t p, int s) -> std::pair<Page, BadBlockMgr::DATA_MODE_E> {
            const Page ul = j.Kind(kULock, s), lk = j.Kind(kLock, s), ub = j.Kind(kUbmp, s), lb = j.Kind(kLbmp, s);
            const Page ff = FF(2112);
            // This test comes first so that below it only blocks 0 and 2 with pages 0 and 1 are
            // left.
            if (k == 1 || p >= 2) return {ff, kSet};
            if (k == 0 && p == 0)
                return {
                    Composed({Sector(ul, 0), Sector(ul, 0), FF(512), FF(512)}, {Chunk(ul), Chunk(ul), FF(16), FF(16)}),
                    kSet};
            // The upper half of the page stays the image's: sectors 2 and 3 (bytes 1,024 .. 2,047)
            // with their own chunks 2 and 3 (bytes 2,080 .. 2,111). Control block 0 has FF in the
            // same places.
            if (k == 2 && p == 0)
                return {Composed({Sector(lk, 0), Sector(lk, 0), Sector(img, 2), Sector(img, 3)},
                                 {Chunk(lk), Chunk(lk), Chunk(img, 2), Chunk(img, 3)}),
                        kSet};
            // Page 1 of both blocks: the map's first sector twice, then two sectors that carry
            // only its first four bytes. All four chunks are the map's chunk 0.
            const Page& map = k == 0 ? ub : lb;
            return {Composed({Sector(map, 0), Sector(map, 0), MarkerSector(map), MarkerSector(map)},
                             {Chunk(map), Chunk(map), Chunk(map), Chunk(map)}),
                    kSet};
        });
    }
}

TEST(GbbmServing, Gbbm2RefusesTwoThousandWordPagesAtTheFirstControlPage) {
    SchemeKit kit(Geometry{64, 64, 2, 13, 2048, 64, 8});
    SetJob(kit, kGbbm2, {0, 16, 48, 16});
    kit.Build(kGbbm2);
    ASSERT_EQ(kit.PowerUp(Bad(64, {{20, 1}})), bbmtest::PowerUpResult::Passed);
    bbmtest::Layout layout;
    // PowerUp has passed, so the refusal comes from serving a page and not from building the
    // buffers. The assignment never completes, which is why nothing below reads the layout.
    const FlashProgError e = testsupport::Raised([&] { layout = kit.Program(); });
    EXPECT_EQ(e.Code(), ALGERR_INCOMPATIBLE);
    EXPECT_EQ(e.Text(), "Under development.");
    // The data blocks were served first.
    ImagePageInfo ipi = WholeImage(kit);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4];
    // Block 47 is the last data block, since the control blocks start at 48. Comparing the
    // pointer, not the bytes, shows that a data page is served straight from the image: page 47 *
    // 2 + 1 = 95, at offset 200,640.
    kit.Scheme()->PageDataGet(47, 1, mode, data, ipi);
    EXPECT_EQ(data[0], kit.Image().data() + (47 * 2 + 1) * 2112);
}

TEST(GbbmServing, Gbbm2UpcbTakesTheImageHalves) {
    for (uint32_t words : {1024u, 2048u}) {
        for (int native : {0, 1}) {
            SCOPED_TRACE(testing::Message() << words << " words, byte order " << native);
            Job j(kGbbm2Upcb, words, words == 1024 ? 16 : 8, native);
            const uint32_t N = j.Core().DataBlocks();
            ExpectAll(j, 3, [&](uint32_t k, uint32_t p, int s) -> std::pair<Page, BadBlockMgr::DATA_MODE_E> {
                if (p >= 2) return {FF(2112), kGang};
                const Page img = j.ImagePage(N + k, 0);
                if (p == 1) {
                    // Both UPCBs carry the unlocked map, the LPCB the locked one. Blocks 0 and 1
                    // differ only in the partner number and the image half on page 0.
                    const Page map = j.Kind(k < 2 ? kUbmp : kLbmp, s);
                    return {Composed({Sector(map, 0), Sector(map, 0), MarkerSector(map), MarkerSector(map)},
                                     {Chunk(map), Chunk(map), Chunk(map), Chunk(map)}),
                            kSet};
                }
                // Both UPCBs start from the one kULock buffer, which serves block 0 as it is. A
                // copy is taken because block 1 needs its partner bytes changed.
                Page head = j.Kind(k < 2 ? kULock : kLock, s);
                if (k == 1) {
                    // UPCB#2's copy names UPCB#1 (in the device byte order).
                    const uint32_t b = j.Core().ControlBlock(s, 0);
                    // Only the 16-bit bus with byte order 0 swaps the pair. For block 2,000
                    // (0x07D0), bytes 10 and 11 are D0 07 normally and 07 D0 when swapped.
                    const bool swapped = words == 1024 && native == 0;
                    head[swapped ? 11 : 10] = static_cast<uint8_t>(b);
                    head[swapped ? 10 : 11] = static_cast<uint8_t>(b >> 8);
                }
                // Composed after the partner bytes are set, so both copies of the sector carry
                // them. The chunks are those of the unchanged buffer.
                return {Composed({Sector(head, 0), Sector(head, 0), Sector(img, 2), Sector(img, 3)},
                                 {Chunk(head), Chunk(head), Chunk(img, 2), Chunk(img, 3)}),
                        kSet};
            });
        }
    }
}

TEST(GbbmServing, Gbbm2UpcbPartnersOnThisDevice) {
    // UPCBs 2,000 and 2,001: UPCB#2's page 0 names 2,000, UPCB#1's 2,001,
    // in both copies of the sector.
    SchemeKit kit(Geometry{2048, 52, 2, 40, 2048, 64, 8});
    // Block numbers above 255 make both partner bytes matter, which the 64-block jobs cannot show:
    // there the high byte is 0.
    SetJob(kit, kGbbm2Upcb, {0, 100, 2000, 48});
    kit.Build(kGbbm2Upcb);
    // No bad blocks, so the partners stay at the first two blocks of the area that starts at
    // 2,000.
    kit.PowerUp(Bad(2048, {}));
    const bbmtest::Layout layout = kit.Program();
    const auto& upcb1 = layout.blocks[layout.blocks.size() - 3].pages[0][0];
    const auto& upcb2 = layout.blocks[layout.blocks.size() - 2].pages[0][0];
    // 522 is 512 + 10, the same field in the second copy. 2,001 is 0x07D1 and 2,000 is 0x07D0, low
    // byte first on this 8-bit bus.
    for (size_t at : {10u, 522u}) {
        EXPECT_EQ(Bytes(upcb1.data() + at, 2), Bytes({0xD1, 0x07}));
        EXPECT_EQ(Bytes(upcb2.data() + at, 2), Bytes({0xD0, 0x07}));
    }
    // ULOCKPCH twice, then bytes 1,024 .. 2,047 of the image's page.
    EXPECT_EQ(Bytes(upcb1.data() + 1024, 1024), Bytes(kit.Image().data() + 4 * 2 * 2112 + 1024, 1024));
}

TEST(GbbmServing, Gbbm2UpcbLpcbLocation) {
    struct Case {
        uint32_t location;
        bool lastBlock;  // the LPCB's image half from the device image's last block
        const char* line;
    };
    // A value above 2 is logged as an error but does not stop the job: the LPCB is then taken from
    // the block after UPCB#2, as for 0.
    const Case cases[] = {
        {0, false, "m_LPCB_Location=0, Next block after UPCB#2"},
        {1, true, "m_LPCB_Location=1, Last block of device image"},
        {2, true, "m_LPCB_Location=2, Last block of device image (DLL handle)"},
        {5, false, "Error: m_LPCB_Location = 5 is larger than 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        SchemeKit kit(Geometry{64, 64, 2, 13, 2048, 64, 8});
        SetJob(kit, kGbbm2Upcb, {0, 16, 48, 16});
        // Must be set before Build, which already logs the chosen location; the log is therefore
        // checked before PowerUp.
        kit.Host().values["LPCB location in image file"] = c.location;
        kit.Build(kGbbm2Upcb);
        EXPECT_NE(Log(kit.Host()).find(c.line), std::string::npos);
        kit.PowerUp(Bad(64, {}));
        const bbmtest::Layout layout = kit.Program();
        const Page& lpcb = layout.blocks.back().pages[0][0];
        // Block 63 starts at 63 * 2 * 2,112 = 266,112, block 50 (N + 2, with N = 48) at 211,200.
        // Only the upper data half is compared, as the lower one holds the generated sector twice.
        const size_t from = (c.lastBlock ? 63u : 48u + 2u) * 2 * 2112;
        EXPECT_EQ(Bytes(lpcb.data() + 1024, 1024), Bytes(kit.Image().data() + from + 1024, 1024));
    }
}

TEST(GbbmServing, Gbbm2UpcbPageOutsideTheWindow) {
    SchemeKit kit(Geometry{64, 64, 2, 13, 2048, 64, 8});
    SetJob(kit, kGbbm2Upcb, {0, 16, 48, 16});
    kit.Host().values["LPCB location in image file"] = 1;
    kit.Build(kGbbm2Upcb);
    kit.PowerUp(Bad(64, {}));
    // The cast is on a reference, so a kit that built another scheme ends the test with
    // std::bad_cast instead of a null pointer.
    auto& s = dynamic_cast<BBMgr_GBBM2_UPCB&>(*kit.Scheme());
    // A window of block 50 alone: block 63 comes from the host's image.
    std::vector<uint8_t> window(kit.Image().begin() + 50 * 2 * 2112, kit.Image().begin() + 51 * 2 * 2112);
    ImagePageInfo ipi{};
    // The end pointer names the last byte of the window, not one past it, and data_offset is where
    // the window starts in the whole image.
    ipi.beg_data_p = window.data();
    ipi.end_data_p = window.data() + window.size() - 1;
    ipi.data_offset = 50 * 2 * 2112;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4];
    // Block 63 lies outside the window, so only the bytes can be compared. Block 50 lies inside
    // it, and there the result must point into the window itself.
    s.PageDataGetExtra(63, 1, mode, data, ipi);
    EXPECT_EQ(Bytes(data[0], 2112), Bytes(kit.Image().data() + (63 * 2 + 1) * 2112, 2112));
    s.PageDataGetExtra(50, 1, mode, data, ipi);
    EXPECT_EQ(data[0], window.data() + 2112);
    // A short delivery, and a page past the image.
    kit.Image().resize(63 * 2 * 2112 + 100);
    EXPECT_EQ(testsupport::Raised([&] { s.PageDataGetExtra(63, 0, mode, data, ipi); }).Code(), ALGERR_BLOCK_RANGE);
    EXPECT_EQ(testsupport::Raised([&] { s.PageDataGetExtra(64, 0, mode, data, ipi); }).Code(), ALGERR_BLOCK_RANGE);
    // Page 2 is refused although block 50 is in the window: with two pages per block only 0 and 1
    // exist, and page 2 would be the start of block 51.
    EXPECT_EQ(testsupport::Raised([&] { s.PageDataGetExtra(50, 2, mode, data, ipi); }).Code(), ALGERR_BLOCK_RANGE);
    // Read-back: into block 63 when the window holds it, else after UPCB#2.
    uint8_t* at = nullptr;
    s.PageDataGetRead(50, 1, at, ipi);
    EXPECT_EQ(at, window.data() + 2112);
    std::vector<uint8_t> whole(64 * 2 * 2112);
    ImagePageInfo all{};
    // data_offset stays 0 from the value-initialisation, so this window starts at block 0 and
    // holds block 63.
    all.beg_data_p = whole.data();
    all.end_data_p = whole.data() + whole.size() - 1;
    s.PageDataGetRead(50, 1, at, all);
    // The same request for block 50 now lands in block 63: page 63 * 2 + 1 = 127, at offset
    // 268,224.
    EXPECT_EQ(at, whole.data() + (63 * 2 + 1) * 2112);
    // Blocks 0 .. 50 are read back: 48 data blocks and three control blocks, without the gap up to
    // block 63.
    EXPECT_EQ(s.NumBlocksReadGet(), 51u);
}

TEST(GbbmServing, Gbbm2UpcbLocationTwoReadsBackAfterUpcb2) {
    SchemeKit kit(Geometry{64, 64, 2, 13, 2048, 64, 8});
    SetJob(kit, kGbbm2Upcb, {0, 16, 48, 16});
    kit.Host().values["LPCB location in image file"] = 2;
    kit.Build(kGbbm2Upcb);
    kit.PowerUp(Bad(64, {}));
    std::vector<uint8_t> whole(64 * 2 * 2112);
    ImagePageInfo all{};
    all.beg_data_p = whole.data();
    all.end_data_p = whole.data() + whole.size() - 1;
    uint8_t* at = nullptr;
    kit.Scheme()->PageDataGetRead(50, 1, at, all);
    // Location 2 programs the LPCB from block 63 but reads it back to block 50, even though this
    // window holds block 63. Location 1 with the same window would give page 127 instead of 101.
    EXPECT_EQ(at, whole.data() + (50 * 2 + 1) * 2112);
}

// ---------------------------------------------------------------- version 2.2

TEST(GbbmServing, Version22On512WordPages) {
    for (uint32_t id : {kSmd, kAmax}) {
        {
            Job j8(id, 512, 8, 1);
            // Both ids must give the same pages. Of the six control blocks the first two are FF in
            // gang mode; the others are in set mode, even where they are FF.
            ExpectAll(j8, 6, [&](uint32_t k, uint32_t p, int s) -> std::pair<Page, BadBlockMgr::DATA_MODE_E> {
                if (k < 2) return {FF(528), kGang};
                if (k == 2) return {p < 2 ? j8.Kind(kULock, s) : FF(528), kSet};
                if (k == 4) return {j8.Kind(p < 2 ? kLock : kPart, s), kSet};
                return {FF(528), kSet};
            });
        }
        // A 16-bit page has 1,024 data bytes, so each generated sector is served twice. The maps
        // also start at page 2 here, while the first four 8-bit pages hold none.
        for (int native : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "id " << id << " byte order " << native);
            Job j(id, 512, 16, native);
            ExpectAll(j, 6, [&](uint32_t k, uint32_t p, int s) -> std::pair<Page, BadBlockMgr::DATA_MODE_E> {
                if (k < 2) return {FF(1056), kGang};
                if (k == 2) {
                    if (p == 0) return {Mirrored(j.Kind(kULock, s)), kSet};
                    if (p == 1) return {FF(1056), kSet};
                    return {Mirrored(j.Kind(kUbmp, s)), kSet};
                }
                if (k == 4) {
                    // One page each for the lock data and the partition data, then the map on
                    // pages 2 and 3.
                    const int kind = p == 0 ? kLock : p == 1 ? kPart : kLbmp;
                    return {Mirrored(j.Kind(kind, s)), kSet};
                }
                return {FF(1056), kSet};
            });
        }
    }
}

TEST(GbbmServing, Version22On2112BytePages) {
    struct Case {
        uint32_t words;
        uint8_t bits;
    };
    for (const Case& c : {Case{1024, 16}, Case{2048, 8}}) {
        for (int native : {0, 1}) {
            // Leaves three runs: 1,024 words with both byte orders, and 2,048 words with order 1
            // only.
            if (c.bits == 8 && native == 0) continue;
            SCOPED_TRACE(testing::Message() << c.words << " words, byte order " << native);
            Job j(kSmd, c.words, c.bits, native);
            ExpectAll(j, 6, [&](uint32_t k, uint32_t p, int s) -> std::pair<Page, BadBlockMgr::DATA_MODE_E> {
                if (k < 2) return {FF(2112), kGang};
                const bool epia = c.words == 2048;
                // Builds a page from two sectors, each twice, with a chunk per copy that holds
                // that sector's code. The spare bytes come from the source's chunk 0 even for
                // sector 1, so only the code differs. With bIsFF set, the second pair is plain FF
                // and no code is computed, so its chunks are FF too.
                auto coded = [&](const Page& a, int ja, const Page& b, int jb, bool bIsFF) {
                    const Page sa = Sector(a, ja), sb = bIsFF ? FF(512) : Sector(b, jb);
                    const Page cb = bIsFF ? FF(16) : CodedChunk(b, sb);
                    return Composed({sa, sa, sb, sb}, {CodedChunk(a, sa), CodedChunk(a, sa), cb, cb});
                };
                // Control block 3 is used with 2,048 words only; with 1,024 words it is FF on
                // every page.
                if (p >= 2 || k == 5 || (k == 3 && !epia)) return {FF(2112), kSet};
                if (p == 1) {
                    if (k == 4) return {coded(j.Kind(kLbmp, s), 0, j.Kind(kLbmp, s), 1, false), kSet};
                    return {coded(j.Kind(kUbmp, s), 0, j.Kind(kUbmp, s), 1, false), kSet};
                }
                if (k == 4) return {coded(j.Kind(kLock, s), 0, j.Kind(kPart, s), 0, false), kSet};
                // With 1,024 words only block 2 gets this far, and its second half is FF because
                // there is no EPIA sector. With 2,048 words blocks 2 and 3 have different heads
                // but the same EPIA sector.
                const Page head = j.Kind(k == 2 ? kULock : kULock2, s);
                return {coded(head, 0, j.Kind(kEpia, s), 0, !epia), kSet};
            });
        }
    }
}

TEST(GbbmServing, Version22ChunkCodesOnThisDevice) {
    // Page 0 of UPCB#1: the ULOCKPCH sector twice (partner D3 07), the EPIA
    // sector twice; each chunk FF FF FF FF FF FE FF FF, the inverted code of
    // its sector, then 0xFF.
    SchemeKit kit(Geometry{2048, 52, 2, 40, 2048, 64, 8});
    SetJob(kit, kSmd, {0, 100, 2000, 48});
    kit.Build(kSmd);
    kit.PowerUp(Bad(2048, {}));
    const bbmtest::Layout layout = kit.Program();
    // Control block 2 of six is size - 4; the page is socket 1's. Its partner 0x07D3 is block
    // 2,003, the fourth block of the area that starts at 2,000.
    const Page& page = layout.blocks[layout.blocks.size() - 4].pages[1][0];
    EXPECT_EQ(Bytes(page.data() + 8, 4), Bytes({0x01, 0x00, 0xD3, 0x07}));
    EXPECT_EQ(Bytes(page.data() + 512, 20), Bytes(page.data(), 20));
    EXPECT_EQ(Bytes(page.data() + 1024, 8), Bytes({0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));
    for (int j = 0; j < 4; ++j) {
        uint8_t code[3];
        // The code is computed from the served sector itself, so this checks that each chunk fits
        // the data beside it, and the literal bytes check the rest: 8 + 3 + 5 = 16.
        EccGen3(page.data() + 512 * j, true, code);
        const Page want = Cat(Cat(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}), Bytes(code, 3)), FF(5));
        EXPECT_EQ(Bytes(page.data() + 2048 + 16 * j, 16), want) << "chunk " << j;
    }
}

// ---------------------------------------------------------------- PIA and XSR

TEST(GbbmServing, PiaAndXsr) {
    for (uint32_t id : {kPia, kXsr}) {
        {
            Job j8(id, 512, 8, 1);
            ExpectAll(j8, 6, [&](uint32_t k, uint32_t p, int s) -> std::pair<Page, BadBlockMgr::DATA_MODE_E> {
                if (k == 2 && p < 2) return {j8.Kind(kULock, s), kSet};
                if (k == 4) return {j8.Kind(p < 2 ? kLock : kPart, s), kSet};
                // Whatever is not a generated page is FF in gang mode here, also inside control
                // blocks 2 and 4, where version 2.2 has set mode.
                return {FF(528), kGang};
            });
        }
        for (int native : {0, 1}) {
            Job j16(id, 512, 16, native);
            ExpectAll(j16, 6, [&](uint32_t k, uint32_t p, int s) -> std::pair<Page, BadBlockMgr::DATA_MODE_E> {
                if (k == 2 && p != 1) return {Mirrored(j16.Kind(p == 0 ? kULock : kUbmp, s)), kSet};
                if (k == 4) return {Mirrored(j16.Kind(p == 0 ? kLock : p == 1 ? kPart : kLbmp, s)), kSet};
                return {FF(1056), kGang};
            });
        }
        for (uint32_t words : {1024u, 2048u}) {
            SCOPED_TRACE(testing::Message() << "id " << id << ", " << words << " words");
            Job j(id, words, words == 1024 ? 16 : 8, 1);
            // Socket 0's copy is expected on all sockets. For PIA the vector stays empty and must
            // not be cut into sectors; the conditionals below evaluate Sector(empty, 0) and
            // Chunk(empty) for XSR only.
            const Page empty = id == kXsr ? j.Kind(kULock2, 0) : Page();
            ExpectAll(j, 6, [&](uint32_t k, uint32_t p, int s) -> std::pair<Page, BadBlockMgr::DATA_MODE_E> {
                if ((k != 2 && k != 4) || p >= 2) return {FF(2112), kGang};
                if (p == 0 && k == 2) {
                    const Page h = j.Kind(kULock, s);
                    return {
                        Composed({Sector(h, 0), Sector(h, 0), FF(512), FF(512)}, {Chunk(h), Chunk(h), FF(16), FF(16)}),
                        kSet};
                }
                if (p == 0) {
                    const Page h = j.Kind(kLock, s), x = j.Kind(kPart, s);
                    return {Composed({Sector(h, 0), Sector(h, 0), Sector(x, 0), Sector(x, 0)},
                                     {Chunk(h), Chunk(h), Chunk(x), Chunk(x)}),
                            kSet};
                }
                const Page map = j.Kind(k == 2 ? kUbmp : kLbmp, s);
                // PIA: the map's marker and its own spare (sector 0's code);
                // XSR: the empty map page and its spare.
                const Page tail = id == kXsr ? Sector(empty, 0) : MarkerSector(map);
                const Page tailChunk = id == kXsr ? Chunk(empty) : Chunk(map);
                return {Composed({Sector(map, 0), Sector(map, 0), tail, tail},
                                 {Chunk(map), Chunk(map), tailChunk, tailChunk}),
                        kSet};
            });
        }
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------- page geometries without a layout

TEST(GbbmServing, GeometriesWithoutALayout) {
    struct Case {
        uint32_t id;
        uint32_t words, spareWords;
        uint8_t bits;
        bool atPowerUp;  // raised while the pages are built (else at the first control page)
        const char* text;
    };
    const Case cases[] = {
        {kGbbm2, 256, 8, 8, true, "Under development."},
        {kSmd, 256, 8, 8, true, "Under development."},
        {kPia, 4096, 128, 8, true, "Not defined spare area."},
        {kXsr, 128, 4, 8, true, "Not defined spare area."},
        // A spare too small for its layout.
        {kSmd, 512, 4, 8, true, "Not defined spare area."},
        {kSmd, 512, 8, 16, true, "Not defined spare area."},
        // 2,112-byte compositions do not fit 1,024 words of an 8-bit bus.
        {kSmd, 1024, 32, 8, false, "Not defined spare area."},
        {kGbbm2Upcb, 2048, 64, 16, false, "Not defined spare area."},
    };
    // The bus width decides as much as the word count: 1,024 + 32 words are 1,056 bytes on 8 bits,
    // and 2,048 + 64 words are 4,224 bytes on 16 bits, so neither is a 2,112-byte page.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << ", " << c.words << " words of " << int{c.bits} << " bits");
        SchemeKit kit(Geometry{64, 64, 2, 13, c.words, c.spareWords, c.bits});
        SetJob(kit, c.id, {0, 16, 48, 16});
        kit.Build(c.id);
        FlashProgError e = testsupport::Raised([&] { kit.PowerUp(Bad(64, {})); });
        // Code 0 means that nothing was raised, so a late case first proves that PowerUp accepted
        // the geometry. The error is then replaced by the one from Program, and the two checks
        // below serve both kinds.
        if (!c.atPowerUp) {
            EXPECT_EQ(e.Code(), 0) << e.Text();
            e = testsupport::Raised([&] { kit.Program(); });
        }
        EXPECT_EQ(e.Code(), ALGERR_INCOMPATIBLE);
        EXPECT_EQ(e.Text(), c.text);
    }
}

}  // namespace
