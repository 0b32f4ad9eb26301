#include <gtest/gtest.h>

#include "platform/hw.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

class RecordingBus : public hw::Bus {
public:
    uint32_t last_addr = 0;
    uint32_t last_value = 0;
    uint32_t Read32(uint32_t a) override {
        last_addr = a;
        return 0x12345678u;
    }
    void Write32(uint32_t a, uint32_t v) override {
        last_addr = a;
        last_value = v;
    }
    uint16_t Read16(uint32_t a) override {
        last_addr = a;
        return 0xA55Au;
    }
    void Write16(uint32_t a, uint16_t v) override {
        last_addr = a;
        last_value = v;
    }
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

// Logs every access as text; 16-bit reads answer from a script (0 after it).
class LogBus : public hw::Bus {
public:
    std::vector<std::string> log;
    std::vector<uint16_t> answers;
    size_t next = 0;
    uint32_t Read32(uint32_t a) override {
        Add("r32", a, 0);
        return 0x01020304u + a;
    }
    void Write32(uint32_t a, uint32_t v) override { Add("w32", a, v); }
    uint16_t Read16(uint32_t a) override {
        const uint16_t v = next < answers.size() ? answers[next++] : 0;
        Add("r16", a, v);
        return v;
    }
    void Write16(uint32_t a, uint16_t v) override { Add("w16", a, v); }
    uint32_t ReadSpr(uint32_t) override { return 0; }

private:
    void Add(const char* op, uint32_t a, uint32_t v) {
        char line[48];
        std::snprintf(line, sizeof line, "%s %X %X", op, a, v);
        log.push_back(line);
    }
};

// The block operations of a board without its own: the single accesses
// they stand for, in buffer order.
TEST(HardwareAccess, BlockOperationsDefaultToSingleAccesses) {
    LogBus bus;
    hw::SetBus(&bus);
    const uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
    const uint16_t words[2] = {0xA1B2, 0x0003};
    hw::WriteRepeat8(0x54, bytes, 3);
    hw::WriteRepeat16(0x54, words, 2);
    uint8_t got[8];
    hw::ReadBlock32(0x100, got, 2);
    EXPECT_EQ(bus.log, (std::vector<std::string>{"w16 54 11", "w16 54 22", "w16 54 33", "w16 54 A1B2", "w16 54 3",
                                                 "r32 100 0", "r32 104 0"}));
    // Read32 answered 0x01020404 and 0x01020408: stored most significant first.
    EXPECT_EQ(std::vector<uint8_t>(got, got + 8), (std::vector<uint8_t>{1, 2, 4, 4, 1, 2, 4, 8}));

    // Reads through one port: the low byte of each, or both bytes high first.
    bus.log.clear();
    bus.answers = {0x1234, 0xABCD, 0x5678};
    uint8_t in[4] = {};
    hw::ReadRepeat8(0x50, in, 1);
    hw::ReadRepeat16(0x50, in + 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(in, in + 3), (std::vector<uint8_t>{0x34, 0xAB, 0xCD}));
    EXPECT_EQ(bus.log, (std::vector<std::string>{"r16 50 1234", "r16 50 ABCD"}));
    bus.answers.clear();
    bus.next = 0;

    // A compare run stops after the first read that is not 0.
    bus.log.clear();
    bus.answers = {0, 0, 0x4};
    uint16_t mask = 0xFFFF;
    EXPECT_EQ(hw::CompareRun8(0x58, 0x54, bytes, 4, &mask), 2u);
    EXPECT_EQ(mask, 0x4);
    EXPECT_EQ(bus.log,
              (std::vector<std::string>{"w16 58 11", "r16 54 0", "w16 58 22", "r16 54 0", "w16 58 33", "r16 54 4"}));
    bus.log.clear();
    EXPECT_EQ(hw::CompareRun16(0x58, 0x54, words, 2, &mask), 2u);
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(bus.log, (std::vector<std::string>{"w16 58 A1B2", "r16 54 0", "w16 58 3", "r16 54 0"}));

    // Without a board nothing is sent and every read is 0.
    hw::SetBus(nullptr);
    EXPECT_EQ(hw::CompareRun8(0x58, 0x54, bytes, 4, &mask), 4u);
    EXPECT_EQ(mask, 0);
    hw::ReadBlock32(0x100, got, 1);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 4), (std::vector<uint8_t>(4, 0)));
}

}  // namespace
