// The K9F2G08U0A's tables, built byte by byte in big-endian order at compile
// time, so that every build holds the same bytes.
#include "devices/SAM_K9F2G08U0A_TSOP48.h"

namespace SAM_K9F2G08U0A_TSOP48 {
namespace {

template <size_t N>
constexpr void Put16(uint8_t (&b)[N], size_t off, uint16_t v) {
    b[off] = static_cast<uint8_t>(v >> 8);
    b[off + 1] = static_cast<uint8_t>(v);
}
template <size_t N>
constexpr void Put32(uint8_t (&b)[N], size_t off, uint32_t v) {
    b[off] = static_cast<uint8_t>(v >> 24);
    b[off + 1] = static_cast<uint8_t>(v >> 16);
    b[off + 2] = static_cast<uint8_t>(v >> 8);
    b[off + 3] = static_cast<uint8_t>(v);
}
template <size_t N>
constexpr void Put32(std::array<uint8_t, N>& b, size_t off, uint32_t v) {
    b[off] = static_cast<uint8_t>(v >> 24);
    b[off + 1] = static_cast<uint8_t>(v >> 16);
    b[off + 2] = static_cast<uint8_t>(v >> 8);
    b[off + 3] = static_cast<uint8_t>(v);
}

constexpr DEVPARMS MakeParms() {
    DEVPARMS p{};
    Put32(p.bytes, 0x00, 1);
    Put32(p.bytes, DEVPARMS::kAdapter, kAdapterNumber);
    Put16(p.bytes, 0x08, 0x6400);
    Put16(p.bytes, DEVPARMS::kMakerId, 0x00EC);
    Put16(p.bytes, DEVPARMS::kDeviceId, 0x00DA);
    p.bytes[DEVPARMS::kBusWidth] = 8;
    p.bytes[0x0F] = 0;
    Put32(p.bytes, DEVPARMS::kDeviceSize, 0x10800000u);  // 276,824,064 bytes, spare areas included
    Put32(p.bytes, DEVPARMS::kNumSectors, static_cast<uint32_t>(kNumSectors));
    Put16(p.bytes, DEVPARMS::kNumPins, static_cast<uint16_t>(kNumPins));
    Put16(p.bytes, DEVPARMS::kSupply1, 330);
    Put16(p.bytes, DEVPARMS::kSupply2, 800);
    Put16(p.bytes, DEVPARMS::kSupply3, 300);
    Put32(p.bytes, 0x20, 0);
    Put32(p.bytes, DEVPARMS::kEraseTimeout, 3000);
    Put32(p.bytes, DEVPARMS::kProgramTimeout, 750);
    Put32(p.bytes, 0x2C, 3);
    Put32(p.bytes, DEVPARMS::kBBMarkPos, 0x8000);     // mark at spare word 0
    Put32(p.bytes, DEVPARMS::kCmdFlags, 0x00000001);  // two-cycle read (0x00, 0x30)
    Put32(p.bytes, DEVPARMS::kResetFlags, 0);
    Put32(p.bytes, DEVPARMS::kOrgFlags, 0);  // one die; mark pages 0 and 1
    return p;                                // 0x40..0x53 not used: 0
}

struct PinEntry {
    int pin;  // 1-based
    uint32_t code;
    uint32_t kind;
};

// clang-format off
constexpr PinEntry kConnected[] = {
    {7, 0x0F, PIN_KIND_LOGIC},        // ready/busy
    {8, 0xA7, PIN_KIND_BUS},          // read enable
    {9, 0x000100A0, PIN_KIND_LOGIC},  // chip enable
    {12, 0x01, PIN_KIND_SUPPLY},      {37, 0x01, PIN_KIND_SUPPLY},
    {13, 0x03, PIN_KIND_GROUND},      {36, 0x03, PIN_KIND_GROUND},
    {16, 0xA4, PIN_KIND_LOGIC},       // command latch enable
    {17, 0xA5, PIN_KIND_LOGIC},       // address latch enable
    {18, 0xA6, PIN_KIND_BUS},         // write enable
    {19, 0x0C, PIN_KIND_LOGIC},       // write protect
    {29, 0x20, PIN_KIND_BUS},         {30, 0x21, PIN_KIND_BUS},  // data lines 0-3
    {31, 0x22, PIN_KIND_BUS},         {32, 0x23, PIN_KIND_BUS},
    {41, 0x24, PIN_KIND_BUS},         {42, 0x25, PIN_KIND_BUS},  // data lines 4-7
    {43, 0x26, PIN_KIND_BUS},         {44, 0x27, PIN_KIND_BUS},
};
// clang-format on

constexpr std::array<uint8_t, kPinsBytes> MakePins() {
    std::array<uint8_t, kPinsBytes> b{};
    for (size_t i = 0; i < kNumPins; ++i) {
        Put32(b, i * 8, 0x1F);  // unconnected
        Put32(b, i * 8 + 4, 0);
    }
    for (const PinEntry& e : kConnected) {
        const size_t off = static_cast<size_t>(e.pin - 1) * 8;
        Put32(b, off, e.code);
        Put32(b, off + 4, e.kind);
    }
    return b;
}

constexpr std::array<uint8_t, kSectsBytes> MakeSects() {
    std::array<uint8_t, kSectsBytes> b{};
    for (size_t k = 0; k < kNumSectors; ++k) {
        const uint32_t first = static_cast<uint32_t>(k * kSectorBytes);
        Put32(b, k * 8, first);
        Put32(b, k * 8 + 4, first + static_cast<uint32_t>(kSectorBytes - 1));
    }
    return b;
}

constexpr StdNandParamsPins MakeAlgParams() {
    StdNandParamsPins p{};
    Put32(p.bytes, alg::kDevBlocks, 2048);
    Put32(p.bytes, alg::kImageBlocks, 2048);
    Put32(p.bytes, alg::kPagesPerBlock, 64);
    Put32(p.bytes, alg::kMaxBadBlocks, 40);
    Put32(p.bytes, alg::kMainWords, 2048);
    Put32(p.bytes, alg::kSpareWords, 64);
    Put32(p.bytes, alg::kAleStyle, 3);  // two column and three row cycles
    Put32(p.bytes, alg::kReadTimeout, 30);
    Put32(p.bytes, alg::kResetTimeout, 500);
    Put32(p.bytes, alg::kPinWE, PIN_WE);
    Put32(p.bytes, alg::kPinRE, PIN_RE);
    Put32(p.bytes, alg::kPinALE, PIN_ALE);
    Put32(p.bytes, alg::kPinCLE, PIN_CLE);
    Put32(p.bytes, alg::kPinCE, PIN_CE);
    Put32(p.bytes, alg::kPinSE, PIN_SE);
    Put32(p.bytes, alg::kSchemeParamName, 0);  // none: "Bad block handling type"
    p.scheme_param_name = nullptr;
    Put32(p.bytes, alg::kSectorBase, 0);
    p.bytes[0x44] = 0;
    p.bytes[alg::kSMWaitStates] = 0;
    return p;
}

}  // namespace

DEVPARMS _parms = MakeParms();
std::array<uint8_t, kPinsBytes> _pins = MakePins();
std::array<uint8_t, kSectsBytes> _sects = MakeSects();
StdNandParamsPins alg_params = MakeAlgParams();

}  // namespace SAM_K9F2G08U0A_TSOP48
