// The V310 layout's parts built so far, by direct calls: the IM header
// checks, the power-up mark scan of its own (blank and remark indicators at
// byte 512 of page 0), the remark settings of one job, the zero fill and the
// 528-byte sector conversion. Expected values are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "bbm/mtk/BBMgr_MTK_WCT_V310.h"
#include "bbm/mtk/mtk_support.h"
#include "mtk_image.h"
#include "raised.h"

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using testsupport::Raised;

namespace {

// 2,048 + 64 bytes a page, 64 pages a block (128 KiB of main data).
Geometry V310Geo(uint32_t blocks) {
    Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_blk = 64;
    g.page_size = 2048;
    g.spare_words = 64;
    return g;
}

const mtkimage::Geometry kGeo{2048, 64, 64};

// One page: an IM file with the header h, one boot image (block 1), one
// code image (blocks 2, 3) and a control list of the device's blocks.
std::vector<uint8_t> HeaderImage(const mtkimage::ImHeader& h, uint32_t blocks = 16) {
    std::vector<uint8_t> img(2112, 0xFF);
    mtkimage::ImFile f;
    f.header = h;
    f.boot = {{1, 1, 0, 0}};
    f.images = {{2, 2, 0, 0}};
    for (uint32_t b = 0; b < blocks; ++b) f.ctrl.push_back(b);
    mtkimage::PutImFile(img, kGeo, f);
    return img;
}

BBMgr_MTK_WCT_V310& Build(SchemeKit& kit, const std::vector<uint8_t>& img) {
    mtktest::UseImage(kit, img);
    return static_cast<BBMgr_MTK_WCT_V310&>(kit.BuildWith(BBMgr_MTK_WCT_V310::Construct));
}

BBMgr_MTK_WCT_V310& Build(SchemeKit& kit) { return Build(kit, HeaderImage({}, kit.Geo().dev_blocks)); }

// One page-check scan as the engine runs it, every block from the top:
// indicator(s, b) is the 16-bit value socket s reads at bytes 512 (low) and
// 513 (high) of page 0. Per check and byte, bit s of the result is set when
// socket s's byte differs from the expected one.
template <class Indicator>
void Scan(BBMgr_MTK_WCT_V310& v, uint32_t blocks, Indicator indicator) {
    v.BB_InitialHandleBBMark();
    std::vector<uint16_t> data(1056, 0), mask(1056, 0), result(1056, 0);
    for (uint32_t b = blocks; b-- > 0;) {
        for (int j = 0; j < v.BB_MarkGetNumPages(static_cast<int>(b)); ++j) {
            int page = -1;
            v.BB_MarkQueryPage(j, static_cast<int>(b), page, data.data(), mask.data());
            EXPECT_EQ(page, 0);
            uint16_t lo = 0, hi = 0;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                const uint16_t ind = indicator(s, b);
                if ((ind & 0xFF) != data[512]) lo = static_cast<uint16_t>(lo | (1u << s));
                if ((ind >> 8) != data[513]) hi = static_cast<uint16_t>(hi | (1u << s));
            }
            result[512] = lo;
            result[513] = hi;
            v.BB_MarkAnalyzePageResult(j, static_cast<int>(b), result.data());
        }
    }
}

}  // namespace

TEST(MtkWctV310, HeaderChecks) {
    struct Row {
        const char* what;
        std::function<void(mtkimage::ImHeader&, std::vector<uint8_t>&)> change;
        const char* text;  // nullptr: accepted
    };
    const auto bytes = [](std::vector<uint8_t>& img, std::vector<uint8_t> b) {
        std::copy(b.begin(), b.end(), img.begin());
    };
    // clang-format off
    const Row rows[] = {
        {"sound header", [](mtkimage::ImHeader&, std::vector<uint8_t>&) {}, nullptr},
        {"sizes as bytes 00 08 80 00", [&](mtkimage::ImHeader&, std::vector<uint8_t>& img) { bytes(img, {0x00, 0x08, 0x80, 0x00}); },
         nullptr},
        {"ECC version 2", [](mtkimage::ImHeader& h, std::vector<uint8_t>&) { h.eccVer = 2; }, "IM File is not supported"},
        {"FDM version 4", [](mtkimage::ImHeader& h, std::vector<uint8_t>&) { h.fdmVer = 0x400; }, "IM File is not supported"},
        {"a feature set", [](mtkimage::ImHeader& h, std::vector<uint8_t>&) { h.featureSet = 0x10000; },
         "IM File is not supported"},
        {"IMEX version 2", [](mtkimage::ImHeader& h, std::vector<uint8_t>&) { h.imexVer = 2; }, "IM File is not supported"},
        {"page size 512", [](mtkimage::ImHeader& h, std::vector<uint8_t>&) { h.pageSize = 512; },
         "IM File is unmatch with device"},
        {"sizes as bytes 80 00 00 08", [&](mtkimage::ImHeader&, std::vector<uint8_t>& img) { bytes(img, {0x80, 0x00, 0x00, 0x08}); },
         "IM File is unmatch with device"},
        {"block size 64 KiB", [](mtkimage::ImHeader& h, std::vector<uint8_t>&) { h.blockSize = 64; },
         "IM File is unmatch with device"},
        {"16-bit bus", [](mtkimage::ImHeader& h, std::vector<uint8_t>&) { h.ioWidth = 16; },
         "IM File is unmatch with device"},
        {"unsupported before unmatched", [](mtkimage::ImHeader& h, std::vector<uint8_t>&) { h.eccVer = 2; h.pageSize = 512; },
         "IM File is not supported"},
        {"image ends inside the header", [](mtkimage::ImHeader&, std::vector<uint8_t>& img) { img.resize(40); },
         "Size unmatch.\n"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SchemeKit kit(V310Geo(16));
        mtkimage::ImHeader h;
        std::vector<uint8_t> img(2112, 0xFF);
        r.change(h, img);
        std::vector<uint8_t> built = HeaderImage(h);
        if (img.size() < 2112) {
            built.resize(img.size());
        } else if (img[0] != 0xFF) {
            std::copy(img.begin(), img.begin() + 4, built.begin());
        }
        const FlashProgError e = Raised([&] { Build(kit, built); });
        if (r.text == nullptr) {
            EXPECT_EQ(e.Code(), 0) << e.Text();
        } else {
            EXPECT_EQ(e.Code(), 553);
            EXPECT_EQ(e.Text(), r.text);
        }
    }
}

TEST(MtkWctV310, HeaderIsReadFromMainDataOnly) {
    // Main data that straddles a page: the last 8 main bytes of page 0, then
    // (past the 64 spare bytes) the first 8 main bytes of page 1.
    SchemeKit kit(V310Geo(16));
    BBMgr_MTK_WCT_V310& v = Build(kit);
    std::vector<uint8_t> img(3 * 2112, 0xEE);
    for (size_t i = 0; i < 16; ++i) img[2048 - 8 + i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < 8; ++i) img[2112 + i] = static_cast<uint8_t>(0x80 + i);
    mtktest::UseImage(kit, img);
    std::vector<uint8_t> out(16, 0);
    v.GetImageData(2048 - 8, out.data(), 16, true, false);
    EXPECT_EQ(mtktest::Hex(out, 0, 16), "00 01 02 03 04 05 06 07 80 81 82 83 84 85 86 87");
    // Starting inside a spare area moves on to the next page's main data.
    v.GetImageData(2048 + 4, out.data(), 4, true, false);
    EXPECT_EQ(mtktest::Hex(out, 0, 4), "80 81 82 83");
    // Outside the device's blocks, no bytes, no buffer.
    for (auto call :
         std::vector<std::function<void()>>{[&] { v.GetImageData(16ull * 64 * 2112, out.data(), 4, true, false); },
                                            [&] { v.GetImageData(0, out.data(), 0, true, false); },
                                            [&] { v.GetImageData(0, nullptr, 4, true, false); }}) {
        const FlashProgError e = Raised(call);
        EXPECT_EQ(e.Code(), 553);
        EXPECT_EQ(e.Text(), "Invalid parameter for GetImageData.\n");
    }
}

TEST(MtkWctV310, ScanStyleAndZeroFill) {
    SchemeKit kit(V310Geo(16));
    BBMgr_MTK_WCT_V310& v = Build(kit);
    EXPECT_EQ(v.BB_QueryStyle(), BBMARK_PAGECHECK);
    EXPECT_EQ(v.BB_MarkGetNumPages(3), 2);
    // Every factory-bad block gets its pages 0 and 1 zeroed at the first
    // program, so its byte-512 indicator differs from both good values.
    EXPECT_EQ(v.FillBadBlocksWithZeros(), 1);
}

TEST(MtkWctV310, MarkChecksAskForBothIndicators) {
    SchemeKit kit(V310Geo(64));
    BBMgr_MTK_WCT_V310& v = Build(kit);
    struct Row {
        int j;
        uint16_t lo, hi;
    };
    for (const Row& r : {Row{0, 0xFF, 0xFF}, Row{1, 0x34, 0x12}}) {
        std::vector<uint16_t> data(1056, 0x5555), mask(1056, 0x5555);
        int page = -1;
        v.BB_MarkQueryPage(r.j, 7, page, data.data(), mask.data());
        EXPECT_EQ(page, 0);
        EXPECT_EQ(data[512], r.lo);
        EXPECT_EQ(data[513], r.hi);
        EXPECT_EQ(mask[512], 0xFF00);
        EXPECT_EQ(mask[513], 0xFF00);
        EXPECT_EQ(data[511], 0x5555);
        EXPECT_EQ(data[514], 0x5555);
    }
    std::vector<uint16_t> result(1056, 0);
    const FlashProgError e = Raised([&] { v.BB_MarkAnalyzePageResult(0, 64, result.data()); });
    EXPECT_EQ(e.Code(), 553);
    EXPECT_EQ(e.Text(), "Parament Error");
    // A check fails for a socket only when both indicator bytes differ.
    result[512] = 0x3;
    result[513] = 0x6;
    EXPECT_EQ(v.BB_MarkAnalyzePageResult(0, 5, result.data()), 0x2);
}

TEST(MtkWctV310, PowerUpScan) {
    constexpr uint32_t N = 64;
    struct Row {
        const char* what;
        std::function<uint16_t(int, uint32_t)> indicator;
        uint8_t inactive;  // socket indexes out of the job
        bool answer;
        std::vector<std::pair<uint32_t, uint8_t>> info;  // block -> expected byte (others 0, or 0xF0 kept)
        const char* event;
    };
    const auto programmed = [](int, uint32_t b) -> uint16_t { return b >= 62 ? 0x0000 : b == 61 ? 0x1234 : 0x00FF; };
    // clang-format off
    const Row rows[] = {
        {"fresh chips", [](int, uint32_t) -> uint16_t { return 0xFFFF; }, 0, false, {}, nullptr},
        {"programmed: two bad blocks above the remark block", programmed, 0, true, {{63, 0x0F}, {62, 0x0F}}, nullptr},
        {"a socket sitting out the job is not asked",
         [](int s, uint32_t b) -> uint16_t { return s == 1 ? 0xFFFF : b == 63 ? 0x0000 : b == 62 ? 0x1234 : 0x00FF; },
         0x2, true, {{63, 0x0D}}, nullptr},
        {"no block decides on socket index 0",
         [](int s, uint32_t b) -> uint16_t { return s == 0 ? 0x0000 : b == 63 ? 0x1234 : 0x00FF; }, 0, false, {},
         "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 4\n"},
        {"one socket fresh, the others programmed",
         [&](int s, uint32_t b) -> uint16_t { return s == 2 ? 0xFFFF : programmed(s, b); }, 0, false, {}, nullptr},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SchemeKit kit(V310Geo(N));
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (r.inactive & (1u << s)) kit.Host().socketState[4 - s] = SOCKET_STATE_DISABLED;
        BBMgr_MTK_WCT_V310& v = Build(kit);
        Scan(v, N, r.indicator);
        // The bits of sockets outside the job, and bits 4-7, keep what the
        // engine held.
        const uint8_t held = static_cast<uint8_t>(0xF0 | r.inactive);
        std::vector<uint8_t> info(N, held);
        const std::vector<uint8_t> before = info;
        EXPECT_EQ(v.BB_GetBadBlockInfo(info.data()), r.answer);
        std::vector<uint8_t> want = before;
        if (r.answer)
            for (const auto& p : r.info) want[p.first] = static_cast<uint8_t>(want[p.first] | p.second);
        EXPECT_EQ(info, want);
        if (r.event != nullptr) {
            EXPECT_TRUE(mtktest::Logged(kit, r.event));
        }
    }
}

TEST(MtkWctV310, ChecksAreClearedBeforeEachScan) {
    constexpr uint32_t N = 64;
    SchemeKit kit(V310Geo(N));
    BBMgr_MTK_WCT_V310& v = Build(kit);
    Scan(v, N, [](int, uint32_t b) -> uint16_t { return b == 63 ? 0x0000 : b == 62 ? 0x1234 : 0x00FF; });
    std::vector<uint8_t> info(N, 0);
    EXPECT_TRUE(v.BB_GetBadBlockInfo(info.data()));
    // A new scan starts from clear maps: before any block is examined the
    // top block reads as blank.
    v.BB_InitialHandleBBMark();
    EXPECT_FALSE(v.BB_GetBadBlockInfo(info.data()));
}

TEST(MtkWctV310, RemarkSettingsBelongToOneJob) {
    constexpr uint32_t N = 64;
    {
        SchemeKit kit(V310Geo(N));
        kit.Host().values["MTK: Rmark pattern BI"] = 0x1BEEF;
        kit.Host().strings["MTK: Rmark pattern"] = "MY MARK";
        BBMgr_MTK_WCT_V310& v = Build(kit);
        EXPECT_EQ(v.RemarkBI(), 0xBEEF);
        EXPECT_STREQ(v.RemarkText(), "MY MARK");
        std::vector<uint16_t> data(1056, 0), mask(1056, 0);
        int page = -1;
        v.BB_MarkQueryPage(1, 0, page, data.data(), mask.data());
        EXPECT_EQ(data[512], 0xEF);
        EXPECT_EQ(data[513], 0xBE);
        // The remark block written with the job's value is recognised; a
        // failed scan still names the default value.
        Scan(v, N, [](int, uint32_t b) -> uint16_t { return b == 63 ? 0xBEEF : 0x00FF; });
        std::vector<uint8_t> info(N, 0);
        EXPECT_TRUE(v.BB_GetBadBlockInfo(info.data()));
        Scan(v, N, [](int, uint32_t) -> uint16_t { return 0x1234; });
        EXPECT_FALSE(v.BB_GetBadBlockInfo(info.data()));
        EXPECT_TRUE(
            mtktest::Logged(kit, "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 4\n"));
    }
    {
        SchemeKit kit(V310Geo(N));
        BBMgr_MTK_WCT_V310& v = Build(kit);
        EXPECT_EQ(v.RemarkBI(), 0x1234);
        EXPECT_STREQ(v.RemarkText(), "REMARKED BLOCK");
    }
    {
        SchemeKit kit(V310Geo(N));
        kit.Host().strings["MTK: Rmark pattern"] = std::string(512, 'R');
        const FlashProgError e = Raised([&] { Build(kit); });
        EXPECT_EQ(e.Code(), 553);
    }
}

TEST(MtkWctV310, SectorLayout) {
    SchemeKit kit(V310Geo(16));
    BBMgr_MTK_WCT_V310& v = Build(kit);
    std::vector<uint8_t> page(2112), out(2112, 0xEE);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 + 3);
    v.ConvertFormat(out.data(), page.data());
    // Main byte i at 528(i / 512) + i mod 512, spare byte j at
    // 528(j / 16) + 512 + j mod 16.
    EXPECT_EQ(out[528], page[512]);
    EXPECT_EQ(out[512], page[2048]);
    EXPECT_EQ(out[3 * 528 + 464], page[3 * 512 + 464]);
    EXPECT_EQ(out[2111], page[2048 + 63]);
    EXPECT_EQ(out[0], page[0]);
}
