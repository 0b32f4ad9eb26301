// The K9F2G08U0A's device tables: every field at its byte offset, most
// significant byte first, on every build.
#include <gtest/gtest.h>

#include <vector>

#include "core/LM_Phapi.h"
#include "core/stdnand.h"
#include "devices/SAM_K9F2G08U0A_TSOP48.h"
#include "lm/AlgoCreate.h"
#include "platform/ose.h"

namespace {

namespace dev = SAM_K9F2G08U0A_TSOP48;

std::vector<uint8_t> Bytes(const uint8_t* p, size_t off, size_t n) {
    return std::vector<uint8_t>(p + off, p + off + n);
}

struct Field {
    size_t off;
    std::vector<uint8_t> bytes;
};

TEST(DeviceTables, ParametersBigEndianAtTheirOffsets) {
    ASSERT_EQ(sizeof(dev::_parms.bytes), 84u);
    const Field fields[] = {
        {0x00, {0x00, 0x00, 0x00, 0x01}},
        {0x04, {0x00, 0x00, 0x2C, 0x1A}},  // socket adapter
        {0x08, {0x64, 0x00}},
        {0x0A, {0x00, 0xEC}},              // maker ID
        {0x0C, {0x00, 0xDA}},              // device ID
        {0x0E, {0x08, 0x00}},              // 8-bit bus, unused byte
        {0x10, {0x10, 0x80, 0x00, 0x00}},  // 276,824,064 bytes
        {0x14, {0x00, 0x00, 0x08, 0x00}},  // 2,048 sectors
        {0x18, {0x00, 0x30}},              // 48 pins
        {0x1A, {0x01, 0x4A}},              // supply 1: 330
        {0x1C, {0x03, 0x20}},              // supply 2: 800
        {0x1E, {0x01, 0x2C}},              // supply 3: 300
        {0x20, {0x00, 0x00, 0x00, 0x00}},
        {0x24, {0x00, 0x00, 0x0B, 0xB8}},  // erase time-out 3,000
        {0x28, {0x00, 0x00, 0x02, 0xEE}},  // program time-out 750
        {0x2C, {0x00, 0x00, 0x00, 0x03}},
        {0x30, {0x00, 0x00, 0x80, 0x00}},  // mark at spare word 0
        {0x34, {0x00, 0x00, 0x00, 0x01}},  // two-cycle read
        {0x38, {0x00, 0x00, 0x00, 0x00}},
        {0x3C, {0x00, 0x00, 0x00, 0x00}},
        {0x40, std::vector<uint8_t>(20, 0)},
    };
    for (const Field& f : fields)
        EXPECT_EQ(Bytes(dev::_parms.bytes, f.off, f.bytes.size()), f.bytes) << std::hex << "offset 0x" << f.off;
    // The accessors of the table type read the same values.
    EXPECT_EQ(dev::_parms.U32(DEVPARMS::kAdapter), dev::kAdapterNumber);
    EXPECT_EQ(dev::_parms.U32(DEVPARMS::kNumSectors), 2048u);
}

TEST(DeviceTables, PinTable) {
    ASSERT_EQ(dev::_pins.size(), 48u * 8);
    const struct {
        int pin;
        std::vector<uint8_t> entry;
        // clang-format off
    } connected[] = {
        {7, {0, 0, 0, 0x0F, 0, 0, 0, 1}},     {8, {0, 0, 0, 0xA7, 0, 0, 0, 4}},
        {9, {0, 1, 0, 0xA0, 0, 0, 0, 1}},     {12, {0, 0, 0, 0x01, 0, 0, 0, 10}},
        {37, {0, 0, 0, 0x01, 0, 0, 0, 10}},   {13, {0, 0, 0, 0x03, 0, 0, 0, 11}},
        {36, {0, 0, 0, 0x03, 0, 0, 0, 11}},   {16, {0, 0, 0, 0xA4, 0, 0, 0, 1}},
        {17, {0, 0, 0, 0xA5, 0, 0, 0, 1}},    {18, {0, 0, 0, 0xA6, 0, 0, 0, 4}},
        {19, {0, 0, 0, 0x0C, 0, 0, 0, 1}},    {29, {0, 0, 0, 0x20, 0, 0, 0, 4}},
        {30, {0, 0, 0, 0x21, 0, 0, 0, 4}},    {31, {0, 0, 0, 0x22, 0, 0, 0, 4}},
        {32, {0, 0, 0, 0x23, 0, 0, 0, 4}},    {41, {0, 0, 0, 0x24, 0, 0, 0, 4}},
        {42, {0, 0, 0, 0x25, 0, 0, 0, 4}},    {43, {0, 0, 0, 0x26, 0, 0, 0, 4}},
        {44, {0, 0, 0, 0x27, 0, 0, 0, 4}},
    };
    // clang-format on
    std::vector<bool> listed(49, false);
    for (const auto& c : connected) {
        listed[c.pin] = true;
        EXPECT_EQ(Bytes(dev::_pins.data(), (c.pin - 1) * 8u, 8), c.entry) << "pin " << c.pin;
    }
    const std::vector<uint8_t> unconnected = {0, 0, 0, 0x1F, 0, 0, 0, 0};
    for (int pin = 1; pin <= 48; ++pin)
        if (!listed[pin]) {
            EXPECT_EQ(Bytes(dev::_pins.data(), (pin - 1) * 8u, 8), unconnected) << "pin " << pin;
        }
    EXPECT_EQ(DevTableBytes(dev::Pins()), dev::_pins.data());
}

TEST(DeviceTables, SectorMapIsOneSectorPerBlock) {
    ASSERT_EQ(dev::_sects.size(), 2048u * 8);
    const struct {
        size_t k;
        std::vector<uint8_t> entry;
    } cases[] = {
        {0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x0F, 0xFF}},
        {1, {0x00, 0x02, 0x10, 0x00, 0x00, 0x04, 0x1F, 0xFF}},
        {1024, {0x08, 0x40, 0x00, 0x00, 0x08, 0x42, 0x0F, 0xFF}},
        {2047, {0x10, 0x7D, 0xF0, 0x00, 0x10, 0x7F, 0xFF, 0xFF}},  // ends at 0x107FFFFF
    };
    for (const auto& c : cases) EXPECT_EQ(Bytes(dev::_sects.data(), c.k * 8, 8), c.entry) << "sector " << c.k;
    // Every sector follows the one before without a gap.
    const uint8_t* s = DevTableBytes(dev::Sectors());
    for (size_t k = 1; k < 2048; ++k) {
        const uint32_t prev_last = devtable::Get32(s, (k - 1) * 8 + 4);
        ASSERT_EQ(devtable::Get32(s, k * 8), prev_last + 1) << k;
    }
}

TEST(DeviceTables, EngineParameters) {
    ASSERT_EQ(sizeof(dev::alg_params.bytes), 72u);
    EXPECT_EQ(dev::alg_params.scheme_param_name, nullptr);
    const Field fields[] = {
        {0x00, {0x00, 0x00, 0x08, 0x00}},  // blocks
        {0x04, {0x00, 0x00, 0x08, 0x00}},  // image blocks
        {0x08, {0x00, 0x00, 0x00, 0x40}},  // pages per block
        {0x0C, {0x00, 0x00, 0x00, 0x28}},  // max bad blocks 40
        {0x10, {0x00, 0x00, 0x08, 0x00}},  // main words 2,048
        {0x14, {0x00, 0x00, 0x00, 0x40}},  // spare words 64
        {0x18, {0x00, 0x00, 0x00, 0x03}},  // address style 3
        {0x1C, {0x00, 0x00, 0x00, 0x1E}},  // read time-out 30
        {0x20, {0x00, 0x00, 0x01, 0xF4}},  // reset time-out 500
        {0x24, {0x00, 0x00, 0x00, 0xA6}},  // WE
        {0x28, {0x00, 0x00, 0x00, 0xA7}},  // RE
        {0x2C, {0x00, 0x00, 0x00, 0xA5}},  // ALE
        {0x30, {0x00, 0x00, 0x00, 0xA4}},  // CLE
        {0x34, {0x00, 0x00, 0x00, 0x08}},  // CE
        {0x38, {0x00, 0x00, 0x00, 0xA9}},  // SE
        {0x3C, {0x00, 0x00, 0x00, 0x00}},  // no scheme parameter name
        {0x40, {0x00, 0x00, 0x00, 0x00}},  // sector base
        {0x44, {0x00, 0x00, 0x00, 0x00}},  // unused, page-engine wait states 0, unused
    };
    for (const Field& f : fields)
        EXPECT_EQ(Bytes(dev::alg_params.bytes, f.off, f.bytes.size()), f.bytes) << std::hex << "offset 0x" << f.off;
}

class DeviceFactory : public ::testing::Test {
protected:
    void SetUp() override { LM_Phapi::ResetForTest(); }
    void TearDown() override {
        LM_Phapi::ResetForTest();
        (void)ose::DebugConsoleTake();
    }
};

TEST_F(DeviceFactory, BuildsTheEngineFromTheTables) {
    TolvAlgorithm* alg = AlgoCreate();
    ASSERT_NE(alg, nullptr);
    auto* engine = static_cast<StdNand*>(alg);
    // In the aligned-buffer stack, as the NAND engine (type 5), over the tables.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(engine);
    EXPECT_GE(p, LM_Phapi::PsHeapBuff);
    EXPECT_LT(p, LM_Phapi::PsHeapBuff + LM_Phapi::kAlignedBufBytes);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 1u);
    EXPECT_EQ(alg->AlgoTypeGet() & 0xFFFF, 5u);
    EXPECT_EQ(alg->GetDevParms(), &dev::_parms);
    EXPECT_EQ(DevTableBytes(alg->GetDevPins()), dev::_pins.data());
    EXPECT_EQ(DevTableBytes(engine->GetDevSectors()), dev::_sects.data());
    EXPECT_EQ(engine->GetNumSectors(), 2048u);
    // This device's flags: legacy adapter, mark at spare word 0 compared in
    // the low byte, address style 3, spare-area enable 0xA9.
    EXPECT_TRUE(engine->m_bLegacyAdapter);
    EXPECT_EQ(engine->m_BadBlkmarkOffset, 0u);
    EXPECT_EQ(engine->m_DefaultCompMask, 0xFF00);
    EXPECT_EQ(engine->m_AleStyle, 3u);
    EXPECT_EQ(engine->m_pinSE, PIN_SE);
    EXPECT_EQ(engine->m_PageBytes, 2112u);
    // The last sector ends at 0x107FFFFF.
    EXPECT_EQ(devtable::Get32(DevTableBytes(engine->GetDevSectors()), 2047 * 8 + 4), 0x107FFFFFu);
    TolvAlgorithm::AlgorithmDestruct(alg);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
}

TEST_F(DeviceFactory, NoneWhenTheStackIsFull) {
    while (LM_Phapi::pPSCurPtrNum < LM_Phapi::kAlignedBufMaxElements) ASSERT_NE(LM_Phapi::AlignedBufGet(4), nullptr);
    EXPECT_EQ(AlgoCreate(), nullptr);
}

}  // namespace
