// The on-device table schemes end to end on the simulated programmer: each
// chosen by its id, four sockets with bad blocks of their own; erase,
// program, verify, read back from every socket, power down without a changed
// socket, the table where the target looks for it, and (for the schemes that
// read their table back) a second job that judges the chips by their tables.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/scheme_job.h"

namespace {

constexpr uint32_t kPage = sim::kPageBytes;
constexpr uint32_t kBlockBytes = 64 * kPage;
constexpr uint32_t kBlocks = 32;
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Part {
    uint32_t start, end, length;
};

// A pattern per page; main byte 0 of pages 0 and 1 and the spare area's first
// bytes stay 0xFF (no mark in the image).
std::vector<uint8_t> MakeImage(bool placeholder) {
    std::vector<uint8_t> img = rig::NoiseImage(kBlocks, 4711u);
    for (size_t p = 0; p < img.size() / kPage; ++p) {
        std::memset(&img[p * kPage + 2048], 0xFF, 64);
        if (p % 64 < 2) img[p * kPage] = 0xFF;
    }
    if (placeholder) std::memcpy(&img[size_t{kBlocks - 1} * kBlockBytes], "Bbt0\x01\xFF", 6);
    return img;
}

// The QMP partition table: `parts` as partitions 1, 2, ..., the rest of the
// 16 entries unused.
rig::Params QmpTable(const std::vector<Part>& parts) {
    rig::Params out;
    for (unsigned n = 1; n <= 16; ++n) {
        const Part p = n <= parts.size() ? parts[n - 1] : Part{kNone, kNone, kNone};
        const std::string prefix = "QMP Partition " + std::to_string(n);
        out.push_back({prefix + " Start", p.start});
        out.push_back({prefix + " End", p.end});
        out.push_back({prefix + " Length", p.length});
    }
    return out;
}

struct Case {
    uint32_t id;
    std::vector<Part> parts;
    std::vector<std::pair<const char*, uint32_t>> extra;
    uint32_t detection;       // "bad block detection" of the first job
    uint32_t mainTableBlock;  // the physical block of the main table on a chip without bad blocks near it
    bool readsTableBack;      // a second job with detection 1 judges the chips by their tables
};

// Socket s's factory-bad blocks: inside the data partitions only.
const std::array<std::vector<uint32_t>, 4> kBad = {{{1}, {5, 6}, {}, {1, 4}}};

TEST(PartitionBbtOps, EachSchemeOnFourSockets) {
    const Case cases[] = {
        {220, {{0, 3, 2}, {4, 7, 2}, {28, 31, 2}}, {}, 2, 31, true},
        {234, {{0, 3, 2}, {4, 7, 2}, {28, 31, 2}}, {{"BBT Enabled", 1}}, 2, kNone, false},
        {173, {{0, 3, 2}, {4, 7, 2}, {28, 31, 4}}, {}, 2, 31, true},
        {160, {{0, 3, 2}, {4, 7, 2}, {8, 11, 2}}, {}, 0, 8, false},
        {184, {{0, 3, 2}, {4, 7, 2}}, {}, 0, 31, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << c.id);
        std::vector<uint8_t> img = MakeImage(c.id == 173);
        rig::Options o;
        o.blocks = kBlocks;
        rig::Rig r(o);
        auto configure = [&](uint32_t detection) {
            r.host.SetParam("Bad block handling type", c.id);
            r.host.SetParam("bad block detection", detection);
            r.host.SetParam("Debug Messages in Eventlog", 0);
            for (const auto& kv : c.extra) r.host.SetParam(kv.first, kv.second);
            for (const auto& kv : QmpTable(c.parts)) r.host.SetParam(kv.first, kv.second);
        };
        configure(c.detection);
        r.host.SetImage(img);  // the block programmed ahead comes from the image
        rig::MarkFactoryBad(r, kBad);
        r.Up();
        ASSERT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
        rig::EraseProgramVerify(r, img, {{0, kBlocks}});
        for (int s = 0; s < 4; ++s) {
            for (const Part& p : c.parts) {
                // The table partition: its data's page 0 is the table page
                // (160), its selected blocks carry the tables (220); 173's
                // data but the last block, which carries the table.
                if (&p == &c.parts.back() && c.id != 184 && c.id != 234 && c.id != 173) continue;
                const Part q = (c.id == 173 && &p == &c.parts.back()) ? Part{p.start, p.end - 1, p.length - 1} : p;
                std::vector<uint8_t> buf;
                ASSERT_NO_FATAL_FAILURE(rig::ReadBack(r, s, buf, img.size(), {{q.start, q.length}}));
                EXPECT_TRUE(rig::SameBlock(buf, img, q.start, q.length))
                    << "socket " << s << ", partition from " << q.start;
            }
        }
        r.e->PowerDown();
        EXPECT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
        if (c.mainTableBlock != kNone) {
            for (int s = 0; s < 4; ++s) {
                uint8_t page[kPage];
                r.sim.Chip(s).CopyPage(c.mainTableBlock * 64, page);
                EXPECT_EQ(std::memcmp(page + 512, "Bbt0\x01", 5), 0) << "socket " << s;
                // Socket 1's blocks 5 and 6 in map byte 1 (0xFF & 0xF3 & 0xCF).
                if (s == 1) {
                    EXPECT_EQ(page[1], 0xC3);
                }
                if (s == 2) {
                    EXPECT_EQ(page[1], 0xFF);
                }
            }
        }
        rig::ExpectNoProtocolErrors(r);
        if (!c.readsTableBack) continue;
        // The next job reads the tables: the chips are judged by them.
        r.Destroy();
        configure(1);
        r.Up();
        EXPECT_TRUE(r.host.Failures().empty()) << rig::FailureList(r.host);
        ImagePageInfo w = rig::ImageWindow(img, 0, kBlocks);
        EXPECT_EQ(r.e->Verify(w), 0);
    }
}

// 160 fills its bad blocks with zeros at the first program.
TEST(PartitionBbtOps, LinuxTableSchemeZeroFillsBadBlocks) {
    rig::Options o;
    o.blocks = kBlocks;
    rig::Rig r(o);
    rig::ChooseScheme(r, 160, QmpTable({{0, 7, 4}, {8, 15, 4}}));
    r.sim.Chip(2).MarkFactoryBad(3);
    r.Up();
    std::vector<uint8_t> img = MakeImage(false);
    ImagePageInfo w = rig::ImageWindow(img, 0, kBlocks);
    EXPECT_EQ(r.e->Program(w), 0);
    uint8_t page[kPage];
    for (uint32_t pg : {0u, 1u}) {
        r.sim.Chip(2).CopyPage(3 * 64 + pg, page);
        EXPECT_EQ(std::vector<uint8_t>(page, page + kPage), std::vector<uint8_t>(kPage, 0x00)) << pg;
    }
    r.sim.Chip(1).CopyPage(3 * 64, page);  // a good block 3 carries its data
    EXPECT_EQ(std::memcmp(page, img.data() + size_t{3} * kBlockBytes, kPage), 0);
}

}  // namespace
