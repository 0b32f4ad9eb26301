// Device definition of the Samsung K9F2G08U0A in a TSOP48 package: 2,048
// blocks of 64 pages of 2,048 + 64 bytes, 8-bit bus.
//
// Four tables, compiled in and big-endian by byte offset on every build: the
// device parameters `_parms`, the pin table `_pins`, the sector map `_sects`
// and the engine parameters `alg_params`. The host reads the first three
// through the algorithm object; the engine reads the parameters (and writes
// the device ID at 0x0C when it switches dies) and copies the engine
// parameters into its members.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/stdnand.h"
#include "include/FlashAlg"

namespace SAM_K9F2G08U0A_TSOP48 {

// The socket adapter of this device: a legacy adapter (the FPGA is set up
// in legacy mode; its own pins are refused by the non-legacy pin set-up) and
// the adapter whose spare-area enable pin must be 0xA9.
constexpr uint32_t kAdapterNumber = 0x2C1Au;

constexpr size_t kNumPins = 48;
constexpr size_t kNumSectors = 2048;
constexpr size_t kSectorBytes = 0x21000;  // 64 pages of 2,112 bytes
constexpr size_t kPinsBytes = kNumPins * kDevPinEntryBytes;
constexpr size_t kSectsBytes = kNumSectors * kDevSectorEntryBytes;

// Byte layout of the engine parameters (StdNandParamsPins, 72 bytes).
static_assert(sizeof(StdNandParamsPins::bytes) == 0x48, "engine parameters are 72 bytes");
namespace alg {
constexpr size_t kBytes = 0x48;
constexpr size_t kDevBlocks = 0x00;
constexpr size_t kImageBlocks = 0x04;
constexpr size_t kPagesPerBlock = 0x08;
constexpr size_t kMaxBadBlocks = 0x0C;
constexpr size_t kMainWords = 0x10;
constexpr size_t kSpareWords = 0x14;
constexpr size_t kAleStyle = 0x18;
constexpr size_t kReadTimeout = 0x1C;
constexpr size_t kResetTimeout = 0x20;
constexpr size_t kPinWE = 0x24;
constexpr size_t kPinRE = 0x28;
constexpr size_t kPinALE = 0x2C;
constexpr size_t kPinCLE = 0x30;
constexpr size_t kPinCE = 0x34;
constexpr size_t kPinSE = 0x38;
constexpr size_t kSchemeParamName = 0x3C;
constexpr size_t kSectorBase = 0x40;
constexpr size_t kSMWaitStates = 0x45;
}  // namespace alg

extern DEVPARMS _parms;
extern std::array<uint8_t, kPinsBytes> _pins;
extern std::array<uint8_t, kSectsBytes> _sects;
extern StdNandParamsPins alg_params;

// The pin table and the sector map as the algorithm classes take them.
inline DEVPINS* Pins() { return reinterpret_cast<DEVPINS*>(_pins.data()); }
inline DEVSECTORS* Sectors() { return reinterpret_cast<DEVSECTORS*>(_sects.data()); }

}  // namespace SAM_K9F2G08U0A_TSOP48
