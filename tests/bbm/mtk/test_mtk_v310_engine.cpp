// "MTK WCT/SE2/CS5 Style V310" end to end on the engine rig (64-block chips):
// the example IM image, blank chips whose factory-bad blocks differ per
// socket, "bad block detection" 2 and "Check BB Marker In DataFile" 0: erase,
// program, verify and read back each socket where the layout puts each
// block (worked out by hand below); then a second power-up whose own scan
// finds the remark block and exactly the factory-bad blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "ecc/bch.h"
#include "engine/scheme_job.h"
#include "mtk_image.h"

namespace {

constexpr uint32_t kBlocks = 64, kImageBlocks = 26;
constexpr size_t kPage = 2112, kBlockBytes = 64 * kPage;
const mtkimage::Geometry kGeo{2048, 64, 64};

// A page as the target stores it: sector k = main bytes 512k .. 512k + 511,
// then the spare bytes 16k .. 16k + 15.
std::vector<uint8_t> Sectors(const uint8_t* page) {
    std::vector<uint8_t> out(kPage, 0xFF);
    for (size_t i = 0; i < 2048; ++i) out[528 * (i / 512) + i % 512] = page[i];
    for (size_t j = 0; j < 64; ++j) out[528 * (j / 16) + 512 + j % 16] = page[2048 + j];
    return out;
}

// Every 528-byte sector carries its 4-bit BCH parity: encoding it again
// changes nothing.
bool ParityHolds(const uint8_t* page) {
    for (size_t k = 0; k + 528 <= kPage; k += 528) {
        std::vector<uint8_t> s(page + k, page + k + 528);
        make_ecc_512_4bit_v31(s.data());
        if (!std::equal(s.begin(), s.end(), page + k)) return false;
    }
    return true;
}

void Configure(rig::Rig& r, const std::vector<uint8_t>& img) {
    r.host.SetParam("Bad block handling type", 232);
    r.host.SetParam("bad block detection", 2);
    r.host.SetParam("Check BB Marker In DataFile", 0);
    r.host.SetParam("BB: max allowed", 8);
    r.host.SetImage(img);
}

}  // namespace

TEST(MtkV310Engine, ProgramsFourSocketsAndFindsItsMarksAgain) {
    rig::Rig r(rig::PageEngine(kBlocks, 8));
    std::vector<uint8_t> img = mtkimage::V310Image(kGeo, kImageBlocks);
    Configure(r, img);
    // Socket 0: block 2 (boot image 1's first list position); socket 1: the
    // top block (the remark block moves down); socket 2: block 8 (code image
    // 0's last natural position) and 45 (FS data entry 1); socket 3: block
    // 55 (the top FS entry, where the table block would go).
    const std::vector<std::vector<uint32_t>> bad = {{2}, {63}, {8, 45}, {55}};
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : bad[s]) r.sim.Chip(s).MarkFactoryBad(b);
    r.Up();
    ASSERT_TRUE(r.host.Errors().empty()) << r.host.Errors().front().text;
    ASSERT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
    EXPECT_EQ(r.e->Erase(), 0);
    ImagePageInfo w = rig::ImageWindow(img, 0, kImageBlocks);
    EXPECT_EQ(r.e->Program(w), 0);
    EXPECT_EQ(r.e->Verify(w), 0);

    // Image block -> physical block per socket. Boot image 0 (blocks 1, 2)
    // from physical block 0; boot image 1 (3, 4) from list position 2 (3 on
    // socket 0, past bad block 2), its area of 4 blocks ending the boot area
    // at position 6 (7 on socket 0); code image 0 (7..9) at the positions
    // after it, socket 2's bad block 8 replaced by the first position after
    // the image; code image 1 (10, 11) rotated by one; code image 2 (12,
    // 13); FS data blocks 22..25 on entries 44..47 (socket 2's bad 45 from
    // reserve entry 48), table block 21 on the top entry 55 (54 on socket
    // 3); image block 0 on the last good block.
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> placed = {
        {0, {63, 62, 63, 63}},  {1, {0, 0, 0, 0}},      {2, {1, 1, 1, 1}},      {3, {3, 2, 2, 2}},
        {4, {4, 3, 3, 3}},      {7, {7, 6, 6, 6}},      {8, {8, 7, 7, 7}},      {9, {9, 8, 9, 8}},
        {10, {14, 13, 13, 13}}, {11, {13, 12, 12, 12}}, {12, {15, 14, 14, 14}}, {13, {16, 15, 15, 15}},
        {21, {55, 55, 55, 54}}, {22, {44, 44, 44, 44}}, {23, {45, 45, 48, 45}}, {24, {46, 46, 46, 46}},
        {25, {47, 47, 47, 47}}};
    // Generated pages: the boot layout page, the code boot record, list and
    // space pages, code image 1's mapping-table page, socket 2's patched FS
    // table page.
    const auto generated = [](uint32_t l, uint32_t p, int s) {
        return (l == 1 && p == 1) || (l == 7 && (p == 0 || p == 2 || p == 3)) || (l == 10 && p == 0) ||
               (s == 2 && l == 21 && p == 0);
    };
    BadBlockMgr* scheme = r.e->m_bb_mgr_p;
    ASSERT_NE(scheme, nullptr);
    uint8_t page[kPage];
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "socket " << s);
        for (const auto& pl : placed) {
            uint32_t phys[4];
            scheme->BlockNumTranslate(pl.first, phys);
            ASSERT_EQ(phys[s], pl.second[s]) << "image block " << pl.first;
            if (pl.first == 0) {
                // The remark block: the text and the indicator 34 12 at byte
                // 512, everything else erased.
                std::vector<uint8_t> want(kPage, 0xFF);
                const char text[] = "REMARKED BLOCK";
                std::copy(text, text + 14, want.begin());
                want[512] = 0x34;
                want[513] = 0x12;
                r.sim.Chip(s).CopyPage(phys[s] * 64, page);
                EXPECT_TRUE(std::equal(want.begin(), want.end(), page));
                r.sim.Chip(s).CopyPage(phys[s] * 64 + 1, page);
                EXPECT_TRUE(std::all_of(page, page + kPage, [](uint8_t b) { return b == 0xFF; }));
                continue;
            }
            for (uint32_t p = 0; p < 64; ++p) {
                r.sim.Chip(s).CopyPage(phys[s] * 64 + p, page);
                const uint8_t* src = img.data() + pl.first * kBlockBytes + p * kPage;
                if (generated(pl.first, p, s))
                    EXPECT_TRUE(ParityHolds(page)) << "image block " << pl.first << " page " << p;
                else
                    ASSERT_TRUE(Sectors(src) == std::vector<uint8_t>(page, page + kPage))
                        << "image block " << pl.first << " page " << p;
            }
        }
        // The code boot record names the first code position (7 on socket
        // 0, 6 on the others); socket 2's FS table gives data block 1 the
        // reserve slot 4 and group 0 the next slot 5.
        r.sim.Chip(s).CopyPage(placed[5].second[s] * 64, page);
        EXPECT_EQ(page[64], s == 0 ? 7 : 6);
        EXPECT_EQ(page[65] | page[66] | page[67], 0);
        if (s == 2) {
            r.sim.Chip(s).CopyPage(55 * 64, page);
            EXPECT_EQ(page[2], 4);
            EXPECT_EQ(page[48], 5);
        }
        // Factory-bad blocks: pages 0 and 1 zeroed by the first program, so
        // the indicator at byte 512 reads 00 00; no image data.
        for (uint32_t b : bad[s]) {
            r.sim.Chip(s).CopyPage(b * 64, page);
            EXPECT_EQ(page[512] | page[513], 0) << "block " << b;
            r.sim.Chip(s).CopyPage(b * 64 + 8, page);
            EXPECT_TRUE(std::all_of(page, page + kPage, [](uint8_t v) { return v == 0xFF; })) << "block " << b;
        }
        // Read back: each image block's pages as the chip holds them.
        std::vector<uint8_t> back(img.size(), 0x5A);
        r.SetReadSocket(s);
        ImagePageInfo rw = rig::ImageWindow(back, 0, kImageBlocks);
        ASSERT_EQ(r.e->Read(rw), 0);
        for (uint32_t l : {3u, 9u, 12u, 23u})
            for (uint32_t p = 0; p < 64; p += 9)
                EXPECT_TRUE(
                    Sectors(img.data() + l * kBlockBytes + p * kPage) ==
                    std::vector<uint8_t>(back.begin() + static_cast<std::ptrdiff_t>(l * kBlockBytes + p * kPage),
                                         back.begin() + static_cast<std::ptrdiff_t>(l * kBlockBytes + (p + 1) * kPage)))
                    << "read back image block " << l << " page " << p;
    }
    r.e->PowerDown();
    EXPECT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);

    // The second power-up: the scheme's scan finds each socket's remark
    // block from the top and reports exactly the factory-bad blocks.
    r.Destroy();
    r.Up();
    ASSERT_TRUE(r.host.Errors().empty()) << r.host.Errors().front().text;
    ASSERT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
    for (uint32_t b = 0; b < kBlocks; ++b) {
        uint8_t want = 0;
        for (int s = 0; s < 4; ++s)
            if (std::count(bad[s].begin(), bad[s].end(), b) != 0) want = static_cast<uint8_t>(want | 1u << s);
        EXPECT_EQ(r.e->m_PrimaryBadBlockInfo_p[b] & 0x0F, want) << "block " << b;
    }
    scheme = r.e->m_bb_mgr_p;
    uint32_t phys[4];
    scheme->BlockNumTranslate(0, phys);
    EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), placed[0].second);
    EXPECT_EQ(r.e->Erase(), 0);
    EXPECT_EQ(r.e->Program(w), 0);
    EXPECT_EQ(r.e->Verify(w), 0);
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : bad[s]) {
            r.sim.Chip(s).CopyPage(b * 64 + 8, page);
            EXPECT_TRUE(std::all_of(page, page + kPage, [](uint8_t v) { return v == 0xFF; }))
                << "socket " << s << " block " << b;
        }
    r.e->PowerDown();
    EXPECT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(r.sim.Chip(s).ErrorCount(), 0u) << "protocol errors on socket " << s;
}
