// The skip-style table schemes end to end on the simulated programmer: four
// sockets with factory-bad blocks of their own, erase, program, verify and
// read through the engine, on the register-driven and the page-engine FPGA;
// the chips then hold the image on the blocks each scheme places it and the
// scheme's own pages where its target looks for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/scheme_job.h"

using rig::Rig;

namespace {

constexpr uint32_t kPage = sim::kPageBytes;  // 2,112
constexpr uint32_t kBlockBytes = 64 * kPage;
constexpr uint32_t kBlocks = 12;  // the rig's chips
constexpr uint32_t kMaxBad = 4;

using BadLists = std::vector<std::vector<uint32_t>>;
// Block 0 good everywhere; at most two bad blocks a socket, so that the
// table schemes' last blocks keep their places.
const BadLists kBad = {{3}, {5, 10}, {}, {1, 6}};

std::vector<uint8_t> MakeImage(uint32_t seed = 3) {
    std::vector<uint8_t> img = rig::NoiseImage(kBlocks, seed);
    // Spare areas erased: no page of the image carries a bad-block mark.
    for (size_t p = 0; p < img.size() / kPage; ++p) std::fill_n(img.begin() + p * kPage + 2048, 64, 0xFF);
    return img;
}

bool Bad(int s, uint32_t b) { return std::find(kBad[s].begin(), kBad[s].end(), b) != kBad[s].end(); }
// The n-th good block from 0 (n = 0: the first) and from the top.
uint32_t Up(int s, uint32_t n) {
    for (uint32_t b = 0;; ++b)
        if (!Bad(s, b) && n-- == 0) return b;
}
uint32_t Down(int s, uint32_t n) {
    for (uint32_t b = kBlocks - 1;; --b)
        if (!Bad(s, b) && n-- == 0) return b;
}

std::vector<uint8_t> ChipPage(Rig& r, int s, uint32_t blk, uint32_t page) {
    std::vector<uint8_t> p(kPage);
    r.sim.Chip(s).CopyPage(blk * 64 + page, p.data());
    return p;
}
std::vector<uint8_t> ImagePage(const std::vector<uint8_t>& img, uint32_t blk, uint32_t page) {
    const size_t at = size_t{blk} * kBlockBytes + size_t{page} * kPage;
    return std::vector<uint8_t>(img.begin() + at, img.begin() + at + kPage);
}
uint32_t LE32(const std::vector<uint8_t>& p, size_t at) {
    return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}

struct Case {
    const char* what;
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> params;
    // Image blocks carried unchanged: (logical block, where it lands on socket s).
    std::vector<uint32_t> imageBlocks;
    std::function<uint32_t(int s, uint32_t logical)> place;
    // Prepares the image (boot tables); checks the scheme's own pages.
    std::function<void(std::vector<uint8_t>& img)> image;
    std::function<void(Rig& r, int s, const std::vector<uint8_t>& img)> check;
};

uint32_t SkipPlace(int s, uint32_t l) { return Up(s, l); }

// The MX31 boot table in page 0 of the image's block N - 4: entries 0..2
// name logical blocks 2, 3 and (flag 255) 9.
void Mx31Image(std::vector<uint8_t>& img) {
    uint8_t* p = img.data() + size_t{kBlocks - 4} * kBlockBytes;
    const uint8_t sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
    std::memcpy(p, sig, 4);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(100, 0), put(104, 2);
    put(148, 0), put(152, 3);
    put(196, 255), put(200, 9);
}

// clang-format off
const Case kCases[] = {
    {"Skip with DPS: the header pages of the four highest good blocks", 84, {}, {1, 2, 3}, SkipPlace, nullptr,
     [](Rig& r, int s, const std::vector<uint8_t>& img) {
         // N = 8: logical blocks 4..7 top-down, page 0 patched, page 1 the image's.
         for (uint32_t k = 0; k < 4; ++k) {
             const std::vector<uint8_t> p = ChipPage(r, s, Down(s, k), 0);
             EXPECT_EQ(LE32(p, 68), kBad[s].size()) << k;
             EXPECT_EQ(ChipPage(r, s, Down(s, k), 1), ImagePage(img, 7 - k, 1)) << k;
         }
     }},
    {"Skip HCC EFFS: the bad-block page in the first good block", 166, {}, {1, 2, 5, 7}, SkipPlace, nullptr,
     [](Rig& r, int s, const std::vector<uint8_t>& img) {
         const std::vector<uint8_t> p = ChipPage(r, s, 0, 63);
         const uint8_t magic[4] = {0x42, 0x23, 0x1A, 0xBB};
         EXPECT_EQ(std::memcmp(p.data(), magic, 4), 0);
         EXPECT_EQ(p[8], kBad[s].size());
         for (size_t i = 0; i < kBad[s].size(); ++i) EXPECT_EQ(p[10 + 2 * i], kBad[s][i]);
         EXPECT_EQ(ChipPage(r, s, 0, 62), ImagePage(img, 0, 62));
     }},
    {"Skip BBT: block 0 holds the socket's map", 247, {}, {1, 2, 5, 7}, SkipPlace, nullptr,
     [](Rig& r, int s, const std::vector<uint8_t>&) {
         const std::vector<uint8_t> p = ChipPage(r, s, 0, 0);
         const uint32_t held = kBlocks - kMaxBad - static_cast<uint32_t>(kBad[s].size());
         for (uint32_t i = 0; i < 16; ++i) {
             const uint32_t want = i < held ? Up(s, i) : 0xFFFF;
             EXPECT_EQ(static_cast<uint32_t>(p[2 * i] << 8 | p[2 * i + 1]), want) << "entry " << i;
         }
     }},
    {"Skip_iMX51_2Kpage: the two-bit table in the two highest good blocks", 197,
     {{"SMP Partition Number", 1}, {"SMP Partition 1 Start", 0}, {"SMP Partition 1 End", 0xFFFFFFFFu},
      {"SMP Partition 1 Length", (kBlocks - kMaxBad) * 64 * 2048}},
     {1, 2, 5, 7}, SkipPlace, nullptr,
     [](Rig& r, int s, const std::vector<uint8_t>&) {
         const std::vector<uint8_t> mainP = ChipPage(r, s, Down(s, 0), 0), mirror = ChipPage(r, s, Down(s, 1), 0);
         EXPECT_EQ(std::string(mainP.begin() + 512, mainP.begin() + 516), "Bbt0");
         EXPECT_EQ(std::string(mirror.begin() + 512, mirror.begin() + 516), "1tbB");
         for (uint32_t b = 0; b < kBlocks; ++b)
             EXPECT_EQ((mainP[b / 4] >> (2 * (b % 4))) & 3, Bad(s, b) ? 0 : 3) << "block " << b;
     }},
    {"Skip_SG_BBT: BBT0 and BBT1 in the two highest good blocks", 227, {}, {1, 2, 5, 7}, SkipPlace,
     // Blocks N - M to N - 3 have no place: the image leaves them erased.
     [](std::vector<uint8_t>& img) {
         std::fill(img.begin() + size_t{kBlocks - kMaxBad} * kBlockBytes, img.begin() + size_t{kBlocks - 2} * kBlockBytes,
                   0xFF);
     },
     [](Rig& r, int s, const std::vector<uint8_t>& img) {
         for (uint32_t copy = 0; copy < 2; ++copy) {
             const std::vector<uint8_t> h = ChipPage(r, s, Down(s, copy), 0), m = ChipPage(r, s, Down(s, copy), 1);
             EXPECT_EQ(std::string(h.begin(), h.begin() + 3), "BBT");
             EXPECT_EQ(h[8], copy);
             EXPECT_EQ(LE32(h, 16), kBad[s].size());
             for (uint32_t b = 0; b < kBlocks; ++b) EXPECT_EQ((m[b / 4] >> (2 * (b % 4))) & 3, Bad(s, b) ? 0 : 3);
             // Page 2 on is the image's.
             EXPECT_EQ(ChipPage(r, s, Down(s, copy), 2), ImagePage(img, kBlocks - 1 - copy, 2));
         }
     }},
    {"MTK 6516: the mark block on the last block", 238, {}, {1, 2, 5, 7}, SkipPlace, nullptr,
     [](Rig& r, int s, const std::vector<uint8_t>&) {
         const std::vector<uint8_t> t = ChipPage(r, s, kBlocks - 1, 0);
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data())), "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!");
         EXPECT_EQ(t[2096], 0x00);
         const std::vector<uint8_t> list = ChipPage(r, s, kBlocks - 1, 63);
         for (size_t i = 0; i < kBad[s].size(); ++i) EXPECT_EQ(list[4 * i + 3], kBad[s][i]);
         EXPECT_EQ(list[4 * kBad[s].size() + 3], 0x00);
         EXPECT_EQ(ChipPage(r, s, kBlocks - 1, 2), std::vector<uint8_t>(kPage, 0xFF));
     }},
    {"Skip With ReedSolomonECC: one image block more", 242, {}, {1, 2, 5, 7, 8}, SkipPlace, nullptr, nullptr},
    {"Skip_MX31: the boot table in the four highest good blocks", 134, {}, {1, 2, 3}, SkipPlace, Mx31Image,
     [](Rig& r, int s, const std::vector<uint8_t>&) {
         for (uint32_t k = 0; k < 4; ++k) {
             const std::vector<uint8_t> p = ChipPage(r, s, Down(s, k), 0);
             EXPECT_EQ(LE32(p, 68), kBad[s].size());
             EXPECT_EQ(LE32(p, 52), Up(s, kBlocks - kMaxBad - 4));
             EXPECT_EQ(LE32(p, 104), Up(s, 2));
             EXPECT_EQ(LE32(p, 152), Up(s, 3));
             EXPECT_EQ(LE32(p, 200), 9u);  // flag 255: kept
         }
     }},
};
// clang-format on

struct Engine {
    const char* name;
    uint16_t fpga;
    uint8_t revision;
};
class SkipTables : public testing::TestWithParam<Engine> {};

TEST_P(SkipTables, EraseProgramVerifyReadOnFourSockets) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        rig::Options o;
        o.fpga = GetParam().fpga;
        o.revision = GetParam().revision;
        o.blocks = kBlocks;
        Rig r(o);
        r.host.SetParam("BB: max allowed", kMaxBad);
        rig::ChooseScheme(r, c.id, c.params);
        rig::MarkFactoryBad(r, kBad);
        std::vector<uint8_t> img = MakeImage();
        if (c.image) c.image(img);
        r.host.SetImage(img);
        r.Up();
        ASSERT_TRUE(r.host.Failures().empty()) << "power-up failed a socket";
        rig::EraseProgramVerify(r, img, {{0, kBlocks}});
        EXPECT_TRUE(r.host.Failures().empty());
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(testing::Message() << "socket " << s);
            for (uint32_t l : c.imageBlocks)
                for (uint32_t p : {0u, 31u, 63u})
                    EXPECT_EQ(ChipPage(r, s, c.place(s, l), p), ImagePage(img, l, p))
                        << "logical " << l << " page " << p;
            for (uint32_t b : kBad[s]) EXPECT_EQ(ChipPage(r, s, b, 0)[2048], 0x00) << "factory mark of " << b;
            if (c.check) c.check(r, s, img);
            // One read socket a case reads the image's blocks back.
            if (s != static_cast<int>(&c - kCases) % 4) continue;
            std::vector<uint8_t> buf(img.size(), 0x5A);
            ImagePageInfo rw = rig::OffsetWindow(buf, 0);
            r.SetReadSocket(s);
            ASSERT_EQ(r.e->Read(rw), 0);
            for (uint32_t l : c.imageBlocks)
                EXPECT_TRUE(std::equal(buf.begin() + size_t{l} * kBlockBytes, buf.begin() + size_t{l + 1} * kBlockBytes,
                                       img.begin() + size_t{l} * kBlockBytes))
                    << "read back of logical " << l;
        }
        r.e->PowerDown();
        EXPECT_TRUE(r.host.Failures().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SkipTables,
                         testing::Values(Engine{"register-driven", rig::kStandardFpga, 0},
                                         Engine{"page engine", rig::kAcceleratedFpga, 6}),
                         [](const testing::TestParamInfo<Engine>& i) {
                             return std::string(i.param.fpga == rig::kStandardFpga ? "Std" : "PageEngine");
                         });

}  // namespace

namespace {

// A scheme that refuses the job in Initialize leaves the engine without the
// buffers Initialize takes after it; a PowerDown then still ends cleanly.
TEST(SkipTablesRefused, PowerDownAfterARefusedInitialize) {
    Rig r;
    r.host.SetParam("Bad block handling type", 197);  // without its partitions
    r.Create();
    try {
        r.e->Initialize();
        ADD_FAILURE() << "Initialize did not refuse the job";
    } catch (const FlashProgError& e) {
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), "Missing parameter: SMP Partition Number");
    }
    EXPECT_NO_THROW(r.e->PowerDown());
}

}  // namespace
