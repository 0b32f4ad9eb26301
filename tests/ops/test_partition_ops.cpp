// The multiple-partition schemes end to end on the simulated programmer:
// each chosen by its id, on four sockets with bad blocks of their own, two
// partitions whose data skip their bad blocks into the reserve: erase,
// program, verify, read back from every socket, power down without a
// changed socket, and every data block found where the skip puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "tests/engine/scheme_job.h"

namespace {

constexpr uint32_t kPage = sim::kPageBytes;
constexpr uint32_t kBlockBytes = 64 * kPage;
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Part {
    uint32_t start, end, length;
};
// Two partitions of 4 blocks with 2 data blocks each.
const Part kParts[] = {{0, 3, 2}, {4, 7, 2}};
constexpr uint32_t kImageBlocks = 8;

// The image: a pattern per page; main byte 0 of pages 0 and 1 and spare byte
// 0 of every page stay 0xFF (no mark in the main area or in the spare).
std::vector<uint8_t> MakeImage() {
    std::vector<uint8_t> img = rig::NoiseImage(kImageBlocks, 12345u);
    for (size_t p = 0; p < img.size() / kPage; ++p) {
        img[p * kPage + 2048] = 0xFF;
        if (p % 64 < 2) img[p * kPage] = 0xFF;
    }
    return img;
}

struct SchemeCase {
    uint32_t id;
    enum Table { Qmp, Imp, FromZero, FromOne } table;  // how the partitions are named
    bool broadcom;                                     // positions in the target's view, device block 992 + q
};

// Socket s's bad positions (in the partitions' view).
const std::array<std::vector<uint32_t>, 4> kBad = {{{1}, {5, 6}, {}, {1, 4}}};

// The i-th good position at or above the partition start (the skip rule).
uint32_t Skip(const Part& p, uint32_t i, const std::vector<uint32_t>& bad) {
    for (uint32_t b = p.start;; ++b) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
        if (i-- == 0) return b;
    }
}

void SetTable(rig::Rig& r, const SchemeCase& c) {
    auto set = [&r](const std::string& prefix, const Part& p) {
        r.host.SetParam(prefix + " Start", p.start);
        r.host.SetParam(prefix + " End", p.end);
        r.host.SetParam(prefix + " Length", p.length);
    };
    const Part unused{kNone, kNone, kNone};
    if (c.table == SchemeCase::FromZero || c.table == SchemeCase::FromOne) {
        // "QMP Partition %d ..." from 0; FromOne leaves entry 0 unused.
        const unsigned first = c.table == SchemeCase::FromOne ? 1 : 0;
        r.host.SetParam("QMP Max Partitions", first + 2);
        r.host.SetParam("QMP Data Offset", 0);
        if (first) set("QMP Partition 0", unused);
        for (unsigned n = 0; n < 2; ++n) set("QMP Partition " + std::to_string(first + n), kParts[n]);
        return;
    }
    const char* name = c.table == SchemeCase::Imp ? "IMP Partition " : "QMP Partition ";
    for (unsigned n = 1; n <= 16; ++n) set(name + std::to_string(n), n <= 2 ? kParts[n - 1] : unused);
}

TEST(PartitionOps, EachSchemeErasesProgramsVerifiesAndReadsBackOnFourSockets) {
    // clang-format off
    const SchemeCase cases[] = {
        {26, SchemeCase::Qmp, false},      {116, SchemeCase::Qmp, false},     {114, SchemeCase::Qmp, false},
        {115, SchemeCase::FromZero, false}, {105, SchemeCase::Qmp, false},    {129, SchemeCase::Qmp, false},
        {136, SchemeCase::Imp, false},      {153, SchemeCase::Qmp, false},    {86, SchemeCase::Qmp, true},
        {190, SchemeCase::Qmp, false},      {217, SchemeCase::Qmp, false},    {219, SchemeCase::Qmp, false},
        {182, SchemeCase::FromOne, false},  {221, SchemeCase::Qmp, false},    {231, SchemeCase::Qmp, false},
    };
    // clang-format on
    std::vector<uint8_t> img = MakeImage();
    for (const SchemeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << c.id);
        rig::Options o;
        o.blocks = c.broadcom ? 1024 : 32;
        rig::Rig r(o);
        r.host.SetParam("Bad block handling type", c.id);
        SetTable(r, c);
        const uint32_t base = c.broadcom ? 992 : 0;
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : kBad[s]) r.sim.Chip(s).MarkFactoryBad(base + b);
        r.Up();
        ASSERT_TRUE(r.host.Failures().empty());
        rig::EraseProgramVerify(r, img, {{0, kImageBlocks}});
        for (int s = 0; s < 4; ++s) {
            // The data blocks of each partition, read from socket s.
            for (const Part& p : kParts) {
                std::vector<uint8_t> buf;
                ASSERT_NO_FATAL_FAILURE(rig::ReadBack(r, s, buf, img.size(), {{p.start, p.length}}));
                EXPECT_TRUE(rig::SameBlock(buf, img, p.start, p.length))
                    << "read back of socket " << s << ", partition from " << p.start;
            }
        }
        r.e->PowerDown();
        EXPECT_TRUE(r.host.Failures().empty());
        for (int s = 0; s < 4; ++s) {
            uint8_t page[kPage];
            for (const Part& p : kParts)
                for (uint32_t i = 0; i < p.length; ++i) {
                    const uint32_t phys = base + Skip(p, i, kBad[s]);
                    const uint32_t l = p.start + i;
                    for (uint32_t pg = 0; pg < 64; pg += 21) {
                        r.sim.Chip(s).CopyPage(phys * 64 + pg, page);
                        ASSERT_EQ(std::memcmp(page, img.data() + size_t{l} * kBlockBytes + size_t{pg} * kPage, kPage),
                                  0)
                            << "socket " << s << ", logical " << l << " in physical " << phys << ", page " << pg;
                    }
                }
            EXPECT_EQ(r.sim.Chip(s).ErrorCount(), 0u);
        }
    }
}

// A socket that overfills a partition fails at power-up: the host taking it
// out lets the job go on with the others; a host that answers stop ends the
// power-up with 553.
TEST(PartitionOps, AnOverfilledPartitionFailsItsSocketOrStopsThePowerUp) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "go on");
        rig::Rig r;
        r.host.SetParam("Bad block handling type", 26);
        SetTable(r, SchemeCase{26, SchemeCase::Qmp, false});
        // Three bad blocks in partition 1 (blocks 0 .. 3, reserve 2) on socket index 1.
        for (uint32_t b : {1u, 2u, 3u}) r.sim.Chip(1).MarkFactoryBad(b);
        if (stop) r.host.SetFailAnswer([](const host::SocketFailure&) { return 0; });
        if (stop) {
            const host::ErrorRecord e = rig::Raised(r, [&] { r.Up(); });
            EXPECT_EQ(e.code, ALGERR_GENERAL);
            EXPECT_EQ(e.text, "unexpected number or position of bad blocks see eventlog");
        } else {
            r.Up();
            EXPECT_EQ(r.host.ActiveMask(), 0xD);
        }
        ASSERT_EQ(r.host.Failures().size(), 1u);
        EXPECT_EQ(r.host.Failures()[0].dev_op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(r.host.Failures()[0].socket_mask, 0x2);
    }
}

}  // namespace
