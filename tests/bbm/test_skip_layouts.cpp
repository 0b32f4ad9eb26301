// Skip-style schemes with layouts of their own: the 1000-block zone schemes
// (21, 54), the boot-area replacement schemes (127, 169), the read-back
// window (140), the Techsonic table-block schemes (53, 72) and the PalmOne
// table page (39).
//
// Every expected value below is worked out by hand from the scheme's rules
// (zone offsets, the k-th good block from the boot area's top, skip
// positions, the table pages' bytes); the CRCs of the PalmOne pages were
// computed separately as CRC-32/BZIP2 of the first 2,044 bytes xored with
// the last four.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "bbm/scheme_kit.h"
#include "platform/ose.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using bbmtest::Layout;
using bbmtest::PowerUpResult;
using bbmtest::SchemeKit;
using testsupport::Raised;
using testsupport::RaisesError;

// Stands for two things: as an expected physical number it means the socket has no block for that
// logical block, and in the error cases it means that no translation or no page is asked for. Zero
// could do neither job, since block 0 and page 0 are real requests.
constexpr uint32_t kNo = 0xFFFFFFFFu;

using Lists = std::array<std::vector<uint32_t>, MAX_SOCKET_NUM>;
using Params = std::vector<std::pair<std::string, uint32_t>>;
using Phys = std::array<uint32_t, MAX_SOCKET_NUM>;

// The four initialisers follow the four sockets, so this suits the cases where the sockets agree.
// Cases that differ on one socket spell the row out, as in {1025, 1024, 1024, 1024}.
Phys All(uint32_t b) { return {b, b, b, b}; }

// Blocks first .. first + n - 1.
std::vector<uint32_t> Blocks(uint32_t first, uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(first + i);
    return v;
}

// Turns the per-socket lists into one byte per block with bit s set where socket s has the block
// bad: block 5 in the lists of sockets 0 and 1 gives info[5] = 0x3. A block number at or above
// `blocks` makes at() throw, so a mistyped case stops instead of writing outside the vector.
std::vector<uint8_t> InfoOf(const Lists& bad, uint32_t blocks) {
    std::vector<uint8_t> info(blocks, 0);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        for (uint32_t b : bad[s]) info.at(b) |= static_cast<uint8_t>(1u << s);
    return info;
}

// The geometries: 2,048 blocks for the zones, the boot area and the table
// block (small pages where the page does not matter), the K9F2G08U0A's page
// wherever a page is looked at.
Geometry Zones() { return Geometry{2048, 2048, 1, 40, 32, 4}; }
// Blocks of 64 pages are used because the boot-area schemes look the device up by its parameters.
// The same shape with 512-word pages is refused as "not found in table" in the error cases.
Geometry Pan() { return Geometry{2048, 16, 64, 40, 2048, 64}; }
// With the defaults the image fills the device: 2048 blocks less 40 allowed bad ones leave 2008,
// the read count the cases expect. A smaller image brings the table block near the image's end,
// two pages let both pages of the table block be compared, and a large badMax allows lists long
// enough to overflow the table page.
Geometry Mode(uint32_t image = 2048, uint32_t pages = 1, uint32_t badMax = 40) {
    return Geometry{2048, image, pages, badMax, 2048, 64};
}
// Sixteen pages make page 15 the table page. The block count is raised to 1024 where a list holds
// block 700 or several hundred blocks, as InfoOf cannot mark a block beyond the device.
Geometry Palm(uint32_t blocks = 64, uint32_t badMax = 8) { return Geometry{blocks, 8, 16, badMax, 2048, 64}; }
Geometry Small() { return Geometry(); }  // 64 blocks of 4 pages

// Has to run before Build, because the schemes read parameters while they are built: a bad
// parameter value raises from Build itself. A parameter not listed is not entered at all, which
// the cases use to tell "not given" from "given as 0".
void Configure(SchemeKit& kit, const Params& params) {
    for (const auto& kv : params) kit.Host().values[kv.first] = kv.second;
}

// ---------------------------------------------------------------- translation and counts

struct MapCase {
    const char* what;
    uint32_t id;
    Geometry geo;
    Params params;
    // Indexed by socket, counting from 0. An empty initialiser leaves the four lists empty, which
    // is a device without bad blocks.
    Lists bad;
    // The two counts can differ by the table block: scheme 53 with 100 image blocks programs 101
    // and reads 100. Scheme 72 puts its table in the last of the 100, so both counts stay at 100.
    uint32_t prog, read;
    std::vector<std::pair<uint32_t, Phys>> expect;  // logical -> physical per socket
};

// Runs each case on a kit of its own, so that no map or parameter carries over, and checks the
// block counts and then selected logical blocks. The blocks chosen sit at the edges where the rule
// changes: the first and last of a zone, the blocks beside a bad one, the end of the usable boot
// area and the table block.
TEST(SkipLayouts, TranslationAndBlockCounts) {
    // clang-format off
    const MapCase cases[] = {
        // Zones, first scheme: zone 0 holds 0..1000, zone 1 1001..2000.
        {"21, no bad blocks", 21, Zones(), {}, {}, 2001, 2001,
         {{0, All(0)}, {1000, All(1000)}, {1001, All(1024)}, {2000, All(2023)}}},
        {"21, 1024 bad on socket 0", 21, Zones(), {}, {{{1024}, {}, {}, {}}}, 2001, 2001,
         {{1001, {1025, 1024, 1024, 1024}}, {1000, All(1000)}}},
        {"21, 5 and 6 bad", 21, Zones(), {}, {{{5, 6}, {5, 6}, {5, 6}, {5, 6}}}, 2001, 2001,
         {{5, All(7)}, {4, All(4)}, {1000, All(1002)}}},
        // Zones, 2.0: zone 0 holds 0..999, zone 1 1000..1999.
        {"54, no bad blocks", 54, Zones(), {}, {}, 2000, 2000,
         {{999, All(999)}, {1000, All(1024)}, {1999, All(2023)}}},
        {"54, 24 bad in zone 0 on socket 0 stay inside it", 54, Zones(), {}, {{Blocks(100, 24), {}, {}, {}}}, 2000, 2000,
         {{999, {1023, 999, 999, 999}}, {1000, All(1024)}, {99, All(99)}, {100, {124, 100, 100, 100}}}},
        // Boot area 0..511, reserved 480..511, replacements from the top.
        {"127, no bad blocks", 127, Pan(), {}, {}, 16, 16, {{0, All(0)}, {15, All(15)}, {479, All(479)}}},
        {"127, 5 bad on socket 0", 127, Pan(), {}, {{{5}, {}, {}, {}}}, 16, 16, {{5, {511, 5, 5, 5}}}},
        {"127, 5 10 511", 127, Pan(), {}, {{{5, 10, 511}, {5, 10, 511}, {5, 10, 511}, {5, 10, 511}}}, 16, 16,
         {{5, All(510)}, {10, All(509)}, {6, All(6)}}},
        {"127, 5 10 509 510", 127, Pan(), {}, {{{5, 10, 509, 510}, {}, {}, {}}}, 16, 16,
         {{5, {511, 5, 5, 5}}, {10, {508, 10, 10, 10}}}},
        {"127, 5 10 508 510", 127, Pan(), {}, {{{}, {5, 10, 508, 510}, {}, {}}}, 16, 16,
         {{5, {5, 511, 5, 5}}, {10, {10, 509, 10, 10}}}},
        {"127, 500 moves nothing", 127, Pan(), {}, {{{500}, {}, {}, {}}}, 16, 16, {{0, All(0)}, {479, All(479)}}},
        // 33 usable-area bad blocks against 32 good reserved blocks: the last
        // one has no replacement on that socket.
        {"169, allowance 40, 1..33 bad on socket 1", 169, Pan(), {{"# of Allowable Bad Blocks in Boot Area", 40}},
         {{{}, Blocks(1, 33), {}, {}}}, 16, 16,
         {{1, {1, 511, 1, 1}}, {32, {32, 480, 32, 32}}, {33, {33, kNo, 33, 33}}, {34, All(34)}}},
        // Read-back window on 64 blocks.
        {"140, no parameters", 140, Small(), {}, {{{}, {}, {7}, {}}}, 64, 64, {{7, {7, 7, kNo, 7}}, {8, All(8)}}},
        {"140, bad blocks read", 140, Small(), {{"BBM RB: Read Bad Blocks", 1}}, {{{}, {}, {7}, {}}}, 64, 64,
         {{7, All(7)}}},
        {"140, move from 10, 5 blocks", 140, Small(),
         {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 5}},
         {{{12}, {}, {}, {}}}, 5, 5, {{0, All(10)}, {4, All(14)}, {2, {kNo, 12, 12, 12}}}},
        {"140, move from 60, 10 blocks: cut at the device end", 140, Small(),
         {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 60}, {"BBM RB: Total Read Blocks", 10}},
         {}, 4, 4, {{3, All(63)}}},
        {"140, move from 60, no size: cut at the device end too", 140, Small(),
         {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 60}}, {}, 4, 4, {{0, All(60)}}},
        {"140, move from the device end falls back to 0", 140, Small(),
         {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 64}, {"BBM RB: Total Read Blocks", 5}},
         {}, 5, 5, {{0, All(0)}}},
        // Table block first, the image one good block further.
        {"53, offset 0", 53, Mode(), {}, {}, 2009, 2008, {{2008, All(0)}, {0, All(1)}, {2007, All(2008)}}},
        {"53, 1 and 2 bad on socket 0", 53, Mode(), {}, {{{1, 2}, {}, {}, {}}}, 2009, 2008,
         {{2008, All(0)}, {0, {3, 1, 1, 1}}}},
        {"53, offset 5", 53, Mode(), {{"device blocks offset", 5}}, {}, 2003, 2003, {{0, All(6)}, {2002, All(2008)}}},
        {"53, 100 image blocks", 53, Mode(100), {}, {}, 101, 100, {{100, All(0)}, {0, All(1)}, {99, All(100)}}},
        {"72, 100 image blocks: the table takes the last", 72, Mode(100), {}, {}, 100, 100,
         {{99, All(0)}, {0, All(1)}, {98, All(99)}}},
        {"72, full image", 72, Mode(), {}, {}, 2009, 2008, {{2008, All(0)}, {2007, All(2008)}}},
        // Exactly the allowed bad blocks and a full image: the last position
        // has no good block on that socket.
        {"53, 40 bad on socket 0, full image", 53, Mode(), {}, {{Blocks(100, 40), {}, {}, {}}}, 2009, 2008,
         {{2007, {kNo, 2008, 2008, 2008}}, {2006, {2047, 2007, 2007, 2007}}, {2008, All(0)}}},
        // PalmOne: the plain skip from block 0.
        {"39, 1 and 5 bad on socket 0", 39, Palm(), {}, {{{1, 5}, {}, {}, {}}}, 8, 8,
         {{0, All(0)}, {1, {2, 1, 1, 1}}, {4, {6, 4, 4, 4}}}},
    };
    // clang-format on
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        Configure(kit, c.params);
        BadBlockMgr& s = kit.Build(c.id);
        // The result is not checked here. The case of 169 with 33 bad blocks is one that
        // PowerUpFailures expects to be reported, and its translation still has to give usable
        // numbers for the blocks that do have a replacement.
        kit.PowerUp(InfoOf(c.bad, c.geo.dev_blocks));
        EXPECT_EQ(s.NumBlocksProgGet(), c.prog);
        EXPECT_EQ(s.NumBlocksReadGet(), c.read);
        for (const auto& e : c.expect) {
            // Distinct starting values show up a socket that the translation does not write: for
            // logical 0 expected at block 0, an untouched entry would still hold 1, 2, 3 or 4.
            uint32_t phys[MAX_SOCKET_NUM] = {1, 2, 3, 4};
            // Zones absorb their own skips: scheme 54 with 24 bad blocks in zone 0 puts logical
            // 999 at 1023, and logical 1000 still starts zone 1 at 1024. The boot-area schemes
            // replace instead of shifting: with 5, 10, 508 and 510 bad, the good blocks from the
            // top are 511 and 509, so 5 goes to 511, 10 to 509, and 6 would stay where it is.
            s.BlockNumTranslate(e.first, phys);
            // The inner parentheses keep the commas of the braces from splitting the macro's
            // arguments. An expected kNo is a real result: scheme 53 with 40 bad blocks has 2008
            // good ones for a table block and 2008 image blocks, so logical 2006 lands on 2047,
            // the last block, and 2007 finds none on that socket.
            EXPECT_EQ((Phys{phys[0], phys[1], phys[2], phys[3]}), e.second) << "logical " << e.first;
        }
        ose::DebugConsoleTake();
    }
}

// ---------------------------------------------------------------- power-up failures

// The event-log lines of the power-up, without the bad-block report of
// PostBadBlockInfo (its first line starts "Skt", the lines it is cut into
// after that with a blank).
std::vector<std::string> PowerUpLines(const std::vector<std::string>& log, size_t from) {
    // The caller passes the log's size after Build, so lines posted during construction are left
    // out. The filter is case-sensitive and looks at the start of the line only, so texts such as
    // "Too many bad blocks in SKT4" pass. A scheme message that began with "Skt" or a blank would
    // be dropped here and go unchecked.
    std::vector<std::string> out;
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].compare(0, 3, "Skt") != 0 && log[i].compare(0, 1, " ") != 0) out.push_back(log[i]);
    return out;
}

struct UpCase {
    const char* what;
    uint32_t id;
    Geometry geo;
    Params params;
    Lists bad;
    // Given to the host as its reply to a failure report. In these cases 0 after a report ends the
    // power-up with BadBlocksReadFailed, and 1 lets it go on and pass.
    int hostAnswer;
    // The texts number the sockets in three ways, so the index of the list is not the number in
    // the message. List 0 is DUT1 in the zone schemes, SKT4 in the boot-area and table-block
    // schemes and Skt0 in the PalmOne scheme's own lines. The "Block 0 is bad" line counts down as
    // well: list 1 gives Skt3 and list 2 gives Skt2.
    std::vector<std::string> lines;
    // A socket can appear more than once: scheme 39 with blocks 0 to 3 bad on socket 2 reports it
    // three times, once for block 0 and twice for the early blocks.
    std::vector<uint8_t> masks;  // the sockets reported, in order
    PowerUpResult result;
};

// Limits are tested in pairs, the largest list that passes and one block more. For scheme 21 that
// is 22 and 23 in a zone, for 54 it is 24 and 25. The PalmOne page holds 509 blocks: 8 bytes of
// head, 509 * 4 = 2036 bytes of entries and a 4-byte end marker make exactly 2048, and a 510th
// entry would need 2052.
TEST(SkipLayouts, PowerUpFailures) {
    const PowerUpResult kPass = PowerUpResult::Passed, kStop = PowerUpResult::BadBlocksReadFailed;
    // clang-format off
    const UpCase cases[] = {
        {"21, 22 in zone 1", 21, Zones(), {}, {{Blocks(1024, 22), {}, {}, {}}}, 1, {}, {}, kPass},
        {"21, 23 in zone 1, go on", 21, Zones(), {}, {{Blocks(1024, 23), {}, {}, {}}}, 1,
         {"Too many bad blocks in DUT1 (Zone 1: 23 blks)"}, {0x1}, kPass},
        {"21, 23 in zone 1, stop", 21, Zones(), {}, {{Blocks(1024, 23), {}, {}, {}}}, 0,
         {"Too many bad blocks in DUT1 (Zone 1: 23 blks)"}, {0x1}, kStop},
        {"21, 23 in zone 0 on socket 3: the same limit", 21, Zones(), {}, {{{}, {}, {}, Blocks(1, 23)}}, 1,
         {"Too many bad blocks in DUT4 (Zone 0: 23 blks)"}, {0x8}, kPass},
        {"21, the base stops first: no zone counted", 21, Zones(), {}, {{Blocks(1024, 23), {0}, {}, {}}}, 0,
         {"Block 0 is bad on Skt3"}, {0x2}, kStop},
        {"54, 24 in zone 1", 54, Zones(), {}, {{Blocks(1024, 24), {}, {}, {}}}, 1, {}, {}, kPass},
        {"54, 25 in zone 1", 54, Zones(), {}, {{{}, {}, Blocks(1024, 25), {}}}, 1,
         {"Too many bad blocks in DUT3 (Zone 1: 25 blks)"}, {0x4}, kPass},
        {"127, 33 beyond the boot area", 127, Pan(), {}, {{Blocks(1000, 33), {}, {}, {}}}, 1,
         {"Too many bad blocks in SKT4 (33 bad blks)"}, {0x1}, kPass},
        {"127, 33 in the usable area: reported once", 127, Pan(), {}, {{Blocks(1, 33), {}, {}, {}}}, 1,
         {"Too many bad blocks in SKT4 (33 bad blks)"}, {0x1}, kPass},
        {"169, 33 beyond the boot area", 169, Pan(), {}, {{Blocks(1000, 33), {}, {}, {}}}, 1, {}, {}, kPass},
        {"169, allowance 10, 10 in the boot area", 169, Pan(), {{"# of Allowable Bad Blocks in Boot Area", 10}},
         {{Blocks(1, 10), {}, {}, {}}}, 1, {}, {}, kPass},
        {"169, allowance 10, 11 in the boot area", 169, Pan(), {{"# of Allowable Bad Blocks in Boot Area", 10}},
         {{Blocks(1, 11), {}, {}, {}}}, 0, {"Too many bad blocks in Boot Storage Area of SKT4 (11 bad blks)"}, {0x1},
         kStop},
        {"169, allowance 40, 33 below 480: no replacement left", 169, Pan(),
         {{"# of Allowable Bad Blocks in Boot Area", 40}}, {{{}, Blocks(1, 33), {}, {}}}, 1,
         {"Too many bad blocks in Boot Storage Area of SKT3 (33 bad blks)"}, {0x2}, kPass},
        {"53, 1046 listed fit the page", 53, Mode(8, 1, 1100), {}, {{Blocks(1, 1046), {}, {}, {}}}, 1, {}, {}, kPass},
        {"53, 1047 listed do not", 53, Mode(8, 1, 1100), {}, {{Blocks(1, 1047), {}, {}, {}}}, 0,
         {"Too many bad blocks for the table page on SKT4 (1047 bad blks)"}, {0x1}, kStop},
        {"72, 1047 listed do not", 72, Mode(8, 1, 1100), {}, {{{}, {}, Blocks(1, 1047), {}}}, 1,
         {"Too many bad blocks for the table page on SKT2 (1047 bad blks)"}, {0x4}, kPass},
        {"39, 1 2 3", 39, Palm(), {}, {{{1, 2, 3}, {}, {}, {}}}, 1, {"Too many early bad blocks on Skt0"}, {0x1},
         kPass},
        {"39, 0 1 2 3", 39, Palm(), {}, {{{}, {}, {0, 1, 2, 3}, {}}}, 1,
         {"Block 0 is bad on Skt2", "Too many early bad blocks on Skt2", "Too many early bad blocks on Skt2"},
         {0x4, 0x4, 0x4}, kPass},
        {"39, 1 2 4", 39, Palm(), {}, {{{1, 2, 4}, {}, {}, {}}}, 1, {}, {}, kPass},
        {"39, 1 2 3, the host stops", 39, Palm(), {}, {{{}, {1, 2, 3}, {}, {}}}, 0,
         {"Too many early bad blocks on Skt1"}, {0x2}, kStop},
        {"39, 509 listed fit the page", 39, Palm(1024, 600), {}, {{{}, {}, {}, Blocks(10, 509)}}, 1, {}, {}, kPass},
        {"39, 510 listed do not", 39, Palm(1024, 600), {}, {{{}, {}, {}, Blocks(10, 510)}}, 1,
         {"Too many bad blocks for the table page on Skt3 (510 bad blks)"}, {0x8}, kPass},
    };
    // clang-format on
    for (const UpCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        Configure(kit, c.params);
        // Set before PowerUp, since the host is asked during it.
        kit.Host().failAnswer = c.hostAnswer;
        kit.Build(c.id);
        // Taken between Build and PowerUp so that PowerUpLines sees the power-up's lines alone.
        const size_t from = kit.Host().evtlog.size();
        EXPECT_EQ(kit.PowerUp(InfoOf(c.bad, c.geo.dev_blocks)), c.result);
        EXPECT_EQ(PowerUpLines(kit.Host().evtlog, from), c.lines);
        std::vector<uint8_t> masks;
        for (const auto& r : kit.Host().failReports) {
            // Operation, address and expected value are the same for the bad-block reports of
            // these cases; only the mask tells which socket is meant.
            EXPECT_EQ(r.op, AlgorithmTypes::DEV_OP_READ);
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.expected, 1);
            masks.push_back(r.mask);
        }
        // Compares order and number too, so a second report for the same socket fails the case.
        // That is the point of the case of 127 with 33 bad blocks in the usable area, which breaks
        // two limits at once and must be reported once.
        EXPECT_EQ(masks, c.masks);
        ose::DebugConsoleTake();
    }
}

// ---------------------------------------------------------------- generated pages

// The K9F2G08U0A page, erased.
std::vector<uint8_t> Erased() { return std::vector<uint8_t>(2112, 0xFF); }
// Overwrites in place without a bounds check; `at` plus the number of bytes must stay within the
// page.
void Put(std::vector<uint8_t>& page, size_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) page[at + i] = bytes[i];
}
// Both signatures are 13 bytes long, which is why the fields after them are put at offset 13.
const std::vector<uint8_t> kMode4Sig = {'N', 'A', 'N', 'D', '1', '2', '8', 'M', 'M', 'O', 'D', 'E', '4'};
const std::vector<uint8_t> kMode5Sig = {'N', 'A', 'N', 'D', '0', '0', '2', 'G', 'M', 'O', 'D', 'E', '5'};

// The pointer leads into l.blocks, so it is good only as long as the Layout lives. A null result
// means the logical block was not in the layout; callers assert on it before they use it.
const bbmtest::BlockPlacement* Find(const Layout& l, uint32_t logical) {
    for (const auto& bp : l.blocks)
        if (bp.logical == logical) return &bp;
    return nullptr;
}

// Builds the expected pages byte by byte and compares whole pages, spare area included, so a stray
// byte outside the table fails as well. A clean and a marked socket in the same run show that each
// gets a table of its own.
TEST(SkipLayouts, TechsonicTablePages) {
    // Socket 0 without bad blocks, socket 1 with 3 and 700.
    std::vector<uint8_t> clean4 = Erased(), bad4 = Erased(), clean5 = Erased(), bad5 = Erased();
    Put(clean4, 0, kMode4Sig);
    // Byte 16 is one more than the number of bad blocks listed: 1 on a clean socket, 3 with two
    // bad blocks.
    Put(clean4, 13, {0x00, 0xFF, 0xFF, 0x01, 0x00, 0x00});
    Put(bad4, 0, kMode4Sig);
    // Blocks 3 and 700 follow from byte 19 as two bytes each, low byte first: 700 is 0x02BC,
    // stored as BC 02. With 2,112 bytes in the page, 19 + 2 * 1046 = 2111 still fits and 1047
    // entries would need 2113, which is the limit PowerUpFailures tests.
    Put(bad4, 13, {0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x03, 0x00, 0xBC, 0x02});
    Put(clean5, 0, kMode5Sig);
    Put(clean5, 13, {0x00, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00});
    Put(bad5, 0, kMode5Sig);
    // One zero byte more than in scheme 53's page moves the entries to byte 20. The limit stays
    // the same: 20 + 2 * 1046 = 2112 fills the page exactly.
    Put(bad5, 13, {0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0xBC, 0x02});
    struct Case {
        uint32_t id;
        // Scheme 53 adds the table behind the image, as logical 100. Scheme 72 gives it the
        // image's last block, logical 99.
        uint32_t tableBlock;  // with 100 image blocks
        const std::vector<uint8_t>* clean;
        const std::vector<uint8_t>* bad;
    };
    for (const Case& c : {Case{53, 100, &clean4, &bad4}, Case{72, 99, &clean5, &bad5}}) {
        SCOPED_TRACE(c.id);
        // Two pages per block, so that the check covers the table being repeated in each page of
        // its block and not just in the first.
        SchemeKit kit(Mode(100, 2));
        kit.Build(c.id);
        kit.PowerUp(InfoOf({{{}, {3, 700}, {}, {}}}, 2048));
        for (int pass = 0; pass < 2; ++pass) {  // program, then verify: the same pages
            const Layout l = kit.Program();
            const bbmtest::BlockPlacement* t = Find(l, c.tableBlock);
            // ASSERT leaves the test at once, so the lines below never follow a null pointer.
            ASSERT_NE(t, nullptr);
            for (uint32_t p = 0; p < 2; ++p) {
                // The sockets' pages differ here, so the data has to come as one page per socket.
                EXPECT_EQ(t->modes[p], BadBlockMgr::DATA_MODE_SET);
                EXPECT_EQ(t->pages[0][p], *c.clean) << "page " << p;
                EXPECT_EQ(t->pages[1][p], *c.bad) << "page " << p;
                EXPECT_EQ(t->pages[2][p], *c.clean) << "page " << p;
            }
            // An image block keeps the image's bytes.
            const bbmtest::BlockPlacement* b0 = Find(l, 0);
            ASSERT_NE(b0, nullptr);
            // Page 1 of logical block 0 starts 2,112 bytes into the image, spare bytes counted.
            // Socket 3 stands for the sockets without bad blocks.
            EXPECT_TRUE(std::equal(b0->pages[3][1].begin(), b0->pages[3][1].end(), kit.Image().begin() + 2112));
        }
    }
}

// The table sits in page 15, the last of the 16 pages of logical block 0, and the rest of the
// image must stay as it was. The run checks the page on each socket, two neighbouring pages of the
// same block and the same page of the next block.
TEST(SkipLayouts, PalmOneTablePage) {
    std::vector<uint8_t> clean = Erased(), bad = Erased();
    // Four marker bytes, a four-byte count and an end marker. The end marker follows the last
    // entry directly, so with no bad blocks it stands at byte 8.
    Put(clean, 0, {0xCE, 0xFA, 0xAD, 0xBA, 0x00, 0x00, 0x00, 0x00, 0xAF, 0xDE, 0xFE, 0xCA});
    // The CRC begins at 2049, the second spare byte; byte 2048 stays 0xFF.
    Put(clean, 2049, {0xA0, 0x25, 0x62, 0xC5});
    // The count is 2, and blocks 1 and 700 take four bytes each, low byte first (BC 02 00 00 is
    // 700). The two entries push the end marker from byte 8 to byte 16.
    Put(bad, 0, {0xCE, 0xFA, 0xAD, 0xBA, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,
                 0x00, 0x00, 0xBC, 0x02, 0x00, 0x00, 0xAF, 0xDE, 0xFE, 0xCA});
    Put(bad, 2049, {0xB8, 0x7F, 0xD7, 0x45});
    SchemeKit kit(Palm(1024));
    kit.Build(39);
    kit.PowerUp(InfoOf({{{1, 700}, {}, {}, {}}}, 1024));
    for (int pass = 0; pass < 2; ++pass) {  // program, then verify: the same bytes
        const Layout l = kit.Program();
        const bbmtest::BlockPlacement* b0 = Find(l, 0);
        ASSERT_NE(b0, nullptr);
        EXPECT_EQ(b0->modes[15], BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(b0->pages[0][15], bad);
        for (int s = 1; s < MAX_SOCKET_NUM; ++s) EXPECT_EQ(b0->pages[s][15], clean) << "socket " << s;
        // The other pages of logical block 0 are the image's.
        for (uint32_t p : {0u, 14u}) {
            // Outside the table page the sockets share the image's data, page p being found 2112 *
            // p bytes from its start.
            EXPECT_EQ(b0->modes[p], BadBlockMgr::DATA_MODE_GANG);
            EXPECT_TRUE(std::equal(b0->pages[2][p].begin(), b0->pages[2][p].end(), kit.Image().begin() + 2112 * p));
        }
        const bbmtest::BlockPlacement* b1 = Find(l, 1);
        ASSERT_NE(b1, nullptr);
        // Block 1 is bad on socket 0, so logical 1 moves to block 2 there. Its page 15 keeps the
        // shared mode, which shows that the table belongs to logical block 0 alone and not to the
        // last page of each block.
        EXPECT_EQ(b1->phys[0], 2u);
        EXPECT_EQ(b1->modes[15], BadBlockMgr::DATA_MODE_GANG);
    }
}

// ---------------------------------------------------------------- read-back window

TEST(SkipLayouts, ReadBackMarkTableAndRefusals) {
    {
        SchemeKit kit(Geometry{64, 64, 4, 8, 2048, 64});
        Configure(kit, {{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 5}});
        BadBlockMgr& s = kit.Build(140);
        ASSERT_EQ(s.HasSpecialBBmark(), 1);
        const uint16_t* t = s.GetSpecialBBmark();
        // The table has one entry per spare position, so location 5 means five skipped positions
        // before the one that is looked at. Style 3 gives that entry the low-byte AND test.
        for (int k = 0; k < 5; ++k) EXPECT_EQ(t[k], SPECIAL_BBMARK_SKIP) << k;
        EXPECT_EQ(t[5], SPECIAL_BBMARK_LOW_AND);
        // Index 64 is checked too: the table is one entry longer than the 64 spare bytes, so an
        // end entry remains even when the mark is in the last spare byte.
        for (int k = 6; k <= 64; ++k) EXPECT_EQ(t[k], SPECIAL_BBMARK_END) << k;
        bool posted = false;
        for (const std::string& l : kit.Host().evtlog)
            posted = posted || l == "BB mark located at #5th of spare area, style is 0x3\n";
        EXPECT_TRUE(posted);
    }
    const std::string file = "bbm/skip/BBMgr_ReadBack.cpp";
    // The cases split the ways a setting can be refused: the location not given, a location of 64
    // where the spare area ends at 63, and styles that the scheme does not know.
    struct Case {
        Params params;
        int line;  // 0: not checked
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {{{"BBM RB: BB Mark Style", 3}}, 251, "'BBM RB: BB Mark Location' missed"},
        {{{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 64}}, 246, "'BBM RB: BB Mark Location' has bad value"},
        {{{"BBM RB: BB Mark Style", 7}, {"BBM RB: BB Mark Location", 5}}, 0, "'BBM RB: BB Mark Style' has bad value"},
        {{{"BBM RB: BB Mark Style", 15}, {"BBM RB: BB Mark Location", 5}}, 0, "'BBM RB: BB Mark Style' has bad value"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeKit kit(Geometry{64, 64, 4, 8, 2048, 64});
        Configure(kit, c.params);
        const FlashProgError e = Raised([&] { kit.Build(140); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        if (c.line != 0) {
            EXPECT_EQ(e.Line(), c.line);
        }
        EXPECT_EQ(e.File(), file);
        EXPECT_EQ(e.Text(), c.text);
        // The scheme object exists although Build raised, so the error comes after its
        // constructor. Because the object can still be asked, it must say that it has no mark
        // table and hand out a null pointer, not a table that was only partly set up.
        ASSERT_NE(kit.Scheme(), nullptr);
        EXPECT_EQ(kit.Scheme()->HasSpecialBBmark(), 0);
        EXPECT_EQ(kit.Scheme()->GetSpecialBBmark(), nullptr);
    }
    // The host refuses the table's memory: an error with a text, no table.
    SchemeKit kit(Geometry{64, 64, 4, 8, 2048, 64});
    Configure(kit, {{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 5}});
    // Refuses the first allocation request, which here is the one for the mark table; the settings
    // are valid so that Build gets that far.
    kit.Host().memAllocRefuseAt = 1;
    const FlashProgError e = Raised([&] { kit.Build(140); });
    EXPECT_EQ(e.Code(), ALGERR_GENERAL);
    EXPECT_EQ(e.Text(), "BBM RB: no memory for the bad block mark table");
    ASSERT_NE(kit.Scheme(), nullptr);
    EXPECT_EQ(kit.Scheme()->HasSpecialBBmark(), 0);
}

TEST(SkipLayouts, ReadBackEventLog) {
    // Compared byte for byte, spelling and line breaks included, so a change to the scheme's
    // wording has to be made here as well.
    const std::vector<std::string> notice = {
        "BBMgr_ReadBack::Initialize()\n",
        "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n",
        "This BBM can only be used for 'Load Master' or 'Read Job'\n",
        "If you machine get dead while read or verify, Please ask Varnholt Algo Engineer\n",
        "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n",
        "\nAnd, it's prefered to close the 'partial download' feature\n",
        "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n",
    };
    const std::vector<std::string> head = {
        "\nAccording the default settings and/or the special feature settings, \n",
        "This BBM will work as below information: \n",
    };
    const std::vector<std::string> badNote = {
        "As enabled to read the bad block, Please pay attention to the below settings:\n",
        "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
        "___2nd, Verify may have errors because of the error-bits;\n\n",
    };
    const std::string tail =
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n";
    struct Case {
        const char* what;
        Params params;
        std::vector<std::string> summary;  // between the head (and the bad-block note) and the tail
        // Puts badNote between the head and the summary.
        bool readBad;
    };
    // clang-format off
    const Case cases[] = {
        {"same positions, defaults", {},
         {"Only blocks #0th ~ #63th of the chip will be read and other location of the image file is meaningless\n",
          "#0th ~ #63th blocks of the chip will located at the same location of the image file.\n"},
         false},
        {"moved, bad blocks read",
         {{"BBM RB: Read Bad Blocks", 1}, {"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 10},
          {"BBM RB: Total Read Blocks", 5}},
         {"Only blocks #10th ~ #14th of the chip will be read and other location of the image file is meaningless\n",
          "#10th ~ #14th blocks of the chip will located from 0th ~ #4th blocks of the image file.\n"},
         true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit;
        Configure(kit, c.params);
        // The text is posted during Build, so the position is taken before it, unlike in
        // PowerUpFailures.
        const size_t from = kit.Host().evtlog.size();
        kit.Build(140);
        // The pieces are joined in the order in which the scheme posts them: notice, head, the
        // note on bad blocks if enabled, summary, tail.
        std::vector<std::string> want = notice;
        want.insert(want.end(), head.begin(), head.end());
        if (c.readBad) want.insert(want.end(), badNote.begin(), badNote.end());
        want.insert(want.end(), c.summary.begin(), c.summary.end());
        want.push_back(tail);
        // Texts over 85 characters reach the host in lines of at most 85,
        // cut after the last comma (or at 85 characters without one).
        std::vector<std::string> whole;
        for (const std::string& w : want) {
            if (w.size() <= 85) {
                whole.push_back(w);
                continue;
            }
            std::string rest = w;
            while (rest.size() > 85) {
                // Searching back from index 84 keeps a piece, comma included, within 85
                // characters. The "___1st" line has 86 characters with its line break; its last
                // comma in range is at index 32, so it goes out as 33 and 53. The "wether" line
                // has 102 and no comma, so it is cut into 85 and 17.
                const size_t comma = rest.rfind(',', 84);
                // A comma at index 0 does not count as a place to cut. Each round therefore takes
                // at least two characters off the rest, and the loop ends.
                const size_t n = (comma != std::string::npos && comma >= 1) ? comma + 1 : 85;
                whole.push_back(rest.substr(0, n));
                rest = rest.substr(n);
            }
            whole.push_back(rest);
        }
        std::vector<std::string> got(kit.Host().evtlog.begin() + static_cast<std::ptrdiff_t>(from + 1),
                                     kit.Host().evtlog.end());  // after "Bad blocking scheme = BBM_ReadBack"
        EXPECT_EQ(got, whole);
        // The first comparison would not tell whether the host was handed a line beyond its limit,
        // so its own record of such lines has to be empty too.
        EXPECT_TRUE(kit.Host().evtlogOverlong.empty());
    }
}

// ---------------------------------------------------------------- program and erase flags

TEST(SkipLayouts, ProgramFlagTraces) {
    using Call = bbmtest::TestHost::SectorCall;
    // Both boot-area schemes are expected to go through the blocks from 480, the first reserved
    // one, to the end of the device in ascending order, each with the value 0. That makes 2048 -
    // 480 = 1568 calls.
    std::vector<Call> pan;
    for (uint32_t b = 480; b < 2048; ++b) pan.push_back(Call{false, SECTOR_OP_PROGRAM, b, 0});
    // The non-empty traces end with this one entry of the other kind, after the per-block calls.
    pan.push_back(Call{true, 0, 0, 0});
    struct Case {
        uint32_t id;
        Geometry geo;
        std::vector<Call> calls;
    };
    // clang-format off
    const Case cases[] = {
        {127, Pan(), pan},
        {169, Pan(), pan},
        // The table block (logical 2008) selected for program, then erase.
        {72, Mode(), {Call{false, SECTOR_OP_PROGRAM, 2008, 1}, Call{false, SECTOR_OP_ERASE, 2008, 1}, Call{true, 0, 0, 0}}},
        {72, Mode(100), {Call{false, SECTOR_OP_PROGRAM, 99, 1}, Call{false, SECTOR_OP_ERASE, 99, 1}, Call{true, 0, 0, 0}}},
        {53, Mode(), {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeKit kit(c.geo);
        // There is no power-up in this test: the calls are made while the scheme is built and
        // cannot depend on the bad-block lists.
        kit.Build(c.id);
        // Compares the whole sequence, so for scheme 72 the program call has to come before the
        // erase call. Scheme 53 must make no call at all.
        EXPECT_EQ(kit.Host().sectorLog, c.calls);
    }
}

// ---------------------------------------------------------------- errors

TEST(SkipLayouts, ErrorsWithTheirLinesAndTexts) {
    const std::string zone1 = "bbm/skip/BBMgr_1000_Logical_Block_Skip.cpp";
    const std::string zone2 = "bbm/skip/BBMgr_1000_Logical_Block_Skip_2.cpp";
    struct Case {
        const char* what;
        // Besides the code and text, the source file and, where given, the line of the error are
        // compared. Moving code inside one of the named scheme files can therefore break a case
        // without any change in behaviour.
        uint32_t id;
        Geometry geo;
        Params params;
        Lists bad;
        // After power-up: translate this logical block (kNo: none), or ask
        // for this page of this block (page != kNo).
        uint32_t translate, pageBlk, page;
        int code, line;  // line 0: the scheme's own choice, not checked
        std::string file, text;
        // The position counts the requests made during Build, so it depends on the order in which
        // a scheme allocates: the table pages are the third request in scheme 39 and the first in
        // 53. An added allocation before them shifts the number.
        unsigned refuseAlloc = 0;  // the host refuses its n-th MemAlloc
    };
    // clang-format off
    const Case cases[] = {
        {"21, marker offset 1 with 512-word pages", 21, Geometry{2048, 16, 1, 40, 512, 16},
         {{"Bad Block Marker Offset", 1}}, {}, kNo, 0, kNo, 553, 155, zone1, "Invalid setting for \"BB Marker Offset\""},
        {"21, 1023 blocks", 21, Geometry{1023, 1023, 1, 40, 32, 4}, {}, {}, kNo, 0, kNo, 553, 227, zone1,
         "Device does not contain the correct number of blocks for this method"},
        {"54, 1023 blocks", 54, Geometry{1023, 1023, 1, 40, 32, 4}, {}, {}, kNo, 0, kNo, 553, 226, zone2,
         "Device does not contain the correct number of blocks for this method"},
        // 1,500 blocks: zone 1 is partial, its last logical block runs past
        // the device over one bad block.
        {"21, past the device end", 21, Geometry{1500, 1500, 1, 40, 32, 4}, {}, {{{}, {}, {}, {1100}}}, 1476, 0, kNo,
         40, 336, zone1, ""},
        {"54, past the device end", 54, Geometry{1500, 1500, 1, 40, 32, 4}, {}, {{{}, {1100}, {}, {}}}, 1475, 0, kNo,
         40, 335, zone2, ""},
        {"127, 512-word pages of 64 pages", 127, Geometry{2048, 16, 64, 40, 512, 16}, {}, {}, kNo, 0, kNo, 40, 158,
         "bbm/skip/BBMgr_PAN_No_Map.cpp", "Device with these parameters is not found in table"},
        {"169, 512-word pages of 64 pages", 169, Geometry{2048, 16, 64, 40, 512, 16}, {}, {}, kNo, 0, kNo, 40, 162,
         "bbm/skip/BBMgr_PAN_No_Map_Config.cpp", "Device with these parameters is not found in table"},
        {"53, a block past the table block", 53, Mode(100, 2), {}, {}, kNo, 101, 0, 40, 132,
         "bbm/skip/BBMgr_MODE4.cpp", ""},
        {"53, a page past the block", 53, Mode(100, 2), {}, {}, kNo, 0, 2, 40, 132, "bbm/skip/BBMgr_MODE4.cpp", ""},
        {"72, a block past the table block", 72, Mode(100, 2), {}, {}, kNo, 100, 0, 40, 189,
         "bbm/skip/BBMgr_MODE5.cpp", ""},
        {"53, offset leaving no block", 53, Mode(), {{"device blocks offset", 2008}}, {}, kNo, 0, kNo, 553, 0,
         "bbm/skip/BBMgr_MODE4.cpp", "Invalid setting for \"device blocks offset\""},
        {"72, offset leaving no block", 72, Mode(), {{"device blocks offset", 4000}}, {}, kNo, 0, kNo, 553, 0,
         "bbm/skip/BBMgr_MODE5.cpp", "Invalid setting for \"device blocks offset\""},
        {"39, past the device end", 39, Palm(), {}, {{{}, {}, {10, 11, 12, 13}, {}}}, 60, 0, kNo, 40, 342,
         "bbm/skip/BBMgr_Skip_PalmOne.cpp", ""},
        // The host refuses memory: an error with a text.
        {"39, no memory for the table pages", 39, Palm(), {}, {}, kNo, 0, kNo, 553, 0,
         "bbm/skip/BBMgr_Skip_PalmOne.cpp", "No enough memory for the bad block table pages", 3},
        {"53, no memory for the table pages", 53, Mode(100), {}, {}, kNo, 0, kNo, 553, 0, "bbm/skip/BBMgr_MODE4.cpp",
         "No enough memory for the bad block table pages", 1},
        {"127, no memory for the maps", 127, Pan(), {}, {}, kNo, 0, kNo, 553, 0, "bbm/skip/BBMgr_PAN_No_Map.cpp",
         "No enough memory for the block maps", 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.geo);
        Configure(kit, c.params);
        kit.Host().memAllocRefuseAt = c.refuseAlloc;
        // Taken before Build so that it can be compared after a constructor that raised.
        const uint32_t depth = bbmtest::BbmBoard::StackDepth();
        // One lambda covers building, power-up, translation and page access because the error may
        // come from any of these steps; those after it are then not run.
        FlashProgError e = Raised([&] {
            BadBlockMgr& s = kit.Build(c.id);
            kit.PowerUp(InfoOf(c.bad, c.geo.dev_blocks));
            uint32_t phys[MAX_SOCKET_NUM];
            // On 1,500 blocks, logical 1476 of scheme 21 is the 475th after zone 1's first, 1001,
            // so it would sit at 1024 + 475 = 1499, the last block. Bad block 1100 pushes it to
            // 1500, which does not exist. For scheme 39, four bad blocks below logical 60 lead to
            // 64 on a device of 64.
            if (c.translate != kNo) s.BlockNumTranslate(c.translate, phys);
            // The refused requests lie one past the end: block 101 where scheme 53's table is
            // block 100, block 100 where scheme 72's is 99, and page 2 in blocks of two pages.
            if (c.page != kNo) {
                BadBlockMgr::DATA_MODE_E mode;
                uint8_t* data[MAX_SOCKET_NUM];
                ImagePageInfo ipi{};
                ipi.beg_data_p = kit.Image().data();
                // Points at the image's last byte, not one past it.
                ipi.end_data_p = kit.Image().data() + kit.Image().size() - 1;
                s.PageDataGet(c.pageBlk, c.page, mode, data, ipi);
            }
        });
        EXPECT_EQ(e.Code(), c.code);
        if (c.line != 0) {
            EXPECT_EQ(e.Line(), c.line);
        }
        EXPECT_EQ(e.File(), c.file);
        EXPECT_EQ(e.Text(), c.text);
        // A constructor's error leaves the aligned-buffer stack as it was.
        if (kit.Scheme() == nullptr) {
            EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), depth);
        }
        // The buffers can be counted only after the scheme is gone, since one that was built
        // completely still holds its own until then. The call is also made when the constructor
        // raised and there is no scheme.
        kit.Destroy();
        EXPECT_EQ(kit.Host().LiveHostBuffers(), 0);  // nothing kept of a refused or raised allocation
        ose::DebugConsoleTake();
    }
}

// Compares the two directions page by page: a page filled for reading but not for verifying, or
// the reverse, fails at its logical block and socket.
TEST(SkipLayouts, ReadBackVerifiesExactlyWhatReadFills) {
    // Same positions on 64 blocks; block 12 bad on socket 1. Read and verify
    // (program) take the pages of the window's good blocks on every socket
    // and nothing else.
    struct Case {
        const char* what;
        Params params;
        // Both ends are inclusive: 5 blocks from 10 are 10 to 14. No case sets "Move Read Blocks",
        // so logical and chip numbers are the same and the window can be compared with the logical
        // number directly.
        uint32_t first, last;  // the window, chip blocks
    };
    // clang-format off
    const Case cases[] = {
        {"from 10, 5 blocks", {{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 5}}, 10, 14},
        {"from 10, size 0: to the end", {{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 0}}, 10,
         63},
        {"from 10, no size: to the end too", {{"BBM RB: Read Chip Blocks From", 10}}, 10, 63},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit;
        Configure(kit, c.params);
        kit.Build(140);
        kit.PowerUp(InfoOf({{{}, {12}, {}, {}}}, 64));
        const Layout prog = kit.Program();
        const Layout read = kit.Read();
        // Blocks outside the window are still listed, with empty pages, so the layout has 64
        // entries whatever the window is. The loop below indexes by logical number and relies on
        // that.
        ASSERT_EQ(prog.blocks.size(), 64u);
        ASSERT_EQ(read.blocks.size(), 64u);
        for (uint32_t l = 0; l < 64; ++l) {
            // Block 12 is bad on socket 1 only, yet it is expected empty on the four sockets
            // alike: one bad socket takes the block out for the others too.
            const bool filled = l >= c.first && l <= c.last && l != 12;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                for (uint32_t p = 0; p < 4; ++p) {
                    EXPECT_EQ(prog.blocks[l].pages[s][p].empty(), !filled)
                        << "program, logical " << l << " socket " << s;
                    EXPECT_EQ(read.blocks[l].pages[s][p].empty(), !filled) << "read, logical " << l << " socket " << s;
                }
        }
    }
}

TEST(SkipLayouts, ReadBackScansWithItsMarkTable) {
    // Style 3 (low byte, AND) at spare byte 5: a block marked there is bad;
    // one marked only at byte 0 is missed, as the target would miss it.
    SchemeKit kit(Geometry{64, 64, 4, 64, 2048, 64});
    Configure(kit, {{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 5}});
    BadBlockMgr& s = kit.Build(140);
    kit.Chips().MarkBad(1, 7, 5, 0x00);
    kit.Chips().MarkBad(2, 9, 0, 0x00);
    // Unlike PowerUp with a prepared list, this finds the bad blocks from the marks in the chips,
    // so the scheme's mark table decides the outcome.
    EXPECT_EQ(kit.ScanPowerUp(), PowerUpResult::Passed);
    // The value is the bit of socket 1. Block 7 was marked at spare byte 5, the position that the
    // table looks at.
    EXPECT_EQ(kit.Info()[7], 0x2);
    EXPECT_EQ(kit.Info()[9], 0x0);
    uint32_t phys[MAX_SOCKET_NUM];
    s.BlockNumTranslate(7, phys);
    // Reading bad blocks is not enabled, so socket 1 gets no block for logical 7 while the other
    // sockets keep theirs.
    EXPECT_EQ((Phys{phys[0], phys[1], phys[2], phys[3]}), (Phys{7, kNo, 7, 7}));
    s.BlockNumTranslate(9, phys);
    // The unseen mark on socket 2 has no effect on the translation either: block 9 counts as good
    // there.
    EXPECT_EQ((Phys{phys[0], phys[1], phys[2], phys[3]}), All(9));
}

}  // namespace
