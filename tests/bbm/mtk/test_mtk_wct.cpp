// "MTK WCT/SE2/CS5 Style" (178) and its V306 revision (185): parameters,
// program selection, FMD 4 and FMD 5 maps on sockets with different bad
// blocks, malformed images, and the generated pages byte by byte. Expected
// values are worked out by hand from the layout rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "bbm/mtk/mtk_support.h"
#include "mtk_image.h"
#include "raised.h"

using namespace mtktest;
using bbmtest::Geometry;
using bbmtest::SchemeKit;
using mtkimage::Fmd5EntryOf;

namespace {

constexpr uint32_t kWct = 178, kV306 = 185;

Geometry Wct(uint32_t dev, uint32_t image, uint32_t pages, uint32_t pageSize) {
    Geometry g;
    g.dev_blocks = dev;
    g.image_blocks = image;
    g.pages_per_blk = pages;
    g.blk_bad_max = 12;
    g.page_size = pageSize;
    g.spare_words = pageSize / 32;
    return g;
}

mtkimage::Geometry ImageGeo(const Geometry& g) {
    return mtkimage::Geometry{g.page_size, g.spare_words, g.pages_per_blk};
}

void Settings(bbmtest::TestHost& h, uint32_t fmd, uint32_t feature, uint32_t mto) {
    h.values["FMD Version"] = fmd;
    h.values["Feature set"] = feature;
    h.values["Map Table Offset"] = mto;
}

void NoFs(bbmtest::TestHost& h) { h.values["FielSystem Start Block"] = kNone; }

void Fs(bbmtest::TestHost& h, uint32_t logical, uint32_t physical, uint32_t physBlocks) {
    h.values["FielSystem Start Block"] = logical;
    h.values["FielSystem Start Physical Block"] = physical;
    h.values["FileSystem Physical number of Blocks"] = physBlocks;
}

void ImageAsIs(SchemeKit& kit) { UseImage(kit, kit.Image()); }

std::string Tag(const std::vector<uint8_t>& p, size_t at) { return std::string(p.begin() + at, p.begin() + at + 4); }

}  // namespace

TEST(MtkWct, InitializeRefusals) {
    struct Row {
        const char* what;
        uint32_t id;
        uint32_t feature;
        std::vector<WctPart> parts;
        std::vector<std::pair<std::string, uint32_t>> extra;
        const char* text;
    };
    const uint32_t fsAttr = 0x04;
    // clang-format off
    const Row rows[] = {
        {"no partitions", kWct, 3, {}, {}, "Image Error: Number of Partitions set to 0."},
        {"more than 16 partitions", kWct, 3, {{0, 1}}, {{"Max Partitions", 17}}, "Max Partitions exceeds 16."},
        {"start at the device end", kWct, 3, {{0, 2}, {600, 2}}, {}, "Partition Address exceeds device size."},
        {"a span past the device", kWct, 3, {{0, 2}, {590, 20}}, {}, "Partition Size exceeds device size."},
        {"list page without a code partition", kWct, 2, {{0, 2}}, {}, "Too few code partitions for the partition pages."},
        {"U-Image before the last code partition", kWct, 1,
         {{0, 1}, {1, 1}, {2, 1, 0x10}, {3, 1}, {4, 1}, {5, 1, fsAttr}}, {{"Ex-Header Block", 3}},
         "U-Image is not the last code image"},
        {"V306: U-Image without a B-Image last", kV306, 1,
         {{0, 1}, {1, 1}, {2, 1}, {3, 1, 0x10}, {4, 1}, {5, 1}, {6, 8, fsAttr}}, {{"Ex-Header Block", 3}},
         "U-Image is not the last code image"},
        {"V306: B-Image before the last code partition", kV306, 1,
         {{0, 1}, {1, 1}, {2, 1, 0x80}, {3, 1}, {4, 1}, {5, 1, fsAttr}}, {{"Ex-Header Block", 3}},
         "B-Image is not the last code image"},
        {"ex-header past its block", kWct, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1, fsAttr}},
         {{"Ex-Header Block", 3}, {"Ex-Header Addr", 4 * 512 - 100}}, "Ex-Header location exceeds its block."},
        {"ex-header block past the device", kWct, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1, fsAttr}},
         {{"Ex-Header Block", 3 | 700u << 16}}, "Ex-Header location exceeds its block."},
        {"FMD 4 model page before the image", kWct, 3, {{0, 2}},
         {{"FielSystem Start Block", 10}, {"FielSystem Start Physical Block", 10},
          {"FileSystem Physical number of Blocks", 256}, {"Map Table Offset", 100}},
         "Map Table Offset leaves no room for the region header page."},
        {"FMD 4 regions past the device", kWct, 3, {{0, 2}},
         {{"FielSystem Start Block", 10}, {"FielSystem Start Physical Block", 400},
          {"FileSystem Physical number of Blocks", 512}, {"Map Table Offset", 4096}},
         "FS area exceeds device size."},
        {"window chain through an empty partition", kWct, 2, {{0, 2}, {2, 0}, {10, 4, 0, 20}}, {},
         "Partition 1 has no blocks for its window."},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SchemeKit kit(Wct(600, 8, 4, 512));
        std::vector<uint8_t> img = kit.Image();
        mtkimage::PutLE32(img, 100, 0);  // FS logical blocks read at the map table offsets
        mtkimage::PutLE32(img, 4096, 0);
        UseImage(kit, img);
        Settings(kit.Host(), 0, r.feature, 0);
        NoFs(kit.Host());
        SetWctParts(kit.Host(), r.parts);
        for (const auto& kv : r.extra) kit.Host().values[kv.first] = kv.second;
        const FlashProgError e = testsupport::Raised([&] { kit.Build(r.id); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), r.text);
    }
}

TEST(MtkWct, Fmd5MalformedImagesAreRefused) {
    const mtkimage::Geometry ig{512, 16, 4};
    struct Row {
        const char* what;
        mtkimage::Fmd5Header h;
        uint32_t diskLength;
        const char* text;
    };
    mtkimage::Fmd5Header noGroups;
    noGroups.groupNum = 0;
    noGroups.physicalBlkNum = 2;
    mtkimage::Fmd5Header moreDataThanEntries;
    moreDataThanEntries.physicalBlkNum = 2;
    moreDataThanEntries.dataBlkNum = 3;
    mtkimage::Fmd5Header pastTheDevice;
    pastTheDevice.physicalBlkNum = 700;
    pastTheDevice.dataBlkNum = 600;
    const Row rows[] = {
        {"no group", noGroups, 4, "FS region header is invalid."},
        {"more data blocks than entries", moreDataThanEntries, 4, "FS region header is invalid."},
        {"a region past the device", pastTheDevice, 700, "FS region exceeds device size."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SchemeKit kit(Wct(600, 40, 4, 512));
        std::vector<uint8_t> img = kit.Image();
        mtkimage::PutFmd5MapTable(img, ig, 4096, r.diskLength, {0, 1});
        mtkimage::PutFmd5Region(img, ig, 20, r.h, {});
        UseImage(kit, img);
        Settings(kit.Host(), 0x500, 0, 4096);
        Fs(kit.Host(), 20, 20, 0);
        SetWctParts(kit.Host(), {{0, 2}});
        const FlashProgError e = testsupport::Raised([&] { kit.Build(kWct); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), r.text);
    }
    // 256 regions of one block each.
    SchemeKit kit(Wct(600, 300, 4, 512));
    std::vector<uint8_t> img = kit.Image();
    mtkimage::PutFmd5MapTable(img, ig, 4096, 256, {0, 1});
    mtkimage::Fmd5Header one;
    one.mapBlkOffset = 0;
    one.physicalBlkNum = 1;
    for (uint32_t r = 0; r < 256; ++r) mtkimage::PutFmd5Region(img, ig, 20 + r, one, {Fmd5EntryOf(30, 0)});
    UseImage(kit, img);
    Settings(kit.Host(), 0x500, 0, 4096);
    Fs(kit.Host(), 20, 20, 0);
    SetWctParts(kit.Host(), {{0, 2}});
    const FlashProgError e = testsupport::Raised([&] { kit.Build(kWct); });
    EXPECT_EQ(e.Text(), "Too many FS regions (256 or more).");
}

TEST(MtkWct, Fmd4ProgramSelectionAndFsArea) {
    // Feature set 3; code partitions 0..2 (1 with map pages, listing block
    // 8); FS logical start 20, physical start 30, 2 regions, 480 FS blocks:
    // pattern blocks 500 and 501, everything from 502 on never programmed.
    const Geometry g = Wct(600, 600, 4, 512);
    const uint64_t mto = 510 * ImageGeo(g).BlockBytes();
    for (uint32_t id : {kWct, kV306}) {
        SCOPED_TRACE(id);
        SchemeKit kit(g);
        std::vector<uint8_t> img = kit.Image();
        // 240 values in region 0, 240 in region 1 (value 250: above U(0) on
        // every socket, below U(1)).
        std::vector<uint32_t> values(240, 0);
        values.resize(480, 250);
        mtkimage::PutFmd4MapTable(img, mto, values);
        UseImage(kit, img);
        Settings(kit.Host(), 0, 3, static_cast<uint32_t>(mto));
        Fs(kit.Host(), 20, 30, 512);
        SetWctParts(kit.Host(), {{0, 4}, {4, 4, 0x01}, {12, 4}});
        kit.Host().deselected[SECTOR_OP_PROGRAM] = {0, 4, 12, 500, 501};
        kit.Build(id);
        std::set<uint32_t> off = {9, 10, 11, 16, 17, 18, 19};
        for (uint32_t b = 502; b < 600; ++b) off.insert(b);
        EXPECT_EQ(kit.Host().deselected[SECTOR_OP_PROGRAM], off);
        // 178: after the first-block settings, each FMD 4 setting and each
        // code partition; V306: after each code partition and at the end.
        EXPECT_EQ(kit.Host().sectorUpdates, id == kWct ? 6u : 4u);

        // The allowance is 244 x 2 - 480 = 8 bad blocks in 30..541: a ninth
        // fails the socket.
        const auto info =
            Info(600, {{30, 31, 100, 200, 300, 400, 500, 540, 541}, {30, 31, 100, 200, 300, 400, 500, 540}});
        ASSERT_EQ(kit.PowerUp(info), bbmtest::PowerUpResult::Passed);
        EXPECT_TRUE(Logged(kit, "Found too many bad blocks in FS area: 9, on DUT4, max allowed is 8 \n"));
        ASSERT_EQ(kit.Host().failReports.size(), 1u);
        EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{6, 0x1, 0, 1}));
        // Socket 1: pattern block of region 0 after bad 30 and 31.
        EXPECT_EQ(Phys(kit, 500, 1), 32u);
        EXPECT_EQ(Phys(kit, 20, 1), 33u);
        EXPECT_EQ(Phys(kit, 501, 1), 286u);
    }
}

TEST(MtkWct, Fmd4CodePlacement) {
    struct Row {
        const char* what;
        uint32_t feature;
        std::vector<WctPart> parts;
        std::vector<std::vector<uint32_t>> bad;
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> want;  // logical -> phys per socket
        const char* failure;                                           // "" when every socket passes
    };
    // clang-format off
    const Row rows[] = {
        // Partition 3 is fixed: it starts 40 blocks after partition 2's first
        // physical block (or at the first good block after it); partition 2
        // follows partition 1's last block. The blocks between are unmapped.
        {"fixed partitions", 2, {{0, 2}, {2, 4}, {6, 5, 0, 40}, {50, 3}}, {{}, {46}, {1}, {8}},
         {{6, {6, 6, 7, 6}}, {10, {10, 10, 11, 11}}, {50, {46, 47, 47, 46}}, {11, {kNone, kNone, kNone, kNone}}},
         ""},
        {"a window overrun", 2, {{0, 2}, {2, 4}, {6, 5, 0, 5}, {50, 3}}, {{}, {}, {}, {8}}, {},
         "Not enough blocks in partition 2 on DUT1 \n"},
        // Feature set 1: partition 3 lands five good blocks later than the skip
        // walk; FMD 4 then fails every socket.
        {"feature set 1", 1, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {10, 2, 0x04}}, {{}, {7}},
         {{5, {5, 5, 5, 5}}, {6, {11, 12, 11, 11}}}, "Format 3 does not use FMD4x \n"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SchemeKit kit(Wct(600, 60, 4, 512));
        ImageAsIs(kit);
        Settings(kit.Host(), 0, r.feature, 0);
        NoFs(kit.Host());
        SetWctParts(kit.Host(), r.parts);
        kit.Host().values["Ex-Header Block"] = 3;
        kit.Build(kWct);
        ASSERT_EQ(kit.PowerUp(Info(600, r.bad)), bbmtest::PowerUpResult::Passed);
        for (const auto& w : r.want)
            for (int s = 0; s < 4; ++s) EXPECT_EQ(Phys(kit, w.first, s), w.second[s]) << w.first << " on " << s;
        if (std::string(r.failure).empty()) {
            EXPECT_TRUE(kit.Host().failReports.empty());
        } else {
            EXPECT_TRUE(Logged(kit, r.failure));
            if (r.feature == 1) {
                EXPECT_EQ(kit.Host().failReports.size(), 4u);
            }
        }
    }
}

namespace {

// The FMD 5 scene: code partitions 0..3 (partition 3 of 4 blocks, marked for
// rotation) placed from the map table T(i) = i at "Map Table Offset" 4,096;
// an FS disk from logical block 20 of two regions:
//   region 0 at 20 (table block 21, data 22..25), 2 groups, reserve from
//   entry 100; region 1 at 26 (table block 27, data 28), 4 groups, reserve
//   entries 100 (group 1), 101 (group 3), 102 (group 0).
struct Fmd5Scene {
    static Geometry Geo() { return Wct(300, 40, 2, 2048); }
    static std::vector<uint8_t> Image(const std::vector<uint8_t>& base) {
        const mtkimage::Geometry ig = ImageGeo(Geo());
        std::vector<uint8_t> img = base;
        std::vector<uint32_t> t;
        for (uint32_t i = 0; i < 20; ++i) t.push_back(i);
        mtkimage::PutFmd5MapTable(img, ig, 4096, 9, t);
        mtkimage::Fmd5Header h0;
        h0.groupNum = 2;
        h0.physicalBlkNum = 104;
        h0.dataBlkNum = 4;
        h0.rvdBlkStartAddr = 100;
        h0.mappingTableSize = 64;
        std::vector<uint32_t> e0(104, 0);
        e0[0] = Fmd5EntryOf(50, 0), e0[1] = Fmd5EntryOf(51, 1), e0[2] = Fmd5EntryOf(52, 0), e0[3] = Fmd5EntryOf(53, 1);
        e0[100] = Fmd5EntryOf(150, 1), e0[101] = Fmd5EntryOf(151, 0), e0[102] = Fmd5EntryOf(152, 1);
        e0[103] = Fmd5EntryOf(153, 0);
        mtkimage::PutFmd5Region(img, ig, 20, h0, e0);
        mtkimage::Fmd5Header h1;
        h1.groupNum = 4;
        h1.physicalBlkNum = 103;
        h1.dataBlkNum = 1;
        h1.rvdBlkStartAddr = 100;
        h1.mappingTableSize = 32;
        std::vector<uint32_t> e1(103, 0);
        e1[0] = Fmd5EntryOf(60, 3);
        e1[100] = Fmd5EntryOf(160, 1), e1[101] = Fmd5EntryOf(161, 3), e1[102] = Fmd5EntryOf(162, 0);
        mtkimage::PutFmd5Region(img, ig, 26, h1, e1);
        return img;
    }
    static void Job(bbmtest::TestHost& h) {
        Settings(h, 0x500, 0, 4096);
        Fs(h, 20, 40, 0);
        SetWctParts(h, {{0, 2}, {2, 2}, {4, 2}, {6, 4, 0x40}});
    }
};

}  // namespace

TEST(MtkWct, Fmd5Maps) {
    // The map table's first entry lies at main-data position 4,100: image
    // byte 4,100 + 2 x 64 = 4,228; its count (the disk length) at 4,096.
    EXPECT_EQ(ImageGeo(Fmd5Scene::Geo()).MainDataOffset(4100), 4228u);
    for (uint32_t id : {kWct, kV306}) {
        SCOPED_TRACE(id);
        SchemeKit kit(Fmd5Scene::Geo());
        const std::vector<uint8_t> img = Fmd5Scene::Image(kit.Image());
        EXPECT_EQ(Hex(img, 4096, 4), "09 00 00 00");
        EXPECT_EQ(Hex(img, 4228, 4), "00 00 00 00");
        EXPECT_EQ(Hex(img, 4232, 4), "01 00 00 00");
        UseImage(kit, img);
        Fmd5Scene::Job(kit.Host());
        kit.Build(id);
        // Header blocks 20 and 26 off, table blocks 21 and 27 on.
        EXPECT_FALSE(ProgramSelected(kit, 20));
        EXPECT_FALSE(ProgramSelected(kit, 26));
        EXPECT_TRUE(ProgramSelected(kit, 21));
        const auto info = Info(300, {{}, {3, 12, 53}, {1, 162}, {60}});
        ASSERT_EQ(kit.PowerUp(info), bbmtest::PowerUpResult::Passed);

        // Code: five entries stay free before partition 3, which follows
        // partition 2 without a gap; V306 rotates partition 3's entries.
        struct Want {
            uint32_t logical;
            uint32_t phys[4];
        };
        const Want code178[] = {{1, {1, 1, 2, 1}},     {3, {3, 4, 4, 3}},     {5, {5, 6, 6, 5}},
                                {6, {11, 13, 12, 11}}, {9, {14, 16, 15, 14}}, {10, {kNone, kNone, kNone, kNone}}};
        const Want code306[] = {{6, {12, 14, 13, 12}}, {8, {14, 16, 15, 14}}, {9, {11, 13, 12, 11}}};
        for (const Want& w : code178) {
            if (id == kV306 && (w.logical == 6 || w.logical == 9)) continue;
            for (int s = 0; s < 4; ++s) EXPECT_EQ(Phys(kit, w.logical, s), w.phys[s]) << w.logical << " on " << s;
        }
        if (id == kV306) {
            for (const Want& w : code306)
                for (int s = 0; s < 4; ++s) EXPECT_EQ(Phys(kit, w.logical, s), w.phys[s]) << w.logical << " on " << s;
        }

        // FS: socket 1's bad data block 53 (group 1) takes reserve entry 100;
        // socket 3's bad 60 (group 3) skips entry 100 (group 1) for 101.
        EXPECT_EQ(Phys(kit, 25, 1), 150u);
        EXPECT_EQ(Phys(kit, 25, 0), 53u);
        EXPECT_EQ(Phys(kit, 28, 3), 161u);
        EXPECT_EQ(Phys(kit, 21, 0), 153u);  // the highest good group-0 entry
        EXPECT_EQ(Phys(kit, 27, 0), 162u);
        // Socket 2: 162 is bad, 101 is group 3, and entry 100 is the reserve
        // cursor itself: no mapping-table block.
        EXPECT_EQ(Phys(kit, 27, 2), kNone);
        EXPECT_TRUE(Logged(kit, "Found too many bad blocks on DUT2, Can not allocate FS remap block \n"));
        ASSERT_EQ(kit.Host().failReports.size(), 1u);
        EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{6, 0x4, 0, 1}));

        // Mapping-table pages: region 0's record (u = 3, g = 1, slot 100 / 2
        // = 50) puts LE16 50 at table bytes 6..7 and 51 at T - 16 + 2; region
        // 1's (u = 0, g = 3, slot 101 / 4 = 25) 25 at 0..1 and 26 at 16 + 6.
        const auto t0 = PageOf(kit, 21, 0, 1);
        EXPECT_EQ(LE16(t0, 6), 50u);
        EXPECT_EQ(LE16(t0, 64 - 16 + 2), 51u);
        const auto base0 = ImagePage(kit, 21, 0);
        EXPECT_EQ(Hex(t0, 0, 6), Hex(base0, 0, 6));
        const auto t1 = PageOf(kit, 27, 0, 3);
        EXPECT_EQ(LE16(t1, 0), 25u);
        EXPECT_EQ(LE16(t1, 16 + 6), 26u);
        BadBlockMgr::DATA_MODE_E mode;
        EXPECT_EQ(PageOf(kit, 21, 1, 1, &mode), ImagePage(kit, 21, 1));  // past the table
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);

        // The job programs the code and the FS disk.
        for (uint32_t b = 29; b < 300; ++b) kit.Host().deselected[SECTOR_OP_PROGRAM].insert(b);
        EXPECT_EQ(bbmtest::CheckLayout(kit.Program(), kit.Info(), 300, true), "");
    }
}

TEST(MtkWct, Fmd5SearchesStayInsideTheImage) {
    struct Row {
        const char* what;
        std::vector<uint32_t> table;
        std::vector<uint32_t> entries;  // region 0: groups 1, reserve from entry 2
        std::vector<std::vector<uint32_t>> bad;
        uint32_t badMax;
        const char* text;  // the socket failure, or the raised text
        bool raises;
    };
    // clang-format off
    const Row rows[] = {
        {"partition 0's last block missing from the table", {5, 6, 7}, {Fmd5EntryOf(50, 0), 0, Fmd5EntryOf(60, 0)},
         {}, 12, "Map table has no entry for block 2 on DUT4 \n", false},
        {"no reserve entry left", {0, 1, 2, 3, 4, 5}, {Fmd5EntryOf(50, 0), Fmd5EntryOf(55, 1), Fmd5EntryOf(60, 1)},
         {{50}}, 12, "No reserve block left in FS region 0 on DUT4 \n", false},
        {"more replacements than records", {0, 1, 2, 3, 4, 5},
         {Fmd5EntryOf(50, 0), Fmd5EntryOf(50, 0), Fmd5EntryOf(60, 0), Fmd5EntryOf(61, 0), Fmd5EntryOf(70, 0)},
         {{50}}, 1, "Too many FS replacement records on DUT4 \n", false},
        {"an entry past the device", {0, 1, 2, 3, 4, 5}, {Fmd5EntryOf(700, 0), 0, Fmd5EntryOf(60, 0)}, {}, 12,
         "FS region entry exceeds device size.", true},
    };
    // clang-format on
    const mtkimage::Geometry ig = ImageGeo(Fmd5Scene::Geo());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Geometry g = Fmd5Scene::Geo();
        g.blk_bad_max = r.badMax;
        SchemeKit kit(g);
        // Zeros (no block 2 among them), ending right after the region's entries.
        std::vector<uint8_t> img(20 * ig.BlockBytes() + 48 + 4 * r.entries.size(), 0);
        mtkimage::PutFmd5MapTable(img, ig, 4096, 3, r.table);
        mtkimage::Fmd5Header h;
        h.physicalBlkNum = 200;  // more entries than the image holds
        h.dataBlkNum = r.entries.size() > 3 ? 2 : 1;
        h.rvdBlkStartAddr = h.dataBlkNum;
        mtkimage::PutFmd5Region(img, ig, 20, h, r.entries);
        UseImage(kit, img);
        Settings(kit.Host(), 0x500, 0, 4096);
        Fs(kit.Host(), 20, 40, 0);
        SetWctParts(kit.Host(), {{0, 3}, {3, 2}});
        kit.Build(kWct);
        if (r.raises) {
            const FlashProgError e = testsupport::Raised([&] { kit.PowerUp(Info(300, r.bad)); });
            EXPECT_EQ(e.Code(), ALGERR_GENERAL);
            EXPECT_EQ(e.Text(), r.text);
            continue;
        }
        ASSERT_EQ(kit.PowerUp(Info(300, r.bad)), bbmtest::PowerUpResult::Passed);
        EXPECT_TRUE(Logged(kit, r.text));
        ASSERT_FALSE(kit.Host().failReports.empty());
        EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{6, 0x1, 0, 1}));
    }
}

TEST(MtkWct, PagesOfFeatureSets3And2) {
    // 2,048-byte pages; the image window holds blocks 0..7.
    const Geometry g = Wct(1100, 8, 4, 2048);
    // Feature set 3, n = 4: the list page (last page of partition 1's block)
    // holds the locations of partitions 1..3 in records 0..2, 0 in records
    // 3..9 (with their tags), the count 3; partition 2 (block 3) maps 1,024
    // blocks: pages 0 and 1 hold 512 entries, page 2 none but is generated,
    // page 3 is the image page.
    {
        SchemeKit kit(g);
        ImageAsIs(kit);
        Settings(kit.Host(), 0, 3, 0);
        NoFs(kit.Host());
        SetWctParts(kit.Host(), {{0, 1}, {1, 1, 0x02}, {3, 1024, 0x01}, {2, 1}});
        kit.Build(kWct);
        ASSERT_EQ(kit.PowerUp(Info(1100, {{}, {10}})), bbmtest::PowerUpResult::Passed);
        const auto list = PageOf(kit, 1, 3, 1);
        EXPECT_EQ(LE32(list, 8), 1u);
        EXPECT_EQ(LE32(list, 24), 3u);
        EXPECT_EQ(LE32(list, 40), 2u);
        EXPECT_EQ(Tag(list, 12), "RESB");
        EXPECT_EQ(Tag(list, 28), "ENFB");
        const auto img = ImagePage(kit, 1, 3);
        for (size_t r = 3; r < 10; ++r) {
            EXPECT_EQ(LE32(list, 16 * r + 8), 0u);
            EXPECT_EQ(Tag(list, 16 * r + 12), Tag(img, 16 * r + 12));
        }
        EXPECT_EQ(Hex(list, 160, 4), "03 00 00 00");
        const auto m0 = PageOf(kit, 3, 0, 1), m1 = PageOf(kit, 3, 1, 1);
        EXPECT_EQ(LE32(m0, 0), 4u);
        EXPECT_EQ(LE32(m0, 4 * 6), 11u);  // logical 10 on socket 1 (bad 10)
        EXPECT_EQ(LE32(m1, 4 * 511), 1028u);
        BadBlockMgr::DATA_MODE_E mode;
        const auto m2 = PageOf(kit, 3, 2, 1, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        EXPECT_TRUE(std::equal(m2.begin(), m2.begin() + 2048, ImagePage(kit, 3, 2).begin()));
        PageOf(kit, 3, 3, 1, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    }
    // Feature set 2: list header, space and list pages in partition 1's
    // block; partition 2's window 20 blocks, partition 3 with a U-Image bit
    // that only feature set 1 reads.
    {
        SchemeKit kit(g);
        ImageAsIs(kit);
        Settings(kit.Host(), 0, 2, 0);
        NoFs(kit.Host());
        SetWctParts(kit.Host(), {{0, 1}, {1, 2}, {3, 2, 0x01, 20}, {5, 2, 0x10}});
        kit.Build(kWct);
        ASSERT_EQ(kit.PowerUp(Info(1100, {})), bbmtest::PowerUpResult::Passed);
        const auto header = PageOf(kit, 1, 0, 0);
        EXPECT_EQ(std::string(header.begin(), header.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
        const auto img0 = ImagePage(kit, 1, 0);
        EXPECT_TRUE(std::equal(header.begin() + 31, header.end(), img0.begin() + 31));
        const auto space = PageOf(kit, 1, 1, 0);
        EXPECT_EQ(LE32(space, 4), 2u);  // n - 2
        const uint32_t slots[6] = {3, 4, 22, 23, 24, 24};
        for (size_t k = 0; k < 6; ++k) EXPECT_EQ(LE32(space, 8 + 4 * k), slots[k]) << k;
        EXPECT_EQ(Hex(space, 128, 16), Hex(std::vector<uint8_t>(16, 0xFF), 0, 16));
        uint32_t sum = LE32(ImagePage(kit, 1, 1), 0) + 2 + 3 + 4 + 22 + 23 + 24 + 24 + 4 * 0xFFFFFFFFu;
        EXPECT_EQ(LE32(space, 268), sum);
        const auto list = PageOf(kit, 1, 2, 0);
        EXPECT_EQ(LE32(list, 8), 3u);
        EXPECT_EQ(LE32(list, 24), 23u);
        EXPECT_EQ(Hex(list, 160, 4), "02 00 00 00");
    }
}

TEST(MtkWct, PagesOfFeatureSet1) {
    // Code partitions 0..5 and FS partition 6 (logical start 700); no bad
    // block: logical blocks below partition 3's start keep their number, the
    // others move five blocks up. Ex-header blocks 2 and 7 at main address
    // 2,000: 48 bytes in page 0 from 2,000, 80 in page 1 from 0; its fields
    // are the locations of partition 1's blocks 1 and 2 at 32 and 40 and of
    // its last block (2) at 108.
    const Geometry g = Wct(1100, 10, 4, 2048);
    const uint64_t pb = g.PageBytes(), bb = pb * 4;
    for (uint32_t id : {kWct, kV306}) {
        SCOPED_TRACE(id);
        SchemeKit kit(g);
        std::vector<uint8_t> img = kit.Image();
        for (uint64_t i = 0; i < 2 * pb; ++i) img[7 * bb + i] = static_cast<uint8_t>(img[2 * bb + i] ^ 0x5A);
        UseImage(kit, img);
        Settings(kit.Host(), 0, 1, 0);
        kit.Host().values["Ex-Header Block"] = 2u | 7u << 16;
        kit.Host().values["Ex-Header Addr"] = 2000;
        const uint32_t lastBit = id == kWct ? 0x10 : 0x80, uImage = id == kWct ? 0 : 0x10;
        SetWctParts(kit.Host(),
                    {{0, 1}, {1, 2}, {3, 1}, {4, 1, uImage}, {8, 600, 0x21}, {5, 1, lastBit}, {700, 10, 0x04}});
        kit.Build(id);
        ASSERT_EQ(kit.PowerUp(Info(1100, {})), bbmtest::PowerUpResult::Passed);
        EXPECT_TRUE(Logged(kit, "Format 3 does not use FMD4x \n"));

        // The ex-header as the image holds it, with the fields written.
        std::vector<uint8_t> ex(img.begin() + static_cast<std::ptrdiff_t>(2 * bb + 2000),
                                img.begin() + static_cast<std::ptrdiff_t>(2 * bb + 2048));
        ex.insert(ex.end(), img.begin() + static_cast<std::ptrdiff_t>(2 * bb + pb),
                  img.begin() + static_cast<std::ptrdiff_t>(2 * bb + pb + 80));
        mtkimage::PutLE32(ex, 32, 1);
        mtkimage::PutLE32(ex, 40, 2);
        mtkimage::PutLE32(ex, 108, 2);
        uint32_t x = 0;
        for (size_t w = 0; w < 32; ++w) x ^= LE32(ex, 4 * w);
        const auto boot = PageOf(kit, 0, 0, 0);
        const auto boot0 = ImagePage(kit, 0, 0);
        for (size_t r = 0; r < 8; ++r) EXPECT_EQ(LE32(boot, 64 * r + 24), LE32(boot0, 64 * r + 24) ^ x) << r;

        // Both ex-header blocks: 178 copies block 2's ex-header; V306 writes
        // the fields into each block's own bytes.
        for (uint32_t blk : {2u, 7u}) {
            const auto p0 = PageOf(kit, blk, 0, 0), p1 = PageOf(kit, blk, 1, 0);
            const auto i0 = ImagePage(kit, blk, 0), i1 = ImagePage(kit, blk, 1);
            std::vector<uint8_t> want(i0.begin() + 2000, i0.begin() + 2048);
            want.insert(want.end(), i1.begin(), i1.begin() + 80);
            if (id == kWct) want = ex;
            mtkimage::PutLE32(want, 32, 1);
            mtkimage::PutLE32(want, 40, 2);
            mtkimage::PutLE32(want, 108, 2);
            std::vector<uint8_t> got(p0.begin() + 2000, p0.begin() + 2048);
            got.insert(got.end(), p1.begin(), p1.begin() + 80);
            EXPECT_EQ(Hex(got, 0, 128), Hex(want, 0, 128)) << "block " << blk;
            EXPECT_TRUE(std::equal(p0.begin(), p0.begin() + 2000, i0.begin()));
        }

        // Partition 4 maps from page 1 (attribute 0x20): page 0 is the image page.
        BadBlockMgr::DATA_MODE_E mode;
        PageOf(kit, 8, 0, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        const auto map1 = PageOf(kit, 8, 1, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        EXPECT_EQ(LE32(map1, 0), 14u);
        EXPECT_EQ(LE32(map1, 4 * 511), 525u);

        // List page (page 2 of partition 2's block 3): limit 5 (the last code
        // partition carries the image bit), the first record without a
        // location; V306 leaves the U-Image's record (partition 3) as it is
        // and counts one less.
        const auto list = PageOf(kit, 3, 2, 0), listImg = ImagePage(kit, 3, 2);
        EXPECT_EQ(LE32(list, 8), 0u);
        if (id == kWct) EXPECT_EQ(LE32(list, 24), 9u);
        else EXPECT_EQ(Hex(list, 16, 16), Hex(listImg, 16, 16));
        EXPECT_EQ(LE32(list, 40), 13u);
        EXPECT_EQ(Tag(list, 44), "ENFB");
        EXPECT_EQ(LE32(list, 56), 0u);
        EXPECT_EQ(LE32(list, 160), id == kWct ? 3u : 2u);

        // Space page: slots from partition 3; the special slot before
        // partition 13's.
        const auto space = PageOf(kit, 3, 1, 0);
        EXPECT_EQ(LE32(space, 4), id == kWct ? 2u : 1u);
        const std::vector<uint32_t> p3 = id == kWct ? std::vector<uint32_t>{9, 9, 9} : std::vector<uint32_t>{0, 0, 0};
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(LE32(space, 8 + 4 * k), p3[k]);
        EXPECT_EQ(LE32(space, 20), 13u);
        EXPECT_EQ(LE32(space, 24), 612u);
        EXPECT_EQ(LE32(space, 28), 612u);
        EXPECT_EQ(Hex(space, 32, 12), "00 00 00 00 00 00 00 00 00 00 00 00");
        if (id == kWct) EXPECT_EQ(Hex(space, 128, 16), "0A 00 00 00 0A 00 00 00 FF FF FF FF FF FF FF FF");
        else EXPECT_EQ(Hex(space, 128, 16), "09 00 00 00 09 00 00 00 0A 00 00 00 0A 00 00 00");
    }
}

TEST(MtkWct, SparesOfAnErasedPage) {
    // Every byte 0xFF; feature set 3, FMD 4: the map page of an empty
    // partition (block 2) and the region header page (block 5, region 0
    // from physical block 600, one bad block: V = 13) of the model page
    // before the map table. By hand as for the FDM layouts, with all four
    // sectors coded in region mode.
    for (uint32_t ecc : {1u, 2u}) {
        SCOPED_TRACE(ecc);
        const Geometry g = Wct(1100, 8, 4, 2048);
        SchemeKit kit(g);
        std::vector<uint8_t> img(kit.Image().size(), 0xFF);
        const uint64_t mto = 7 * g.PageBytes() * 4 + g.PageBytes();
        mtkimage::PutFmd4MapTable(img, mto, {});
        UseImage(kit, img);
        Settings(kit.Host(), 0, 3, static_cast<uint32_t>(mto));
        kit.Host().values["ECC Version"] = ecc;
        Fs(kit.Host(), 5, 600, 256);
        SetWctParts(kit.Host(), {{0, 1}, {1, 1}, {2, 0, 0x01}});
        kit.Build(kWct);
        ASSERT_EQ(kit.PowerUp(Info(1100, {{605}})), bbmtest::PowerUpResult::Passed);
        const auto normal = PageOf(kit, 2, 0, 0);
        const auto region = PageOf(kit, 5, 0, 0);
        EXPECT_EQ(Hex(region, 64, 4), "0D 00 00 00");
        EXPECT_EQ(Hex(region, 320, 4), "0D 00 00 00");
        const std::vector<uint8_t> ff(64, 0xFF);
        if (ecc == 1) {
            EXPECT_EQ(Hex(normal, 2048 + 44, 16), Hex(std::vector<uint8_t>(16, 0), 0, 16));
            EXPECT_EQ(Hex(normal, 2048 + 62, 2), "E9 FF");
            EXPECT_EQ(Hex(region, 2048 + 4, 8), "0D 00 00 00 00 08 00 08");
            std::vector<uint8_t> rest(region.begin() + 2048, region.end());
            for (size_t f : {24, 40, 56}) {
                EXPECT_EQ(Hex(rest, f, 4), "00 00 00 00") << f;
                std::fill(rest.begin() + static_cast<std::ptrdiff_t>(f),
                          rest.begin() + static_cast<std::ptrdiff_t>(f) + 4, 0xFF);
            }
            std::fill(rest.begin() + 4, rest.begin() + 12, 0xFF);
            EXPECT_EQ(rest, ff);
        } else {
            for (size_t f : {8, 24, 40, 56}) EXPECT_EQ(Hex(normal, 2048 + f, 6), "7F F7 FF 7F F7 FF") << f;
            for (size_t f : {14, 30, 46, 62}) EXPECT_EQ(Hex(region, 2048 + f, 2), "7F 7F") << f;
            EXPECT_EQ(Hex(region, 2048 + 4, 4), "FF FF FF FF");
        }
    }
}

TEST(MtkWct, ProgramSelectionUpdatesOfEachRevision) {
    // The FMD 5 scene: region header blocks 20 and 26 off, table blocks 21
    // and 27 on; code partitions 0..3 each with its start on and, for the
    // last one, the gap 10..19 off. "U" is a SectorEnableUpdate.
    const std::string gap = " -10 -11 -12 -13 -14 -15 -16 -17 -18 -19";
    const std::string want178 = "U -20 U +21 U -26 U +27 U +0 U +2 U +4 U +6" + gap + " U";
    const std::string want306 = "-20 +21 U -26 +27 U +0 U +2 U +4 U +6" + gap + " U U";
    for (uint32_t id : {kWct, kV306}) {
        SCOPED_TRACE(id);
        SchemeKit kit(Fmd5Scene::Geo());
        UseImage(kit, Fmd5Scene::Image(kit.Image()));
        Fmd5Scene::Job(kit.Host());
        kit.Build(id);
        std::string got;
        for (const auto& c : kit.Host().sectorLog) {
            if (!c.update && c.op != SECTOR_OP_PROGRAM) continue;
            got += got.empty() ? "" : " ";
            got += c.update ? "U" : (c.on ? "+" : "-") + std::to_string(c.sector);
        }
        EXPECT_EQ(got, id == kWct ? want178 : want306);
    }
}

TEST(MtkWct, RefusedHostMemory) {
    // Every host allocation of Initialize refused in turn (FDM with its FS
    // regions, WCT FMD 5 with its index maps and records): 553, and no host
    // buffer is left once the scheme is gone.
    for (uint32_t id : {99u, kWct}) {
        for (unsigned n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "id " << id << ", refusal " << n);
            SchemeKit kit(id == kWct ? Fmd5Scene::Geo() : Wct(600, 4, 4, 512));
            if (id == kWct) {
                UseImage(kit, Fmd5Scene::Image(kit.Image()));
                Fmd5Scene::Job(kit.Host());
            } else {
                SetFdmParts(kit.Host(), {{0, 3}, {3, 4, 1, 1}, {40, 512, 0, 400}}, false);
            }
            kit.Host().memAllocRefuseAt = n;
            const long before = kit.Host().LiveHostBuffers();
            const FlashProgError e = testsupport::Raised([&] { kit.Build(id); });
            kit.Destroy();
            EXPECT_EQ(kit.Host().LiveHostBuffers(), before);
            if (e.Code() == 0) break;  // every allocation served
            EXPECT_EQ(e.Code(), ALGERR_GENERAL);
            ASSERT_LT(n, 40u);
        }
    }
}

TEST(MtkWct, SixteenBitDevice) {
    // A 16-bit bus: the image holds each 16-bit unit's bytes exchanged, so
    // the FS block count 2 reads from the bytes 00 02 00 00, and generated
    // fields come out exchanged the same way: location 1 as 00 01 00 00.
    Geometry g = Wct(600, 8, 4, 1024);
    g.word_bits = 16;
    SchemeKit kit(g);
    std::vector<uint8_t> img = kit.Image();
    const uint64_t mto = 7 * g.PageBytes() * 4 + g.PageBytes();
    const uint8_t count[8] = {0x00, 0x02, 0x00, 0x00, 0, 0, 0, 0};  // then FS map values 0
    std::copy(count, count + 8, img.begin() + static_cast<std::ptrdiff_t>(mto));
    mtkimage::PutLE32(img, mto + 8, 0);
    UseImage(kit, img);
    Settings(kit.Host(), 0, 3, static_cast<uint32_t>(mto));
    Fs(kit.Host(), 5, 300, 256);
    SetWctParts(kit.Host(), {{0, 1}, {1, 1}, {2, 1}});
    kit.Build(kWct);
    ASSERT_EQ(kit.PowerUp(Info(600, {})), bbmtest::PowerUpResult::Passed);
    EXPECT_TRUE(ProgramSelected(kit, 7));  // the pattern block after 2 FS blocks
    EXPECT_FALSE(ProgramSelected(kit, 8));
    BadBlockMgr::DATA_MODE_E mode;
    PageOf(kit, 7, 0, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    const auto list = PageOf(kit, 1, 3, 0);
    EXPECT_EQ(Hex(list, 8, 4), "00 01 00 00");
    EXPECT_EQ(Hex(list, 160, 4), "00 02 00 00");
}
