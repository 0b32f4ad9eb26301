// "BBM ICERA" (152) and "BBM ICERA 4bit ECC" (240): translations, the
// header and bitmap pages byte by byte, the sockets they fail, the settings
// they refuse, and the table read-back.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bbm/ByteFields.h"
#include "bbm/scheme_kit.h"
#include "ecc/icera_ecc.h"
#include "raised.h"

namespace {

using bbmtest::Geometry;
using bbmtest::PowerUpResult;
using bbmtest::SchemeKit;

// Scheme 152 stores a 2-byte code per chunk and scheme 240 an 8-byte one. The page tests branch on
// the id where code bytes are concerned, while the layout and limit tests expect the same result
// from both.
constexpr uint32_t kIcera = 152, k4bit = 240;
const uint32_t kIds[] = {kIcera, k4bit};
using Params = std::vector<std::pair<const char*, uint32_t>>;
using Bad = std::vector<std::pair<uint32_t, uint8_t>>;  // block, socket mask

// The whole device, 40 bad blocks allowed, small pages (the translations).
const Geometry kDevGeo{2048, 2048, 2, 40, 64, 4, 8};
// 32 blocks of 2,048 + 64 byte pages (the pages): P = 28.
const Geometry kPageGeo{32, 32, 2, 4, 2048, 64, 8};
// Main bytes of a kPageGeo page, so also the offset of the first spare byte. The code field of
// chunk k starts at M + 8 + 16 * k: 2056, 2072, 2088 and 2104.
constexpr uint32_t M = 2048;

// One byte per device block, bit s set when the block is bad on socket s. The masks are OR-ed, so
// {5, 0x1} and {5, 0x2} would give 0x3. The block number is not range checked and must be below
// dev_blocks.
std::vector<uint8_t> Info(const Geometry& g, const Bad& bad) {
    std::vector<uint8_t> info(g.dev_blocks, 0);
    for (const auto& b : bad) info[b.first] |= b.second;
    return info;
}

// Has to run before Build, because that is where the settings take effect; InitializeRefuses
// relies on Build itself raising the error.
void Set(SchemeKit& kit, const Params& p) {
    for (const auto& kv : p) kit.Host().values[kv.first] = kv.second;
}

// Physical block wanted on each of the four sockets for one logical block. The sockets skip
// independently, so the four numbers may differ.
struct Expect {
    uint32_t logical;
    uint32_t phys[4];
};

struct WalkCase {
    const char* name;
    Params params;
    Bad bad;
    std::vector<Expect> expect;
};

// By default the header copies take blocks 0..3, the boot copies 4..7, their spares 8..15, and the
// file system starts at 16. Bad block 5 on socket 0 moves logical 7 to 8, yet logical 16 stays at
// 16 because the spares absorb the shift. With two partitions, bad 20 and 150 on socket 0 leave
// logical 200 in place, as the second partition counts only its own bad blocks.
TEST(Icera, Translations) {
    // clang-format off
    const WalkCase cases[] = {
        {"defaults, no bad blocks",
         {},
         {},
         {{0, {0, 0, 0, 0}}, {3, {3, 3, 3, 3}}, {4, {4, 4, 4, 4}}, {16, {16, 16, 16, 16}},
          {2007, {2007, 2007, 2007, 2007}}}},
        {"bad 5 on socket 0, bad 16 on socket 1",
         {},
         {{5, 0x1}, {16, 0x2}},
         {{4, {4, 4, 4, 4}}, {5, {6, 5, 5, 5}}, {7, {8, 7, 7, 7}}, {16, {16, 17, 16, 16}},
          {2007, {2007, 2008, 2007, 2007}}}},
        {"a bad header copy stays in place",
         {{"ICERA: Max BB in Header Area", 1}},
         {{2, 0x4}},
         {{2, {2, 2, 2, 2}}, {3, {3, 3, 3, 3}}, {4, {4, 4, 4, 4}}}},
        // Partition 0 = 16..115 (84 spare blocks before partition 1), partition
        // 1 = 200..249 skips from its own start.
        {"two partitions",
         {{"ICERA: Filesystem 1st Partition Blocks", 100},
          {"ICERA: Filesystem 2nd Partition Start Block", 200},
          {"ICERA: Filesystem 2nd Partition Blocks", 50}},
         {{20, 0x1}, {150, 0x1}, {201, 0x8}},
         {{19, {19, 19, 19, 19}}, {20, {21, 20, 20, 20}}, {115, {116, 115, 115, 115}},
          {200, {200, 200, 200, 200}}, {201, {201, 201, 201, 202}}, {249, {249, 249, 249, 250}}}},
    };
    // clang-format on
    for (uint32_t id : kIds)
        for (const WalkCase& c : cases) {
            SCOPED_TRACE(testing::Message() << id << ": " << c.name);
            // A new kit for each case, so no setting carries over to the next one.
            SchemeKit kit(kDevGeo);
            Set(kit, c.params);
            BadBlockMgr& m = kit.Build(id);
            ASSERT_EQ(kit.PowerUp(Info(kDevGeo, c.bad)), PowerUpResult::Passed);
            // 2048 blocks less the 40 allowed bad ones. The partition settings do not change this
            // count; unused blocks are deselected instead.
            EXPECT_EQ(m.NumBlocksProgGet(), 2008u);
            EXPECT_EQ(m.NumBlocksReadGet(), 2008u);
            for (const Expect& e : c.expect) {
                uint32_t phys[4] = {};
                m.BlockNumTranslate(e.logical, phys);
                for (int s = 0; s < 4; ++s) EXPECT_EQ(phys[s], e.phys[s]) << "logical " << e.logical << " socket " << s;
            }
        }
}

// The deselection is already visible after Build, with no power-up needed. It works on logical
// block numbers and is therefore the same for all sockets.
TEST(Icera, DeselectsBootSpareAndBlocksOutsideThePartitions) {
    for (uint32_t id : kIds) {
        SCOPED_TRACE(id);
        {
            SchemeKit kit(kDevGeo);
            kit.Build(id);
            // The blocks between the last boot copy (7) and the file system start (16) are room
            // for skipping and have no logical content of their own.
            const std::set<uint32_t> spare = {8, 9, 10, 11, 12, 13, 14, 15};
            EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM], spare);
        }
        SchemeKit kit(kDevGeo);
        Set(kit, {{"ICERA: Filesystem 1st Partition Blocks", 100},
                  {"ICERA: Filesystem 2nd Partition Start Block", 200},
                  {"ICERA: Filesystem 2nd Partition Blocks", 50}});
        kit.Build(id);
        // Three gaps are expected: the boot spares 8..15, then 116..199 behind the first partition
        // (16 + 100 = 116), then 250..2007 behind the second (200 + 50 = 250). The set ends at
        // 2008, the usable block count.
        std::set<uint32_t> expect;
        for (uint32_t b = 8; b < 16; ++b) expect.insert(b);
        for (uint32_t b = 116; b < 200; ++b) expect.insert(b);
        for (uint32_t b = 250; b < 2008; ++b) expect.insert(b);
        EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM], expect);
    }
}

// One set of settings and bad blocks with the log text wanted when socket 0 is failed for them.
struct FailCase {
    const char* name;
    Params params;
    Bad bad;
    const char* text;  // "" when every socket passes
};

// Each area allows as many bad blocks as it has spare ones. The boot area 4..15 has 12 blocks for
// 4 copies, so 8 may be bad and the ninth fails the socket. A first partition of 100 blocks at 16
// with the next one at 120 leaves 116..119, so 4 pass and 5 fail.
TEST(Icera, SocketsFailedAtPowerUp) {
    Bad nineInBoot;
    for (uint32_t b = 4; b < 13; ++b) nineInBoot.push_back({b, 0x1});
    // Drops the last entry, leaving blocks 4..11 bad: exactly the limit, which must still pass.
    Bad eightInBoot(nineInBoot.begin(), nineInBoot.end() - 1);
    Bad fortyOneInFs;
    // Blocks 100..140, one more than kDevGeo allows; the case raises the limit to 41 to match.
    for (uint32_t b = 100; b < 141; ++b) fortyOneInFs.push_back({b, 0x1});
    // clang-format off
    const FailCase cases[] = {
        {"bad header copy", {}, {{2, 0x1}},
         "There are too many bad blocks(1) within header copy area on DUT4, only #0 BB allowed\n"},
        {"bad header copy allowed", {{"ICERA: Max BB in Header Area", 1}}, {{2, 0x1}}, ""},
        {"8 bad boot blocks", {}, eightInBoot, ""},
        {"9 bad boot blocks", {}, nineInBoot,
         "There are too many bad blocks(9) within boot code copy area on DUT4, only #8 BB allowed\n"},
        {"41 in the file system", Params{{"BB: max allowed", 41}}, fortyOneInFs, ""},
        {"past the partition's spare blocks",
         {{"ICERA: Filesystem 1st Partition Blocks", 100}, {"ICERA: Filesystem 2nd Partition Start Block", 120}},
         {{20, 0x1}, {30, 0x1}, {40, 0x1}, {50, 0x1}, {60, 0x1}},
         "There are too many bad blocks(5) within FS partition(0) on DUT4, only #4 BB allowed\n"},
    };
    // clang-format on
    for (uint32_t id : kIds)
        for (const FailCase& c : cases) {
            SCOPED_TRACE(testing::Message() << id << ": " << c.name);
            Geometry g = kDevGeo;
            // The limit is part of the geometry as well as a host value, so both have to change
            // together. With 41 the usable count drops to 2007, leaving 41 blocks to skip into.
            for (const auto& kv : c.params)
                if (std::string(kv.first) == "BB: max allowed") g.blk_bad_max = kv.second;
            {
                SchemeKit kit(g);
                Set(kit, c.params);
                kit.Build(id);
                // The power-up itself passes even when a socket is failed, as long as the host's
                // answer to the failure lets it go on; the run at the end of the loop checks the
                // other answer.
                ASSERT_EQ(kit.PowerUp(Info(g, c.bad)), PowerUpResult::Passed);
                // Passing cases leave the loop body here, since without a failure there is no
                // answer for the host to refuse.
                if (c.text[0] == '\0') {
                    EXPECT_TRUE(kit.Host().failReports.empty());
                    continue;
                }
                ASSERT_EQ(kit.Host().failReports.size(), 1u);
                // Mask 0x1 is socket 0, the same socket the log text calls DUT4.
                EXPECT_EQ(kit.Host().failReports[0].mask, 0x1);
                // Long lines reach the log cut after their comma.
                std::string log;
                // The pieces are joined before the search, because a text split over two log
                // entries would not be found in either one.
                for (const std::string& line : kit.Host().evtlog) log += line;
                EXPECT_NE(log.find(c.text), std::string::npos) << log;
            }
            // A 0 answer stops the power-up.
            SchemeKit stop(g);
            Set(stop, c.params);
            stop.Host().failAnswer = 0;
            stop.Build(id);
            EXPECT_EQ(stop.PowerUp(Info(g, c.bad)), PowerUpResult::BadBlocksReadFailed);
        }
}

struct RefuseCase {
    const char* name;
    Params params;
    const char* text;
};

// Build has to raise before any power-up. Thirteen boot copies starting at block 4 would end at
// 17, past the file system start at 16. The wrapping boot area is caught only if the size is
// computed wider than 32 bits: a product of 0 would end the area at block 4 and look valid. A
// start of 2008 equals the usable count and leaves the file system no block.
TEST(Icera, InitializeRefuses) {
    // clang-format off
    const RefuseCase cases[] = {
        {"3 allowed in 4 copies", {{"ICERA: Max BB in Header Area", 3}}, "Too many BB allowed in header area!"},
        // Without wrap: no header copy at all ends here, not in the scan.
        {"no header copies", {{"ICERA: Header Copies", 0}}, "Too many BB allowed in header area!"},
        {"wrapping allowance", {{"ICERA: Max BB in Header Area", 0xFFFFFFFFu}}, "Too many BB allowed in header area!"},
        {"partition 2 inside partition 1",
         {{"ICERA: Filesystem 1st Partition Blocks", 100}, {"ICERA: Filesystem 2nd Partition Start Block", 50}},
         "FS partition settings overlapped!"},
        {"boot copies past the file system", {{"ICERA: Boot Code Copies", 13}}, "Filesystem start block error"},
        // 0x80000000 x 2 wraps to 0 in 32 bits.
        {"wrapping boot area", {{"ICERA: Boot Code Blocks", 0x80000000u}, {"ICERA: Boot Code Copies", 2}},
         "Filesystem start block error"},
        {"file system start at P", {{"ICERA: Filesystem Start Block", 2008}}, "Filesystem start block error"},
    };
    // clang-format on
    for (uint32_t id : kIds)
        for (const RefuseCase& c : cases) {
            SCOPED_TRACE(testing::Message() << id << ": " << c.name);
            SchemeKit kit(kDevGeo);
            Set(kit, c.params);
            const FlashProgError e = testsupport::Raised([&] { kit.Build(id); });
            EXPECT_EQ(e.Code(), ALGERR_GENERAL);
            EXPECT_EQ(e.Text(), c.text);
        }
}

// Counts the allocations of an undisturbed Build, then refuses the last but one and the last. This
// depends on the order in which Build allocates: a new allocation after the page buffers shifts
// both positions and the expected errors with them.
TEST(Icera, RefusedHostMemory) {
    for (uint32_t id : kIds) {
        SCOPED_TRACE(id);
        unsigned calls = 0;
        {
            SchemeKit kit(kPageGeo);
            kit.Build(id);
            // Read after Build and before the kit goes away, as the count belongs to this kit's
            // host.
            calls = kit.Host().MemAllocCalls();
        }
        // The page buffers: 553 with a text.
        {
            SchemeKit kit(kPageGeo);
            kit.Host().memAllocRefuseAt = calls - 1;
            const FlashProgError e = testsupport::Raised([&] { kit.Build(id); });
            EXPECT_EQ(e.Code(), ALGERR_GENERAL);
            EXPECT_EQ(e.Text(), "Unable to allocate ICERA page memory");
        }
        // The bad-block info, the last one taken: its assertion.
        SchemeKit kit(kPageGeo);
        kit.Host().memAllocRefuseAt = calls;
        const FlashProgError e = testsupport::Raised([&] { kit.Build(id); });
        EXPECT_EQ(e.Code(), ALGERR_ASSERT);
        EXPECT_EQ(e.Text(), "assert failed: m_BadBlockInfo_p");
    }
}

// Answers null when the layout holds no data for that page on that socket, which is how a left-out
// header copy shows. The pointer refers into the layout and is valid only while the layout lives.
const uint8_t* PageOf(const bbmtest::Layout& l, int s, uint32_t logical, uint32_t page) {
    for (const auto& b : l.blocks)
        if (b.logical == logical && page < b.pages[s].size() && !b.pages[s][page].empty())
            return b.pages[s][page].data();
    return nullptr;
}

TEST(Icera, HeaderPage) {
    for (uint32_t id : kIds) {
        SCOPED_TRACE(id);
        SchemeKit kit(kPageGeo);
        kit.Build(id);
        ASSERT_EQ(kit.PowerUp(Info(kPageGeo, {{5, 0x1}})), PowerUpResult::Passed);
        const bbmtest::Layout l = kit.Program();
        // Physical blocks of the four boot copies, with the last one repeated as a fifth entry
        // that only the 4-bit layout stores. Bad block 5 on socket 0 turns 4, 5, 6, 7 into 4, 6,
        // 7, 8.
        const uint32_t boot[2][5] = {{4, 6, 7, 8, 8}, {4, 5, 6, 7, 7}};  // socket 0, the others
        for (uint32_t c = 0; c < 4; ++c)
            for (int s = 0; s < 4; ++s) {
                SCOPED_TRACE(testing::Message() << "copy " << c << " socket " << s);
                const uint8_t* p = PageOf(l, s, c, 0);
                ASSERT_NE(p, nullptr);
                // The image has two pages per block, so copy c starts at c * 2 * 2112 bytes; copy
                // 3 is at 12672.
                const uint8_t* img = kit.Image().data() + size_t{c} * 2 * kPageGeo.PageBytes();
                EXPECT_EQ(GetLE32(p, 16), 32u);
                EXPECT_EQ(p[20], c);
                EXPECT_EQ(p[21] | p[22] | p[23], 0);
                for (int k = 0; k < 4; ++k) EXPECT_EQ(GetLE32(p, 24 + 4 * k), boot[s == 0 ? 0 : 1][k]) << k;
                // Bytes 4..15 come from the image unchanged; the fields filled in for each copy
                // and socket start at 16.
                EXPECT_EQ(0, std::memcmp(p + 4, img + 4, 12));
                if (id == k4bit) {
                    EXPECT_EQ(GetLE32(p, 56), boot[s == 0 ? 0 : 1][4]);
                    EXPECT_EQ(0, std::memcmp(p + 40, img + 40, 16));
                } else {
                    EXPECT_EQ(0, std::memcmp(p + 40, img + 40, M - 40));
                }
                // The checksum covers bytes 4..59, which include the copy number, the boot blocks
                // and the fifth entry at 56. It therefore has to be computed after all of them are
                // set, and it leaves out its own field at 0.
                EXPECT_EQ(GetLE32(p, 0), CalculateChecksumI4(p + 4, 56));
                // The spare keeps the image's bytes outside the code fields.
                for (uint32_t b = M; b < 2112; ++b) {
                    // Position within a 16-byte spare group. The code takes bytes 8 and 9 of each
                    // group for scheme 152 and bytes 8..15 for scheme 240.
                    const uint32_t off = (b - M) % 16;
                    const bool field = id == kIcera ? (off == 8 || off == 9) : off >= 8;
                    if (!field) {
                        EXPECT_EQ(p[b], img[b]) << b;
                    }
                }
                // Each chunk's code, its own field read as 0 for the 16-bit code.
                std::vector<uint8_t> q(p, p + 2112);
                for (uint32_t k = 0; k < 4; ++k) {
                    // All four fields lie in the last chunk, bytes 1584..2111. Its code thus
                    // covers the codes of chunks 0..2 and must be computed after them.
                    const uint32_t f = M + 8 + 16 * k;
                    if (id == kIcera) {
                        const uint32_t stored = GetLE16(q.data(), f);
                        PutLE16(q.data(), f, 0);
                        EXPECT_EQ(mphalnand_ECCCalculate(q.data() + 528 * k, 528), stored) << "chunk " << k;
                        // Put back so that the last chunk is checked with the earlier codes in
                        // place.
                        PutLE16(q.data(), f, stored);
                    } else {
                        // The last chunk stops at 520 bytes, just before its own 8-byte field at
                        // 2104, so nothing has to be zeroed for this code.
                        const uint64_t r = CalculateParity(q.data() + 528 * k, k == 3 ? 520 : 528);
                        EXPECT_EQ(GetLE32(q.data(), f), static_cast<uint32_t>(r)) << "chunk " << k;
                        EXPECT_EQ(GetLE32(q.data(), f + 4), static_cast<uint32_t>(r >> 32)) << "chunk " << k;
                    }
                }
            }
    }
}

// The bitmap page of a socket without bad blocks and of one with bad block 5.
// 16-bit code by hand: a zero chunk codes 0; the last chunk holds 56 bytes
// 0xFF and the earlier codes, so with bad block 5 (byte 0 = 0x20, code 9) it
// codes 0x09's parities: 7.
TEST(Icera, BitmapPage) {
    for (uint32_t id : kIds) {
        SCOPED_TRACE(id);
        SchemeKit kit(kPageGeo);
        kit.Build(id);
        ASSERT_EQ(kit.PowerUp(Info(kPageGeo, {{5, 0x1}, {9, 0x1}, {31, 0x2}})), PowerUpResult::Passed);
        const bbmtest::Layout l = kit.Program();
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            // Page 1 of header copy 1; page 0 of each copy is the header.
            const uint8_t* p = PageOf(l, s, 1, 1);
            ASSERT_NE(p, nullptr);
            std::vector<uint8_t> main(M, 0);
            if (s == 0) {
                // Block b is bit b % 8 of byte b / 8: block 5 is 0x20 in byte 0, block 9 is 0x02
                // in byte 1, and block 31 on socket 1 is 0x80 in byte 3.
                main[0] = 0x20;
                main[1] = 0x02;
            }
            if (s == 1) main[3] = 0x80;
            EXPECT_EQ(0, std::memcmp(p, main.data(), M));
            for (uint32_t b = M; b < 2112; ++b) {
                const uint32_t off = (b - M) % 16;
                const bool field = id == kIcera ? (off == 8 || off == 9) : off >= 8;
                if (!field) {
                    EXPECT_EQ(p[b], 0xFF) << b;
                }
            }
            // On sockets 2 and 3 the bitmap is all zero, and the 0xFF spare bytes in the last
            // chunk cancel out in the 16-bit code, so all four codes are 0.
            if (id == kIcera && s >= 2) {
                for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(GetLE16(p, M + 8 + 16 * k), 0u) << k;
            }
            if (id == k4bit && s >= 2) {
                for (uint32_t k = 0; k < 3; ++k) {
                    EXPECT_EQ(GetLE32(p, M + 8 + 16 * k), 0u) << k;
                    EXPECT_EQ(GetLE32(p, M + 12 + 16 * k), 0u) << k;
                }
                // Here the last chunk is not zero: it holds 32 spare bytes of 0xFF, so its code is
                // computed rather than expected to be 0.
                const uint64_t r = CalculateParity(p + 3 * 528, 520);
                EXPECT_EQ(GetLE32(p, M + 56), static_cast<uint32_t>(r));
                EXPECT_EQ(GetLE32(p, M + 60), static_cast<uint32_t>(r >> 32));
            }
        }
    }
    // Bad block 5 alone: chunk 0 codes 0x20 -> 9, the last chunk 7.
    SchemeKit kit(kPageGeo);
    kit.Build(kIcera);
    ASSERT_EQ(kit.PowerUp(Info(kPageGeo, {{5, 0x1}})), PowerUpResult::Passed);
    const bbmtest::Layout l = kit.Program();
    const uint8_t* p = PageOf(l, 0, 0, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetLE16(p, M + 8), 0x9u);
    EXPECT_EQ(GetLE16(p, M + 24), 0u);
    EXPECT_EQ(GetLE16(p, M + 40), 0u);
    // The last chunk's own data is the same as on a socket without bad blocks. Its code changes
    // from 0 to 7 only because it covers the 9 stored for chunk 0.
    EXPECT_EQ(GetLE16(p, M + 56), 0x7u);
}

TEST(Icera, BadHeaderCopyLeftOutOnItsSocket) {
    for (uint32_t id : kIds) {
        SCOPED_TRACE(id);
        SchemeKit kit(kPageGeo);
        Set(kit, {{"ICERA: Max BB in Header Area", 1}});
        BadBlockMgr& m = kit.Build(id);
        // Allowing a bad header copy turns this check on; with the default allowance of 0, tested
        // at the end, it is off.
        EXPECT_EQ(m.BBMDisturbBlankCheck(), 1);
        ASSERT_EQ(kit.PowerUp(Info(kPageGeo, {{2, 0x4}})), PowerUpResult::Passed);
        const bbmtest::Layout l = kit.Program();
        for (uint32_t page = 0; page < 2; ++page) {
            // Both pages of copy 2 are missing on socket 2 alone. The next two checks show that
            // socket 1 still gets copy 2 and socket 2 still gets copy 1.
            EXPECT_EQ(PageOf(l, 2, 2, page), nullptr) << page;
            EXPECT_NE(PageOf(l, 1, 2, page), nullptr) << page;
            EXPECT_NE(PageOf(l, 2, 1, page), nullptr) << page;
        }
    }
    SchemeKit kit(kPageGeo);
    EXPECT_EQ(kit.Build(kIcera).BBMDisturbBlankCheck(), 0);
}

// The kit's table scan over what a program wrote: the bitmaps come back.
TEST(Icera, TableReadBack) {
    for (uint32_t id : kIds) {
        SCOPED_TRACE(id);
        SchemeKit kit(kPageGeo);
        // Set before Build, as the style queried below depends on it.
        kit.Host().values["bad block detection"] = 2;
        BadBlockMgr& m = kit.Build(id);
        EXPECT_EQ(m.BB_QueryStyle(), BBMARK_TABLE);
        // One bitmap page per header copy: index 3 answers block 3, page 1, and index 4 answers 0
        // to end the search.
        EXPECT_EQ(m.BB_TableGetNumPages(), 4);
        int blk = -1, page = -1;
        EXPECT_EQ(m.BB_TableQueryPage(3, blk, page), 1);
        EXPECT_EQ(blk, 3);
        EXPECT_EQ(page, 1);
        EXPECT_EQ(m.BB_TableQueryPage(4, blk, page), 0);
        // Erased chips: no table.
        EXPECT_TRUE(m.BB_InitialHandleBBMark());
        std::vector<uint8_t> info(32, 0);
        EXPECT_FALSE(m.BB_GetBadBlockInfo(info.data()));
        const std::vector<uint8_t> bad = Info(kPageGeo, {{5, 0x1}, {20, 0x2}, {31, 0x8}});
        for (int s = 0; s < 4; ++s)
            for (uint32_t b = 0; b < 32; ++b)
                if (bad[b] & (1u << s)) kit.Chips().MarkBad(s, b);
        // The marks must be known here, before ProgramChips, since the bitmaps are written from
        // what this scan found.
        ASSERT_EQ(kit.ScanPowerUp(), PowerUpResult::Passed);
        EXPECT_EQ(kit.Info(), bad);
        kit.ProgramChips();
        // A block gone bad after programming is not in the bitmaps.
        kit.Chips().MarkBad(2, 25);
        // The missing block 25 also proves that the result came from the bitmaps, as a scan of the
        // marks would have found it.
        EXPECT_EQ(kit.Scan(), bad);
        // The scratch area of the 4-bit code refused: the reading ends.
        if (id == k4bit) {
            // One past the calls made so far, so the very next allocation is the one refused.
            kit.Host().memAllocRefuseAt = kit.Host().MemAllocCalls() + 1;
            // Baseline for both calls below: neither the refused allocation nor the failed page
            // may leave a buffer behind.
            const long live = kit.Host().LiveHostBuffers();
            std::vector<uint16_t> words[4];
            uint16_t* bufs[4];
            for (int s = 0; s < 4; ++s) {
                // One page per socket with each byte in its own 16-bit word, reading 0xFF as an
                // erased page does.
                words[s].assign(2112, 0xFF);
                bufs[s] = words[s].data();
            }
            EXPECT_EQ(m.BB_TableAnalyzeResult(0, bufs), 0);
            EXPECT_EQ(kit.Host().LiveHostBuffers(), live);
            // Lifts the refusal so that the second call gets its scratch area and fails on the
            // page contents instead.
            kit.Host().memAllocRefuseAt = 0;
            // An erased page fails and the scratch area is freed again.
            EXPECT_EQ(m.BB_TableAnalyzeResult(0, bufs), 0);
            EXPECT_EQ(kit.Host().LiveHostBuffers(), live);
        }
    }
}

}  // namespace
