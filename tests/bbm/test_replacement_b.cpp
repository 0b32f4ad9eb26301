// The replacement-table schemes with tables of their own: "WSP NAND
// Training" (148), "MTK_MTD_MP" HIFFS (214), "Lexmark RBA style" (222) and
// "HYUNDAI" (218): translations per socket, the generated pages byte by
// byte, and the refusals and socket failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bbm/scheme_kit.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using bbmtest::PowerUpResult;
using bbmtest::SchemeKit;
using bbmtest::TestHost;
using Bytes = std::vector<uint8_t>;

// Physical block number that marks "no block": the tests expect it from Translate for reserve
// blocks, for bad blocks left without a replacement and for sockets that have failed.
constexpr uint32_t kNo = 0xFFFFFFFFu;
constexpr int kRead = 6;  // DEV_OP_READ

// One bad-block byte per block: {block, socket mask}.
std::vector<uint8_t> Info(const Geometry& g, const std::vector<std::pair<uint32_t, uint8_t>>& bad) {
    // Bit s of a mask stands for socket s, so 0x9 marks a block bad on sockets 0 and 3. A block
    // number has to be below dev_blocks, as the index is not checked.
    std::vector<uint8_t> info(g.dev_blocks, 0);
    // The masks are ORed in, so a block listed twice ends up bad on the sockets of both entries.
    for (const auto& b : bad) info[b.first] |= b.second;
    return info;
}

// "AB CD 01" -> bytes.
Bytes Hex(const std::string& s) {
    // Only digits and upper-case A to F count; any other character is skipped, so spaces are free,
    // but a lower-case digit would vanish without an error. Digits pair up across gaps, and a last
    // unpaired one is dropped. "DF" gives 13 * 16 + 15 = 223.
    Bytes out;
    int nib = -1;
    for (char c : s) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        // A nib of -1 means that the next digit is the high half of a byte; 0 cannot serve as the
        // marker because it is a digit's value.
        if (nib < 0) {
            nib = v;
        } else {
            out.push_back(static_cast<uint8_t>(nib * 16 + v));
            nib = -1;
        }
    }
    return out;
}
// The left operand is taken by value, so the bytes are appended to a copy and the caller's vector
// stays as it was.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes Repeat(const Bytes& b, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), b.begin(), b.end());
    return out;
}
// Nothing checks the range: at + n must not pass the end of the page. Tests that depend on the
// page length assert its size before they slice.
Bytes Slice(const Bytes& p, size_t at, size_t n) { return Bytes(p.begin() + at, p.begin() + at + n); }

// The page PageDataGet hands socket s (NumWordsProgPerPageGet bytes on an
// x8 bus), over a window of the kit's whole image; empty when null.
Bytes PageOf(SchemeKit& kit, uint32_t blk, uint32_t page, int s) {
    // Needs a scheme already made by kit.Build, and a PowerUp before it wherever the page depends
    // on the bad blocks.
    BadBlockMgr& m = *kit.Scheme();
    ImagePageInfo w{};
    w.beg_data_p = kit.Image().data();
    // The end pointer is inclusive: it names the last byte of the image, not the one after it.
    w.end_data_p = kit.Image().data() + kit.Image().size() - 1;
    w.num_blks = kit.Geo().image_blocks;
    w.stream_pos = ~0ull;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    m.PageDataGet(blk, page, mode, data, w);
    // In DATA_MODE_SET each socket has a buffer of its own; otherwise the sockets share data[0].
    // The mode starts as gang, so a scheme that leaves it alone is read through data[0].
    const uint8_t* p = mode == BadBlockMgr::DATA_MODE_SET ? data[s] : data[0];
    if (p == nullptr) return {};
    // The bytes are copied out, so a test can hold two pages and compare them even if the next
    // PageDataGet fills the same buffer again.
    return Bytes(p, p + m.NumWordsProgPerPageGet(blk, page));
}

std::vector<uint32_t> Translate(BadBlockMgr& m, uint32_t l) {
    // Zeroed first, so an element the scheme did not write would show up as block 0 and not as a
    // random number.
    uint32_t phys[4] = {};
    m.BlockNumTranslate(l, phys);
    return {phys[0], phys[1], phys[2], phys[3]};
}

std::vector<uint32_t> All(uint32_t b) { return {b, b, b, b}; }

// A job the scheme refuses in Initialize: the parameters `params` sets,
// changed by `set` and without `drop`, raise 553 with `text`.
struct Refusal {
    // Shown as the trace name when a row fails.
    const char* name;
    // Overrides written after the normal parameters, so they replace a value of the same key.
    std::vector<std::pair<const char*, uint32_t>> set;
    // Key to remove for a "missing parameter" row; nullptr removes nothing.
    const char* drop;
    const char* text;
};
void ExpectRefusals(const Geometry& g, uint32_t id, void (*params)(SchemeKit&), const std::vector<Refusal>& rows) {
    for (const Refusal& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets a new kit, so a parameter changed or dropped for one refusal cannot leak
        // into the next.
        SchemeKit kit(g);
        params(kit);
        for (const auto& v : r.set) kit.Host().values[v.first] = v.second;
        if (r.drop != nullptr) kit.Host().values.erase(r.drop);
        // When Build throws nothing, Raised yields an error with code 0 and an empty text, so a
        // job that is wrongly accepted fails both expectations below.
        const FlashProgError e = testsupport::Raised([&] { kit.Build(id); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), r.text);
    }
}

// ---------------------------------------------------------------------
// "Lexmark RBA style"

// The whole device's numbers with a one-block image: the header's sizes.
const Geometry kLexGeo{2048, 1, 64, 40, 2048, 64, 8};

// The default of 40 gives 2,048-block jobs the replacements 2008 .. 2047; tests on smaller devices
// pass their own count.
void LexParams(SchemeKit& kit, uint32_t reserved = 40) {
    kit.Host().values["Lex: Manufactory ID"] = 0xEC;
    kit.Host().values["Lex: Device ID"] = 0xDA;
    kit.Host().values["Lex: Number of Reserved blocks"] = reserved;
}

// Block 0 carries two generated sectors: a header at the start of page 0 and the replacement table
// at byte 1,024 of page 63. Each 512-byte sector owns 16 spare bytes, so the table, being sector 2
// of its page, has its code at 2048 + 2 * 16. Bytes outside these two sectors and their spare
// slices must stay 0xFF.
TEST(LexmarkRBA, HeaderAndTablePages) {
    const Bytes erasedSlice = Hex("00 96 96 96") + Bytes(12, 0x00);
    struct Row {
        const char* name;
        std::vector<std::pair<uint32_t, uint8_t>> bad;
        Bytes entries0;     // socket 0's table sector bytes 0..7
        Bytes tableSlice0;  // socket 0's page-63 spare bytes 32..47
    };
    // An entry holds the bad block in its high half and the replacement in its low half, least
    // significant byte first. Replacements are dealt from the top of the device: 10 gets 2047, or
    // 0x000A07FF, stored as FF 07 0A 00, and 20 gets 2046. Without bad blocks the sector is
    // erased, yet its spare slice still gets a code.
    const Row rows[] = {
        {"no bad blocks", {}, Bytes(8, 0xFF), erasedSlice},
        {"bad 10 and 20 on socket 0",
         {{10, 0x1}, {20, 0x1}},
         Hex("FF 07 0A 00 FE 07 14 00"),
         Hex("00 C8 C8 C8") + Repeat(Hex("1C 00 E3 0F"), 3)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeKit kit(kLexGeo);
        // An erased image makes each byte that is not 0xFF the work of the scheme.
        std::fill(kit.Image().begin(), kit.Image().end(), 0xFF);
        LexParams(kit);
        BadBlockMgr& m = kit.Build(222);
        ASSERT_EQ(kit.PowerUp(Info(kLexGeo, r.bad)), PowerUpResult::Passed);
        EXPECT_EQ(m.NumBlocksProgGet(), 1u);
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(testing::Message() << "socket " << s);
            const Bytes p0 = PageOf(kit, 0, 0, s);
            ASSERT_EQ(p0.size(), 2112u);
            Bytes header(512, 0xFF);
            // From 0x44 on: the two id bytes, then at 0x48 the block size 0x00020000 (64 pages of
            // 2,048 bytes) and at 0x4C the device size 0x10000000 (2,048 such blocks).
            const Bytes fields = Hex("EC DA 00 00 00 00 02 00 00 00 00 10");
            std::copy(fields.begin(), fields.end(), header.begin() + 0x44);
            // At 0x68 stands the reserve of 40 blocks, at 0x6C the table's offset in the block, 63
            // * 2048 + 1024 = 0x0001FC00, and at 0x84 the page size 0x0800.
            const Bytes f68 = Hex("28 00 00 00 00 FC 01 00"), f84 = Hex("00 08 00 00");
            std::copy(f68.begin(), f68.end(), header.begin() + 0x68);
            std::copy(f84.begin(), f84.end(), header.begin() + 0x84);
            EXPECT_EQ(Slice(p0, 0, 512), header);
            EXPECT_EQ(Slice(p0, 2048, 16), Hex("00 6F 6F 6F") + Repeat(Hex("7B 07 7B 07"), 3));
            EXPECT_EQ(Slice(p0, 2064, 48), Bytes(48, 0xFF));
            const Bytes p63 = PageOf(kit, 0, 63, s);
            EXPECT_EQ(Slice(p63, 0, 1024), Bytes(1024, 0xFF));
            // The bad blocks are on socket 0 alone, so the other three must get an empty table,
            // whose spare code is the one for an erased sector.
            EXPECT_EQ(Slice(p63, 1024, 8), s == 0 ? r.entries0 : Bytes(8, 0xFF));
            EXPECT_EQ(Slice(p63, 1032, 1016), Bytes(1016, 0xFF));
            EXPECT_EQ(Slice(p63, 2048 + 32, 16), s == 0 ? r.tableSlice0 : erasedSlice);
            EXPECT_EQ(Slice(p63, 2048, 32), Bytes(32, 0xFF));
        }
        if (!r.bad.empty()) {
            EXPECT_EQ(Translate(m, 10), (std::vector<uint32_t>{2047, 10, 10, 10}));
            EXPECT_EQ(Translate(m, 20), (std::vector<uint32_t>{2046, 20, 20, 20}));
        }
        // Other pages are the image's, in one buffer.
        EXPECT_EQ(PageOf(kit, 0, 1, 2), Bytes(2112, 0xFF));
    }
}

// Mode 2 stores a value least significant byte first, mode 1 puts the high half first with each
// half little-endian, and 0 and the out-of-list 7 give plain big-endian. Jobs that leave the
// parameter out get the same bytes as mode 2, as the page test above shows. The mode governs
// header fields as well as table entries.
TEST(LexmarkRBA, EntriesFollowTheSwapMode) {
    // 10 -> 2047: the value 0x000A07FF.
    const std::pair<uint32_t, const char*> rows[] = {
        {2, "FF 07 0A 00"}, {1, "0A 00 FF 07"}, {0, "00 0A 07 FF"}, {7, "00 0A 07 FF"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "swap mode " << r.first);
        SchemeKit kit(kLexGeo);
        LexParams(kit);
        kit.Host().values["Lex: Data Swap Mode"] = r.first;
        kit.Build(222);
        // Mask 0x8 is socket 3, which is why the pages below are read for socket 3.
        ASSERT_EQ(kit.PowerUp(Info(kLexGeo, {{10, 0x8}})), PowerUpResult::Passed);
        EXPECT_EQ(Slice(PageOf(kit, 0, 63, 3), 1024, 4), Hex(r.second));
        // The block size 0x00020000 at 0x48.
        const Bytes size = r.first == 2 ? Hex("00 00 02 00") : (r.first == 1 ? Hex("02 00 00 00") : Hex("00 02 00 00"));
        EXPECT_EQ(Slice(PageOf(kit, 0, 0, 3), 0x48, 4), size);
    }
}

// Bad blocks are handed replacements in ascending order from 2047 down, without a check whether
// the replacement is bad. Translation then follows the entries until it meets a block that has
// none. With 5, 2046 and 2047 bad the table reads 5 -> 2047, 2046 -> 2046, 2047 -> 2045: logical 5
// ends at 2045 by way of 2047, while 2046 only leads back to itself and must come out as kNo, not
// hang.
TEST(LexmarkRBA, ReplacementChains) {
    struct Row {
        const char* name;
        std::vector<uint32_t> bad;  // on socket 1
        std::vector<std::pair<uint32_t, uint32_t>> expect;
    };
    const Row rows[] = {
        // 5 -> 2047, which is bad itself and replaced by 2046.
        {"bad replacement followed", {5, 2047}, {{5, 2046}, {6, 6}}},
        // 2046 is its own replacement: the chain never ends.
        {"endless chain", {5, 2046, 2047}, {{5, 2045}, {2046, kNo}, {2047, 2045}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeKit kit(kLexGeo);
        LexParams(kit);
        BadBlockMgr& m = kit.Build(222);
        std::vector<std::pair<uint32_t, uint8_t>> bad;
        // Mask 0x2 is socket 1, matching the [1] that picks the translation below.
        for (uint32_t b : r.bad) bad.push_back({b, 0x2});
        ASSERT_EQ(kit.PowerUp(Info(kLexGeo, bad)), PowerUpResult::Passed);
        for (const auto& e : r.expect) EXPECT_EQ(Translate(m, e.first)[1], e.second) << "logical " << e.first;
    }
}

// Socket 1 has three bad blocks against a reserve of two, while socket 0 has one and must go on
// working. The host's answer decides only whether power-up carries on; the failed socket loses its
// blocks either way.
TEST(LexmarkRBA, TooManyBadBlocksFailTheSocket) {
    for (int answer : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "host answer " << answer);
        SchemeKit kit(kLexGeo);
        LexParams(kit, 2);
        kit.Host().failAnswer = answer;
        BadBlockMgr& m = kit.Build(222);
        const PowerUpResult res = kit.PowerUp(Info(kLexGeo, {{3, 0x2}, {4, 0x2}, {9, 0x3}}));
        EXPECT_EQ(res, answer ? PowerUpResult::Passed : PowerUpResult::BadBlocksReadFailed);
        // This text counts sockets down from 4, so socket 1 appears as DUT3; the FailReport names
        // the same socket by its mask, 0x2.
        EXPECT_EQ(kit.Host().evtlog.back(), "Found too many bad blocks: 3, on DUT3, max allowed is 2 \n");
        // Fatal on purpose: the next line indexes the first report.
        ASSERT_EQ(kit.Host().failReports.size(), 1u);
        EXPECT_EQ(kit.Host().failReports[0], (TestHost::FailReport{kRead, 0x2, 0, 1}));
        // The failed socket has no blocks; the others keep theirs.
        EXPECT_EQ(Translate(m, 3), (std::vector<uint32_t>{3, kNo, 3, 3}));
        EXPECT_EQ(Translate(m, 9), (std::vector<uint32_t>{2047, kNo, 9, 9}));
        EXPECT_EQ(Translate(m, 0), (std::vector<uint32_t>{0, kNo, 0, 0}));
    }
}

TEST(LexmarkRBA, ParameterRefusals) {
    // 256 blocks with a reserve of 40. The table sector holds 512 / 4 = 128 entries, so 129 is
    // refused although the device has room for it. The reserve must also fit below "Lex: Next
    // Block of Reserved Area" as checked here: the lowest value allowed is 256 - 40 = 216, hence
    // the refusal of 215.
    const Geometry g{256, 1, 64, 40, 2048, 64, 8};
    ExpectRefusals(g, 222, [](SchemeKit& k) { LexParams(k); },
                   {
                       {"no manufacturer", {}, "Lex: Manufactory ID", "Missed Special Feature 'Lex: Manufactory ID'"},
                       {"no device id", {}, "Lex: Device ID", "Missed Special Feature 'Lex: Device ID'"},
                       {"no reserve",
                        {},
                        "Lex: Number of Reserved blocks",
                        "Missed Special Feature 'Lex: Number of Reserved blocks'"},
                       {"reserve beyond the device",
                        {{"Lex: Number of Reserved blocks", 257}},
                        nullptr,
                        "the value of 'Lex: Number of Reserved blocks' is over range!"},
                       {"reserve beyond the table's 128 entries",
                        {{"Lex: Number of Reserved blocks", 129}},
                        nullptr,
                        "the value of 'Lex: Number of Reserved blocks' is over range!"},
                       {"next block beyond the device",
                        {{"Lex: Next Block of Reserved Area", 257}},
                        nullptr,
                        "the value of 'Lex: Next Block of Reserved Area' is over range!"},
                       {"next block below the reserve",
                        {{"Lex: Next Block of Reserved Area", 215}},
                        nullptr,
                        "the value of 'Lex: Next Block of Reserved Area' is over range!"},
                   });
    // 128 entries and the reserve's own start are accepted.
    SchemeKit kit(g);
    LexParams(kit, 128);
    kit.Host().values["Lex: Next Block of Reserved Area"] = 128;
    EXPECT_NO_THROW(kit.Build(222));
}

TEST(LexmarkRBA, MovedReserveHoldsNoImageData) {
    // 64 blocks, reserve of 8 moved to end at block 60: blocks 52 .. 59 are
    // the reserve, 52 .. 55 inside the programmed range.
    const Geometry g{64, 64, 2, 8, 512, 16, 8};
    SchemeKit kit(g);
    LexParams(kit, 8);
    kit.Host().values["Lex: Next Block of Reserved Area"] = 60;
    const size_t blockBytes = 2 * 528;
    // The image has to be erased where the moved reserve overlaps it, or asking for those pages
    // would raise the error checked at the end of the test.
    std::fill(kit.Image().begin() + 52 * blockBytes, kit.Image().begin() + 56 * blockBytes, 0xFF);
    BadBlockMgr& m = kit.Build(222);
    ASSERT_EQ(kit.PowerUp(Info(g, {{3, 0x1}})), PowerUpResult::Passed);
    // The programmed range still stops at 64 - 8 = 56, even though the reserve has moved down to
    // 52 .. 59.
    EXPECT_EQ(m.NumBlocksProgGet(), 56u);
    // Replacements now start at the top of the moved reserve, 60 - 1 = 59.
    EXPECT_EQ(Translate(m, 3), (std::vector<uint32_t>{59, 3, 3, 3}));
    EXPECT_EQ(Translate(m, 51), All(51));
    for (uint32_t l = 52; l < 56; ++l) {
        EXPECT_EQ(Translate(m, l), All(kNo)) << "logical " << l;
        EXPECT_TRUE(PageOf(kit, l, 1, 0).empty()) << "logical " << l;
    }
    // Data where the target keeps its reserve is refused, not dropped.
    kit.Image()[53 * blockBytes + 7] = 0x12;
    // The refusal comes when the page is asked for, not in Build: byte 7 lies in page 0 of block
    // 53, and a reserve page that is erased gives no data at all.
    const FlashProgError e = testsupport::Raised([&] { PageOf(kit, 53, 0, 0); });
    EXPECT_EQ(e.Code(), ALGERR_GENERAL);
    EXPECT_EQ(e.Text(), std::string("Image data in the reserved area moved by 'Lex: Next Block of Reserved Area'"));
}

// The error-free area covers blocks 10 .. 12, start plus count, so 9 and 13 are the first blocks
// outside it. Inside it a sector may have no error bits; outside it the sector limit is 0xFFFFFFFF
// and the limit of 5 applies per block.
TEST(LexmarkRBA, VerifyAllowancesAndScanStyle) {
    const Geometry g{64, 64, 2, 8, 512, 16, 8};
    SchemeKit kit(g);
    LexParams(kit, 8);
    kit.Host().values["Max Error Bits Per Block"] = 5;
    kit.Host().values["No Error Bits Area: Start Block"] = 10;
    kit.Host().values["No Error Bits Area: Num Blocks"] = 3;
    BadBlockMgr& m = kit.Build(222);
    EXPECT_EQ(m.ErrorBitsAllowedPerSector(9), 0xFFFFFFFFu);
    EXPECT_EQ(m.ErrorBitsAllowedPerSector(10), 0u);
    EXPECT_EQ(m.ErrorBitsAllowedPerSector(12), 0u);
    EXPECT_EQ(m.ErrorBitsAllowedPerSector(13), 0xFFFFFFFFu);
    EXPECT_EQ(m.TotallyErrorBitsAllowedInBlock(40), 5u);
    EXPECT_EQ(m.BB_QueryStyle(), BBMARK_TABLE);
    EXPECT_EQ(m.BB_TableGetNumPages(), 1);
    // Both start at 7 so that the 0 and 30 expected below can only come from the call. Index 1 is
    // past the single table page and must return 0.
    int blk = 7, page = 7;
    EXPECT_EQ(m.BB_TableQueryPage(0, blk, page), 1);
    EXPECT_EQ(blk, 0);
    EXPECT_EQ(page, 30);
    EXPECT_EQ(m.BB_TableQueryPage(1, blk, page), 0);
    const std::vector<std::string> lines = {"Only #5 error-bits allowed at maximum per block\n",
                                            "#3 Block(s) from #10 DO NOT allow error-bits\n"};
    for (const std::string& l : lines)
        EXPECT_NE(std::find(kit.Host().evtlog.begin(), kit.Host().evtlog.end(), l), kit.Host().evtlog.end()) << l;
    // With 64 blocks and a reserve of 8, blocks 56 .. 63 are deselected; 55 is the last one left
    // to the image.
    for (uint32_t b = 56; b < 64; ++b) EXPECT_EQ(kit.Host().deselected[1].count(b), 1u) << b;
    EXPECT_EQ(kit.Host().deselected[1].count(55), 0u);
}

// The job powers up with blocks known to be bad, programs the chips and scans them again. Blocks 5
// and 9 have no mark on the chips themselves, so they can reappear only through the table page.
TEST(LexmarkRBA, TableReadBackFromTheChips) {
    // Programmed chips scanned again in the table style: the table page
    // names the bad blocks in the job's byte order; a page whose spare slice
    // does not check leaves its socket unread, and the engine falls back to
    // its own scan (which sees block 0's 0x00 as a mark).
    const Geometry g{32, 32, 32, 4, 512, 16, 8};
    struct Row {
        const char* name;
        uint32_t swap;
        int spoil;                                         // socket whose table page gets a stray byte, or -1
        std::vector<std::pair<uint32_t, uint8_t>> expect;  // (block, sockets)
    };
    // In the first three rows the table alone counts: block 30, marked on socket 2 but absent from
    // the table, reads as good. In the last row one unreadable table sends all sockets to the
    // ordinary scan: 5 and 9 are lost, 30 shows up as 0x4, and block 0 looks bad on each socket.
    const Row rows[] = {
        {"swap mode 2", 2, -1, {{0, 0x0}, {5, 0x2}, {9, 0x9}, {30, 0x0}}},
        {"swap mode 1", 1, -1, {{0, 0x0}, {5, 0x2}, {9, 0x9}, {30, 0x0}}},
        {"big-endian", 0, -1, {{0, 0x0}, {5, 0x2}, {9, 0x9}, {30, 0x0}}},
        {"a foreign table page", 2, 2, {{0, 0xF}, {5, 0x0}, {9, 0x0}, {30, 0x4}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeKit kit(g);
        LexParams(kit, 6);
        kit.Host().values["Lex: Data Swap Mode"] = r.swap;
        kit.Host().values["bad block detection"] = 2;
        // A Lexmark image leaves the table sector erased; its spare areas
        // are erased too (no page carries a mark).
        std::fill(kit.Image().begin() + 30 * 528, kit.Image().begin() + 30 * 528 + 512, 0xFF);
        // The step is one page with its spare area, 512 + 16 bytes, and only the last 16 are
        // erased.
        for (size_t p = 0; p < kit.Image().size(); p += 528)
            std::fill(kit.Image().begin() + p + 512, kit.Image().begin() + p + 528, 0xFF);
        kit.Build(222);
        ASSERT_EQ(kit.PowerUp(Info(g, {{5, 0x2}, {9, 0x9}})), PowerUpResult::Passed);
        kit.ProgramChips();
        kit.Chips().MarkBad(2, 30);  // a mark the table does not hold
        // The stray byte is at offset 300, in entry 300 / 4 = 75, far past the six a reserve of 6
        // can fill. The page therefore has to be rejected by its code and not because of an odd
        // entry.
        if (r.spoil >= 0) kit.Chips().Program(r.spoil, 0, 30, Bytes(300, 0xFF) + Hex("7E"));
        const std::vector<uint8_t> info = kit.Scan();
        for (const auto& e : r.expect) EXPECT_EQ(info[e.first], e.second) << "block " << e.first;
    }
}

// ---------------------------------------------------------------------
// "HYUNDAI"

const Geometry kHyGeo{2048, 2048, 1, 40, 2048, 64, 8};

// The map page starts with 81 7E and a 16-bit count, followed by pairs of bad block and
// replacement, all little-endian. Replacements run down from 2045, because 2046 and 2047 hold the
// map itself. A bad block inside the reserve is skipped as a replacement and listed with
// replacement 0, and has no translation.
TEST(Hyundai, MapPagesAndTranslations) {
    struct Row {
        const char* name;
        std::vector<uint32_t> bad;  // on socket 0
        Bytes head;                 // map page bytes 0..15
        Bytes code;                 // spare bytes 6..8
        std::vector<std::pair<uint32_t, uint32_t>> socket0;
    };
    // clang-format off
    const Row rows[] = {
        {"no bad blocks", {}, Hex("81 7E 00 00") + Bytes(12, 0xFF), Hex("FF FF FF"), {{5, 5}, {2046, 2046}, {2047, 2047}}},
        {"bad 5 and 2044", {5, 2044}, Hex("81 7E 01 00 05 00 FD 07 FC 07 00 00 FF FF FF FF"), Hex("33 FF CF"),
         {{5, 2045}, {6, 6}, {2044, kNo}}},
        {"bad 5 and 2045", {5, 2045}, Hex("81 7E 02 00 05 00 FC 07 FD 07 00 00 FF FF FF FF"), Hex("CF FF C3"),
         {{5, 2044}, {2045, kNo}}},
        {"bad 100, 200 and map block 2046", {100, 200, 2046},
         Hex("81 7E 02 00 64 00 FD 07 C8 00 FC 07 FF FF FF FF"), {}, {{100, 2045}, {200, 2044}, {2046, 2046}}},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeKit kit(kHyGeo);
        BadBlockMgr& m = kit.Build(218);
        std::vector<std::pair<uint32_t, uint8_t>> bad;
        for (uint32_t b : r.bad) bad.push_back({b, 0x1});
        ASSERT_EQ(kit.PowerUp(Info(kHyGeo, bad)), PowerUpResult::Passed);
        // Both map blocks must carry the same page, so the checks run on each.
        for (uint32_t l : {2046u, 2047u}) {
            const Bytes p = PageOf(kit, l, 0, 0);
            ASSERT_EQ(p.size(), 2112u);
            EXPECT_EQ(Slice(p, 0, 16), r.head);
            EXPECT_EQ(Slice(p, 16, 2032), Bytes(2032, 0xFF));
            // The row with the bad map block gives no code bytes, and they are left unchecked
            // there.
            if (!r.code.empty()) {
                EXPECT_EQ(Slice(p, 2048 + 6, 3), r.code);
            }
            EXPECT_EQ(Slice(p, 2048, 6), Bytes(6, 0xFF));
            EXPECT_EQ(Slice(p, 2048 + 9, 55), Bytes(55, 0xFF));
            // The other sockets have no bad blocks.
            EXPECT_EQ(Slice(PageOf(kit, l, 0, 3), 0, 8), Hex("81 7E 00 00 FF FF FF FF"));
        }
        for (const auto& e : r.socket0) EXPECT_EQ(Translate(m, e.first)[0], e.second) << "logical " << e.first;
        EXPECT_EQ(Translate(m, 2046)[2], 2046u);
        EXPECT_EQ(Translate(m, 2047)[2], 2047u);
        // Only the row with the bad map block has three entries, so the size picks out the case
        // that must be reported.
        if (r.bad.size() == 3) {
            EXPECT_EQ(kit.Host().evtlog.back(), "Not enough blocks for bad block table area 2046 on DUT4 \n");
            EXPECT_EQ(kit.Host().failReports, (std::vector<TestHost::FailReport>{{kRead, 0x1, 0, 1}}));
        } else {
            EXPECT_TRUE(kit.Host().failReports.empty());
        }
    }
}

// The reserve comes from the device size, 20 blocks per 1,024, and ends just below the two map
// blocks: 2006 + 40 = 2046 and 4014 + 80 = 4094. The geometry's 100 must not survive in
// m_blk_bad_max.
TEST(Hyundai, AreasOfTheDevice) {
    struct Row {
        uint32_t blocks, reserve, start;
    };
    for (const Row& r : {Row{2048, 40, 2006}, Row{4096, 80, 4014}}) {
        SCOPED_TRACE(testing::Message() << r.blocks << " blocks");
        const Geometry g{r.blocks, r.blocks, 1, 100, 512, 16, 8};
        SchemeKit kit(g);
        BadBlockMgr& m = kit.Build(218);
        EXPECT_EQ(m.NumBlocksProgGet(), r.blocks);
        EXPECT_EQ(m.m_blk_bad_max, r.reserve);
        EXPECT_EQ(kit.Host().evtlog[1], "Device Total Blocks=" + std::to_string(r.blocks) +
                                            ", Reserved Area Blocks = " + std::to_string(r.reserve));
        EXPECT_EQ(kit.Host().evtlog[2], "User Block Start=0");
        std::set<uint32_t> reserve;
        // The last two blocks are left out of the set: they hold the map and must stay selected
        // for programming.
        for (uint32_t b = r.start; b < r.blocks - 2; ++b) reserve.insert(b);
        EXPECT_EQ(kit.Host().deselected[1], reserve);
    }
}

// One scheme object can be powered up again with other chips, so the map has to be rebuilt from
// nothing. After the first run 5 owns 2045 and 7 owns 2044; in the second 7 is alone, must move up
// to 2045, and bytes 8 .. 11 must be erased again.
TEST(Hyundai, SecondPowerUpLeavesNothingOver) {
    SchemeKit kit(kHyGeo);
    kit.Build(218);
    ASSERT_EQ(kit.PowerUp(Info(kHyGeo, {{5, 0x2}, {7, 0x2}})), PowerUpResult::Passed);
    EXPECT_EQ(Slice(PageOf(kit, 2046, 0, 1), 0, 16), Hex("81 7E 02 00 05 00 FD 07 07 00 FC 07 FF FF FF FF"));
    ASSERT_EQ(kit.PowerUp(Info(kHyGeo, {{7, 0x2}})), PowerUpResult::Passed);
    EXPECT_EQ(Slice(PageOf(kit, 2046, 0, 1), 0, 12), Hex("81 7E 01 00 07 00 FD 07 FF FF FF FF"));
    EXPECT_EQ(Translate(*kit.Scheme(), 5)[1], 5u);
}

TEST(Hyundai, ShortReserveFailsTheSocket) {
    // 1,024 blocks: reserve 1002 .. 1021, candidates 1003 .. 1021 (19).
    const Geometry g{1024, 1024, 1, 20, 512, 16, 8};
    for (int answer : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "host answer " << answer);
        SchemeKit kit(g);
        kit.Host().failAnswer = answer;
        BadBlockMgr& m = kit.Build(218);
        std::vector<std::pair<uint32_t, uint8_t>> bad;
        // Twenty bad blocks for nineteen candidates: block b gets 1022 - b, so 1 gets 1021, 19
        // gets 1003 and 20 gets nothing.
        for (uint32_t b = 1; b <= 20; ++b) bad.push_back({b, 0x4});
        const PowerUpResult res = kit.PowerUp(Info(g, bad));
        EXPECT_EQ(res, answer ? PowerUpResult::Passed : PowerUpResult::BadBlocksReadFailed);
        EXPECT_EQ(kit.Host().failReports, (std::vector<TestHost::FailReport>{{kRead, 0x4, 0, 1}}));
        EXPECT_EQ(kit.Host().evtlog.back(), "Not enough reserved blocks for bad block replacement on DUT2 \n");
        // Unlike the Lexmark scheme, a failed socket keeps the replacements it was given; only the
        // block without one translates to kNo.
        EXPECT_EQ(Translate(m, 1)[2], 1021u);
        EXPECT_EQ(Translate(m, 19)[2], 1003u);
        EXPECT_EQ(Translate(m, 20)[2], kNo);  // never block 0
        // The count stops at 0x13 = 19, but the twentieth bad block is still listed, at 4 + 4 * 19
        // = 80, with replacement 0.
        EXPECT_EQ(Slice(PageOf(kit, 1022, 0, 2), 0, 4), Hex("81 7E 13 00"));
        EXPECT_EQ(Slice(PageOf(kit, 1022, 0, 2), 4 + 4 * 19, 4), Hex("14 00 00 00"));
    }
}

// ---------------------------------------------------------------------
// "WSP NAND Training"

// 64 blocks of eight 2,112-byte pages; a list of 16 bytes (8 entries) and a
// mask of 8 bytes: S = 18, R = 46.
const Geometry kWspGeo{64, 64, 8, 4, 2048, 64, 8};

// The scheme sets aside as many blocks as the list has bytes, plus two control blocks: 16 + 2 =
// 18, which leaves 64 - 18 = 46 as the first reserve block. A list entry takes two bytes, and a
// mask byte covers eight blocks.
void WspParams(SchemeKit& kit, uint32_t list = 16, uint32_t mask = 8) {
    kit.Host().values["Bad Block Table Size"] = list;
    kit.Host().values["Bit Mask Table Size"] = mask;
}

// Logical 63 and 62 are the control blocks and go to the two highest good blocks. Replacements run
// upward from 46, the opposite of the Lexmark and Hyundai schemes, and page 0 records the next
// free one. Page 3 holds the mask and page 4 the list.
TEST(MtkWsp, ControlPages) {
    struct Row {
        const char* name;
        std::vector<uint32_t> bad;  // on socket 1
        uint32_t ctrl0, ctrl1;
        Bytes nextFree;  // page 0 bytes 12..13
        Bytes mask;      // page 3 bytes 0..7
        Bytes list;      // page 4 bytes 0..15
        Bytes maskCode;  // page 3 spare bytes 8..15
        std::vector<std::pair<uint32_t, uint32_t>> repl;
    };
    // clang-format off
    const Row rows[] = {
        {"no bad blocks", {}, 63, 62, Hex("2E 00"), Bytes(8, 0xFF), Bytes(16, 0xFF), Bytes(8, 0x00), {{5, 5}}},
        {"bad 5, 9 and R", {5, 9, 46}, 63, 62, Hex("31 00"), Hex("DF FD FF FF FF FF FF FF"),
         Hex("05 00 09 00") + Bytes(12, 0xFF), Hex("0C 00 0C 00 00 00 00 00"), {{5, 47}, {9, 48}, {10, 10}}},
        {"bad last block", {63}, 62, 61, Hex("2E 00"), Bytes(8, 0xFF), Bytes(16, 0xFF), Bytes(8, 0x00), {}},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeKit kit(kWspGeo);
        std::fill(kit.Image().begin(), kit.Image().end(), 0xFF);
        WspParams(kit);
        BadBlockMgr& m = kit.Build(148);
        std::vector<std::pair<uint32_t, uint8_t>> bad;
        for (uint32_t b : r.bad) bad.push_back({b, 0x2});
        ASSERT_EQ(kit.PowerUp(Info(kWspGeo, bad)), PowerUpResult::Passed);
        EXPECT_EQ(Translate(m, 63), (std::vector<uint32_t>{63, r.ctrl0, 63, 63}));
        EXPECT_EQ(Translate(m, 62), (std::vector<uint32_t>{62, r.ctrl1, 62, 62}));
        for (const auto& e : r.repl) EXPECT_EQ(Translate(m, e.first)[1], e.second) << "logical " << e.first;
        // Both control blocks must hold the same tables, so each check runs for both.
        for (uint32_t l : {62u, 63u}) {
            SCOPED_TRACE(testing::Message() << "logical " << l);
            const Bytes p0 = PageOf(kit, l, 0, 1), p3 = PageOf(kit, l, 3, 1), p4 = PageOf(kit, l, 4, 1);
            EXPECT_EQ(Slice(p0, 12, 2), r.nextFree);
            EXPECT_EQ(Slice(p3, 0, 8), r.mask);
            EXPECT_EQ(Slice(p3, 8, 2040), Bytes(2040, 0xFF));
            EXPECT_EQ(Slice(p4, 0, 16), r.list);
            EXPECT_EQ(Slice(p3, 2048 + 8, 8), r.maskCode);
            EXPECT_EQ(Slice(p3, 2048, 8), Bytes(8, 0xFF));
            // Each 512-byte sector has its code in bytes 8 .. 15 of its 16 spare bytes. The mask
            // fills only sector 0, so the three erased sectors get the code 0x00.
            for (uint32_t j = 1; j < 4; ++j) EXPECT_EQ(Slice(p3, 2048 + 16 * j + 8, 8), Bytes(8, 0x00));
            // The other pages are the image's.
            EXPECT_EQ(PageOf(kit, l, 5, 1), Bytes(2112, 0xFF));
            EXPECT_EQ(PageOf(kit, l, 1, 1), Bytes(2112, 0xFF));
        }
        // The sockets without bad blocks.
        EXPECT_EQ(Slice(PageOf(kit, 63, 0, 0), 12, 2), Hex("2E 00"));
    }
}

// With 512-byte pages the mask is still written, 0xDF for block 5, but the spare bytes must stay
// erased.
TEST(MtkWsp, SmallPagesGetNoCode) {
    const Geometry g{64, 64, 8, 4, 512, 16, 8};
    SchemeKit kit(g);
    std::fill(kit.Image().begin(), kit.Image().end(), 0xFF);
    WspParams(kit);
    kit.Build(148);
    ASSERT_EQ(kit.PowerUp(Info(g, {{5, 0x1}})), PowerUpResult::Passed);
    const Bytes p3 = PageOf(kit, 63, 3, 0);
    EXPECT_EQ(Slice(p3, 0, 2), Hex("DF FF"));
    EXPECT_EQ(Slice(p3, 512, 16), Bytes(16, 0xFF));
}

TEST(MtkWsp, ReserveBlocksHaveNoPhysicalBlock) {
    SchemeKit kit(kWspGeo);
    WspParams(kit);
    BadBlockMgr& m = kit.Build(148);
    ASSERT_EQ(kit.PowerUp(Info(kWspGeo, {})), PowerUpResult::Passed);
    // 45 is the last user block; 46 .. 61 are the reserve, and 62 and 63 the control blocks, which
    // stay selected.
    EXPECT_EQ(Translate(m, 45), All(45));
    for (uint32_t l : {46u, 50u, 61u}) EXPECT_EQ(Translate(m, l), All(kNo)) << l;
    std::set<uint32_t> reserve;
    for (uint32_t b = 46; b < 62; ++b) reserve.insert(b);
    EXPECT_EQ(kit.Host().deselected[1], reserve);
    EXPECT_EQ(m.m_blk_bad_max, 16u);
}

TEST(MtkWsp, TablesThatOverflowFailTheSocket) {
    struct Row {
        const char* name;
        uint32_t list, mask;
        std::vector<uint32_t> bad;
        const char* text;
    };
    // Either table can overflow alone. Four list bytes hold two entries, too few for three bad
    // blocks. Two mask bytes cover blocks 0 .. 15, so block 20 does not fit although the list has
    // room. These texts count sockets upward, so socket 0 is DUT1.
    const Row rows[] = {
        {"list of two entries, three bad blocks",
         4,
         8,
         {3, 5, 7},
         "Bad block Table overflow : 3 bad blocks on DUT1 \n"},
        {"mask of 16 blocks, bad block 20", 16, 2, {20}, "Bad block Table overflow : 1 bad blocks on DUT1 \n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeKit kit(kWspGeo);
        WspParams(kit, r.list, r.mask);
        BadBlockMgr& m = kit.Build(148);
        std::vector<std::pair<uint32_t, uint8_t>> bad;
        for (uint32_t b : r.bad) bad.push_back({b, 0x1});
        ASSERT_EQ(kit.PowerUp(Info(kWspGeo, bad)), PowerUpResult::Passed);
        EXPECT_EQ(kit.Host().evtlog.back(), r.text);
        EXPECT_EQ(kit.Host().failReports, (std::vector<TestHost::FailReport>{{kRead, 0x1, 0, 1}}));
        // Block 1 is good, so a kNo here shows that the whole socket has been dropped and not just
        // its bad blocks; socket 1 carries on.
        EXPECT_EQ(Translate(m, 1)[0], kNo);
        EXPECT_EQ(Translate(m, 1)[1], 1u);
    }
}

TEST(MtkWsp, Refusals) {
    // The two size rows sit at the edge of list bytes plus two control blocks: 63 + 2 = 65 is more
    // than the 64 blocks, while 62 + 2 = 64 just fits but leaves no user block. The mask must fit
    // into one 2,048-byte page, so 2,049 is the first size refused.
    ExpectRefusals(
        kWspGeo, 148, [](SchemeKit& k) { WspParams(k); },
        {
            {"no list size", {}, "Bad Block Table Size", "Missing parameter: Bad Block Table Size"},
            {"no mask size", {}, "Bit Mask Table Size", "Missing parameter: Bit Mask Table Size"},
            {"reserve past the device", {{"Bad Block Table Size", 63}}, nullptr, "RBA area exceeds device size."},
            {"reserve over the whole device",
             {{"Bad Block Table Size", 62}},
             nullptr,
             "UBA start block is in RBA area."},
            {"mask past page 3", {{"Bit Mask Table Size", 2049}}, nullptr, "Bit Mask Table Size exceeds the page size"},
            {"list size past 16 bits",
             {{"Bad Block Table Size", 0xFFFFFFFFu}},
             nullptr,
             "Invalid setting for \"Bad Block Table Size\""},
        });
    // Eight pages hold list pages 4 .. 7: 4 x 1,024 bytes, no more.
    for (uint32_t list : {4096u, 4097u}) {
        // The device has 8,192 blocks so that a reserve of 4096 + 2 fits; on a smaller one the
        // area check would refuse the job before the list limit was reached.
        SchemeKit kit(Geometry{8192, 16, 8, 4, 2048, 64, 8});
        WspParams(kit, list);
        const FlashProgError e = testsupport::Raised([&] { kit.Build(148); });
        // An empty text means that Build raised nothing, which is what a list of exactly 4,096
        // bytes must give.
        EXPECT_EQ(e.Text(), list == 4096 ? "" : "Bad Block Table Size exceeds the table block") << list;
    }
}

// ---------------------------------------------------------------------
// "MTK_MTD_MP" (HIFFS)

const Geometry kHiffsGeo{2048, 2048, 1, 40, 512, 16, 8};

// Entry k of a map sector.
Bytes Entry(const Bytes& page, uint32_t k) { return Slice(page, 12 + 4 * k, 4); }

// A map sector has 12 header bytes, 120 entries of four bytes, 16 zero bytes from 492 and a 32-bit
// sum at 508. Entry k describes block 2006 + k, so the 42 blocks up to 2047 use entries 0 .. 41
// and the rest stay erased. The two copies differ only in the flag at byte 4 and hence in the sum.
TEST(TdHiffs, MapSectors) {
    struct Row {
        const char* name;
        std::vector<uint32_t> bad;  // on socket 3
        uint32_t map1, map2;        // physical blocks of logical 2007 and 2006
        std::vector<std::pair<uint32_t, const char*>> entries;
        std::vector<std::pair<uint32_t, uint32_t>> repl;
    };
    // clang-format off
    const Row rows[] = {
        {"no bad blocks", {}, 2007, 2006, {{0, "FC FF FF 00"}, {1, "FC FF FF 00"}, {2, "FF FF FF 00"}, {41, "FF FF FF 00"},
                                           {42, "FF FF FF FF"}, {119, "FF FF FF FF"}}, {{100, 100}}},
        {"bad 100 and 200", {100, 200}, 2007, 2006, {{41, "64 00 00 00"}, {40, "C8 00 00 00"}, {39, "FF FF FF 00"}},
         {{100, 2047}, {200, 2046}}},
        {"bad 100 and 2047", {100, 2047}, 2007, 2006, {{41, "F9 FF FF 00"}, {40, "64 00 00 00"}}, {{100, 2046}}},
        {"bad 2006", {2006}, 2008, 2007, {{0, "F9 FF FF 00"}, {1, "FC FF FF 00"}, {2, "FC FF FF 00"}}, {}},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeKit kit(kHiffsGeo);
        BadBlockMgr& m = kit.Build(214);
        std::vector<std::pair<uint32_t, uint8_t>> bad;
        for (uint32_t b : r.bad) bad.push_back({b, 0x8});
        ASSERT_EQ(kit.PowerUp(Info(kHiffsGeo, bad)), PowerUpResult::Passed);
        EXPECT_EQ(Translate(m, 2007), (std::vector<uint32_t>{2007, 2007, 2007, r.map1}));
        EXPECT_EQ(Translate(m, 2006), (std::vector<uint32_t>{2006, 2006, 2006, r.map2}));
        for (const auto& e : r.repl) EXPECT_EQ(Translate(m, e.first)[3], e.second) << "logical " << e.first;
        // Logical 2006 carries the copy with flag 1 and logical 2007 the one with flag 0.
        const Bytes flag1 = PageOf(kit, 2006, 0, 3), flag0 = PageOf(kit, 2007, 0, 3);
        ASSERT_EQ(flag1.size(), 528u);
        EXPECT_EQ(Slice(flag1, 0, 12), Hex("0E C7 B3 5D 01 00 00 00 00 00 00 00"));
        EXPECT_EQ(Slice(flag0, 0, 12), Hex("0E C7 B3 5D 00 00 00 00 00 00 00 00"));
        for (const auto& e : r.entries) {
            EXPECT_EQ(Entry(flag1, e.first), Hex(e.second)) << "entry " << e.first;
            EXPECT_EQ(Entry(flag0, e.first), Hex(e.second)) << "entry " << e.first;
        }
        EXPECT_EQ(Slice(flag1, 492, 16), Bytes(16, 0x00));
        EXPECT_EQ(Slice(flag1, 512, 16), Bytes(16, 0xFF));
        // The flag-0 copy's sum is one less.
        const uint32_t s1 = flag1[508] | flag1[509] << 8 | flag1[510] << 16 | static_cast<uint32_t>(flag1[511]) << 24;
        const uint32_t s0 = flag0[508] | flag0[509] << 8 | flag0[510] << 16 | static_cast<uint32_t>(flag0[511]) << 24;
        EXPECT_EQ(s0, s1 - 1);
        if (r.bad.empty()) {
            // The sum adds up the sector's 32-bit little-endian words, modulo 2^32. Without bad
            // blocks that is 0x5DB3C70E + 1 + 2 * 0x00FFFFFC + 40 * 0x00FFFFFF + 78 * 0xFFFFFFFF =
            // 0x87B3C691, stored as 91 C6 B3 87.
            EXPECT_EQ(Slice(flag1, 508, 4), Hex("91 C6 B3 87"));
            EXPECT_EQ(Slice(flag0, 508, 4), Hex("90 C6 B3 87"));
        }
    }
}

TEST(TdHiffs, OtherReserveBlocksAreLeftAlone) {
    SchemeKit kit(kHiffsGeo);
    BadBlockMgr& m = kit.Build(214);
    ASSERT_EQ(kit.PowerUp(Info(kHiffsGeo, {{100, 0x1}})), PowerUpResult::Passed);
    // 2005 is the last user block. 2006 and 2007 hold the maps, and from 2008 on a logical block
    // has no physical one, not even 2047, which replaces block 100 on socket 0.
    EXPECT_EQ(Translate(m, 2005), All(2005));
    for (uint32_t l : {2008u, 2030u, 2046u, 2047u}) EXPECT_EQ(Translate(m, l), All(kNo)) << l;
    std::set<uint32_t> reserve;
    for (uint32_t b = 2008; b < 2048; ++b) reserve.insert(b);
    EXPECT_EQ(kit.Host().deselected[1], reserve);
    // A line longer than the event log's: the host keeps it whole here.
    EXPECT_NE(
        std::find(kit.Host().evtlogOverlong.begin(), kit.Host().evtlogOverlong.end(),
                  "The two sectors(#2007, #2006) of sector table are reserved as 'BBM map blocks' and there should "
                  "be empty in your data file\n"),
        kit.Host().evtlogOverlong.end());
}

TEST(TdHiffs, MoreThan118BadBlocksRefused) {
    // The sector's 120 entries must also cover the two map blocks, so 118 bad blocks is the most
    // that fits: 118 + 2 = 120.
    for (uint32_t m : {118u, 119u, 121u}) {
        SCOPED_TRACE(m);
        Geometry g = kHiffsGeo;
        g.blk_bad_max = m;
        SchemeKit kit(g);
        const FlashProgError e = testsupport::Raised([&] { kit.Build(214); });
        if (m == 118) {
            // Code 0 means that Build raised nothing, so the limit itself is accepted.
            EXPECT_EQ(e.Code(), 0);
            continue;
        }
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), std::string("Too many bad block allowed"));
        EXPECT_EQ(kit.Host().evtlog.back(),
                  "ERROR: ONLY 120 bad blocks at maximum supported!, but currently "
                  "m_blk_bad_max = #" +
                      std::to_string(m) + "\n");
    }
}

}  // namespace
