// The FlashFX layouts on a 2,048-block device: BMP and header pages byte by
// byte, translations per socket, the spare areas of the 4.1, Marvell-ECC and
// BCM5892 variants, and the refusals and socket failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bbm/scheme_device.h"
#include "bbm/scheme_kit.h"
#include "platform/ose.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using Params = std::vector<std::pair<std::string, uint32_t>>;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNone = BadBlockMgr::kNoBlock;

// The K9F2G08U0A: 2,048 blocks of 64 pages of 2,048 + 64 bytes.
const Geometry kDev{2048, 2048, 64, 48, 2048, 64, 8};
Geometry WithBlocks(uint32_t n, uint32_t badMax = 48) {
    Geometry g = kDev;
    g.dev_blocks = g.image_blocks = n;
    g.blk_bad_max = badMax;
    return g;
}

using Device = bbmtest::SchemeDevice;

uint32_t LE32(const Bytes& p, size_t off) {
    return p[off] | p[off + 1] << 8 | p[off + 2] << 16 | static_cast<uint32_t>(p[off + 3]) << 24;
}
std::vector<uint32_t> Range(uint32_t from, uint32_t to, uint32_t step = 1) {
    std::vector<uint32_t> v;
    for (uint32_t b = from; b < to; b += step) v.push_back(b);
    return v;
}

// The BMP header of the 2,048-block device with R = 48, worked out by hand:
// signature, N - R = 2000 with its parity bit (0x800007D0), block-size code
// 17 with parity (0x8011), copy 0, the two again, page size 2048, FF FF,
// R = 48 with parity (0x8030) twice, FF FF.
const Bytes kBmpHeader = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xD0, 0x07, 0x00,
                          0x80, 0x11, 0x80, 0x00, 0x00, 0xD0, 0x07, 0x00, 0x80, 0x11, 0x80,
                          0x00, 0x08, 0xFF, 0xFF, 0x30, 0x80, 0x30, 0x80, 0xFF, 0xFF};

TEST(FlashFxBmp, PageZeroByteByByteOnBothBusWidths) {
    for (uint8_t bits : {8, 16}) {
        SCOPED_TRACE(testing::Message() << "x" << int(bits));
        Geometry g = kDev;
        if (bits == 16) {
            g.page_size = 1024;
            g.spare_words = 32;
            g.word_bits = 16;
        }
        Device d(76, g);
        ASSERT_EQ(d.PowerUp0({}), 0);
        for (uint32_t copy = 0; copy < 2; ++copy) {
            // The page as an 8-bit device holds it.
            Bytes want = kBmpHeader;
            if (copy == 1) want[14] = want[15] = 0xFF;
            for (int k = 0; k < 504; ++k)
                for (int i = 0; i < 4; ++i) want.push_back(k < 2 ? (i == 3 ? 0x7F : 0xFF) : 0xFF);
            want.resize(2112, 0xFF);
            if (bits == 16)
                for (size_t i = 0; i < want.size(); i += 2) std::swap(want[i], want[i + 1]);
            for (int s = 0; s < 4; ++s) {
                BadBlockMgr::DATA_MODE_E mode;
                EXPECT_EQ(d.Page(2000 + copy, 0, s, &mode), want) << "copy " << copy << " socket " << s;
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
            }
            BadBlockMgr::DATA_MODE_E mode;
            EXPECT_EQ(d.Page(2000 + copy, 1, 0, &mode), Bytes(2112, 0xFF));
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        }
        if (bits == 16) {
            // The mark table: low bytes of spare words 0 and 2.
            ASSERT_EQ(d.Scheme().HasSpecialBBmark(), 1);
            const uint16_t* t = d.Scheme().GetSpecialBBmark();
            EXPECT_EQ(std::vector<uint16_t>(t, t + 7), (std::vector<uint16_t>{3, 0, 3, 0, 0, 0, 15}));
        } else {
            EXPECT_EQ(d.Scheme().HasSpecialBBmark(), 0);
        }
        EXPECT_EQ(d.Scheme().NumBlocksProgGet(), 2002u);
        EXPECT_EQ(d.Scheme().NumBlocksReadGet(), 2000u);
        EXPECT_TRUE(d.Logged("Max user data size = " + std::to_string(2112u * 64u * 2000u) + " bytes"));
    }
}

TEST(FlashFxBmp, MarkTableRefusedMemoryLeavesNone) {
    Geometry g = kDev;
    g.page_size = 1024;
    g.spare_words = 32;
    g.word_bits = 16;
    // The table is the last host buffer Initialize takes (after the base's
    // lists and the three page buffers): refuse it.
    for (unsigned n = 1; n < 20; ++n) {
        bbmtest::TestHost host;
        host.memAllocRefuseAt = n;
        host.values["Bad block handling type"] = 76;
        bbmtest::BbmBoard board(host);
        BadBlockMgr::BB_SCHEME_PARAMS p = g.Params(&host);
        BadBlockMgr* m = BadBlockMgr::Construct(&p);
        const FlashProgError e = testsupport::Raised([&] { m->Initialize(); });
        if (e.Code() == 0) {
            // Initialize went on without the table.
            EXPECT_EQ(m->HasSpecialBBmark(), 0);
            EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
            m->DeleteObj();
            EXPECT_EQ(host.LiveHostBuffers(), 0);
            ose::DebugConsoleTake();
            return;
        }
        // An earlier buffer refused: 553 with a text, nothing left behind.
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), "Malloc is not successful.");
        m->DeleteObj();
        EXPECT_EQ(host.LiveHostBuffers(), 0);
        ose::DebugConsoleTake();
    }
    ADD_FAILURE() << "no refusal reached the mark table";
}

// ---- Translations. ----

struct TranslationRow {
    const char* name;
    uint32_t id;
    Geometry geo;
    Params params;
    std::vector<uint32_t> bad;                           // socket 0's bad blocks
    std::vector<std::pair<uint32_t, uint32_t>> phys;     // logical -> physical on socket 0
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // RBA map entry k -> value (page 0 of copy 0)
    const char* failText;                                // socket 0's failure line, or null
};

const Params kTiDefaults = {};

// clang-format off
const TranslationRow kTranslations[] = {
    {"v3 no bad blocks", 76, kDev, {}, {},
     {{0, 0}, {1999, 1999}, {2000, 2046}, {2001, 2047}}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0xFFFFFFFF}}, nullptr},
    {"v3 bad 5 and 9", 76, kDev, {}, {5, 9},
     {{5, 2045}, {9, 2044}, {6, 6}}, {{2, 0x80000005}, {3, 0x80000009}, {4, 0xFFFFFFFF}}, nullptr},
    {"v3 bad 2047", 76, kDev, {}, {5, 2047},
     {{2000, 2045}, {2001, 2046}, {5, 2044}}, {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}, {3, 0x80000005}}, nullptr},
    {"v3 bad 2045 and 2047", 76, kDev, {}, {5, 2045, 2047},
     {{2000, 2043}, {2001, 2044}, {5, 2046}},
     {{0, 0x7FFFFFFE}, {1, 0x80000005}, {2, 0x7FFFFFFE}, {3, 0x7FFFFFFF}, {4, 0x7FFFFFFF}}, nullptr},
    {"v3 46 bad user blocks fit", 76, kDev, {}, Range(10, 56),
     {{10, 2045}, {55, 2000}}, {{2, 0x8000000A}, {47, 0x80000037}}, nullptr},
    {"v3 47 bad user blocks", 76, kDev, {}, Range(10, 57),
     {{10, 2045}, {55, 2000}, {56, kNone}}, {}, "Reserved block array too small, need:47 blocks on DUT1 \n"},
    {"v3 no adjacent free RBA blocks", 76, kDev, {}, Range(2001, 2048, 2),
     {{2000, kNone}, {2001, kNone}}, {}, "Reserved block array too small, need:24 blocks on DUT1 \n"},
    {"v41 on 2,037 blocks", 210, WithBlocks(2037), {}, {94},
     {{1990, 2035}, {1991, 2036}, {94, 2034}}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0x8000005E}}, nullptr},
    {"MVECC no bad blocks", 142, kDev, {}, {},
     {{2000, 2046}, {2001, 2047}}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0xFFFFFFFF}}, nullptr},
    {"MVECC bad 2047", 142, kDev, {}, {5, 2047},
     {{2000, 2045}, {2001, 2046}, {5, 2044}}, {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}, {3, 0x80000005}}, nullptr},
    {"MVECC bad 2046 gives up 2047", 142, kDev, {}, {5, 2046},
     {{2000, 2044}, {2001, 2045}, {5, 2043}},
     {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFE}, {2, 0x7FFFFFFF}, {3, 0x7FFFFFFF}, {4, 0x80000005}}, nullptr},
    {"MVECC bad 5 and 9", 142, kDev, {}, {5, 9}, {{5, 2045}, {9, 2044}}, {{2, 0x80000005}, {3, 0x80000009}}, nullptr},
    {"MVECC bad 5 and 2045", 142, kDev, {}, {5, 2045}, {{5, 2044}}, {{2, 0x7FFFFFFE}, {3, 0x80000005}}, nullptr},
    {"MVECC bad RBA block below the replacements", 142, kDev, {}, {5, 2030}, {{5, 2045}},
     {{2, 0x80000005}, {17, 0xFFFFFFFF}}, nullptr},
    {"MVECC no room for the pair", 142, kDev, {}, Range(2001, 2048, 2),
     {{2000, kNone}, {2001, kNone}}, {}, "Reserved block array too small, need:24 blocks on DUT1 \n"},
    {"MVECC 47 bad user blocks", 142, kDev, {}, Range(10, 57),
     {{10, 2045}, {55, 2000}, {56, kNone}}, {}, "Reserved block array too small, need:47 blocks on DUT1 \n"},
    {"TI no bad blocks", 141, kDev, kTiDefaults, {},
     {{0, 0}, {51, 51}, {52, kNone}, {53, 53}, {108, 108}, {109, kNone}, {164, kNone}, {165, 165}, {2000, 2046},
      {2001, 2047}},
     {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0xFFFFFFFF}}, nullptr},
    {"TI bad 10 uses the padding block", 141, kDev, kTiDefaults, {10}, {{9, 9}, {10, 11}, {51, 52}, {53, 53}}, {}, nullptr},
    {"TI bad 10 and 53", 141, kDev, kTiDefaults, {10, 53}, {{51, 52}, {53, 54}, {108, 109}}, {}, nullptr},
    {"TI bad 10 and 52", 141, kDev, kTiDefaults, {10, 52}, {}, {},
     "There are too many bad blocks in Image 1 on the device need:1 blocks of padding on DUT4 \n"},
    {"TI bad 52 and 60", 141, kDev, kTiDefaults, {52, 60}, {{51, 51}, {53, 53}, {59, 59}, {60, 61}}, {}, nullptr},
    {"TI bad 53 and 56 more in image 2", 141, WithBlocks(2048, 64), kTiDefaults, [] {
         std::vector<uint32_t> v = {53};
         for (uint32_t b = 54; b < 110; ++b) v.push_back(b);
         return v;
     }(),
     {}, {}, "There are too many bad blocks in Image 2 on the device need:56 blocks of padding on DUT4 \n"},
    {"TI bad 500 with R 40", 141, WithBlocks(2048, 40), kTiDefaults, {500},
     {{500, 2045}, {2008, 2046}, {2009, 2047}}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0x8000014F}}, nullptr},
    {"TI bad block below image 1", 141, kDev,
     {{"TI Parition: 1st Image Start Block", 2}, {"TI Partition: 1st Image Code Size (blocks)", 50}}, {1}, {}, {},
     "There are too many bad blocks in Image 1 on the device need:1 blocks of padding on DUT4 \n"},
    {"v33 no bad blocks", 206, kDev, {}, {}, {{2046, 2046}, {5, 5}, {2045, 2045}}, {}, nullptr},
    {"v33 no header block", 206, kDev, {}, Range(2001, 2048), {{2046, kNone}}, {},
     "FAILED to found m_HeaderPhyBlock at dut0"},
    {"v33 no second header block", 206, kDev, {}, Range(2000, 2047), {{2046, kNone}}, {},
     "FAILED to found m_HeaderPhyBlockNext at dut0"},
    {"v33 bad 5", 206, kDev, {}, {5}, {{5, 2045}, {2046, 2046}}, {}, nullptr},
    {"v33 bad 2047", 206, kDev, {}, {2047}, {{2046, 2045}}, {}, nullptr},
    {"v33 47 bad user blocks", 206, kDev, {}, Range(10, 57), {{10, 2045}, {55, 2000}, {56, kNone}}, {},
     "FAILED to found replacement block at dut0"},
};
// clang-format on

TEST(FlashFxTranslation, PerSocketRows) {
    for (const TranslationRow& r : kTranslations) {
        SCOPED_TRACE(r.name);
        Device d(r.id, r.geo, r.params);
        // The host goes on with the other sockets: the power-up passes.
        EXPECT_EQ(d.PowerUp0(r.bad), 0);
        for (const auto& lp : r.phys) {
            EXPECT_EQ(d.Phys(lp.first, 0), lp.second) << "logical " << lp.first;
            // Sockets without bad blocks: identity for the data, the top pair.
            const uint32_t user = d.Scheme().NumBlocksReadGet();
            if (r.id != 206 && lp.first < user && lp.second != kNone && (r.id != 141 || lp.first >= 165)) {
                EXPECT_EQ(d.Phys(lp.first, 1), lp.first);
            }
        }
        if (!r.entries.empty()) {
            const Bytes page = d.Page(d.Scheme().NumBlocksReadGet(), 0, 0);
            for (const auto& ke : r.entries)
                EXPECT_EQ(LE32(page, 32 + 4 * ke.first), ke.second) << "entry " << ke.first;
        }
        const auto& fails = d.Host().failReports;
        if (r.failText != nullptr) {
            EXPECT_TRUE(d.Logged(r.failText)) << r.failText;
            ASSERT_EQ(fails.size(), 1u);
            EXPECT_EQ(fails[0], (bbmtest::TestHost::FailReport{AlgorithmTypes::DEV_OP_READ, 1, 0, 1}));
        } else {
            EXPECT_TRUE(fails.empty());
        }
    }
}

// ---- Spare areas of the BMP pages. ----

// The Datalight code of main bytes 0 .. 511 of copy 0 and copy 1 of the
// 2,048-block device's BMP page without bad blocks, packed (worked out
// separately from the code's definition).
const Bytes kBmpDcl = {0xFC, 0xFF, 0xF3};
const Bytes kBlankDcl = {0xFF, 0xFF, 0xFF};  // a chunk of 0xFF

struct SpareRow {
    const char* name;
    uint32_t id;
    Params params;
    std::vector<std::pair<uint32_t, Bytes>> spare;  // spare offset -> bytes; all others 0xFF
};

// clang-format off
const SpareRow kSpares[] = {
    {"v41 defaults", 210, {}, {{7, {0x0F}}, {8, kBmpDcl}, {12, kBmpDcl}}},
    {"v41 four chunks", 210, {{"ECC1 store from", 32}, {"ECC2 store from", 8}},
     {{7, {0x0F}}, {8, kBmpDcl}, {11, kBlankDcl}, {14, kBlankDcl}, {17, kBlankDcl},
      {32, kBmpDcl}, {35, kBlankDcl}, {38, kBlankDcl}, {41, kBlankDcl}}},
    {"v41 ECC1 at 62 refused", 210, {{"ECC1 store from", 62}}, {{7, {0x0F}}, {8, kBmpDcl}, {12, kBmpDcl}}},
    {"v41 hardware ECC", 210, {{"Hardware ECC", 1}}, {{3, {0x0F}}}},
    {"v41 status position", 210, {{"Block Status Position", 20}}, {{20, {0x0F}}, {8, kBmpDcl}, {12, kBmpDcl}}},
    {"v41 no header ECC", 210, {{"FlashFX: Header ECC", 0}}, {}},
    {"v41 OMAP", 212, {}, {{3, {0x00}}}},
    // The 6-byte codes of the four chunks (chunks 1..3 are all 0xFF).
    {"MVECC", 142, {}, {{40, {0x0C, 0xDC, 0xFF, 0xFC, 0x08, 0x00}}, {46, Bytes(18, 0x00)}}},
};
// clang-format on

TEST(FlashFxSpare, BmpPageZeroRows) {
    for (const SpareRow& r : kSpares) {
        SCOPED_TRACE(r.name);
        Device d(r.id, kDev, r.params);
        ASSERT_EQ(d.PowerUp0({}), 0);
        Bytes want(64, 0xFF);
        for (const auto& sb : r.spare) std::copy(sb.second.begin(), sb.second.end(), want.begin() + sb.first);
        for (uint32_t copy = 0; copy < 2; ++copy)
            for (int round = 0; round < 2; ++round) {  // served for program, then for verify
                const Bytes page = d.Page(2000 + copy, 0, 3);
                ASSERT_EQ(page.size(), 2112u);
                if (copy == 0) {
                    EXPECT_EQ(Bytes(page.begin(), page.begin() + 32), kBmpHeader);
                }
                EXPECT_EQ(Bytes(page.begin() + 2048, page.end()), want) << "copy " << copy << " round " << round;
            }
    }
}

TEST(FlashFxSpare, SixteenBitBusBuffersHoldExchangedPairs) {
    // The same page on a 16-bit device: the buffer holds each bus word's
    // bytes exchanged, so device spare byte d sits at buffer offset d ^ 1.
    // The ECCs are those of the device's byte sequence (as above) placed in
    // device order; 4.1's status byte keeps its buffer offset 7.
    Geometry g = kDev;
    g.page_size = 1024;
    g.spare_words = 32;
    g.word_bits = 16;
    const struct {
        uint32_t id;
        std::vector<std::pair<uint32_t, uint8_t>> buffer;  // buffer spare offset -> byte; others 0xFF
    } rows[] = {
        {210, {{7, 0x0F}, {9, 0xFC}, {8, 0xFF}, {11, 0xF3}, {13, 0xFC}, {12, 0xFF}, {15, 0xF3}}},
        {212, {{2, 0x00}}},
        {142, {{41, 0x0C}, {40, 0xDC}, {43, 0xFF}, {42, 0xFC}, {45, 0x08}, {44, 0x00}, {46, 0x00}, {47, 0x00}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "id " << r.id);
        Device d(r.id, g);
        ASSERT_EQ(d.PowerUp0({}), 0);
        Bytes want(64, 0xFF);
        for (const auto& ob : r.buffer) want[ob.first] = ob.second;
        if (r.id == 142) std::fill(want.begin() + 46, want.end(), 0x00);
        const Bytes page = d.Page(2000, 0, 1);
        ASSERT_EQ(page.size(), 2112u);
        EXPECT_EQ(Bytes(page.begin() + 2048, page.end()), want);
        EXPECT_EQ(page[0], 0xC0);  // the signature exchanged: C0 DB 77 95
        EXPECT_EQ(page[1], 0xDB);
    }
}

TEST(FlashFxSpare, OmapOnChipEccAndItsWarning) {
    {
        Device d(212, kDev, {{"ECC store from", 60}});
        const struct {
            int blk;
            int state;
        } rows[] = {{0, 0}, {3, 0}, {4, 15}, {1999, 15}, {-1, 0}};
        for (const auto& r : rows) EXPECT_EQ(d.Scheme().QueryExpOnChipECCState(r.blk), r.state) << r.blk;
        EXPECT_TRUE(d.Logged("WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n"));
        EXPECT_TRUE(d.Logged("OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    }
    Device e(212, kDev, {{"OMAP ECC Block Cnt", 10}});
    EXPECT_EQ(e.Scheme().QueryExpOnChipECCState(9), 0);
    EXPECT_EQ(e.Scheme().QueryExpOnChipECCState(10), 15);
}

// ---- The FlashFX 3.3 header. ----

// The header of the 2,048-block device without bad blocks (R = 48, 50
// reserved blocks), field by field: "dBBM5.00", serial 0, 12, 64 pages, 11,
// 0, 50, 0, 1998, 50, 1, header block 2047 (24 bits), five zeros, CRC-32
// 0x20AC4D95 (zlib's crc32 of the header with the field zero), entries 1 and
// 2 = 0x100007FF and 0x100007FE, the rest 0xFFFFFFFF.
Bytes V33Header() {
    Bytes h = {0x64, 0x42, 0x42, 0x4D, 0x35, 0x2E, 0x30, 0x30, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00,
               0x00, 0x00, 0x40, 0x00, 0x0B, 0x00, 0x32, 0x00, 0x00, 0x00, 0xCE, 0x07, 0x00, 0x00,
               0x32, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x07, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x00, 0x95, 0x4D, 0xAC, 0x20, 0xFF, 0x07, 0x00, 0x10, 0xFE, 0x07, 0x00, 0x10};
    h.resize(248, 0xFF);
    return h;
}

TEST(FlashFx33, HeaderPageByteByByte) {
    Device d(206, kDev);
    ASSERT_EQ(d.PowerUp0({}), 0);
    Bytes want = V33Header();
    want.resize(2048, 0xFF);
    for (int s = 0; s < 4; ++s) {
        BadBlockMgr::DATA_MODE_E mode;
        const Bytes page = d.Page(2046, 0, s, &mode, 0x5A);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 2048), want) << "socket " << s;
        EXPECT_EQ(Bytes(page.begin() + 2048, page.end()), Bytes(64, 0x5A));  // the image's own spare
    }
    // Page 1 of the carrier is the image's.
    EXPECT_EQ(d.Page(2046, 1, 0, nullptr, 0x5A), Bytes(2112, 0x5A));
    // Blocks 2000..2047 except the carrier are deselected for programming.
    std::set<uint32_t> want_off;
    for (uint32_t b = 2000; b < 2048; ++b)
        if (b != 2046) want_off.insert(b);
    EXPECT_EQ(d.Host().deselected[SECTOR_OP_PROGRAM], want_off);
}

TEST(FlashFx33, TableEntriesFollowTheReplacements) {
    const struct {
        std::vector<uint32_t> bad;
        std::vector<std::pair<uint32_t, uint32_t>> entries;  // table index i -> value
        uint32_t headerBlock;
    } rows[] = {
        {{5}, {{1, 0x100007FF}, {2, 0x100007FE}, {3, 5}, {4, 0xFFFFFFFF}}, 2047},
        {{2047}, {{1, 2047}, {2, 0x100007FE}, {3, 0x100007FD}, {4, 0xFFFFFFFF}}, 2046},
        // A bad block at N - R keeps itself.
        {{2000}, {{48, 2000}, {1, 0x100007FF}}, 2047},
    };
    for (const auto& r : rows) {
        Device d(206, kDev);
        ASSERT_EQ(d.PowerUp0(r.bad), 0);
        const Bytes page = d.Page(2046, 0, 0);
        for (const auto& e : r.entries) EXPECT_EQ(LE32(page, 44 + 4 * e.first), e.second) << "entry " << e.first;
        EXPECT_EQ(page[36] | page[37] << 8 | page[38] << 16, static_cast<int>(r.headerBlock));
    }
}

TEST(FlashFx33, Bcm5892SpareOfTheHeaderPage) {
    Device d(208, kDev);
    ASSERT_EQ(d.PowerUp0({}), 0);
    // Worked out separately: tag at 1..5, the inverted NANDCalcSwEcc of the
    // four chunks at 32..43, the 2-byte code of spare 0..31 at 44..45.
    Bytes want(64, 0xFF);
    const Bytes head = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
    std::copy(head.begin(), head.end(), want.begin());
    const Bytes ecc = {0x53, 0xCF, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC2, 0xC2};
    std::copy(ecc.begin(), ecc.end(), want.begin() + 32);
    const Bytes page = d.Page(2046, 0, 2);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(page[2048 + i], want[i]) << "spare " << i;
    Bytes main = V33Header();
    main.resize(2048, 0xFF);
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 2048), main);
    EXPECT_TRUE(d.Logged("ECC result store from #32 byte of spare area, 0 based.\n"));
}

TEST(FlashFx33, Bcm5892EccPositionStaysInsideTheSpare) {
    const struct {
        uint32_t value;
        const char* warning;
        int pos;
    } rows[] = {
        {50, nullptr, 50},
        {51, "WARNNING! The value 51 of [ECC store from] is invalid, max #50 allowed\n", 32},
    };
    for (const auto& r : rows) {
        Device d(208, kDev, {{"ECC store from", r.value}});
        if (r.warning != nullptr) {
            EXPECT_TRUE(d.Logged(r.warning));
        }
        EXPECT_TRUE(d.Logged("ECC result store from #" + std::to_string(r.pos) + " byte of spare area, 0 based.\n"));
        ASSERT_EQ(d.PowerUp0({}), 0);
        const Bytes page = d.Page(2046, 0, 0);
        EXPECT_EQ(page.size(), 2112u);
        EXPECT_EQ(page[2048 + r.pos + 12], 0xC2);  // the spare code right after the four chunks
    }
}

// ---- Refusals. ----

TEST(FlashFxRefusals, InitializeEndsWith553) {
    const struct {
        const char* name;
        uint32_t id;
        Geometry geo;
        Params params;
        const char* text;
        // clang-format off
    } rows[] = {
        {"v3 RBA below 2", 76, WithBlocks(64), {}, "Reserved block array of 1 blocks does not fit the block map of 504 entries"},
        {"v3 RBA beyond the map", 76, [] {
             Geometry g = WithBlocks(8192);
             g.page_size = 128;
             g.spare_words = 16;
             return g;
         }(),
         {}, "Reserved block array of 192 blocks does not fit the block map of 24 entries"},
        {"v3 image below R", 76, [] {
             Geometry g = kDev;
             g.image_blocks = 40;
             return g;
         }(),
         {}, "Image of 40 blocks is smaller than the reserved block array of 48 blocks"},
        {"v3 image above the device", 76, [] {
             Geometry g = kDev;
             g.image_blocks = 2049;
             return g;
         }(),
         {}, "Image blks exceed device blks"},
        {"MVECC spare too small", 142, [] {
             Geometry g = WithBlocks(2048);
             g.page_size = 512;
             g.spare_words = 16;
             return g;
         }(),
         {}, "Spare area of 16 bytes too small for the ECC from byte 40"},
        {"TI image 2 at block 0", 141, kDev, {{"TI Partition: 2nd Image Start Block", 0}},
         "Image 1 followed by 2 then File System"},
        {"TI image 1 past image 2's start", 141, kDev, {{"TI Partition: 1st Image Code Size (blocks)", 54}},
         "Image 1 followed by 2 then File System"},
        {"TI image 2 past the FS start", 141, kDev, {{"TI Partition: 2nd Image Code Size (blocks)", 113}},
         "Image 1 followed by 2 then File System"},
        {"TI FS start inside the RBA", 141, kDev, {{"TI Partition: FS Image Start Block", 2001}},
         "Image 1 followed by 2 then File System"},
        {"TI RBA below 2", 141, WithBlocks(2048, 1), {}, "Reserved block array of 1 blocks does not fit the block map of 504 entries"},
    };
    // clang-format on
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        bbmtest::TestHost host;
        for (const auto& p : r.params) host.values[p.first] = p.second;
        host.values["Bad block handling type"] = r.id;
        bbmtest::BbmBoard board(host);
        BadBlockMgr::BB_SCHEME_PARAMS p = r.geo.Params(&host);
        BadBlockMgr* m = BadBlockMgr::Construct(&p);
        const FlashProgError e = testsupport::Raised([&] { m->Initialize(); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), r.text);
        EXPECT_NE(e.File().find("bbm/ftl/"), std::string::npos) << e.File();
        m->DeleteObj();
        EXPECT_EQ(host.LiveHostBuffers(), 0);
        ose::DebugConsoleTake();
    }
}

TEST(FlashFxRefusals, TiHeaderFields) {
    // S = 2048 - 165 = 1883: offset 8 = 1839 with its parity bit
    // (0x8000072F), offset 12 = 131072 words per block, low 16 bits 0 with
    // parity (0x8000), offset 26 = 44 with parity (0x002C).
    Device d(141, kDev);
    ASSERT_EQ(d.PowerUp0({}), 0);
    const Bytes page = d.Page(2000, 0, 0);
    for (size_t off : {8u, 16u}) EXPECT_EQ(LE32(page, off), 0x8000072Fu);
    for (size_t off : {12u, 20u}) EXPECT_EQ(page[off] | page[off + 1] << 8, 0x8000);
    for (size_t off : {26u, 28u}) EXPECT_EQ(page[off] | page[off + 1] << 8, 0x002C);
    EXPECT_EQ(Bytes(page.begin() + 2048, page.end()), Bytes(64, 0xFF));
    // The padding blocks are deselected for programming.
    EXPECT_EQ(d.Host().deselected[SECTOR_OP_PROGRAM].count(52), 1u);
    EXPECT_EQ(d.Host().deselected[SECTOR_OP_PROGRAM].count(109), 1u);
    EXPECT_EQ(d.Host().deselected[SECTOR_OP_PROGRAM].count(165), 0u);
}

}  // namespace
