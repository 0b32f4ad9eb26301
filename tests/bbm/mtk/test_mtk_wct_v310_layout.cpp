// The V310 layout by direct calls: the IM file checks of Initialize, the
// per-socket placements and records of a power-up, and the generated pages.
// Expected values are worked out by hand from the layout's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "bbm/mtk/BBMgr_MTK_WCT_V310.h"
#include "bbm/mtk/mtk_support.h"
#include "ecc/bch.h"
#include "mtk_image.h"
#include "raised.h"

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using mtkimage::ImEntry;
using testsupport::Raised;
using V310 = BBMgr_MTK_WCT_V310;

namespace {

// Pages of 2,048 + 64 bytes.
Geometry Geo(uint32_t blocks, uint32_t pages) {
    Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_blk = pages;
    g.blk_bad_max = 4;
    g.page_size = 2048;
    g.spare_words = 64;
    return g;
}

mtkimage::Geometry Mg(const Geometry& g) { return {g.page_size, g.spare_words, g.pages_per_blk}; }
uint64_t BlockBytes(const Geometry& g) { return Mg(g).BlockBytes(); }

// An IM file with the given tables and a control list of every block.
mtkimage::ImFile File(const Geometry& g, std::vector<ImEntry> boot, std::vector<ImEntry> images) {
    mtkimage::ImFile f;
    f.header.blockSize = 2 * g.pages_per_blk;
    f.boot = std::move(boot);
    f.images = std::move(images);
    for (uint32_t b = 0; b < g.dev_blocks; ++b) f.ctrl.push_back(b);
    return f;
}

// The device's blocks of erased pages with the IM file in block 0.
std::vector<uint8_t> Image(const Geometry& g, mtkimage::ImFile f) {
    std::vector<uint8_t> img(static_cast<size_t>(g.dev_blocks * BlockBytes(g)), 0xFF);
    mtkimage::PutImFile(img, Mg(g), f);
    return img;
}

V310& Build(SchemeKit& kit, const std::vector<uint8_t>& img) {
    mtktest::UseImage(kit, img);
    return static_cast<V310&>(kit.BuildWith(V310::Construct));
}

// One FS region at block `at`: header fields and entries.
void Region(std::vector<uint8_t>& img, const Geometry& g, uint32_t at, const mtkimage::Fmd5Header& h,
            const std::vector<uint32_t>& entries) {
    mtkimage::PutFmd5Region(img, Mg(g), at, h, entries);
}

mtkimage::Fmd5Header Header(uint32_t phys, uint32_t data, uint32_t rvd, uint32_t mts, uint32_t groups = 1) {
    mtkimage::Fmd5Header h;
    h.mapBlkOffset = 1;
    h.groupNum = groups;
    h.physicalBlkNum = phys;
    h.dataBlkNum = data;
    h.rvdBlkStartAddr = rvd;
    h.mappingTableSize = mts;
    return h;
}

// The delivered offset of main byte i of the image page.
size_t Delivered(size_t i) { return 528 * (i / 512) + i % 512; }

uint32_t At32(const std::vector<uint8_t>& page, size_t mainByte) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(page[Delivered(mainByte + k)]) << (8 * k);
    return v;
}

bool ParityHolds(const std::vector<uint8_t>& page) {
    for (size_t k = 0; k + 528 <= page.size(); k += 528) {
        std::vector<uint8_t> s(page.begin() + static_cast<std::ptrdiff_t>(k),
                               page.begin() + static_cast<std::ptrdiff_t>(k + 528));
        const std::vector<uint8_t> before = s;
        make_ecc_512_4bit_v31(s.data());
        if (s != before) return false;
    }
    return true;
}

std::vector<uint8_t> Sectors(const std::vector<uint8_t>& page) {
    std::vector<uint8_t> out(page.size(), 0xFF);
    for (size_t i = 0; i < 2048; ++i) out[Delivered(i)] = page[i];
    for (size_t j = 0; j < 64; ++j) out[528 * (j / 16) + 512 + j % 16] = page[2048 + j];
    return out;
}

}  // namespace

TEST(MtkWctV310Im, InitializeChecksTheImFile) {
    const Geometry g = Geo(32, 4);
    // Sound: boot image at 1, 2; code image at 3, 4; an FS disk at 8..10 of
    // one region (header 8, table 9, data 10 on entry 20, reserve entry 21).
    struct Setup {
        mtkimage::ImFile f;
        mtkimage::Fmd5Header h = Header(2, 1, 1, 64);
        std::vector<uint32_t> entries = {20u << 8, 21u << 8};
        uint32_t textBytes = 0;  // the image is cut after this many bytes (0: whole)
    };
    struct Row {
        const char* what;
        std::function<void(Setup&)> change;
        const char* text;  // nullptr: accepted
    };
    const char* const kIm = "IM File Error.\n";
    const char* const kParam = "Invalid parameter for GetImageData.\n";
    // clang-format off
    const Row rows[] = {
        {"sound", [](Setup&) {}, nullptr},
        {"ECC version 2, the tables outside the image",
         [](Setup& s) {
             s.f.header.eccVer = 2;
             s.f.keepHeader = true;
             s.f.header.bootOffset = 0x7FFFFFF0;
         },
         "IM File is not supported"},
        {"no boot image", [](Setup& s) { s.f.boot.clear(); }, kParam},
        {"no image", [](Setup& s) { s.f.images.clear(); }, kParam},
        {"an empty control list", [](Setup& s) { s.f.ctrl.clear(); }, kParam},
        {"the boot table past the image's end", [](Setup& s) { s.textBytes = 48 + 8; }, kIm},
        {"a B-Image before the last code image",
         [](Setup& s) {
             s.f.images = {{3, 1, 0x80, 0}, {4, 1, 0, 0}, {8, 3, 0x04, 0}};
         },
         "B-Image is not the last code image"},
        {"a U-Image without a B-Image last", [](Setup& s) { s.f.images[0].attr = 0x10; }, "U-Image is not the last code image"},
        {"a U-Image before a B-Image",
         [](Setup& s) {
             s.f.images = {{3, 1, 0x10, 0}, {4, 1, 0x80, 0}, {8, 3, 0x04, 0}};
         },
         nullptr},
        {"a boot image over block 0", [](Setup& s) { s.f.boot[0] = {0, 2, 0, 0}; }, "DummyBlk shouldn't be programmed!"},
        {"a code image over block 0", [](Setup& s) { s.f.images[0] = {0, 1, 0, 0}; }, "DummyBlk shouldn't be programmed!"},
        {"a region chain past its disk", [](Setup& s) { s.f.images[1].numBlks = 2; }, kIm},
        {"a boot image past the device end", [](Setup& s) { s.f.boot[0] = {30, 3, 0, 0}; }, kIm},
        {"a code image past the device end", [](Setup& s) { s.f.images[0] = {31, 2, 0, 0}; }, kIm},
        {"an FS disk past the device end", [](Setup& s) { s.f.images[1].numBlks = 25; }, kIm},
        {"a reserve beyond the device", [](Setup& s) { s.f.images[0].reserveBlks = 33; }, kIm},
        {"a control list longer than the device", [](Setup& s) { s.f.ctrl.push_back(0); }, kIm},
        {"a control-list block past the device", [](Setup& s) { s.f.ctrl[5] = 32; }, kIm},
        {"an FS entry's block past the device", [](Setup& s) { s.entries[1] = 32u << 8; }, kIm},
        {"more data blocks than entries", [](Setup& s) { s.h.dataBlkNum = 3; }, kIm},
        {"data values past the group values", [](Setup& s) { s.h.mappingTableSize = 17; }, kIm},
        {"nine groups", [](Setup& s) { s.h.groupNum = 9; }, kIm},
        {"a data entry of a group the region lacks", [](Setup& s) { s.entries[0] = 20u << 8 | 1; }, kIm},
        {"a region of no block",
         [](Setup& s) {
             s.h.mapBlkOffset = 0;
             s.h.dataBlkNum = 0;
             s.h.mappingTableSize = 0;
         },
         kIm},
        {"103 boot images", [](Setup& s) { s.f.boot.assign(103, ImEntry{1, 1, 0, 0}); }, kIm},
        {"127 code images", [](Setup& s) { s.f.images.assign(127, ImEntry{3, 1, 0, 0}); }, kIm},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Setup s;
        s.f = File(g, {{1, 2, 0, 0}}, {{3, 2, 0, 0}, {8, 3, 0x04, 0}});
        r.change(s);
        std::vector<uint8_t> img = Image(g, s.f);
        Region(img, g, 8, s.h, s.entries);
        if (s.textBytes != 0) img.resize(s.textBytes);
        SchemeKit kit(g);
        const FlashProgError e = Raised([&] { Build(kit, img); });
        if (r.text == nullptr) {
            EXPECT_EQ(e.Code(), 0) << e.Text();
        } else {
            EXPECT_EQ(e.Code(), 553);
            EXPECT_EQ(e.Text(), r.text);
        }
    }
}

TEST(MtkWctV310Im, ImagesSplitAndProgramSelection) {
    const Geometry g = Geo(32, 4);
    SchemeKit kit(g);
    mtkimage::ImFile f = File(g, {{1, 2, 0, 0}}, {{3, 2, 0, 0}, {5, 1, 0, 0}, {8, 3, 0x04, 0}, {12, 3, 0, 0}});
    std::vector<uint8_t> img = Image(g, f);
    Region(img, g, 8, Header(2, 1, 1, 64), {20u << 8, 21u << 8});
    Region(img, g, 12, Header(2, 1, 1, 64), {22u << 8, 23u << 8});
    V310& v = Build(kit, img);
    // The first entry with bit 0x04 starts the FS disks; later entries are
    // disks too, whatever their bits.
    EXPECT_EQ(v.CodeImageCount(), 2u);
    EXPECT_EQ(v.FsDiskCount(), 2u);
    EXPECT_EQ(v.UImageIndex(), -1);
    // Programmed: block 0, the boot and code images, each region's table and
    // data blocks; not the region headers, nor anything else.
    const std::vector<uint32_t> selected = {0, 1, 2, 3, 4, 5, 9, 10, 13, 14};
    for (uint32_t b = 0; b < 28; ++b)
        EXPECT_EQ(mtktest::ProgramSelected(kit, b), std::count(selected.begin(), selected.end(), b) != 0)
            << "block " << b;
}

TEST(MtkWctV310Im, BootAndCodePlacements) {
    // 64 pages a block.
    const Geometry g = Geo(64, 64);
    struct Row {
        const char* what;
        std::vector<ImEntry> boot, images;
        std::vector<std::vector<uint32_t>> bad;
        int socket;
        std::vector<std::pair<uint32_t, uint32_t>> phys;   // image block -> physical block
        std::vector<std::pair<uint32_t, uint32_t>> index;  // image block -> list position
    };
    // clang-format off
    const Row rows[] = {
        // Boot image 0 at image blocks 1..4, physical block 2 bad: physical
        // blocks 0, 1, 3, 4.
        {"boot image 0 skips a bad block", {{1, 4, 0, 0}}, {{5, 1, 0, 0}}, {{2}}, 0,
         {{1, 0}, {2, 1}, {3, 3}, {4, 4}}, {{1, 0}, {4, 4}}},
        // Boot image 0 on 0..3 ends at position 4; boot image 1 takes
        // positions 4, 5; the code area starts at position 6: code image 0
        // (14 blocks) on 6..19, code image 1 (3 blocks) on 20..22, code image
        // 2 at position 25 (after code image 1's reserve of 5), code image 3
        // (4 blocks, rotated) on 26..29.
        {"records over the list", {{1, 4, 0, 0}, {5, 2, 0, 0}},
         {{7, 14, 0, 0}, {21, 3, 0, 5}, {24, 1, 0, 0}, {25, 4, 0x40, 0}}, {{}}, 0,
         {{5, 4}, {6, 5}, {7, 6}, {20, 19}, {21, 20}, {23, 22}, {24, 25}, {25, 29}, {26, 26}, {27, 27}, {28, 28}},
         {{24, 25}, {25, 29}, {26, 26}, {28, 28}}},
        // Code image 0 (blocks 3..5) at positions 2..4 with physical block 3
        // bad: its block takes the first good position after 2 + 3, its
        // index entry keeps 3.
        {"code image 0 replaces from after its natural place", {{1, 2, 0, 0}}, {{3, 3, 0, 0}, {6, 1, 0, 0}}, {{3}}, 0,
         {{3, 2}, {4, 5}, {5, 4}, {6, 6}}, {{3, 2}, {4, 3}, {5, 4}, {6, 6}}},
        // Image block 0 on the highest good block of socket 2.
        {"the remark block", {{1, 1, 0, 0}}, {{2, 1, 0, 0}}, {{}, {}, {63, 62}}, 2, {{0, 61}}, {}},
        // Factory-bad block 40 on the list: a later image skips it.
        {"a bad listed block is skipped", {{1, 1, 0, 0}}, {{2, 39, 0, 0}, {41, 1, 0, 0}}, {{}, {40}}, 1,
         {{40, 39}, {41, 41}}, {{41, 41}}},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SchemeKit kit(g);
        Build(kit, Image(g, File(g, r.boot, r.images)));
        kit.PowerUp(mtktest::Info(64, r.bad));
        EXPECT_TRUE(kit.Host().failReports.empty());
        V310& v = static_cast<V310&>(*kit.Scheme());
        for (const auto& p : r.phys)
            EXPECT_EQ(mtktest::Phys(kit, p.first, r.socket), p.second) << "image block " << p.first;
        for (const auto& p : r.index) EXPECT_EQ(v.ReMapIndex(r.socket, p.first), p.second) << "image block " << p.first;
    }
}

TEST(MtkWctV310Im, Records) {
    const Geometry g = Geo(64, 64);
    SchemeKit kit(g);
    Build(kit, Image(g, File(g, {{1, 4, 0, 0}, {5, 2, 0, 0}}, {{7, 14, 0, 0}, {21, 3, 0, 5}, {24, 1, 0, 0}})));
    kit.PowerUp(mtktest::Info(64, {{}}));
    const V310::SocketRecords& r = static_cast<V310&>(*kit.Scheme()).Records(0);
    // Boot image 0: pages from image block 1, its last block at list
    // position 3; boot image 1 on positions 4 and 5.
    EXPECT_EQ(r.boot[0].startPage, 64u);
    EXPECT_EQ(r.boot[0].lastPage, 255u);
    EXPECT_EQ(r.boot[0].areaPage, 256u);
    EXPECT_EQ(r.boot[1].startPage, 256u);
    EXPECT_EQ(r.boot[1].areaPage, 384u);
    EXPECT_EQ(r.boot[1].lastPage, 383u);
    EXPECT_EQ(r.boot1StartPage, 256u);
    EXPECT_EQ(r.bootEndPage, 384u);
    EXPECT_EQ(r.lastBootBlk, 5u);
    EXPECT_EQ(r.codeStartBlk, 6u);
    // Code image 0 on positions 6..19; code image 1 of 3 blocks with a
    // reserve of 5 after a record whose area ends at page 1279.
    EXPECT_EQ(r.code[0].startPage, 384u);
    EXPECT_EQ(r.code[0].areaPage, 1279u);
    EXPECT_EQ(r.code0EndBlk, 19u);
    EXPECT_EQ(r.code[1].startPage, 1280u);
    EXPECT_EQ(r.code[1].areaPage, 1599u);
    EXPECT_EQ(r.code[1].lastPage, 1471u);
    EXPECT_EQ(r.code[2].startPage, 1600u);
}

TEST(MtkWctV310Im, PlacementsThatFailTheSocket) {
    const Geometry g = Geo(64, 64);
    struct Row {
        const char* what;
        std::vector<ImEntry> boot, images;
        std::vector<uint32_t> ctrl;  // empty: every block
        std::vector<uint32_t> bad;   // socket index 0
    };
    const Row rows[] = {
        // Code image 1 on positions 20..22 with a reserve of 3: position 21
        // bad pushes its last block out of its area.
        {"past the image's area", {{1, 2, 0, 0}}, {{3, 18, 0, 0}, {21, 3, 0, 3}}, {}, {21}},
        // Code image 0 on positions 1..4 of a list of six: with blocks 3
        // and 5 bad no replacement is left on the list.
        {"off the control list", {{1, 1, 0, 0}}, {{2, 4, 0, 0}}, {0, 1, 2, 3, 4, 5}, {3, 5}},
        // Boot image 0 (image blocks 1, 2) with an area ending at block 1 + 2:
        // physical blocks 1 and 2 bad leave it block 0 and then block 3.
        {"boot image 0 past its area", {{1, 2, 0, 2}}, {{3, 1, 0, 0}}, {}, {1, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SchemeKit kit(g);
        mtkimage::ImFile f = File(g, r.boot, r.images);
        if (!r.ctrl.empty()) f.ctrl = r.ctrl;
        Build(kit, Image(g, f));
        kit.PowerUp(mtktest::Info(64, {r.bad}));
        ASSERT_EQ(kit.Host().failReports.size(), 1u);
        EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{6, 1, 0, 1}));
        EXPECT_TRUE(mtktest::Logged(kit, "Not enough blocks on SKT 4 \n"));
    }
}

TEST(MtkWctV310Im, FsRegionReplacements) {
    const Geometry g = Geo(64, 64);
    // One region at block 8 (table block 9, data block 10), groups 0 and 1:
    // data entry 0 on block 40 of group 1; entries 1..99 group 0 on block
    // 60; reserve entries from 100: block 50 (group 0), 51 and 52 (group 1),
    // 53 (group 0). The table is 4,096 bytes (two pages).
    std::vector<uint32_t> e = {40u << 8 | 1};
    for (uint32_t k = 1; k < 100; ++k) e.push_back(60u << 8);
    for (uint32_t x : {50u << 8, 51u << 8 | 1, 52u << 8 | 1, 53u << 8}) e.push_back(x);
    mtkimage::ImFile f = File(g, {{1, 1, 0, 0}}, {{2, 1, 0, 0}, {8, 3, 0x04, 0}});
    std::vector<uint8_t> img = Image(g, f);
    Region(img, g, 8, Header(104, 1, 100, 4096, 2), e);
    SchemeKit kit(g);
    V310& v = Build(kit, img);
    kit.PowerUp(mtktest::Info(64, {{40}, {}}));
    EXPECT_TRUE(kit.Host().failReports.empty());
    // Socket 0: entry 101 replaces the bad block; the table block takes the
    // top group-0 entry 103. Socket 1 keeps block 40.
    EXPECT_EQ(mtktest::Phys(kit, 10, 0), 51u);
    EXPECT_EQ(mtktest::Phys(kit, 10, 1), 40u);
    EXPECT_EQ(mtktest::Phys(kit, 9, 0), 53u);
    EXPECT_EQ(mtktest::Phys(kit, 8, 0), BadBlockMgr::kNoBlock);
    EXPECT_EQ(v.FsTableSize(0, 9), 4096u);
    EXPECT_EQ(v.FsTableSize(1, 9), 0u);
    // Table bytes 0, 1 = 101 / 2 = 50; the group-1 value at table byte 4,082
    // (page 1, main byte 2,034) = 51.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    const std::vector<uint8_t> p0 = mtktest::PageOf(kit, 9, 0, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(mtktest::Hex(p0, 0, 2), "32 00");
    EXPECT_TRUE(ParityHolds(p0));
    const std::vector<uint8_t> p1 = mtktest::PageOf(kit, 9, 1, 0);
    EXPECT_EQ(mtktest::Hex(p1, Delivered(2034), 2), "33 00");
    EXPECT_TRUE(ParityHolds(p1));
    // The socket after it gets its own converted image page, no parity.
    const std::vector<uint8_t> q1 = mtktest::PageOf(kit, 9, 1, 1);
    EXPECT_EQ(q1, Sectors(mtktest::ImagePage(kit, 9, 1)));
    // Past the table: the image page for everyone.
    mtktest::PageOf(kit, 9, 2, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST(MtkWctV310Im, FsReserveExhaustedFailsTheSocket) {
    const Geometry g = Geo(64, 64);
    mtkimage::ImFile f = File(g, {{1, 1, 0, 0}}, {{2, 1, 0, 0}, {8, 3, 0x04, 0}});
    std::vector<uint8_t> img = Image(g, f);
    // Data entry 0 on block 40, reserve entry 1 on block 41 (the table
    // block's only candidate).
    Region(img, g, 8, Header(2, 1, 1, 64), {40u << 8, 41u << 8});
    SchemeKit kit(g);
    Build(kit, img);
    kit.PowerUp(mtktest::Info(64, {{}, {}, {}, {40}}));
    ASSERT_EQ(kit.Host().failReports.size(), 1u);
    EXPECT_EQ(kit.Host().failReports[0], (bbmtest::TestHost::FailReport{6, 8, 0, 1}));
    EXPECT_TRUE(mtktest::Logged(kit, "Not enough blocks on SKT 1 \n"));
}

namespace {

// Three boot images (image blocks 1, 2, 3; the third with an area of 2
// blocks) and five code images (blocks 4..8; image 2 the U-Image, image 4
// the B-Image) on 16 blocks of 64 pages, every block's pages patterned.
struct PagesSetup {
    Geometry g = Geo(16, 64);
    std::vector<uint8_t> img;
    SchemeKit kit{g};
    PagesSetup() {
        mtkimage::ImFile f = File(g, {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 2}},
                                  {{4, 1, 0, 0}, {5, 1, 0, 0}, {6, 1, 0x10, 0}, {7, 1, 0, 0}, {8, 1, 0x80, 0}});
        img.assign(static_cast<size_t>(16 * BlockBytes(g)), 0xFF);
        mtkimage::FillPattern(img, Mg(g));
        std::fill(img.begin(), img.begin() + static_cast<std::ptrdiff_t>(BlockBytes(g)), 0xFF);
        mtkimage::PutImFile(img, Mg(g), f);
        Build(kit, img);
        kit.PowerUp(mtktest::Info(16, {{}}));
    }
};

}  // namespace

TEST(MtkWctV310Pages, WhichPagesAreGenerated) {
    PagesSetup t;
    struct Row {
        uint32_t blk, page;
        bool generated;
    };
    // clang-format off
    const Row rows[] = {
        {1, 1, true},   // boot layout page
        {1, 0, false},  {1, 2, false},
        {4, 0, true},   // code boot record
        {4, 1, false},
        {4, 2, true},   // list page
        {4, 3, true},   // space page
        {4, 4, false},  {4, 63, false},
        {5, 0, false},  // a code image without mapping-table pages
        {8, 0, false},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "block " << r.blk << " page " << r.page);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            const std::vector<uint8_t> p = mtktest::PageOf(t.kit, r.blk, r.page, s, &mode);
            EXPECT_EQ(mode, r.generated ? BadBlockMgr::DATA_MODE_SET : BadBlockMgr::DATA_MODE_GANG);
            const std::vector<uint8_t> image = mtktest::ImagePage(t.kit, r.blk, r.page);
            if (r.generated) {
                EXPECT_TRUE(ParityHolds(p));
            } else {
                // Converted only: image main byte 512 at delivered byte 528,
                // image spare byte 0 at delivered byte 512, no parity.
                EXPECT_EQ(p, Sectors(image));
                EXPECT_EQ(p[528], image[512]);
                EXPECT_EQ(p[512], image[2048]);
            }
        }
    }
}

TEST(MtkWctV310Pages, BootAndCodePageFields) {
    PagesSetup t;
    // Boot records: 0 {64, 64, 63}, 1 {64, 128, 127}, 2 {128, 256, 191};
    // code records 0..4 on positions 4..8: {256, 319}, {320, 383},
    // {384, 447}, {448, 511}, {512, 575} (start, area = last).
    const std::vector<uint8_t> brlyt = mtktest::PageOf(t.kit, 1, 1, 0);
    const std::vector<std::pair<size_t, uint32_t>> brlytFields = {{12, 64},  {16, 256}, {28, 64},
                                                                  {32, 128}, {48, 128}, {52, 256}};
    for (const auto& f : brlytFields) EXPECT_EQ(At32(brlyt, f.first), f.second) << "boot layout byte " << f.first;
    EXPECT_EQ(At32(mtktest::PageOf(t.kit, 4, 0, 0), 64), 4u);
    const std::vector<uint8_t> image2 = mtktest::ImagePage(t.kit, 4, 2);
    const std::vector<uint8_t> list = mtktest::PageOf(t.kit, 4, 2, 0);
    const std::vector<std::pair<size_t, uint32_t>> listFields = {{20, 3},   {24, 4},   {28, 4},  {52, 320},
                                                                 {56, 383}, {84, 448}, {88, 511}};
    for (const auto& f : listFields) EXPECT_EQ(At32(list, f.first), f.second) << "list byte " << f.first;
    // The U-Image's values and the B-Image's record keep the image's bytes.
    for (size_t at : {68u, 72u, 100u, 104u}) EXPECT_EQ(At32(list, at), mtktest::LE32(image2, at)) << "list byte " << at;
    const std::vector<uint8_t> image3 = mtktest::ImagePage(t.kit, 4, 3);
    const std::vector<uint8_t> space = mtktest::PageOf(t.kit, 4, 3, 0);
    const std::vector<std::pair<size_t, uint32_t>> spaceFields = {{128, 6}, {132, 6}, {136, 8}, {140, 8}, {8, 5},
                                                                  {12, 5},  {16, 5},  {32, 7},  {36, 7},  {40, 7}};
    for (const auto& f : spaceFields) EXPECT_EQ(At32(space, f.first), f.second) << "space byte " << f.first;
    // Slots 1 (the U-Image) and 3 (the B-Image) and the slots of images
    // that do not exist keep the image's bytes.
    for (size_t at : {20u, 24u, 28u, 44u, 48u, 52u, 56u, 124u, 144u, 260u, 0u, 4u, 264u})
        EXPECT_EQ(At32(space, at), mtktest::LE32(image3, at)) << "space byte " << at;
    uint32_t sum = 0;
    for (size_t w = 0; w < 67; ++w) sum += At32(space, 4 * w);
    EXPECT_EQ(At32(space, 268), sum);
}

TEST(MtkWctV310Pages, SpacePageSum) {
    // Two code images, no U-Image, no B-Image; code image 1 on positions
    // 10..12, its space page (block 3, page 3) an image page of zeros: slot
    // 0 = {10, 12, 12}, bytes 128..143 0xFF: 34 + 4 x 0xFFFFFFFF = 30.
    const Geometry g = Geo(16, 64);
    std::vector<uint8_t> img = Image(g, File(g, {{1, 2, 0, 0}}, {{3, 8, 0, 0}, {11, 3, 0, 0}}));
    std::fill(img.begin() + static_cast<std::ptrdiff_t>(3 * BlockBytes(g) + 3 * 2112),
              img.begin() + static_cast<std::ptrdiff_t>(3 * BlockBytes(g) + 3 * 2112 + 2048), 0);
    SchemeKit kit(g);
    Build(kit, img);
    kit.PowerUp(mtktest::Info(16, {{}}));
    const std::vector<uint8_t> space = mtktest::PageOf(kit, 3, 3, 0);
    EXPECT_EQ(At32(space, 8), 10u);
    EXPECT_EQ(At32(space, 12), 12u);
    EXPECT_EQ(At32(space, 16), 12u);
    EXPECT_EQ(mtktest::Hex(space, 268, 4), "1E 00 00 00");
}

TEST(MtkWctV310Pages, MappingTablePages) {
    // Code image 1 of 300 blocks (image blocks 3..302) on list positions
    // 2..301, 2,048 main bytes: 512 entries a page.
    Geometry g = Geo(320, 64);
    g.image_blocks = 8;
    for (uint32_t attr : {0x01u, 0x21u}) {
        SCOPED_TRACE(testing::Message() << "attr 0x" << std::hex << attr);
        mtkimage::ImFile f = File(g, {{1, 1, 0, 0}}, {{2, 1, 0, 0}, {3, 300, attr, 0}});
        std::vector<uint8_t> img(static_cast<size_t>(8 * BlockBytes(g)), 0xFF);
        mtkimage::PutImFile(img, Mg(g), f);
        SchemeKit kit(g);
        Build(kit, img);
        kit.PowerUp(mtktest::Info(320, {{}}));
        const uint32_t entries = attr == 0x21 ? 1 : 0, plain = attr == 0x21 ? 0 : 1;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        const std::vector<uint8_t> p = mtktest::PageOf(kit, 3, entries, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
        // Entry j names image block 4 + j (position 3 + j); the last one
        // the block after the image, which has no position.
        EXPECT_EQ(At32(p, 0), 3u);
        EXPECT_EQ(At32(p, 4 * 298), 301u);
        EXPECT_EQ(At32(p, 4 * 299), 0xFFFFFFFFu);
        EXPECT_EQ(At32(p, 4 * 300), 0xFFFFFFFFu);  // the image's (erased) bytes
        EXPECT_TRUE(ParityHolds(p));
        mtktest::PageOf(kit, 3, plain, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        mtktest::PageOf(kit, 3, 2, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    }
}

TEST(MtkWctV310Pages, RemarkBlock) {
    PagesSetup t;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
    const std::vector<uint8_t> p0 = mtktest::PageOf(t.kit, 0, 0, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    std::vector<uint8_t> want(2112, 0xFF);
    const char text[] = "REMARKED BLOCK";
    std::copy(text, text + 14, want.begin());
    want[512] = 0x34;
    want[513] = 0x12;
    EXPECT_EQ(p0, want);
    for (uint32_t page : {1u, 63u}) EXPECT_EQ(mtktest::PageOf(t.kit, 0, page, 2), std::vector<uint8_t>(2112, 0xFF));
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) EXPECT_EQ(mtktest::Phys(t.kit, 0, s), 15u);
}

TEST(MtkWctV310Pages, FsTablePagesOfTwoTableBlocks) {
    // 8 KiB blocks: a table of 8,256 bytes spans table blocks 9 and 10; data
    // block 11 on entry 0 (block 20), reserve entry 1 (21); the table blocks
    // on entries 3 (23) and 2 (22).
    const Geometry g = Geo(32, 4);
    std::vector<uint8_t> img = Image(g, File(g, {{1, 1, 0, 0}}, {{2, 1, 0, 0}, {8, 4, 0x04, 0}}));
    Region(img, g, 8, Header(4, 1, 1, 8256), {20u << 8, 21u << 8, 22u << 8, 23u << 8});
    {
        SchemeKit kit(g);
        V310& v = Build(kit, img);
        kit.PowerUp(mtktest::Info(32, {{20}}));
        EXPECT_EQ(mtktest::Phys(kit, 11, 0), 21u);
        EXPECT_EQ(mtktest::Phys(kit, 9, 0), 23u);
        EXPECT_EQ(mtktest::Phys(kit, 10, 0), 22u);
        EXPECT_EQ(v.FsTableSize(0, 9), 8192u);
        EXPECT_EQ(v.FsTableSize(0, 10), 64u);
        // Page 1 of the first table block holds no patched value: four
        // erased sectors, each with the parity of an all-0xFF sector.
        const std::vector<uint8_t> p = mtktest::PageOf(kit, 9, 1, 0);
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(mtktest::Hex(p, 528 * k + 520, 8), "26 20 98 1B 87 6E FC FF");
        // The second table block: one page (64 bytes), the group value 2 at
        // its byte 48; its page 1 is the image's.
        EXPECT_EQ(mtktest::Hex(mtktest::PageOf(kit, 10, 0, 0), 48, 2), "02 00");
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
        mtktest::PageOf(kit, 10, 1, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    }
    {
        // No replacement on this device: the table blocks' pages are the
        // converted image pages.
        SchemeKit kit(g);
        Build(kit, img);
        kit.PowerUp(mtktest::Info(32, {{}}));
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
        const std::vector<uint8_t> p = mtktest::PageOf(kit, 9, 0, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(p, Sectors(mtktest::ImagePage(kit, 9, 0)));
    }
}
