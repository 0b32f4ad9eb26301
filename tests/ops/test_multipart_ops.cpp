// The SMP, Palm, Phoenix, MTD, multi-style, on-chip ECC and EFS schemes end
// to end on the simulated programmer: each chosen by its id, four sockets
// with bad blocks of their own; erase, program, verify, read back from every
// socket, power down without a changed socket, and chosen blocks found on
// the chips where the scheme's rule (worked out by hand) puts them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/scheme_job.h"

namespace {

constexpr uint32_t kPage = sim::kPageBytes;
constexpr uint32_t kPages = 64;
constexpr uint32_t kBlockBytes = kPages * kPage;
constexpr uint32_t kImageBlocks = 16;

using rig::Params;

// Each page's main area its own pseudo-random bytes, its spare area blank:
// no mark position of any scheme's table holds a mark.
std::vector<uint8_t> MakeImage() {
    std::vector<uint8_t> img(size_t{kImageBlocks} * kBlockBytes);
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < img.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        img[i] = i % kPage < 2048 ? static_cast<uint8_t>(x) : 0xFF;
    }
    for (size_t p = 0; p < img.size() / kPage; ++p)
        if (p % kPages < 2) img[p * kPage] = 0xFF;
    return img;
}

// Physical block `phys` of socket `socket` holds image block `src`, and the
// read-back of logical block `logical` on that socket is that data too.
struct Holds {
    int socket;
    uint32_t logical, phys, src;
};

struct OpsCase {
    uint32_t id;
    Params params;
    std::vector<uint32_t> bad[MAX_SOCKET_NUM];
    std::vector<Holds> holds;
    std::vector<std::pair<int, uint32_t>> blank;  // (socket, block) left erased
    uint32_t eccFrom;                             // blocks from here on: spare not compared
};

// Page units of 64 pages per block.
Params Smp(const std::vector<std::array<uint32_t, 3>>& blocks) {  // first, last, data blocks
    Params p = {{"SMP Partition Number", static_cast<uint32_t>(blocks.size())}};
    for (size_t j = 0; j < blocks.size(); ++j) {
        const std::string n = "SMP Partition " + std::to_string(j + 1);
        p.push_back({n + " Start", blocks[j][0] * kPages});
        p.push_back({n + " End", blocks[j][1] * kPages + kPages - 1});
        p.push_back({n + " Length", blocks[j][2] * kPages});
    }
    return p;
}

Params With(Params p, const Params& more) {
    p.insert(p.end(), more.begin(), more.end());
    return p;
}

const Params kEfs = {
    {"EFS: Boot/Code Partition Size", 6}, {"EFS: Image Start block", 8}, {"EFS: Device Start block", 10}};

Params Qmp(const std::vector<std::array<uint32_t, 3>>& parts) {
    Params p;
    for (unsigned n = 0; n < 16; ++n) {
        const std::string name = "QMP Partition " + std::to_string(n + 1);
        const std::array<uint32_t, 3> v =
            n < parts.size() ? parts[n] : std::array<uint32_t, 3>{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        p.push_back({name + " Start", v[0]});
        p.push_back({name + " End", v[1]});
        p.push_back({name + " Length", v[2]});
    }
    return p;
}

// clang-format off
const OpsCase kCases[] = {
    {66, Smp({{0, 7, 5}, {8, 15, 5}}), {{}, {2}, {9, 10}, {3, 12}},
     {{0, 4, 4, 4}, {1, 2, 3, 2}, {1, 4, 5, 4}, {2, 9, 11, 9}, {2, 12, 14, 12}, {3, 3, 4, 3}, {3, 12, 13, 12}}, {}, ~0u},
    {120, Smp({{0, 3, 1}, {4, 15, 8}}), {{}, {2}, {5}, {}},
     {{0, 1, 1, 0}, {0, 2, 2, 0}, {1, 2, 3, 0}, {2, 5, 6, 5}, {3, 11, 11, 11}}, {{0, 3}}, ~0u},
    {149, Smp({{0, 7, 5}, {8, 15, 5}}), {{}, {2}, {}, {}},
     {{1, 2, 3, 2}, {1, 6, 7, 6}, {1, 8, 8, 8}, {0, 7, 7, 7}}, {}, ~0u},
    {215, With(Smp({{0, 7, 5}, {8, 15, 5}}), {{"SWP: Special Range Start Block", 10}, {"SWP: Special Range End Block", 11}}),
     {{}, {}, {9}, {11}}, {{2, 9, 10, 9}, {2, 10, 11, 10}, {3, 10, 12, 10}, {3, 11, 13, 11}, {3, 12, 14, 12}}, {}, ~0u},
    {93,
     {{"PMP: BootCode Parition MaxBB", 1}, {"PMP: Tokens Parition MaxBB", 1},
      {"PMP: Tokens Parition Physical Block starts", 4}, {"PMP: OS Image Parition Physical Block starts", 8}},
     {{}, {1}, {5}, {9}}, {{1, 1, 2, 1}, {1, 2, 3, 2}, {2, 5, 6, 5}, {3, 9, 10, 9}, {3, 15, 16, 15}, {0, 15, 15, 15}},
     {{0, 3}, {0, 7}}, ~0u},
    {203, {{"Phoenix FileSystem Partition Length", 12}}, {{}, {2}, {8}, {}},
     {{1, 2, 3, 2}, {1, 3, 4, 3}, {0, 4, 8, 4}, {2, 4, 9, 4}, {0, 15, 19, 15}}, {}, ~0u},
    {213,
     {{"Partition 0 Physical Start", 0}, {"Partition 0 Data Size", 3 * 131072}, {"Partition 1 Physical Start", 8 * 131072},
      {"Partition 1 Data Size", 4 * 131072}},
     {{}, {1}, {9}, {}}, {{0, 3, 8, 3}, {1, 2, 3, 2}, {1, 3, 9, 3}, {2, 4, 10, 4}, {3, 6, 11, 6}}, {{0, 12}}, ~0u},
    {243,
     {{"ALG_MBBS: Partition 0 Start", 0}, {"ALG_MBBS: Partition 0 Length", 4}, {"ALG_MBBS: Partition 0 Size", 4},
      {"ALG_MBBS: Partition 1 Start", 4}, {"ALG_MBBS: Partition 1 Length", 4}, {"ALG_MBBS: Partition 1 Size", 4},
      {"ALG_MBBS: Partition 2 Start", 8}, {"ALG_MBBS: Partition 2 Length", 6}, {"ALG_MBBS: Partition 2 Size", 8}},
     {{}, {2}, {6}, {9}}, {{1, 3, 3, 3}, {2, 5, 5, 5}, {3, 9, 10, 9}, {3, 13, 14, 13}}, {{2, 7}, {0, 14}}, ~0u},
    {257, With(Qmp({{0, 7, 5}, {8, 15, 5}}), {{"Internal ECC Starting Block #", 12}}), {{}, {3}, {9}, {}},
     {{1, 3, 4, 3}, {2, 9, 10, 9}, {0, 12, 12, 12}}, {{0, 5}, {0, 13}}, 12},
    {9, kEfs, {{}, {2}, {11}, {4, 13}},
     {{1, 2, 3, 2}, {0, 8, 10, 8}, {2, 9, 12, 9}, {3, 4, 5, 4}, {3, 11, 14, 11}}, {{0, 8}, {0, 9}}, ~0u},
    {56, kEfs, {{}, {}, {10}, {}}, {{2, 8, 11, 8}, {0, 8, 10, 8}}, {}, ~0u},
    {43, kEfs, {{}, {1, 2}, {}, {}}, {{1, 5, 7, 5}, {1, 8, 10, 8}}, {{1, 8}, {1, 9}}, ~0u},
};
// clang-format on

// Page pg of physical block `phys` on the chip equals page pg of image block
// `src` (the spare too, below eccFrom).
::testing::AssertionResult ChipHolds(rig::Rig& r, int s, uint32_t phys, const uint8_t* src, uint32_t eccFrom) {
    uint8_t page[kPage];
    const size_t n = phys < eccFrom ? kPage : 2048;
    for (uint32_t pg = 0; pg < kPages; pg += 21) {
        r.sim.Chip(s).CopyPage(phys * kPages + pg, page);
        if (std::memcmp(page, src + size_t{pg} * kPage, n) != 0)
            return ::testing::AssertionFailure() << "page " << pg << " differs";
    }
    return ::testing::AssertionSuccess();
}

TEST(MultipartOps, EachSchemeErasesProgramsVerifiesAndReadsBackOnFourSockets) {
    std::vector<uint8_t> img = MakeImage();
    const std::vector<uint8_t> erased(kBlockBytes, 0xFF);
    for (const OpsCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "scheme " << c.id);
        rig::Options o;
        o.blocks = 32;
        rig::Rig r(o);
        rig::ChooseScheme(r, c.id, c.params);
        r.host.SetImage(img);  // the OMAP boot copy reads image block 0
        // The host selects the image's blocks.
        for (uint32_t b = kImageBlocks; b < 32; ++b) r.host.SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
        rig::MarkFactoryBad(r, c.bad);
        r.Up();
        ASSERT_TRUE(r.host.Failures().empty());
        rig::EraseProgramVerify(r, img, {{0, kImageBlocks}});
        for (const Holds& h : c.holds)
            EXPECT_TRUE(ChipHolds(r, h.socket, h.phys, img.data() + size_t{h.src} * kBlockBytes, c.eccFrom))
                << "socket " << h.socket << ", physical " << h.phys << ", image block " << h.src;
        for (const auto& b : c.blank)
            EXPECT_TRUE(ChipHolds(r, b.first, b.second, erased.data(), ~0u))
                << "socket " << b.first << " block " << b.second;
        // Each chosen block read back from its socket, one block at a time.
        for (const Holds& h : c.holds) {
            if (h.phys >= c.eccFrom) continue;
            r.SetReadSocket(h.socket);
            std::vector<uint8_t> buf(kBlockBytes, 0x5A);
            ImagePageInfo rw = rig::OffsetWindow(buf, h.logical);
            ASSERT_EQ(r.e->Read(rw), 0) << "socket " << h.socket;
            EXPECT_EQ(std::memcmp(buf.data(), img.data() + size_t{h.src} * kBlockBytes, kBlockBytes), 0)
                << "read back of logical " << h.logical << " on socket " << h.socket;
        }
        r.e->PowerDown();
        EXPECT_TRUE(r.host.Failures().empty());
        rig::ExpectNoProtocolErrors(r);
    }
}

}  // namespace
