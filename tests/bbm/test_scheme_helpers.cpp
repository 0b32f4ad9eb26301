// The helpers the scheme families share: CRCs, byte fields, host buffers,
// socket-failure reports, the special mark table, good-block walks, the
// bad-block limit, the sector layout and the required-parameter reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/ByteFields.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/SpecialMarkTable.h"
#include "bbm/scheme_kit.h"
#include "ecc/crc.h"
#include "platform/ose.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using bbmtest::TestHost;
using testsupport::Raised;
using testsupport::RaisesError;

// Passed as the source file to the calls that take an error location, next to a made-up line
// number such as 77 or 300. The refusal tests compare both with the raised error, so they show
// that the caller's location is reported and not the helper's own.
const char kHere[] = "tests/bbm/test_scheme_helpers.cpp";

// The length comes from strlen, so the terminating zero is left out and the text stops at its
// first zero byte. Data that holds 0x00, such as the empty list page below, has to be given as a
// byte list instead.
std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// ---------------------------------------------------------------- CRC

TEST(Crc, ModelsAgainstCheckValuesAndKnownVectors) {
    // The custom models give width, polynomial, start value, the two reflection flags and the
    // final xor, in that order. The want field is not looked at for the erased sector row, where
    // just the low byte of the result is known.
    struct Case {
        const char* what;
        CrcEngine engine;
        std::vector<uint8_t> data;
        uint32_t want;
    };
    const std::vector<uint8_t> check = Bytes("123456789");
    const Case cases[] = {
        // The standard check values over "123456789".
        {"CRC-32", crc::Crc32(), check, 0xCBF43926u},
        {"CRC-32/BZIP2", crc::Crc32Bzip2(), check, 0xFC891918u},
        {"CRC-16/MCRF4XX", crc::Crc16Mcrf4xx(), check, 0x6F91u},
        {"CRC-16/ARC", CrcEngine(CrcModel{16, 0x8005, 0, true, true, 0}), check, 0xBB3Du},
        {"CRC-16/CCITT-FALSE", CrcEngine(CrcModel{16, 0x1021, 0xFFFF, false, false, 0}), check, 0x29B1u},
        {"CRC-8", CrcEngine(CrcModel{8, 0x07, 0, false, false, 0}), check, 0xF4u},
        {"CRC-24/OPENPGP", CrcEngine(CrcModel{24, 0x864CFB, 0xB704CE, false, false, 0}), check, 0x21CF02u},
        {"CRC-32C", CrcEngine(CrcModel{32, 0x1EDC6F41u, 0xFFFFFFFFu, true, true, 0xFFFFFFFFu}), check, 0xE3069283u},
        // The list-page CRC: "abc", and the header of a list page without bad blocks.
        {"list page, abc", crc::Crc16Btss(), Bytes("abc"), 0x6B11u},
        {"list page, empty list", crc::Crc16Btss(), {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00}, 0xF734u},
        // The reserved-area table CRC over an erased sector: its low byte is 0x96.
        {"erased sector", crc::Crc16Mcrf4xx(), std::vector<uint8_t>(512, 0xFF), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t got = c.engine.Compute(c.data.data(), c.data.size());
        if (std::string(c.what) == "erased sector") EXPECT_EQ(got & 0xFFu, 0x96u);
        else EXPECT_EQ(got, c.want);
        // In two pieces, the same answer.
        const size_t half = c.data.size() / 2;
        // The register is carried from one Update to the next, and the closing steps belong to
        // Finish alone; applied after each piece they would spoil the result. The nine check bytes
        // are split 4 and 5, "abc" 1 and 2, so uneven pieces are covered too.
        EXPECT_EQ(c.engine.Finish(c.engine.Update(c.engine.Update(c.engine.Begin(), c.data.data(), half),
                                                  c.data.data() + half, c.data.size() - half)),
                  got);
    }
}

// The last four bytes are read as a big-endian number and xored onto the CRC of what precedes
// them. With four bytes in all, the CRC-32/BZIP2 of nothing is 0, so 12 34 56 78 gives 0x12345678.
// It follows that data ending in its own CRC, high byte first, gives 0.
TEST(Crc, TablePageCrc) {
    const std::vector<uint8_t> abc = Bytes("abcdefgh");
    EXPECT_EQ(calc_crc(abc.data(), 8), 0x582A5423u);
    const uint8_t four[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(calc_crc(four, 4), 0x12345678u);
    // The CRC-32/BZIP2 of all but the last four bytes, xored with them.
    const std::vector<uint8_t> d = Bytes("123456789\x01\x02\x03\x04");
    EXPECT_EQ(calc_crc(d.data(), static_cast<uint32_t>(d.size())), 0xFC891918u ^ 0x01020304u);
}

// ---------------------------------------------------------------- byte fields

TEST(ByteFields, LayoutAndRoundTrip) {
    struct Case {
        const char* what;
        void (*put)(uint8_t*, size_t, uint32_t);
        uint32_t (*get)(const uint8_t*, size_t);
        uint32_t value;
        std::vector<uint8_t> bytes;  // at offset 1, the bytes around untouched
    };
    const Case cases[] = {
        {"LE16", PutLE16, GetLE16, 0xA1B2, {0xB2, 0xA1}},
        {"LE24", PutLE24, GetLE24, 0xA1B2C3, {0xC3, 0xB2, 0xA1}},
        {"LE32", PutLE32, GetLE32, 0xA1B2C3D4, {0xD4, 0xC3, 0xB2, 0xA1}},
        {"BE16", PutBE16, GetBE16, 0xA1B2, {0xA1, 0xB2}},
        {"BE24", PutBE24, GetBE24, 0xA1B2C3, {0xA1, 0xB2, 0xC3}},
        {"BE32", PutBE32, GetBE32, 0xA1B2C3D4, {0xA1, 0xB2, 0xC3, 0xD4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One guard byte before the field, up to four field bytes, one guard byte after. The
        // guards hold 0x5A, so a put that starts too early or writes one byte too many shows up.
        uint8_t buf[6];
        std::memset(buf, 0x5A, sizeof buf);
        // The comparison yields 1 or 0, so fields below 32 bits get extra high bits: LE24 is
        // handed 0xEEA1B2C3 and LE16 0xEE00A1B2. The 32-bit rows get their plain value, as they
        // have no bits to spare.
        c.put(buf, 1, c.value | 0xEE000000u * (c.bytes.size() < 4));  // bits above the field are dropped
        EXPECT_EQ(std::vector<uint8_t>(buf + 1, buf + 1 + c.bytes.size()), c.bytes);
        EXPECT_EQ(buf[0], 0x5A);
        EXPECT_EQ(buf[1 + c.bytes.size()], 0x5A);
        // Reading back must give the value without the 0xEE bits. A 24-bit get that read four
        // bytes would also pick up the 0x5A guard.
        EXPECT_EQ(c.get(buf, 1), c.value);
    }
}

// ---------------------------------------------------------------- host buffers

TEST(HostBuffer, FreesItselfAlsoWhenAnErrorUnwinds) {
    TestHost host;
    {
        HostBuffer a;
        uint8_t* p = a.Alloc(&host, 8, 10, kHere, "x", HostBuffer::Fill::FF);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(p, p + 8), std::vector<uint8_t>(8, 0xFF));
        EXPECT_EQ(a.Size(), 8u);
        HostBuffer b(std::move(a));  // moved: one owner, one buffer
        EXPECT_TRUE(a.Empty());
        EXPECT_EQ(b.Data(), p);
        EXPECT_EQ(host.LiveHostBuffers(), 1);
    }
    EXPECT_EQ(host.LiveHostBuffers(), 0);

    // The error leaves the lambda while four buffers, one per socket, are held. Nothing frees them
    // by hand, so the count can return to 0 only through the destructor of SocketBuffers during
    // unwinding.
    EXPECT_EQ(Raised([&] {
                  SocketBuffers four;
                  four.Alloc(&host, 16, 11, kHere, "x", HostBuffer::Fill::Zero);
                  EXPECT_EQ(host.LiveHostBuffers(), 4);
                  host.ErrorRaise(ALGERR_GENERAL, 12, kHere, "in the middle");
              }).Text(),
              "in the middle");
    EXPECT_EQ(host.LiveHostBuffers(), 0);

    HostBuffer kept;
    uint8_t* d = kept.Alloc(&host, 4, 13, kHere, "x");
    // Detach empties the owner without freeing: the live count stays at 1 after it, and the test
    // has to return the memory to the host itself.
    EXPECT_EQ(kept.Detach(), d);  // the caller owns it now
    EXPECT_TRUE(kept.Empty());
    EXPECT_EQ(host.LiveHostBuffers(), 1);
    host.MemFree(d);
}

TEST(HostBuffer, ARefusalRaisesWithTheCallersTextOrAnswersEmpty) {
    // SocketBuffers makes one allocation per socket, so refusing calls 1 to 4 in turn covers each
    // position. With the third refused, the two buffers already granted must be given back before
    // the error is raised.
    for (unsigned refused = 1; refused <= 4; ++refused) {
        SCOPED_TRACE(testing::Message() << "refused call " << refused);
        TestHost host;
        host.memAllocRefuseAt = refused;
        SocketBuffers four;
        EXPECT_TRUE(RaisesError([&] { four.Alloc(&host, 32, 77, kHere, "Unable to allocate map memory"); },
                                ALGERR_GENERAL, 77, kHere, "Unable to allocate map memory"));
        EXPECT_EQ(host.LiveHostBuffers(), 0);
        EXPECT_FALSE(four.Held());

        // A second host starts its call count afresh, while the same SocketBuffers object is used
        // again, which shows that a failed Alloc leaves it empty and usable.
        TestHost host2;
        host2.memAllocRefuseAt = refused;
        EXPECT_FALSE(four.TryAlloc(&host2, 32));  // all or none
        EXPECT_EQ(host2.LiveHostBuffers(), 0);
        EXPECT_TRUE(four.TryAlloc(&host2, 32));  // the next calls are granted
        EXPECT_TRUE(four.Held());
        EXPECT_EQ(host2.LiveHostBuffers(), 4);
        // Needed before the end of the loop body: host2 is declared after four and so is destroyed
        // first. Buffers still held then would be returned to a host that no longer exists.
        four.Free();
        EXPECT_EQ(host2.LiveHostBuffers(), 0);
    }
    TestHost host;
    host.memAllocRefuseAt = 1;
    HostBuffer one;
    EXPECT_EQ(one.TryAlloc(&host, 8), nullptr);
    EXPECT_TRUE(one.Empty());
}

// ---------------------------------------------------------------- socket failures

TEST(SocketFailPost, LineReportAndAnswer) {
    // The result is the reverse of the host's answer: 1 from the host means go on and gives 0,
    // while 0 means stop and gives 1.
    struct Case {
        const char* what;
        FailLine where;
        int op;
        uint32_t address;
        uint16_t expected;
        int hostAnswer;
        int want;
    };
    // clang-format off
    const Case cases[] = {
        {"usual report, host goes on", FailLine::EventLog, AlgorithmTypes::DEV_OP_READ, 0, 1, 1, 0},
        {"usual report, host stops", FailLine::EventLog, AlgorithmTypes::DEV_OP_READ, 0, 1, 0, 1},
        {"debug console, own op and address", FailLine::DebugConsole, AlgorithmTypes::DEV_OP_BADBLOCK, 0x1234, 7, 1,
         0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        host.failAnswer = c.hostAnswer;
        (void)ose::DebugConsoleTake();
        // The socket is passed as an index and reported as a mask, so index 2 becomes 0x4. The
        // text is formatted beforehand and goes to one of the two outputs unchanged, including its
        // trailing blank and newline.
        EXPECT_EQ(SocketFailPost(&host, 2, FormatText("Not enough blocks on DUT%d \n", 2), c.where, c.op, c.address,
                                 c.expected),
                  c.want);
        ASSERT_EQ(host.failReports.size(), 1u);
        EXPECT_EQ(host.failReports[0], (TestHost::FailReport{c.op, 0x4, c.address, c.expected}));
        // Taking the text also empties the console. The take before the post, with its result
        // dropped, removes leftovers of earlier tests that would otherwise break the comparison.
        const std::string console = ose::DebugConsoleTake();
        if (c.where == FailLine::EventLog) {
            EXPECT_EQ(host.evtlog, std::vector<std::string>{"Not enough blocks on DUT2 \n"});
            EXPECT_EQ(console, "");
        } else {
            EXPECT_TRUE(host.evtlog.empty());
            EXPECT_EQ(console, "Not enough blocks on DUT2 \n");
        }
    }
    // The defaults are SocketFailReport(DEV_OP_READ, 1 << s, 0, 1).
    TestHost host;
    SocketFailPost(&host, 0, "x");
    EXPECT_EQ(host.failReports.at(0), (TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 0x1, 0, 1}));
}

// ---------------------------------------------------------------- special mark table

// Builds the table on a skip scheme of the given bus and page size; answers
// the entries (empty when nothing is kept).
struct MarkKit {
    // Declared before the table so that it is destroyed after it: the table's buffer belongs to
    // this kit's host, which must still exist when the buffer is freed.
    SchemeKit kit;
    SpecialMarkTable table;
    MarkKit(uint8_t wordBits, uint32_t mainBytes) : kit(GeometryFor(wordBits, mainBytes)) {}
    // Static because it runs in the constructor's initializer list, before the kit exists.
    static Geometry GeometryFor(uint8_t wordBits, uint32_t mainBytes) {
        Geometry g;
        g.dev_blocks = 8;
        g.image_blocks = 8;
        g.pages_per_blk = 2;
        g.blk_bad_max = 2;
        g.word_bits = wordBits;
        // The geometry counts the page in bus words, not bytes: 2048 main bytes are 2048 words on
        // x8 and 1024 words on x16.
        g.page_size = mainBytes / (wordBits / 8u);
        g.spare_words = 16;
        return g;
    }
    // Builds a scheme first, since the table takes its bus width, page size and parameters through
    // it. Parameters must therefore be set in the host before this call.
    std::vector<uint16_t> Build(const SpecialMarkTable::Rule& rule) {
        BadBlockMgr& s = kit.Build(1);
        table.Build(s, rule, 300, kHere);
        if (!table.Has()) return {};
        return std::vector<uint16_t>(table.Get(), table.Get() + table.Length());
    }
};

// The table with code `code` at `marked` and the end code at n - 1.
std::vector<uint16_t> Table(uint32_t n, std::vector<uint32_t> marked, uint16_t code) {
    // Entries left at 0 are skipped positions and 15 ends the table. The marks are written last
    // and without a range check, so an index must stay below n - 1 or it overwrites the end code.
    std::vector<uint16_t> t(n, 0);
    t[n - 1] = 15;
    for (uint32_t i : marked) t[i] = code;
    return t;
}

// By default entry 0 is checked, and entry 5 joins it on 512-byte pages or in the ungated form.
// The code is 3 on x8. On x16 it is 1, unless the masks are read and select 3 (value 1) or 5
// (value 2).
TEST(SpecialMarkTable, TheRuleByBusPageSizeAndParameters) {
    struct Case {
        const char* what;
        uint8_t bits;
        uint32_t mainBytes;
        // In the gated form the offset counts when "Special BB Mark Valid" is 1; with that
        // parameter absent, offset 9 on a 512-byte page is ignored and entries 0 and 5 remain. The
        // ungated form reads the offset without asking the gate.
        bool gated;
        std::vector<std::pair<std::string, uint32_t>> params;
        std::vector<uint16_t> want;
        SpecialMarkTable::FixedMarks fixed = SpecialMarkTable::FixedMarks::ByForm;
        bool readMasks = true;
    };
    using F = SpecialMarkTable::FixedMarks;
    // clang-format off
    const Case cases[] = {
        {"x8 2048, gated, nothing set", 8, 2048, true, {}, Table(32, {0}, 3)},
        {"x8 2048, gate 1, offset 5", 8, 2048, true,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 5}}, Table(32, {0, 5}, 3)},
        {"x8 512, gate 0", 8, 512, true, {{"Bad Block Marker Offset", 9}}, Table(32, {0, 5}, 3)},
        {"x16 2048, gate 1, offset 1, masks 2", 16, 2048, true,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 1}, {"Bad Block Mark Masks", 2}},
         Table(32, {0, 1}, 5)},
        {"x16 2048, gate 1, offset 2, masks 1", 16, 2048, true,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 1}},
         Table(32, {0, 2}, 3)},
        {"x16 512, gate 1, masks 1: entry 5 rewritten too", 16, 512, true,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 1}},
         Table(32, {0, 5, 7}, 3)},
        {"x16, gate 0, masks 2: masks not used", 16, 2048, true, {{"Bad Block Mark Masks", 2}}, Table(32, {0}, 1)},
        {"x16, gate 1, masks 7: gated form keeps 1", 16, 2048, true,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 7}},
         Table(32, {0, 3}, 1)},
        {"x16, masks not read", 16, 2048, true,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 2}},
         Table(32, {0, 3}, 1), F::ByForm, false},
        {"ungated x16, offset 3, masks 0", 16, 2048, false, {{"Bad Block Marker Offset", 3}}, Table(32, {0, 3, 5}, 1)},
        {"ungated x8, offset 30 (the last free entry)", 8, 2048, false, {{"Bad Block Marker Offset", 30}},
         Table(32, {0, 5, 30}, 3)},
        {"x8 512, entry 5 in place of entry 0", 8, 512, true, {}, Table(32, {5}, 3), F::FiveInsteadOnSmall},
        {"x8 2048, entry 5 in place of 0 only on small pages", 8, 2048, true, {}, Table(32, {0}, 3),
         F::FiveInsteadOnSmall},
        {"x8 512, entry 0 only", 8, 512, true, {}, Table(32, {0}, 3), F::ZeroOnly},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkKit m(c.bits, c.mainBytes);
        for (const auto& kv : c.params) m.kit.Host().values[kv.first] = kv.second;
        SpecialMarkTable::Rule rule;
        rule.gated = c.gated;
        rule.fixed = c.fixed;
        rule.readMasks = c.readMasks;
        EXPECT_EQ(m.Build(rule), c.want);
        EXPECT_EQ(m.table.Has(), 1);
    }
}

// The last entry holds the end code, so in a table of 32 the offset 31 is refused while 30 still
// fits. The ungated form is also stricter than the gated one: it refuses unknown masks and a
// missing offset, where the gated form falls back to its defaults.
TEST(SpecialMarkTable, RefusalsKeepNoTable) {
    struct Case {
        const char* what;
        uint8_t bits;
        bool gated;
        std::vector<std::pair<std::string, uint32_t>> params;
        int code;
        std::string text;
        // A length of 1 leaves no room for a check entry besides the end code, and is refused with
        // the same text as a failed allocation.
        uint32_t length = 32;
        unsigned refuseAlloc = 0;  // MemAlloc calls after the scheme's own
    };
    // clang-format off
    const Case cases[] = {
        {"gated, offset N - 1", 8, true, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 31}}, 553,
         "Invalid setting for \"Bad Block Marker Offset\""},
        {"ungated, offset far out", 16, false, {{"Bad Block Marker Offset", 0xFFFFFFFFu}}, 553,
         "Invalid setting for \"Bad Block Marker Offset\""},
        {"ungated x16, masks 3", 16, false, {{"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 3}}, 553,
         "Invalid setting for \"Bad Block Mark Masks\""},
        {"ungated without the offset", 8, false, {}, 553, "Missing parameter: Bad Block Marker Offset"},
        {"no memory for the table", 8, true, {}, 553, "No enough memory for the special bad block mark table", 32, 1},
        {"a table of one entry", 8, true, {}, 553, "No enough memory for the special bad block mark table", 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkKit m(c.bits, 2048);
        for (const auto& kv : c.params) m.kit.Host().values[kv.first] = kv.second;
        BadBlockMgr& s = m.kit.Build(1);
        const long live = m.kit.Host().LiveHostBuffers();
        // Counted from the calls made so far, because building the scheme allocates too. Adding 1
        // refuses the table's own first request, however many the scheme needed.
        if (c.refuseAlloc != 0) m.kit.Host().memAllocRefuseAt = m.kit.Host().MemAllocCalls() + c.refuseAlloc;
        SpecialMarkTable::Rule rule;
        rule.gated = c.gated;
        rule.length = c.length;
        EXPECT_TRUE(RaisesError([&] { m.table.Build(s, rule, 300, kHere); }, c.code, 300, kHere, c.text));
        EXPECT_EQ(m.table.Has(), 0);
        EXPECT_EQ(m.table.Get(), nullptr);
        // Compared with the count taken after the scheme was built, so a refusal that comes after
        // the table's buffer was obtained must also free that buffer.
        EXPECT_EQ(m.kit.Host().LiveHostBuffers(), live);
    }
}

TEST(SpecialMarkTable, BuiltOnceAndChecked) {
    MarkKit m(8, 2048);
    m.kit.Host().values = {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 4}};
    SpecialMarkTable::Rule rule;
    EXPECT_EQ(m.Build(rule), Table(32, {0, 4}, 3));
    // A second build keeps the first table, parameters changed or not.
    m.kit.Host().values["Bad Block Marker Offset"] = 9;
    // Calls the table directly with the existing scheme. Going through the kit's Build would
    // construct a new scheme, and the test would no longer show that the table itself keeps its
    // first content.
    m.table.Build(*m.kit.Scheme(), rule, 300, kHere);
    EXPECT_EQ(std::vector<uint16_t>(m.table.Get(), m.table.Get() + 32), Table(32, {0, 4}, 3));
    // Freed with its owner.
    const long live = m.kit.Host().LiveHostBuffers();
    m.table.Free();
    EXPECT_EQ(m.kit.Host().LiveHostBuffers(), live - 1);

    // A valid table has at least one check code, 1 to 6, before its end code 15, and the end code
    // lies inside the length. What follows the end is not examined: in 6, 15, 9 the 9 does no
    // harm, and in 15, 1, 1 the checks come too late to count.
    struct Check {
        const char* what;
        std::vector<uint16_t> t;
        bool valid;
    };
    const Check checks[] = {
        {"a check entry and the end", {0, 3, 15}, true},
        {"OR codes count as checks", {6, 15, 9}, true},
        {"no end code inside", {1, 3, 0}, false},
        {"only skips", {0, 0, 15}, false},
        {"end first", {15, 1, 1}, false},
        {"a code above 6", {1, 7, 15}, false},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SpecialMarkTable::Valid(c.t.data(), static_cast<uint32_t>(c.t.size())), c.valid);
        // A new table for each row, so that Has answers for this row's Adopt alone.
        SpecialMarkTable fixed;
        if (c.valid) {
            fixed.Adopt(&m.kit.Host(), c.t.data(), static_cast<uint32_t>(c.t.size()), 301, kHere);
            EXPECT_EQ(fixed.Has(), 1);
            EXPECT_EQ(std::vector<uint16_t>(fixed.Get(), fixed.Get() + c.t.size()), c.t);
        } else {
            EXPECT_TRUE(RaisesError([&] { fixed.Adopt(&m.kit.Host(), c.t.data(), 3, 301, kHere); }, ALGERR_ASSERT, 301,
                                    kHere, "assert failed: special bad block mark table"));
            EXPECT_EQ(fixed.Has(), 0);
        }
    }
}

// ---------------------------------------------------------------- base helpers

// The protected helpers, reached through a class of the test's own.
class Probe : public BBMgr_Skip {
public:
    explicit Probe(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    // Handed to BuildWith as the factory. The tests cast the resulting scheme down to Probe, which
    // is valid just because this function constructed it; a scheme from the kit's plain Build must
    // not be cast that way.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<Probe>(p); }
    using BadBlockMgr::BadBlockLimitCheck;
    using BadBlockMgr::SkipBlockCount;
};

// Sixteen blocks of which four may be bad, which leaves twelve that a skip scheme can count on.
Geometry Small() {
    Geometry g;
    g.dev_blocks = 16;
    g.image_blocks = 16;
    g.blk_bad_max = 4;
    return g;
}

TEST(GoodBlockWalk, UpAndDownBounded) {
    SchemeKit kit(Small());
    BadBlockMgr& s = kit.Build(1);
    // One byte per block, with bit s set when the block is bad on socket s. Block 15 holds 0x3 and
    // is therefore bad on sockets 0 and 1.
    std::vector<uint8_t> info(16, 0);
    info[0] = 0x1;  // socket 0: 0, 1, 14, 15 bad
    info[1] = 0x1;
    info[14] = 0x1;
    info[15] = 0x3;  // socket 1: 15 bad
    kit.PowerUp(info);
    const uint32_t none = BadBlockMgr::kNoBlock;
    // The index counts good blocks from 0, starting with the start block itself. The upper bound
    // is exclusive and the lower one inclusive. Socket 0 has the twelve good blocks 2 to 13, so
    // going up index 11 gives 13 and index 12 finds nothing; going down, the walk has to end after
    // block 0 without wrapping around.
    struct Case {
        const char* what;
        bool up;
        int socket;
        uint32_t start, index, bound;  // bound: end (up) or lowest (down)
        uint32_t want;
    };
    const Case cases[] = {
        {"up: first good past bad 0 and 1", true, 0, 0, 0, 16, 2},
        {"up: third good", true, 0, 0, 2, 16, 4},
        {"up: the last good one", true, 0, 0, 11, 16, 13},
        {"up: none left", true, 0, 0, 12, 16, none},
        {"up: bounded by end", true, 2, 3, 2, 5, none},
        {"up: start at end", true, 2, 16, 0, 16, none},
        {"down: from the top past 15 and 14", false, 0, 15, 0, 0, 13},
        {"down: second from the top, socket 1", false, 1, 15, 1, 0, 13},
        {"down: down to block 0", false, 2, 15, 15, 0, 0},
        {"down: none left", false, 0, 15, 12, 0, none},
        {"down: down to lowest", false, 0, 3, 1, 2, 2},
        {"down: bounded by lowest", false, 0, 3, 2, 2, none},
        {"down: start below lowest", false, 2, 1, 0, 2, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t got = c.up ? s.GoodBlockUp(c.socket, c.start, c.index, c.bound)
                                  : s.GoodBlockDown(c.socket, c.start, c.index, c.bound);
        EXPECT_EQ(got, c.want);
    }
    EXPECT_TRUE(s.IsListedBad(1, 15));
    EXPECT_FALSE(s.IsListedBad(1, 14));
    // There are four sockets, 0 to 3, so socket 4 is out of range and answers false, although
    // block 15 is bad on two of the real ones.
    EXPECT_FALSE(s.IsListedBad(4, 15));
}

TEST(BadBlockLimitCheck, ReportsEachSocketOverTheLimit) {
    struct Case {
        const char* what;
        int answer;
        // With nullptr the built-in text is used. A custom format receives the count, the socket
        // number and the limit in that order. The number printed is 4 minus the index, so index 0
        // appears as 4 and index 2 as 2.
        const char* format;
        std::vector<std::string> lines;
        int want;
    };
    // clang-format off
    const Case cases[] = {
        {"host goes on", 1, nullptr,
         {"Found too many bad blocks: 3, on DUT4, max allowed is 2 \n",
          "Found too many bad blocks: 4, on DUT2, max allowed is 2 \n"},
         0},
        {"host stops", 0, nullptr,
         {"Found too many bad blocks: 3, on DUT4, max allowed is 2 \n",
          "Found too many bad blocks: 4, on DUT2, max allowed is 2 \n"},
         1},
        {"own text", 1, "%d bad on SKT %d (limit %d)", {"3 bad on SKT 4 (limit 2)", "4 bad on SKT 2 (limit 2)"}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(Small());
        Probe& p = static_cast<Probe&>(kit.BuildWith(&Probe::Construct));
        std::vector<uint8_t> info(16, 0);
        for (uint32_t b : {3u, 5u, 7u}) info[b] |= 0x1;      // socket 0: 3
        for (uint32_t b : {2u, 4u, 6u, 8u}) info[b] |= 0x4;  // socket 2: 4
        // Two bad blocks equal the limit of 2 and must not be reported; a socket fails from the
        // third one on.
        info[9] |= 0x2;                                      // socket 1: 2, at the limit
        kit.PowerUp(info);
        // The power-up may leave entries of its own, so the records are emptied to hold just what
        // the check adds.
        kit.Host().evtlog.clear();
        kit.Host().failReports.clear();
        kit.Host().failAnswer = c.answer;
        // Without counts the check uses the scheme's own lists from the power-up. Both sockets are
        // reported even when the host answers stop to the first, and the result is given after
        // that.
        EXPECT_EQ(p.BadBlockLimitCheck(2, nullptr, c.format), c.want);
        EXPECT_EQ(kit.Host().evtlog, c.lines);
        EXPECT_EQ(kit.Host().failReports,
                  (std::vector<TestHost::FailReport>{{AlgorithmTypes::DEV_OP_READ, 0x1, 0, 1},
                                                     {AlgorithmTypes::DEV_OP_READ, 0x4, 0, 1}}));
    }
    // The caller's own counts.
    SchemeKit kit(Small());
    Probe& p = static_cast<Probe&>(kit.BuildWith(&Probe::Construct));
    // Counts passed in replace the scheme's lists, so no power-up is needed here. Socket 3 has 9
    // against a limit of 8 and is reported with mask 0x8.
    const uint32_t counts[4] = {0, 0, 0, 9};
    EXPECT_EQ(p.BadBlockLimitCheck(8, counts), 0);
    EXPECT_EQ(kit.Host().failReports.back(), (TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 0x8, 0, 1}));
}

// The usable blocks are the device's less the allowed bad ones, 16 - 4 = 12. An image of 10 blocks
// stays at 10, one of 16 is cut to 12, and one of exactly 12 fits.
TEST(SkipBlockCount, SmallerOfImageAndUsableBlocks) {
    struct Case {
        uint32_t dev, image, badMax, want;
    };
    for (const Case& c : {Case{16, 10, 4, 10}, Case{16, 16, 4, 12}, Case{16, 12, 4, 12}}) {
        Geometry g = Small();
        g.dev_blocks = c.dev;
        g.image_blocks = c.image;
        g.blk_bad_max = c.badMax;
        SchemeKit kit(g);
        Probe& p = static_cast<Probe&>(kit.BuildWith(&Probe::Construct));
        EXPECT_EQ(p.SkipBlockCount(), c.want) << c.image;
        EXPECT_EQ(p.NumBlocksProgGet(), c.want);
    }
}

// The value 7 is accepted with 7 as the lower bound, so that bound is inclusive; the ranges 8 to 9
// and 0 to 6 refuse it from either side. An optional last argument replaces the standard text for
// a value outside the range.
TEST(SFValueGetRequired, AbsentOrOutsideTheRange) {
    SchemeKit kit(Small());
    BadBlockMgr& s = kit.Build(1);
    kit.Host().values["Some Blocks"] = 7;
    EXPECT_EQ(s.SFValueGetRequired("Some Blocks", 7, 9, 400, kHere), 7u);
    EXPECT_TRUE(RaisesError([&] { s.SFValueGetRequired("Other Blocks", 0, 9, 401, kHere); }, ALGERR_GENERAL, 401, kHere,
                            "Missing parameter: Other Blocks"));
    EXPECT_TRUE(RaisesError([&] { s.SFValueGetRequired("Some Blocks", 8, 9, 402, kHere); }, ALGERR_GENERAL, 402, kHere,
                            "Invalid setting for \"Some Blocks\""));
    EXPECT_TRUE(RaisesError([&] { s.SFValueGetRequired("Some Blocks", 0, 6, 403, kHere, "Too many blocks"); },
                            ALGERR_GENERAL, 403, kHere, "Too many blocks"));
}

// ---------------------------------------------------------------- sector layout

TEST(NfcSectors, IndexMapOfAPage) {
    // A sectored page stores 512 main bytes and 16 spare bytes per sector, while the plain page
    // has all main bytes first. Index 1055 is sector 1, byte 527, so it is spare byte 15 of that
    // sector and lands at 2048 + 16 + 15 = 2079. Indexes past the last sector stay as they are,
    // such as 528 with 512 main bytes.
    struct Case {
        uint32_t main, sectored, page;
    };
    // clang-format off
    const Case cases[] = {
        {2048, 0, 0},       {2048, 511, 511},   {2048, 512, 2048},  {2048, 527, 2063},
        {2048, 528, 512},   {2048, 1055, 2079}, {2048, 1583, 2095}, {2048, 1567, 1535}, {2048, 2111, 2111},
        {2048, 1584, 1536}, {512, 527, 527},    {512, 528, 528},    {4096, 8 * 528, 8 * 528},
        {4096, 7 * 528 + 512, 4096 + 7 * 16},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(NfcSectorToPage(c.main, c.sectored), c.page) << c.main << " " << c.sectored;
        EXPECT_EQ(NfcPageToSector(c.main, c.page), c.sectored) << c.main << " " << c.page;
    }
    // The whole page moves and comes back.
    std::vector<uint8_t> page(2112), sectors(2112), back(2112);
    // The i / 256 term keeps the pattern from repeating every 256 bytes. Without it all four
    // sectors would hold the same main bytes, and a swap of sectors would go unnoticed.
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 13 + i / 256);
    NfcPageToSectors(page.data(), sectors.data(), 2048, 2112);
    EXPECT_EQ(sectors[528 + 512], page[2048 + 16]);  // sector 1's first spare byte
    EXPECT_EQ(sectors[528], page[512]);
    NfcSectorsToPage(sectors.data(), back.data(), 2048, 2112);
    EXPECT_EQ(back, page);
}

}  // namespace
