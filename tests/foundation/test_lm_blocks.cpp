// The load-module configuration block and the algorithm signature block.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "lm/LmBlocks.h"

namespace {

// Checks the two constant blocks field by field: each test binds a reference to a global block,
// compares its texts and numbers, and requires zeros behind each text. Be32 builds the size fields
// from single bytes, so the expected values hold on a host of either byte order. Raw offsets are
// compared only where pointers have four bytes, because the configuration block holds its own
// address and its layout shifts with the pointer size.
uint32_t Be32(const std::array<uint8_t, 4>& a) {
    return (uint32_t(a[0]) << 24) | (uint32_t(a[1]) << 16) | (uint32_t(a[2]) << 8) | a[3];
}

TEST(LoadModuleBlocks, ConfigurationBlock) {
    const LmConfigurationBlock& b = lm_configuration;
    EXPECT_EQ(Be32(b.magic), 0x2BAD4ADAu);
    EXPECT_EQ(b.magic[0], 0x2B);  // big-endian whatever the machine
    EXPECT_EQ(Be32(b.text_area_size), 0x1000u);
    EXPECT_EQ(Be32(b.text_length), 270u);
    for (uint8_t z : b.zero0) EXPECT_EQ(z, 0);
    for (uint8_t z : b.zero1) EXPECT_EQ(z, 0);
    EXPECT_EQ(b.self, static_cast<const void*>(&lm_configuration));
    EXPECT_EQ(std::string(b.title.data()), "OSE load module");
    for (size_t i = std::strlen("OSE load module"); i < b.title.size(); ++i) EXPECT_EQ(b.title[i], 0);

    const std::string expected =
        "OSE_LM_IDENTITY=4410302A\n"
        "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
        "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
        "OSE_LM_POOL_SIZE=0x8000\n"
        "OSE_LM_SUPERVISOR_MODE=YES\n"
        "OSE_LM_MAIN_NAME=4410302A\n"
        "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
        "OSE_LM_MAIN_PRIORITY=20\n";
    ASSERT_EQ(expected.size(), 270u);
    // The explicit length compares all 270 characters; a zero byte among them would show as a
    // difference instead of ending the string early.
    EXPECT_EQ(std::string(b.text.data(), 270), expected);
    for (size_t i = 270; i < b.text.size(); ++i) ASSERT_EQ(b.text[i], 0) << i;

    if (sizeof(void*) == 4) {
        // The target's layout: 4,164 bytes, the own address at 0x14, the
        // title at 0x24 and the text at 0x44.
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&b);
        // The text starts at 0x44 and its area is 0x1000 bytes: 68 + 4096 = 4164, which leaves no
        // room for padding.
        EXPECT_EQ(sizeof b, 4164u);
        EXPECT_EQ(std::memcmp(raw + 0x24, "OSE load module", 15), 0);
        EXPECT_EQ(std::memcmp(raw + 0x44, "OSE_LM_IDENTITY=", 16), 0);
        const uint32_t self =
            (uint32_t(raw[0x14]) << 24) | (uint32_t(raw[0x15]) << 16) | (uint32_t(raw[0x16]) << 8) | raw[0x17];
        // The pointer is stored in the machine's order; on the big-endian
        // target that is the block's big-endian layout.
        uint32_t native;
        std::memcpy(&native, raw + 0x14, 4);
        EXPECT_EQ(native, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&b)));
        const uint16_t one = 1;
        // The first byte of a 16-bit 1 is 0 only on a big-endian machine. On others the bytes
        // assembled into self come out reversed, so the comparison would fail there.
        if (*reinterpret_cast<const uint8_t*>(&one) == 0) {
            EXPECT_EQ(self, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&b)));
        }
    }
}

TEST(LoadModuleBlocks, SignatureBlock) {
    const AlgoSignatureBlock& b = algo_signature;
    EXPECT_EQ(sizeof b, 1052u);
    EXPECT_EQ(std::string(b.vendor.data()), "Varnholt Corporation Algorithm");
    for (size_t i = 30; i < b.vendor.size(); ++i) EXPECT_EQ(b.vendor[i], 0);
    const std::string text(b.text.data());
    ASSERT_LT(text.size(), b.text.size());
    for (size_t i = text.size(); i < b.text.size(); ++i) ASSERT_EQ(b.text[i], 0) << i;
    // regex_match has to cover the whole text, so nothing may follow the 58 uppercase hex digits,
    // and the day is written without a leading zero.
    const std::regex form(
        "OS=OSE 4\\.3\\.1\n"
        "Compiler=[^\n]+\n"
        "Builddate=(January|February|March|April|May|June|July|August|September|October|November|December) "
        "[1-9][0-9]? [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n"
        "Encryption=1\n"
        "Signature=[0-9A-F]{58}");
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    EXPECT_NE(text.back(), '\n');
#if defined(__GNUC__) && !defined(__clang__)
    EXPECT_NE(text.find("Compiler=GCC " __VERSION__ "\n"), std::string::npos);
#endif
}

}  // namespace
