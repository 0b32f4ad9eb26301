// The two blocks the load module carries for its loader and its host: the
// load-module configuration block (read by the kernel's loader) and the
// algorithm signature block (read by the host's loading side). Nothing in
// the module reads them. Both are laid out by byte offset; numbers are
// big-endian byte sequences. The one pointer (the configuration block's own
// address at 0x14) is a real pointer so that the loader's relocation fills
// it: on the 32-bit target the block is exactly 4,164 bytes; on a 64-bit
// build the pointer is wider and the fields after it move.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct LmConfigurationBlock {
    std::array<uint8_t, 4> magic;           // 0x00: 0x2BAD4ADA
    std::array<uint8_t, 4> text_area_size;  // 0x04: 0x1000
    std::array<uint8_t, 4> text_length;     // 0x08: the text, final line feed included
    std::array<uint8_t, 8> zero0;           // 0x0C
    const void* self;                       // 0x14: the block's own address
    std::array<uint8_t, 12> zero1;          // 0x18
    std::array<char, 32> title;             // 0x24: "OSE load module", NUL-filled
    std::array<char, 4096> text;            // 0x44: lines ended by line feeds, NUL-filled
};

struct AlgoSignatureBlock {
    std::array<char, 40> vendor;  // 0x00: "Varnholt Corporation Algorithm", NUL-filled
    std::array<char, 1012> text;  // 0x28: lines separated by line feeds, NUL-filled
};
static_assert(sizeof(AlgoSignatureBlock) == 1052, "signature block layout");
static_assert(sizeof(void*) != 4 || sizeof(LmConfigurationBlock) == 4164, "configuration block layout");
static_assert(sizeof(void*) != 4 || offsetof(LmConfigurationBlock, self) == 0x14, "configuration block layout");

extern const LmConfigurationBlock lm_configuration;
extern const AlgoSignatureBlock algo_signature;

// The text lines of the configuration block, in order.
constexpr const char* kLmConfigLines[] = {
    "OSE_LM_IDENTITY=4410302A",
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000",
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000",
    "OSE_LM_POOL_SIZE=0x8000",
    "OSE_LM_SUPERVISOR_MODE=YES",
    "OSE_LM_MAIN_NAME=4410302A",
    "OSE_LM_MAIN_STACK_SIZE=0x1000",
    "OSE_LM_MAIN_PRIORITY=20",
};

// The module's heap, used in shared mode (new and delete of the whole system).
constexpr uint32_t kLmHeapBytes = 0x1A6E8;
