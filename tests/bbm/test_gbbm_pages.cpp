// The generated GBBM pages byte by byte: headers and their partners, block
// maps and their limits, the partition and EPIA pages, the spare layouts
// and the 16-bit byte order.
#include <gtest/gtest.h>

#include "bbm/gbbm/GbbmPia.h"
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

// Each 512-byte map sector opens with these four bytes, also when it lists no bad block. With
// 4-byte entries behind them a sector holds (512 - 4) / 4 = 127 entries, the limit the map tests
// probe.
const std::vector<uint8_t> kMarker = {0xFE, 0xFC, 0x01, 0x00};

// Low byte first, so 2003 = 0x07D3 becomes D3 07.
std::vector<uint8_t> Le16(uint32_t v) { return Bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF)}); }
std::vector<uint8_t> Le32(uint32_t v) {
    return Bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
                  static_cast<int>(v >> 24)});
}
// The expected first 20 bytes of a lock page: 8 of signature, the bytes 1 and 0, the partner's
// block number low byte first, then 8 zeros. This is the order before any 16-bit byte exchange.
std::vector<uint8_t> Header(const char* sig, uint32_t partner) {
    return Cat(Cat(Cat(Text(sig), Bytes({1, 0})), Le16(partner)), Filled(8, 0));
}
// Recomputes the three code bytes from the generated page itself, so a spare check ties the code
// to the data beside it instead of to fixed numbers.
std::vector<uint8_t> Code(const uint8_t* sector, bool invert) {
    uint8_t c[3];
    EccGen3(sector, invert, c);
    return Bytes(c, 3);
}

// The device's own numbers on a 2,048-block device with a small image:
// 2,048-word pages of an 8-bit bus, two pages a block.
Geometry Large(uint32_t imageBlocks) { return Geometry{2048, imageBlocks, 2, 40, 2048, 64, 8}; }
// One page a block and 512-byte pages on the 8-bit bus, so a page's spare starts at byte 512 of
// its buffer and a page has room for a single map sector.
Geometry Small(uint32_t imageBlocks) { return Geometry{2048, imageBlocks, 1, 40, 512, 16, 8}; }

// ---------------------------------------------------------------- headers

TEST(GbbmPages, HeadersNameTheirPartnersPerSocket) {
    struct Case {
        uint32_t id;
        int kind;
        const char* sig;
        // The reserve is blocks 2000 to 2047. Socket 1 lacks block 2001, so partners counted up
        // from 2000 move on by one, such as 2001 to 2002 or 2003 to 2004. Partners counted down
        // from 2047 are untouched and stay equal on both sockets.
        uint32_t partner0, partner1;  // socket 0 (no bad blocks), socket 1 (block 2001 bad)
    };
    // clang-format off
    const Case cases[] = {
        {kGbbm2, kULock, "ULOCKPCH", 2001, 2002},   {kGbbm2, kLock, "LOCKPCHD", 2047, 2047},
        {kSmd, kULock, "ULOCKPCH", 2003, 2004},     {kSmd, kULock2, "ULOCKPCH", 2002, 2003},
        {kSmd, kLock, "LOCKPCHD", 2046, 2046},      {kPia, kULock, "ULOCKPCH", 2003, 2004},
        {kPia, kLock, "LOCKPCHD", 2047, 2047},      {kXsr, kLock, "LOCKPCHD", 2046, 2046},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " kind " << c.kind);
        SchemeKit kit(Small(c.id == kXsr ? 2048 : 52));
        // The job's parameters go to the host before Build, and the page buffers are read only
        // after PowerUp, which takes the bad-block list the pages depend on. The other tests keep
        // the same order.
        SetJob(kit, c.id, {0, 100, 2000, 48});
        kit.Build(c.id);
        // The second number of a pair is a socket mask: 2 is bit 1, so block 2001 is bad on socket
        // 1 alone.
        kit.PowerUp(Bad(2048, {{2001, 2}}));
        const GbbmCore& s = Core(kit);
        // Reads one byte past the 20-byte header, to show that the page stays blank right after
        // it.
        EXPECT_EQ(Bytes(s.KindBuffer(c.kind, 0), 21), Cat(Header(c.sig, c.partner0), Bytes({0xFF})));
        EXPECT_EQ(Bytes(s.KindBuffer(c.kind, 1), 20), Header(c.sig, c.partner1));
    }
}

TEST(GbbmPages, SixteenBitPagesInTheDeviceByteOrderAndTheSameAtEveryPowerUp) {
    // 512 words of a 16-bit bus; the host's byte order 0 exchanges the two
    // bytes of every 16-bit unit, 1 leaves them.
    for (int native : {0, 1}) {
        SCOPED_TRACE(native);
        SchemeKit kit(Geometry{2048, 52, 1, 40, 512, 16, 16});
        kit.Host().nativeByteOrder = native;
        SetJob(kit, kSmd, {0, 100, 2000, 48});
        kit.Build(kSmd);
        kit.PowerUp(Bad(2048, {}));
        const GbbmCore& s = Core(kit);
        // 512 words of two bytes are 1,024 main bytes, and 16 spare words add 32. The copy is kept
        // to compare with the buffer after the second power-up.
        const std::vector<uint8_t> first = Bytes(s.KindBuffer(kULock, 0), 1056);
        // In the exchanged form each pair is turned round: "UL" becomes "LU", the bytes 1, 0
        // become 0, 1, and the partner 2003, stored as D3 07, becomes 07 D3. The trailing zeros
        // look the same either way.
        const std::vector<uint8_t> want =
            native ? Header("ULOCKPCH", 2003) : Cat(Cat(Text("LUCOPKHC"), Bytes({0, 1, 0x07, 0xD3})), Filled(8, 0));
        EXPECT_EQ(Bytes(first.data(), 20), want);
        // Spare: 0xFE at bytes 5 and 21 (4 and 20 once exchanged).
        std::vector<uint8_t> spare = Filled(32, 0xFF);
        spare[native ? 5 : 4] = 0xFE;
        spare[native ? 21 : 20] = 0xFE;
        EXPECT_EQ(Bytes(first.data() + 1024, 32), spare);
        // Powers up the same scheme object again. Exchanging bytes that were already exchanged
        // would restore the plain order, so pages must be rebuilt, not swapped once more in place;
        // the comparison below catches that for byte order 0.
        kit.PowerUp(Bad(2048, {}));
        EXPECT_EQ(Bytes(s.KindBuffer(kULock, 0), 1056), first) << "second power-up";
    }
    // GBBM2_UPCB: the small-page spare in bytes 0-15 of the 32-byte spare.
    SchemeKit kit(Geometry{2048, 52, 4, 40, 512, 16, 16});
    SetJob(kit, kGbbm2Upcb, {0, 100, 2000, 48});
    kit.Build(kGbbm2Upcb);
    kit.PowerUp(Bad(2048, {}));
    const uint8_t* lock = Core(kit).KindBuffer(kLock, 0);
    const std::vector<uint8_t> spare = Cat(Cat(Cat(Bytes({0xFC, 0x1F, 0x00, 0xFE, 0xFF, 0xFF}), Code(lock, false)),
                                               Bytes({0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})),
                                           Filled(16, 0xFF));
    EXPECT_EQ(Bytes(lock + 1024, 32), spare);  // (2,048 - 1) x 4 = 0x1FFC
}

// ---------------------------------------------------------------- maps

TEST(GbbmPages, MapsUpToTheirLimits) {
    // One bad-block run on socket 0 and the map it must produce. The run's place relative to the
    // unlocked area's start decides the map: blocks 200 to 326 are unlocked when that area starts
    // at 100 and locked when it starts at 400.
    struct Case {
        const char* what;
        uint32_t id;
        Geometry g;
        Areas a;
        uint32_t first, count;  // bad blocks first .. first + count - 1 on socket 0
        int kind;
        uint32_t rep0;                    // replacement of the first bad block
        int step;                         // replacements go up (+1) or down (-1)
        std::vector<uint32_t> perSector;  // entries in each map sector; empty: the socket fails
    };
    // Unlocked replacements climb from the reserve's start plus 2 (1848 + 2 = 1850) in the 2.0
    // rows and plus 4 (1748 + 4 = 1752) in the 2.2 row. Locked ones descend from 2046 in the 2.0
    // row, and from 2045 in the 2.2 and PIA rows. On large pages 2.2 spills into a second sector,
    // and 255 blocks, one more than two full sectors, fail; the 2.0 and PIA rows already fail at
    // 128.
    const Case cases[] = {
        {"2.0, none", kGbbm2, Small(204), {0, 100, 1848, 200}, 0, 0, kUbmp, 0, 0, {0}},
        {"2.0, 127 unlocked", kGbbm2, Small(204), {0, 100, 1848, 200}, 200, 127, kUbmp, 1850, 1, {127}},
        {"2.0, 127 locked", kGbbm2, Small(204), {0, 400, 1848, 200}, 200, 127, kLbmp, 2046, -1, {127}},
        {"2.0, 128", kGbbm2, Small(204), {0, 100, 1848, 200}, 200, 128, kUbmp, 0, 0, {}},
        {"2.2, none", kSmd, Large(304), {0, 400, 1748, 300}, 0, 0, kLbmp, 0, 0, {0, 0, 0, 0}},
        {"2.2, 127", kSmd, Large(304), {0, 400, 1748, 300}, 100, 127, kLbmp, 2045, -1, {127, 0, 0, 0}},
        {"2.2, 200 = 127 + 73", kSmd, Large(304), {0, 400, 1748, 300}, 100, 200, kLbmp, 2045, -1, {127, 73, 0, 0}},
        {"2.2, 200 unlocked", kSmd, Large(304), {0, 100, 1748, 300}, 100, 200, kUbmp, 1752, 1, {127, 73, 0, 0}},
        {"2.2, 255", kSmd, Large(304), {0, 400, 1748, 300}, 100, 255, kLbmp, 0, 0, {}},
        // 512-word pages keep map sector 0 alone.
        {"2.2 on 512-word pages, 127", kSmd, Small(304), {0, 400, 1748, 300}, 100, 127, kLbmp, 2045, -1, {127}},
        {"2.2 on 512-word pages, 128", kSmd, Small(304), {0, 400, 1748, 300}, 100, 128, kLbmp, 0, 0, {}},
        {"PIA, 127", kPia, Large(304), {0, 400, 1748, 300}, 100, 127, kLbmp, 2045, -1, {127}},
        {"PIA, 128", kPia, Large(304), {0, 400, 1748, 300}, 100, 128, kLbmp, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(c.g);
        SetJob(kit, c.id, c.a);
        kit.Build(c.id);
        kit.PowerUp(Bad(2048, BadRun(c.first, c.count, 0x1)));
        const GbbmCore& s = Core(kit);
        if (c.perSector.empty()) {
            // A map that overflows is reported once, for socket 0 only (mask 0x1); the log text
            // counts sockets from one and so says DUT1.
            ASSERT_EQ(kit.Host().failReports.size(), 1u);
            const bbmtest::TestHost::FailReport want{AlgorithmTypes::DEV_OP_READ, 0x1, 0, 1};
            EXPECT_EQ(kit.Host().failReports[0], want);
            EXPECT_NE(
                Log(kit.Host()).find("Map table is too small for " + std::to_string(c.count) + " blocks on DUT1 \n"),
                std::string::npos)
                << Log(kit.Host());
            // Nothing built for that socket.
            EXPECT_EQ(Bytes(s.KindBuffer(kULock, 0), 8), Filled(8, 0xFF));
            continue;
        }
        EXPECT_TRUE(kit.Host().failReports.empty());
        // Runs on across the sectors instead of restarting. In the 127 + 73 case the second sector
        // therefore opens with bad block 100 + 127 = 227 and replacement 2045 - 127 = 1918.
        uint32_t n = 0;
        for (size_t j = 0; j < c.perSector.size(); ++j) {
            std::vector<uint8_t> want = kMarker;
            for (uint32_t i = 0; i < c.perSector[j]; ++i, ++n)
                want = Cat(want, Entry(c.first + n, c.rep0 + c.step * static_cast<int>(n), c.a.R));
            // Blank bytes fill the sector after the last entry; with 127 entries nothing is left
            // to fill.
            want = Cat(want, Filled(512 - want.size(), 0xFF));
            EXPECT_EQ(Bytes(s.KindBuffer(c.kind, 0) + 512 * j, 512), want) << "sector " << j;
        }
        // The other map lists nothing.
        const int other = c.kind == kUbmp ? kLbmp : kUbmp;
        // Eight bytes cover the marker and the first entry slot, which must still be blank.
        EXPECT_EQ(Bytes(s.KindBuffer(other, 0), 8), Cat(kMarker, Filled(4, 0xFF)));
    }
}

// ---------------------------------------------------------------- partition and EPIA pages

TEST(GbbmPages, PartitionPageOfVersion22) {
    struct Case {
        uint32_t n;
        std::vector<uint8_t> want;
    };
    // These 12 bytes and the 4-byte entry count make a 16-byte head. Each partition then takes
    // four 32-bit words, 16 bytes, so two entries leave 512 - 16 - 32 = 464 = 16 x 29 blank bytes.
    const std::vector<uint8_t> head = Cat(Text("XSRPARTI"), Bytes({0x00, 0x10, 0x01, 0x00}));
    std::vector<uint8_t> two = Cat(head, Le32(2));
    for (uint32_t w : {0xA1u, 0xB1u, 0xC1u, 0xD1u, 0xA2u, 0xB2u, 0xC2u, 0xFFFFFFFFu}) two = Cat(two, Le32(w));
    const Case cases[] = {
        {0, Cat(Cat(head, Le32(0)), Filled(496, 0xFF))},
        {2, Cat(two, Filled(16 * 29, 0xFF))},
    };
    for (const Case& c : cases) {
        SchemeKit kit(Small(52));
        SetJob(kit, kSmd, {0, 100, 2000, 48});
        kit.Host().values["NumOfPartEntry"] = c.n;
        // Both partitions are described even when the count is 0, so that case shows that the
        // count alone decides what is written.
        for (uint32_t p = 1; p <= 2; ++p) {
            const std::string name = "Partition " + std::to_string(p) + " ";
            kit.Host().values[name + "ID"] = 0xA0 + p;
            kit.Host().values[name + "Attribute"] = 0xB0 + p;
            kit.Host().values[name + "Start"] = 0xC0 + p;
            // The second length has all 32 bits set and must reach the page unchanged.
            kit.Host().values[name + "Length"] = p == 2 ? 0xFFFFFFFF : 0xD0 + p;
        }
        kit.Build(kSmd);
        kit.PowerUp(Bad(2048, {}));
        EXPECT_EQ(Bytes(Core(kit).KindBuffer(kPart, 0), 512), c.want) << c.n;
    }
}

TEST(GbbmPages, EpiaTextHalves) {
    // The last 48 characters of the 300-byte text differ from the first 252, so a text cut at the
    // wrong end or running past its half would show up.
    const std::string t10 = "0123456789", t252(252, 'a'), t300 = std::string(252, 'b') + std::string(48, 'c');
    struct Case {
        const char* what;
        bool present1;
        std::string text1;
        bool present2;
        std::string text2;
        std::vector<uint8_t> half1, half2;
    };
    const Case cases[] = {
        {"absent", false, "", false, "", Filled(252, 0), Filled(252, 0)},
        {"empty and 10 bytes", true, "", true, t10, Filled(252, 0), Cat(Text(t10.c_str()), Filled(242, 0))},
        {"252 and 300 bytes", true, t252, true, t300, Text(t252.c_str()), Filled(252, 'b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(Small(52));
        SetJob(kit, kSmd, {0, 100, 2000, 48});
        // An absent text is left out of the host's strings altogether, unlike an empty one; both
        // must give a half of 252 zeros.
        if (c.present1) kit.Host().strings["EPIAInf1"] = c.text1;
        if (c.present2) kit.Host().strings["EPIAInf2"] = c.text2;
        kit.Build(kSmd);
        kit.PowerUp(Bad(2048, {}));
        // Eight leading bytes and two halves of 252 fill the 512-byte page, so the second half
        // starts at 8 + 252 = 260.
        const uint8_t* page = Core(kit).KindBuffer(kEpia, 2);
        EXPECT_EQ(Bytes(page, 8), Bytes({0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));
        EXPECT_EQ(Bytes(page + 8, 252), c.half1);
        EXPECT_EQ(Bytes(page + 260, 252), c.half2);
    }
}

// ---------------------------------------------------------------- spare areas

TEST(GbbmPages, SmallPageSpare) {
    // 512 words, 8-bit, four pages a block, RBA start 2,000.
    SchemeKit kit(Geometry{2048, 52, 4, 40, 512, 16, 8});
    SetJob(kit, kGbbm2, {0, 100, 2000, 48});
    kit.Build(kGbbm2);
    // Block 50 is bad on socket 0 and lies below the unlocked start of 100, so it enters the
    // locked map. Block 2000 is bad on socket 1 and pushes that socket's first control block to
    // 2001.
    kit.PowerUp(Bad(2048, {{50, 1}, {2000, 2}}));
    const GbbmCore& s = Core(kit);
    // The address is the nominal one, also where the socket's UPCB#1 moved.
    EXPECT_EQ(s.ControlBlock(1, 0), 2001u);
    // Still 2000 x 4 = 0x1F40; an address following the move would be 2001 x 4 = 0x1F44.
    EXPECT_EQ(Bytes(s.KindBuffer(kULock, 1) + 512, 3), Bytes({0x40, 0x1F, 0x00}));
    struct Case {
        int kind;
        std::vector<uint8_t> address;  // empty: none
    };
    const Case cases[] = {
        {kULock, Bytes({0x40, 0x1F, 0x00})},  // 2,000 x 4 = 0x1F40
        {kLock, Bytes({0xFC, 0x1F, 0x00})},   // 2,047 x 4 = 0x1FFC
        {kUbmp, Bytes({0x42, 0x1F, 0x00})},   // + 2
        {kLbmp, {}},
    };
    for (const Case& c : cases) {
        const uint8_t* page = s.KindBuffer(c.kind, 0);
        // Without an address the remaining fields move to the front: 0xFE sits at spare byte 0
        // instead of 3, and 8 bytes are used instead of 11.
        std::vector<uint8_t> want =
            Cat(c.address, Cat(Cat(Bytes({0xFE, 0xFF, 0xFF}), Code(page, false)), Bytes({0, 0})));
        want = Cat(want, Filled(16 - want.size(), 0xFF));
        EXPECT_EQ(Bytes(page + 512, 16), want) << "kind " << c.kind;
    }
    // The blank page gets no spare bytes.
    EXPECT_EQ(Bytes(s.KindBuffer(kPart, 0) + 512, 16), Filled(16, 0xFF));
    // The locked map holds block 50 with its replacement 2,046.
    EXPECT_EQ(Bytes(s.KindBuffer(kLbmp, 0), 8), Cat(kMarker, Entry(50, 2046, 2000)));
}

// XSR needs an image of the whole device: 64 blocks of two 2,112-byte pages.
Geometry XsrLarge() { return Geometry{64, 64, 2, 10, 2048, 64, 8}; }

TEST(GbbmPages, LargePageSpares) {
    struct Case {
        uint32_t id;
        std::vector<int> kinds;
    };
    const Case cases[] = {{kGbbm2Upcb, {0, 1, 2, 3, 4}},
                          {kSmd, {0, 1, 2, 3, 4, 5, 6}},
                          {kPia, {0, 1, 2, 3, 4}},
                          {kXsr, {0, 1, 2, 3, 4, 5}}};
    // The eight spare bytes shared by the four schemes, with 0xFE at byte 5; code bytes, where a
    // scheme has them, start at byte 8.
    const std::vector<uint8_t> lead = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF});
    for (const Case& c : cases) {
        const bool xsr = c.id == kXsr;
        SchemeKit kit(xsr ? XsrLarge() : Large(52));
        SetJob(kit, c.id, xsr ? Areas{0, 16, 48, 16} : Areas{0, 100, 2000, 48});
        kit.Build(c.id);
        // The bad block lies in the unlocked area of either geometry (20 is past 16, 150 is past
        // 100), so the pages are built with a replacement in play.
        kit.PowerUp(Bad(kit.Geo().dev_blocks, {{xsr ? 20u : 150u, 1}}));
        for (int kind : c.kinds) {
            SCOPED_TRACE(testing::Message() << "id " << c.id << " kind " << kind);
            const uint8_t* page = Core(kit).KindBuffer(kind, 0);
            // Stays empty for the two schemes that take neither branch below, so their spare must
            // be blank from byte 8 on. PIA puts four code bytes there and XSR three, each computed
            // over the generated page.
            std::vector<uint8_t> code;
            if (c.id == kPia) {
                uint8_t e[4];
                GetECC(page, e);
                code = Bytes(e, 4);
            } else if (c.id == kXsr) {
                uint8_t e[3];
                GetECC_XSR(page, e, 1);
                code = Bytes(e, 3);
            }
            std::vector<uint8_t> want = Cat(lead, code);
            want = Cat(want, Filled(64 - want.size(), 0xFF));
            EXPECT_EQ(Bytes(page + 2048, 64), want);
        }
    }
}

TEST(GbbmPages, XsrEmptyMapPage) {
    SchemeKit kit(XsrLarge());
    SetJob(kit, kXsr, {0, 16, 48, 16});
    kit.Build(kXsr);
    kit.PowerUp(Bad(64, {}));
    // In this scheme the kULock2 slot holds a map page without entries; it is read here for socket
    // 3.
    const uint8_t* empty = Core(kit).KindBuffer(kULock2, 3);
    const std::vector<uint8_t> main = Cat(kMarker, Filled(2044, 0xFF));
    EXPECT_EQ(Bytes(empty, 2048), main);
    uint8_t e[3];
    // The code is computed from the expected page, not from the buffer. The cast to a reference
    // throws if Build made another scheme type.
    dynamic_cast<BBMgr_ADI_XSR&>(*kit.Scheme()).GetECC(main.data(), e);
    EXPECT_EQ(Bytes(empty + 2053, 1), Bytes({0xFE}));
    EXPECT_EQ(Bytes(empty + 2056, 3), Bytes(e, 3));
    // The free function must give the same three bytes as the scheme's own method, so the two
    // generators cannot drift apart unnoticed.
    GetECC_XSR(main.data(), e, 1);
    EXPECT_EQ(Bytes(empty + 2056, 3), Bytes(e, 3));
}

}  // namespace
