// The Monahans replacement-table schemes on a 2,048-block device: the "NR"
// table page and its spare codes byte by byte, the per-socket replacements,
// the refusals and socket failures, the Boot ROM's reserve in both
// directions and the skip under the Monahans name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bbm/scheme_device.h"
#include "bbm/scheme_kit.h"
#include "platform/ose.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using Device = bbmtest::SchemeDevice;
using Params = std::vector<std::pair<std::string, uint32_t>>;
using Bytes = std::vector<uint8_t>;
// The answer expected where a socket has no physical block for a logical one, either because the
// block lies in the reserve, is bad without a replacement, or the socket has failed.
constexpr uint32_t kNone = BadBlockMgr::kNoBlock;
// Scheme ids as the host passes them. The Boot ROM reads its reserve from "RBA area" parameters
// and the Monahans ids from "MON" ones, so tests that loop over both kinds set both.
constexpr uint32_t kMonahans = 108, kBch = 248, kAtmel = 201, kInternal = 230, kInternalV2 = 233, kSkip = 192,
                   kBootRom = 225;

// The K9F2G08U0A: 2,048 blocks of 64 pages of 2,048 + 64 bytes.
const Geometry kDev{2048, 2048, 64, 48, 2048, 64, 8};
// The same device on a 16-bit bus.
const Geometry kDev16{2048, 2048, 64, 48, 1024, 32, 16};
// Both are byte counts: kPage is main plus spare, 2048 + 64, and kSpare is the offset at which the
// spare starts, not its length. The 16-bit geometry gives the same page, (1024 + 32) words of 2
// bytes.
constexpr uint32_t kPage = 2112, kSpare = 2048;

// An image page with every byte different from its neighbours.
Bytes Pattern() {
    Bytes p(kPage);
    // Neighbours differ by 7 modulo 256, so a shifted copy by one byte shows up. The values repeat
    // after 256 bytes, and 0xFF does occur, first at i = 36 (36 * 7 + 3 = 255).
    for (uint32_t i = 0; i < kPage; ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
    return p;
}
// There is no bounds check: from + n must stay within p. Callers that cannot be sure of a full
// page assert its size first.
Bytes Sub(const Bytes& p, size_t from, size_t n) { return Bytes(p.begin() + from, p.begin() + from + n); }

// One expected lookup. The same logical block may map differently on each socket, because each has
// its own bad blocks: with 5 bad on socket 0 alone, 5 goes to the reserve there and stays 5 on
// socket 1.
struct Translation {
    uint32_t logical;
    int socket;
    uint32_t phys;
};

// The table page of socket 0 over the pattern image: its first bytes, 0xFF
// up to 4 + 4R - 1, then the image's own bytes.
void ExpectTable(Device& d, uint32_t R, const Bytes& head) {
    const Bytes img = Pattern();
    BadBlockMgr::DATA_MODE_E mode;
    // Block 0, page 63, socket 0: the last of the block's 64 pages, where the table replaces the
    // start of the image.
    const Bytes t = d.PageOver(0, 63, 0, img, &mode);
    // Stops here on an empty or short page, since the slices below would run past its end.
    ASSERT_EQ(t.size(), kPage);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(Sub(t, 0, head.size()), head);
    // The length is unsigned, so head may not be longer than 4 + 4R bytes. The fullest row has R =
    // 4 and a head of 20 bytes, which leaves an empty range here.
    EXPECT_EQ(Sub(t, head.size(), 4 + 4 * R - head.size()), Bytes(4 + 4 * R - head.size(), 0xFF));
    // Runs through the spare to the end of the page. That holds because the Monahans rows leave
    // "Spare area" unset, so no code is written there. With R = 16 the image resumes at byte 68.
    EXPECT_EQ(Sub(t, 4 + 4 * R, kPage - 4 - 4 * R), Sub(img, 4 + 4 * R, kPage - 4 - 4 * R));
}

// One device setup with its expected mapping and table. Bad blocks are given per socket, while the
// table bytes are checked for socket 0.
struct TableRow {
    const char* name;
    uint32_t id;
    Params params;
    std::vector<uint32_t> bad[4];
    std::vector<Translation> translations;
    // Sets the table's length, 4 + 4R bytes, and also how many blocks drop out of the programmable
    // count.
    uint32_t R;
    // After the two marker bytes and a 16-bit count come pairs of bad block and replacement. In
    // the first row 05 00 FE 07 sends 5 to 2046, as 2047 is itself bad; FF 07 FF FF then lists
    // 2047 with no replacement. Bad reserve blocks thus count as entries too.
    Bytes head;  // socket 0's table
    // Lines that must appear in the log. An empty list checks nothing; it does not demand a silent
    // log.
    std::vector<std::string> logged;
};

// The examples of the "Monahans BBM" and "Boot Rom" tables, worked out by
// hand: the n-th lowest bad block gets the n-th unlisted block counting from
// the reserve's top down (or its start up); block numbers little-endian.
// clang-format off
const TableRow kTableRows[] = {
    {"R 16, bad 5 9 2047", kMonahans, {{"MON: Number of Reserved blocks", 16}}, {{5, 9, 2047}, {}, {}, {}},
     {{5, 0, 2046}, {9, 0, 2045}, {5, 1, 5}, {9, 2, 9}, {9, 3, 9}, {10, 0, 10}},
     16,
     {0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xFE, 0x07, 0x09, 0x00, 0xFD, 0x07, 0xFF, 0x07, 0xFF, 0xFF},
     {}},
    {"no bad block", kMonahans, {{"MON: Number of Reserved blocks", 16}}, {{}, {}, {}, {}}, {{5, 0, 5}}, 16,
     {0x4E, 0x52, 0x00, 0x00}, {}},
    {"exactly R bad blocks below the reserve", kMonahans, {{"MON: Number of Reserved blocks", 4}},
     {{1, 2, 3, 4}, {4}, {}, {}},
     {{1, 0, 2047}, {2, 0, 2046}, {3, 0, 2045}, {4, 0, 2044}, {4, 1, 2047}},
     4,
     {0x4E, 0x52, 0x04, 0x00, 0x01, 0x00, 0xFF, 0x07, 0x02, 0x00, 0xFE, 0x07, 0x03, 0x00, 0xFD, 0x07, 0x04, 0x00, 0xFC,
      0x07},
     {}},
    {"block 0 bad", kMonahans, {{"MON: Number of Reserved blocks", 16}}, {{0}, {}, {}, {}}, {{0, 0, 2047}, {0, 1, 0}},
     16, {0x4E, 0x52, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x07}, {"Block 0 is bad on Skt4"}},
    {"Boot Rom R 40 downward", kBootRom, {{"RBA area: Number of blocks", 40}}, {{5, 9}, {}, {}, {}},
     {{5, 0, 2047}, {9, 0, 2046}, {5, 1, 5}},
     40,
     {0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, 0xFF, 0x07, 0x09, 0x00, 0xFE, 0x07},
     {}},
    {"Boot Rom upward from 2008", kBootRom,
     {{"RBA area: Number of blocks", 40}, {"Reserved block direction", 0}, {"RBA area: Start block", 2008}},
     {{5, 9}, {}, {}, {}},
     {{5, 0, 2008}, {9, 0, 2009}},
     40,
     {0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, 0xD8, 0x07, 0x09, 0x00, 0xD9, 0x07},
     {}},
    {"Boot Rom upward over bad reserve blocks", kBootRom,
     {{"RBA area: Number of blocks", 40}, {"Reserved block direction", 0}, {"RBA area: Start block", 2008}},
     {{5, 9, 2008, 2010}, {}, {}, {}},
     {{5, 0, 2009}, {9, 0, 2011}},
     40,
     {0x4E, 0x52, 0x04, 0x00, 0x05, 0x00, 0xD9, 0x07, 0x09, 0x00, 0xDB, 0x07, 0xD8, 0x07, 0xFF, 0xFF, 0xDA, 0x07, 0xFF,
      0xFF},
     {}},
    {"Boot Rom reserve at 1000", kBootRom, {{"RBA area: Number of blocks", 40}, {"RBA area: Start block", 1000}},
     {{5, 9}, {}, {}, {}},
     {{5, 0, 1039}, {9, 0, 1038}, {1000, 1, kNone}, {1039, 2, kNone}, {1040, 0, 1040}, {999, 3, 999}},
     40,
     {0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, 0x0F, 0x04, 0x09, 0x00, 0x0E, 0x04},
     {}},
    {"Boot Rom direction 2 is upward", kBootRom,
     {{"RBA area: Number of blocks", 40}, {"Reserved block direction", 2}, {"RBA area: Start block", 2008}},
     {{5}, {}, {}, {}},
     {{5, 0, 2008}},
     40,
     {0x4E, 0x52, 0x01, 0x00, 0x05, 0x00, 0xD8, 0x07},
     {}},
    // Without a start the upward count starts at N - R of the R given.
    {"Boot Rom upward without a start", kBootRom, {{"RBA area: Number of blocks", 20}, {"Reserved block direction", 0}},
     {{5, 9}, {}, {}, {}},
     {{5, 0, 2028}, {9, 0, 2029}},
     20,
     {0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, 0xEC, 0x07, 0x09, 0x00, 0xED, 0x07},
     {}},
};
// clang-format on

TEST(MonahansTable, TranslationsAndTablePages) {
    for (const TableRow& r : kTableRows) {
        SCOPED_TRACE(r.name);
        // A new device per row, so that bad blocks and log lines of one row cannot satisfy the
        // next.
        Device d(r.id, kDev, r.params);
        ASSERT_EQ(d.PowerUp(r.bad), 0);
        for (const Translation& t : r.translations)
            EXPECT_EQ(d.Phys(t.logical, t.socket), t.phys) << "logical " << t.logical << " socket " << t.socket;
        if (r.id == kMonahans) ExpectTable(d, r.R, r.head);
        else {
            // The Boot ROM's code covers the table: compare the rest only.
            const Bytes t = d.PageOver(0, 63, 0, Pattern());
            EXPECT_EQ(Sub(t, 0, r.head.size()), r.head);
            EXPECT_EQ(Sub(t, r.head.size(), 4 + 4 * r.R - r.head.size()), Bytes(4 + 4 * r.R - r.head.size(), 0xFF));
            // Ends at the spare, unlike the Monahans check, because this scheme writes its code
            // into the spare even without "Spare area". With R = 40 the compared range is bytes
            // 164 to 2047.
            EXPECT_EQ(Sub(t, 4 + 4 * r.R, kSpare - 4 - 4 * r.R), Sub(Pattern(), 4 + 4 * r.R, kSpare - 4 - 4 * r.R));
        }
        for (const std::string& line : r.logged) EXPECT_TRUE(d.Logged(line)) << line;
        // The count falls by R wherever the reserve lies and however many blocks are bad: the
        // reserve at 1000 still gives 2048 - 40 = 2008.
        EXPECT_EQ(d.Scheme().NumBlocksProgGet(), 2048u - r.R);
    }
}

TEST(MonahansTable, SixteenBitBusExchangesTheTableBytes) {
    Device d(kMonahans, kDev16, {{"MON: Number of Reserved blocks", 16}});
    ASSERT_EQ(d.PowerUp0({5, 9, 2047}), 0);
    const Bytes t = d.Page(0, 63, 0);
    // Each 16-bit word has its two bytes exchanged against the 8-bit table: 4E 52 becomes 52 4E,
    // and the count 03 00 becomes 00 03.
    EXPECT_EQ(Sub(t, 0, 16),
              (Bytes{0x52, 0x4E, 0x00, 0x03, 0x00, 0x05, 0x07, 0xFE, 0x00, 0x09, 0x07, 0xFD, 0x07, 0xFF, 0xFF, 0xFF}));
    // The exchange concerns the page's bytes alone; block 5 still maps to 2046 as on the 8-bit
    // bus.
    EXPECT_EQ(d.Phys(5, 0), 2046u);
}

// An empty page from PageOver means there is nothing to program. The option takes effect for the
// value 1; with 2 the pages 40 to 62 come back with data.
TEST(MonahansTable, ForceFillLeavesPagesFortyToSixtyTwoErased) {
    for (uint32_t force : {1u, 2u}) {
        SCOPED_TRACE(force);
        Device d(
            kMonahans, kDev,
            {{"MON: Number of Reserved blocks", 16}, {"MON: Force filling FF to reserved bad block tables", force}});
        ASSERT_EQ(d.PowerUp0({}), 0);
        const Bytes img = Pattern();
        // Page 39 is the last one before the range and must pass through unchanged under both
        // values.
        EXPECT_EQ(d.PageOver(0, 39, 2, img), img);
        for (uint32_t p = 40; p <= 62; ++p) EXPECT_EQ(d.PageOver(0, p, 2, img).empty(), force == 1) << "page " << p;
        // The table page lies just past the range and is still built. With no bad block it carries
        // a count of 0 after the marker.
        EXPECT_EQ(Sub(d.PageOver(0, 63, 2, img), 0, 4), (Bytes{0x4E, 0x52, 0x00, 0x00}));
        EXPECT_EQ(d.PageOver(1, 50, 2, img), img);  // only block 0
    }
}

// The spare of socket 0's table page (R = 16, bad blocks 5, 9 and 2047 on
// socket 0, an all-0xFF image). Expected codes worked out from each code's
// definition over that page.
struct SpareRow {
    const char* name;
    uint32_t id;
    Params params;
    // With 0x00 here, bytes the scheme forces to 0xFF stand out, and bytes it should leave alone
    // can be told from erased ones. An 0xFF image would hide both.
    uint8_t imageSpare;  // the image's spare bytes (main bytes are 0xFF)
    // Relative to the spare, not the page; from plus the length of the code may not exceed 64. The
    // 6-byte codes start at 40 and fill 24 bytes, the BCH code starts at 32 and ends at 61.
    uint32_t from;       // spare offset of `code`
    Bytes code;
    uint8_t rest;  // every other spare byte
};

// The first of four groups. The table's 68 bytes all lie in the first quarter of the main area,
// and the other three groups are expected as zeros.
const Bytes kSixByte = {0xFA, 0xFA, 0x7F, 0x41, 0x01, 0x00};
// Puts first once and then the second argument the given number of times, so 3 means four groups:
// 6 + 3 * 6 = 24 bytes.
Bytes Repeat(const Bytes& first, const Bytes& then, int times) {
    Bytes v = first;
    for (int i = 0; i < times; ++i) v.insert(v.end(), then.begin(), then.end());
    return v;
}
// 0xFF over 8 bytes of each 16 from spare 8 on, `other` elsewhere.
Bytes InternalSpare(uint8_t other) {
    // Builds the whole spare, so its rows start at offset 0. The 0xFF runs are 8-15, 24-31, 40-47
    // and 56-63.
    Bytes v(64, other);
    for (int j = 0; j < 4; ++j)
        for (int i = 8; i < 16; ++i) v[16 * j + i] = 0xFF;
    return v;
}
// Carries no "Spare area", so on its own it stands for the case with the code switched off.
const Params kR16 = {{"MON: Number of Reserved blocks", 16}};
// Takes p by value, so the shared base list stays as it is. Entries are appended without a check
// for a name already present, so pass only new names.
Params With(Params p, const Params& more) {
    p.insert(p.end(), more.begin(), more.end());
    return p;
}
// clang-format off
const SpareRow kSpareRows[] = {
    {"6-byte code", kMonahans, With(kR16, {{"Spare area", 1}}), 0xFF, 40, Repeat(kSixByte, Bytes(6, 0x00), 3), 0xFF},
    {"6-byte code off", kMonahans, kR16, 0xFF, 0, Bytes(64, 0xFF), 0xFF},
    {"Atmel code", kAtmel, With(kR16, {{"Spare area", 1}}), 0xFF, 40,
     Repeat({0xFF, 0x0F, 0x03, 0xFF, 0xFF, 0xFF}, Bytes(6, 0xFF), 3), 0xFF},
    {"Atmel code, byte swap has no effect on 8 bits", kAtmel,
     With(kR16, {{"Spare area", 1}, {"ECC Byte Swap Enable", 1}}), 0xFF, 40,
     Repeat({0xFF, 0x0F, 0x03, 0xFF, 0xFF, 0xFF}, Bytes(6, 0xFF), 3), 0xFF},
    {"BCH code", kBch, With(kR16, {{"Spare area", 1}}), 0xFF, 32,
     {0x47, 0x3A, 0x0A, 0x06, 0xD0, 0x8D, 0xB5, 0xFA, 0x40, 0xDB, 0x37, 0xEF, 0x48, 0x79, 0x7C,
      0x57, 0xEF, 0x83, 0xF8, 0xA9, 0xA5, 0x44, 0x0E, 0x5E, 0xF5, 0x60, 0x9E, 0x21, 0x70, 0x11},
     0xFF},
    {"BCH code off", kBch, kR16, 0x00, 0, Bytes(64, 0x00), 0x00},
    {"internal ECC positions", kInternal, With(kR16, {{"Spare area", 1}}), 0x00, 0, InternalSpare(0x00), 0x00},
    {"V2 default count: 6-byte code", kInternalV2, With(kR16, {{"Spare area", 1}}), 0xFF, 40,
     Repeat(kSixByte, Bytes(6, 0x00), 3), 0xFF},
    {"V2 count 0: internal ECC positions", kInternalV2, With(kR16, {{"Spare area", 1}, {"OMAP ECC Block Cnt", 0}}), 0x00,
     0, InternalSpare(0x00), 0x00},
};
// clang-format on

TEST(MonahansSpare, CodeOfTheTablePage) {
    for (const SpareRow& r : kSpareRows) {
        SCOPED_TRACE(r.name);
        Device d(r.id, kDev, r.params);
        // The expected codes are computed over the table these three bad blocks produce. Changing
        // them, or R, changes the table bytes and with them the codes.
        ASSERT_EQ(d.PowerUp0({5, 9, 2047}), 0);
        Bytes img(kPage, 0xFF);
        for (uint32_t i = kSpare; i < kPage; ++i) img[i] = r.imageSpare;
        const Bytes t = d.PageOver(0, 63, 0, img);
        ASSERT_EQ(t.size(), kPage);
        // The whole spare is compared, not just the code, so a stray write beside the code fails
        // as well.
        Bytes want(64, r.rest);
        for (size_t i = 0; i < r.code.size(); ++i) want[r.from + i] = r.code[i];
        EXPECT_EQ(Sub(t, kSpare, 64), want);
    }
}

TEST(MonahansSpare, BootRomCodeWithOrWithoutSpareArea) {
    // Differs from the BCH row although it sits at the same offset, because no block is bad here
    // and the table holds just its marker and a zero count.
    const Bytes code = {0xEE, 0x51, 0x46, 0x80, 0x44, 0x7B, 0xA8, 0x34, 0xD1, 0x8A, 0xBB, 0x01, 0x10, 0x34, 0xE9,
                        0xA6, 0x79, 0x94, 0x31, 0xD3, 0x4F, 0x6B, 0x95, 0xC8, 0xBC, 0xC0, 0xD0, 0x43, 0xF7, 0x90};
    for (uint32_t spare : {0u, 1u}) {
        SCOPED_TRACE(spare);
        Device d(kBootRom, kDev, {{"RBA area: Number of blocks", 40}, {"Spare area", spare}});
        ASSERT_EQ(d.PowerUp0({}), 0);
        const Bytes t = d.Page(0, 63, 0);
        EXPECT_EQ(Sub(t, kSpare + 32, 30), code);
        EXPECT_EQ(Sub(t, kSpare, 32), Bytes(32, 0xFF));
        // The 30 code bytes from spare offset 32 end at 61, which leaves two erased bytes.
        EXPECT_EQ(Sub(t, kSpare + 62, 2), Bytes(2, 0xFF));
    }
}

// For V2, blocks below "OMAP ECC Block Cnt" answer 0 and the others 15: a count of 3 gives 0 for
// block 2, a count of 0 gives 15 already for block 0. Without the parameter block 0 answers 0 and
// block 1 answers 15, as with a count of 1.
TEST(MonahansSpare, OnChipEccState) {
    struct Row {
        uint32_t id;
        Params params;
        int block;
        int state;
    };
    // clang-format off
    const Row rows[] = {
        {kInternal, kR16, 0, 15},      {kInternal, kR16, 7, 15},
        {kInternalV2, kR16, 0, 0},     {kInternalV2, kR16, 1, 15},
        {kInternalV2, With(kR16, {{"OMAP ECC Block Cnt", 0}}), 0, 15},
        {kInternalV2, With(kR16, {{"OMAP ECC Block Cnt", 3}}), 2, 0},
        {kMonahans, kR16, 0, 0},
    };
    // clang-format on
    for (const Row& r : rows) {
        // No power-up is needed; the state follows from the id and the parameters.
        Device d(r.id, kDev, r.params);
        EXPECT_EQ(d.Scheme().QueryExpOnChipECCState(r.block), r.state) << r.id << " block " << r.block;
    }
}

// Each refusal with its literal text (553).
struct Refusal {
    const char* name;
    uint32_t id;
    Geometry geo;
    Params params;
    // Compared in full, so the spelling and any trailing newline have to match the scheme's
    // message exactly.
    const char* text;  // null: accepted
};

// A copy of kDev, which stays untouched. On its 8-bit bus a word is one byte, hence 16 spare
// bytes.
Geometry SmallSpare() {
    Geometry g = kDev;
    g.spare_words = 16;
    return g;
}
// clang-format off
const Refusal kRefusals[] = {
    {"R missing", kMonahans, kDev, {}, "Missed Special Feature 'MON: Number of Reserved blocks'"},
    {"R over N", kMonahans, kDev, {{"MON: Number of Reserved blocks", 2049}},
     "the value of 'MON: Number of Reserved blocks' is over range!"},
    {"R 511: no room", kMonahans, kDev, {{"MON: Number of Reserved blocks", 511}}, "No Enough space for the BB table\n"},
    {"R 510 fits", kMonahans, kDev, {{"MON: Number of Reserved blocks", 510}}, nullptr},
    {"16 spare bytes", kMonahans, SmallSpare(), kR16, "Only Large page devices supportted by this BBM now"},
    {"reserve end above N", kMonahans, kDev, With(kR16, {{"MON: Next Block of Reserved Area", 2049}}),
     "the value of 'MON: Next Block of Reserved Area' is over range!"},
    {"reserve end below R", kMonahans, kDev, With(kR16, {{"MON: Next Block of Reserved Area", 15}}),
     "the value of 'MON: Next Block of Reserved Area' is over range!"},
    {"reserve end R", kMonahans, kDev, With(kR16, {{"MON: Next Block of Reserved Area", 16}}), nullptr},
    {"BCH R missing", kBch, kDev, {}, "Missed Special Feature 'MON: Number of Reserved blocks'"},
    {"Boot Rom R missing", kBootRom, kDev, {}, "Missed Special Feature 'RBA area: Number of blocks'"},
    {"Boot Rom R over N", kBootRom, kDev, {{"RBA area: Number of blocks", 2049}},
     "the value of 'RBA area: Number of blocks' is over range!"},
    {"Boot Rom R 511: no room", kBootRom, kDev, {{"RBA area: Number of blocks", 511}},
     "No Enough space for the BB table\n"},
    {"Boot Rom start past the device", kBootRom, kDev,
     {{"RBA area: Number of blocks", 40}, {"RBA area: Start block", 2009}},
     "the value of 'RBA area: Start block' is over range!"},
    {"Boot Rom start at N - R", kBootRom, kDev, {{"RBA area: Number of blocks", 40}, {"RBA area: Start block", 2008}},
     nullptr},
    {"Boot Rom 16 spare bytes", kBootRom, SmallSpare(), {{"RBA area: Number of blocks", 40}},
     "Only Large page devices supportted by this BBM now"},
};
// clang-format on

TEST(MonahansRefusals, LiteralTexts) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        // Constructing the device is enough to trigger a refusal, as no power-up follows. Code 0
        // stands for nothing raised.
        const FlashProgError e = testsupport::Raised([&] { Device d(r.id, r.geo, r.params); });
        if (r.text == nullptr) {
            EXPECT_EQ(e.Code(), 0) << e.Text();
        } else {
            EXPECT_EQ(e.Code(), ALGERR_GENERAL);
            EXPECT_EQ(e.Text(), r.text);
        }
    }
}

TEST(MonahansRefusals, RefusedMemory) {
    for (uint32_t id : {kMonahans, kBootRom}) {
        // Refuses the first, second and up to the eighth allocation in turn. Each must make
        // Initialize raise, so a scheme that makes fewer allocations there would fail this test.
        for (unsigned n = 1; n <= 8; ++n) {
            bbmtest::TestHost host;
            host.memAllocRefuseAt = n;
            host.values["Bad block handling type"] = id;
            host.values["MON: Number of Reserved blocks"] = 16;
            host.values["RBA area: Number of blocks"] = 16;
            bbmtest::BbmBoard board(host);
            BadBlockMgr::BB_SCHEME_PARAMS p = kDev.Params(&host);
            // Built by hand and kept in a pointer, because the manager must still be reachable
            // after Initialize has raised. Construct is outside Raised and so has to succeed.
            BadBlockMgr* m = BadBlockMgr::Construct(&p);
            const FlashProgError e = testsupport::Raised([&] { m->Initialize(); });
            EXPECT_EQ(e.Code(), ALGERR_GENERAL) << id << " refusal " << n;
            EXPECT_EQ(e.Text(), "No Enough memory allocated\n");
            // Has to come before the buffer count: it releases what the allocations before the
            // refused one obtained.
            m->DeleteObj();
            EXPECT_EQ(host.LiveHostBuffers(), 0);
            ose::DebugConsoleTake();
        }
    }
}

TEST(MonahansSockets, TooManyBadBlocksFailTheSocketWhichThenHasNoBlocks) {
    for (uint32_t id : {kMonahans, kBootRom}) {
        SCOPED_TRACE(id);
        // Each scheme reads its own reserve parameter, so giving both lets one loop body serve the
        // two ids.
        Device d(id, kDev, {{"MON: Number of Reserved blocks", 4}, {"RBA area: Number of blocks", 4}});
        const std::vector<uint32_t> bad[4] = {{1, 2, 3, 4, 5}, {3}, {}, {}};
        // A failed socket does not fail the power-up as long as the host lets the job go on.
        ASSERT_EQ(d.PowerUp(bad), 0);
        // Socket index 0 appears in the log as DUT4, just as the bad block 0 message names it
        // Skt4.
        EXPECT_TRUE(d.Logged("Found too many bad blocks: 5, on DUT4, max allowed is 4 \n"));
        ASSERT_EQ(d.Host().failReports.size(), 1u);
        EXPECT_EQ(d.Host().failReports[0], (bbmtest::TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 0x1, 0, 1}));
        // The failed socket answers no physical block, the others go on.
        for (uint32_t l : {0u, 3u, 5u, 100u}) EXPECT_EQ(d.Phys(l, 0), kNone) << l;
        EXPECT_EQ(d.Phys(3, 1), 2047u);
        EXPECT_EQ(d.Phys(100, 1), 100u);
    }
    // The host answers 0: the power-up stops.
    Device d(kMonahans, kDev, {{"MON: Number of Reserved blocks", 4}});
    // Must be set before the power-up, during which the host is asked.
    d.Host().failAnswer = 0;
    EXPECT_EQ(d.PowerUp0({1, 2, 3, 4, 5}), 1);
}

TEST(MonahansSockets, ReserveBelowTheDeviceEndHoldsNoData) {
    // The end is exclusive: 40 blocks ending at 1040 are 1000 to 1039, so the first replacement is
    // 1039.
    Device d(kMonahans, kDev, {{"MON: Number of Reserved blocks", 40}, {"MON: Next Block of Reserved Area", 1040}});
    const std::vector<uint32_t> bad[4] = {{5, 1045}, {}, {1000}, {}};
    ASSERT_EQ(d.PowerUp(bad), 0);
    EXPECT_EQ(d.Phys(5, 0), 1039u);
    // Reserve blocks answer no block on all four sockets, including those without a bad block.
    for (uint32_t l : {1000u, 1020u, 1039u})
        for (int s = 0; s < 4; ++s) EXPECT_EQ(d.Phys(l, s), kNone) << l;
    // A bad block above the reserve has no replacement in the table.
    EXPECT_EQ(d.Phys(1045, 0), kNone);
    EXPECT_EQ(d.Phys(1045, 1), 1045u);
    // Two entries: 5 goes to 0x040F = 1039, and 0x0415 = 1045 is listed with 0xFFFF for no
    // replacement.
    EXPECT_EQ(Sub(d.Page(0, 63, 0), 0, 12),
              (Bytes{0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, 0x0F, 0x04, 0x15, 0x04, 0xFF, 0xFF}));
    // Erased pages there need no block; data there are served (and fail
    // the sockets without a block).
    EXPECT_TRUE(d.Page(1000, 3, 0).empty());
    EXPECT_TRUE(d.Page(1045, 3, 0).empty());
    EXPECT_EQ(d.PageOver(1000, 3, 0, Pattern()), Pattern());
    // The block just below the reserve has a physical block on every socket, so its erased page
    // comes back as a full page of 0xFF instead of an empty one.
    EXPECT_EQ(d.Page(999, 3, 0), Bytes(kPage, 0xFF));
    // The programming deselection still covers the last R blocks.
    EXPECT_EQ(d.Host().deselected[SECTOR_OP_PROGRAM].size(), 40u);
    // 2048 - 40 = 2008: moving the reserve to 1000 does not move the deselected range.
    EXPECT_EQ(*d.Host().deselected[SECTOR_OP_PROGRAM].begin(), 2008u);
}

TEST(MonahansSockets, BootRomReserveAtThousandDeselectsTheDeviceEnd) {
    Device d(kBootRom, kDev, {{"RBA area: Number of blocks", 40}, {"RBA area: Start block", 1000}});
    // A reference into the device's host, filled by the time the constructor returns; there is no
    // power-up here. Size, first and last element together pin the range to 2008-2047.
    const auto& off = d.Host().deselected[SECTOR_OP_PROGRAM];
    EXPECT_EQ(off.size(), 40u);
    EXPECT_EQ(*off.begin(), 2008u);
    EXPECT_EQ(*off.rbegin(), 2047u);
}

TEST(MonahansSockets, TranslationPastTheDeviceIsRefusedOnlyForActiveSockets) {
    Device d(kMonahans, kDev, kR16);
    ASSERT_EQ(d.PowerUp0({}), 0);
    // 2048 is the first number past the device, whose last block is 2047.
    EXPECT_EQ(testsupport::Raised([&] { d.Phys(2048, 0); }).Code(), ALGERR_BLOCK_RANGE);
    // Sockets the host dropped keep their answer silently.
    d.Board().SetActiveMask(0);
    // With no active socket nothing is raised, and the number comes back untranslated. The inner
    // check runs inside the lambda, so both the answer and the missing error are verified.
    EXPECT_EQ(testsupport::Raised([&] { EXPECT_EQ(d.Phys(2048, 0), 2048u); }).Code(), 0);
}

TEST(MonahansSkip, SkipsUnderItsOwnName) {
    Device d(kSkip, kDev);
    ASSERT_EQ(d.PowerUp0({3, 4}), 0);
    // Bad blocks are passed over instead of replaced: with 3 and 4 bad, logical 3 lands on 5 and
    // later blocks shift along. Socket 1 has none and stays at 3.
    EXPECT_EQ(d.Phys(3, 0), 5u);
    EXPECT_EQ(d.Phys(3, 1), 3u);
    EXPECT_EQ(d.Phys(2, 0), 2u);
    // No reserve parameter is given; the 48 matches the fourth value of kDev.
    EXPECT_EQ(d.Scheme().NumBlocksProgGet(), 2048u - 48u);
    EXPECT_EQ(d.Scheme().NumBlocksReadGet(), 2048u - 48u);
    // No table: block 0's last page is the image's.
    EXPECT_EQ(d.PageOver(0, 63, 0, Pattern()), Pattern());
}

}  // namespace
