// The job's host on the simulated programmer: the image as a whole-device
// buffer, the stream, socket states in the FPGA's socket selection.
#include <gtest/gtest.h>

#include "platform/fpga_map.h"
#include "platform/hw.h"
#include "programmer/host/JobHost.h"

namespace {

struct BusScope {
    explicit BusScope(hw::Bus* b) { hw::SetBus(b); }
    ~BusScope() { hw::SetBus(nullptr); }
};

}  // namespace

TEST(JobHost, ImageIsPaddedToTheDeviceAndReportsItsOwnSize) {
    sim::SimProgrammer sim;
    BusScope bus(&sim);
    std::vector<uint8_t> image(10);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i + 1);
    host::JobHost h(sim, image, 100);
    EXPECT_STREQ(h.InfoStrGet(INFO_IMAGE_SIZE), "10");

    uint8_t buf[16];
    void* dst = buf;
    std::fill(std::begin(buf), std::end(buf), 0);
    ASSERT_EQ(h.ImageBufGet(6, &dst, 8), 8u);  // 4 image bytes, then erased padding
    const uint8_t want[8] = {7, 8, 9, 10, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(std::equal(want, want + 8, buf));
    EXPECT_EQ(h.ImageBufGet(96, &dst, 8), 4u);  // up to the device end
    EXPECT_EQ(h.ImageBufGet(100, &dst, 8), 0u);
    dst = nullptr;
    EXPECT_EQ(h.ImageBufGet(0, &dst, 8), 0u);
}

TEST(JobHost, SocketStatesAndTheReadSocketReachTheFpga) {
    sim::SimProgrammer sim;
    BusScope bus(&sim);
    std::vector<uint8_t> image;
    host::JobHost h(sim, image, 0);
    h.SetSockets(0x0B);
    EXPECT_EQ(sim.ActiveMask(), 0x0B);
    h.SocketStateSet(SOCKET_STATE_DISABLED, 4);  // socket number 4 = index 0
    EXPECT_EQ(sim.ActiveMask(), 0x0A);
    h.SocketStateSet(SOCKET_STATE_ACTIVE, 2);  // index 2
    EXPECT_EQ(sim.ActiveMask(), 0x0E);
    // A failure report takes the socket out (the host goes on: sockets remain).
    EXPECT_NE(h.SocketFailReport(DevOpTypes::DEV_OP_PROGRAM, 0x02, 0x1005, 0x00), 0);
    EXPECT_EQ(sim.ActiveMask(), 0x0C);
    h.SetReadSocket(3);
    EXPECT_EQ((hw::Read16(fpga_map::kDutSel) >> 8) & 3, 3);
    EXPECT_EQ(sim.ActiveMask(), 0x0C);  // the active mask is kept
    EXPECT_EQ(hw::Read16(fpga_map::kSktCtrl) & 0x200, 0x200);
    h.SetGangMode();
    EXPECT_EQ(hw::Read16(fpga_map::kSktCtrl) & 0x200, 0);
    EXPECT_EQ((hw::Read16(fpga_map::kDutSel) >> 8) & 3, 3);
}

TEST(JobHost, MassStorageIsTheImageStream) {
    sim::SimProgrammer sim;
    BusScope bus(&sim);
    std::vector<uint8_t> image(0x3000, 0x5A);
    host::JobHost h(sim, image, 0x10000);
    uint64_t stream = 0, pos = 0, extra = 7;
    ASSERT_NE(h.MassStorageCtl(MS_CMD_QUERY, &stream, &pos, &extra), 0);
    EXPECT_EQ(stream, 1u);
    EXPECT_EQ(extra, 0u);
    stream = 1;
    pos = 0x1000;
    ASSERT_NE(h.MassStorageCtl(MS_CMD_SEEK, &stream, &pos, &extra), 0);
    EXPECT_EQ(sim.StreamPosition(), 0x1000u);
    pos = 0x1800;
    ASSERT_NE(h.MassStorageCtl(MS_CMD_POS_SET, &stream, &pos, &extra), 0);
    stream = pos = 0;
    ASSERT_NE(h.MassStorageCtl(MS_CMD_QUERY, &stream, &pos, &extra), 0);
    EXPECT_EQ(pos, 0x1800u);
    stream = 2;  // no such stream
    EXPECT_EQ(h.MassStorageCtl(MS_CMD_SEEK, &stream, &pos, &extra), 0);
    EXPECT_EQ(h.MassStorageCtl(99, &stream, &pos, &extra), 0);
}
