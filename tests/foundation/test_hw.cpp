#include <gtest/gtest.h>

#include "platform/hw.h"

namespace {

class RecordingBus : public hw::Bus {
public:
    uint32_t last_addr = 0;
    uint32_t last_value = 0;
    uint32_t Read32(uint32_t a) override { last_addr = a; return 0x12345678u; }
    void Write32(uint32_t a, uint32_t v) override { last_addr = a; last_value = v; }
    uint16_t Read16(uint32_t a) override { last_addr = a; return 0xA55Au; }
    void Write16(uint32_t a, uint16_t v) override { last_addr = a; last_value = v; }
    uint32_t ReadSpr(uint32_t spr) override { return spr == 638 ? 0xFF000000u : 0; }
};

TEST(HardwareAccess, DispatchesToInstalledBoardAndIsQuietWithoutOne) {
    hw::SetBus(nullptr);
    EXPECT_EQ(hw::Read32(0xFA400000u), 0u);
    hw::Write16(0xFA400000u, 1);  // dropped

    RecordingBus bus;
    hw::SetBus(&bus);
    EXPECT_EQ(hw::Read32(0xFA400010u), 0x12345678u);
    EXPECT_EQ(bus.last_addr, 0xFA400010u);
    hw::Write16(0xFA400020u, 0xBEEF);
    EXPECT_EQ(bus.last_value, 0xBEEFu);
    // The default byte access picks the lane of a big-endian bus.
    EXPECT_EQ(hw::Read8(0xFA400000u), 0xA5u);
    EXPECT_EQ(hw::Read8(0xFA400001u), 0x5Au);
    hw::Write8(0xFA400040u, 0x12);
    EXPECT_EQ(bus.last_addr, 0xFA400040u);
    EXPECT_EQ(bus.last_value, 0x1200u);
    hw::Write8(0xFA400041u, 0x34);
    EXPECT_EQ(bus.last_addr, 0xFA400040u);
    EXPECT_EQ(bus.last_value, 0x0034u);
    EXPECT_EQ(hw::ReadSpr(638), 0xFF000000u);
    hw::Set16(0xFA400030u, 0x0001);
    EXPECT_EQ(bus.last_value, 0xA55Bu);
    hw::SetBus(nullptr);
}

}  // namespace
