// Where the simulated programmer places the FPGA's registers and ports on the
// controller's bus. The host hands these addresses out (RegAddrGet and the
// port queries); the FPGA model decodes them. The fixed offsets of the FPGA
// block (0x0C, 0x80 to 0xB0, 0x250, the page memories from 0x10000) and the
// fixed stream registers are left free.
#pragma once
#include <cstdint>

namespace fpga_map {

constexpr uint32_t kFpgaBase = 0xFA400000u;    // chip select 3
constexpr uint32_t kFpgaBlockSize = 0x10000u;  // register block; page memories follow

// Host-located registers (offsets from kFpgaBase).
constexpr uint32_t kNandCtrl = kFpgaBase + 0x00;      // HWREG_NAND_CTRL (32-bit)
constexpr uint32_t kSktCtrl = kFpgaBase + 0x04;       // HWREG_SKT_CTRL (16-bit)
constexpr uint32_t kDutSel = kFpgaBase + 0x08;        // HWREG_DUT_SEL (16-bit)
constexpr uint32_t kScope = kFpgaBase + 0x0C;         // fixed: oscilloscope trigger
constexpr uint32_t kDutDataSel = kFpgaBase + 0x10;    // HWREG_DUT_DATA_SEL (16-bit)
constexpr uint32_t kIoCtrl = kFpgaBase + 0x14;        // HWREG_IO_CTRL (32-bit)
constexpr uint32_t kBusCtrl = kFpgaBase + 0x18;       // HWREG_BUS_CTRL (16-bit)
constexpr uint32_t kFpgaVersion = kFpgaBase + 0x1C;   // HWREG_FPGA_VERSION (32-bit)
constexpr uint32_t kOscFreq = kFpgaBase + 0x20;       // HWREG_OSC_FREQ
constexpr uint32_t kNandMode = kFpgaBase + 0x24;      // HWREG_NAND_MODE (16-bit)
constexpr uint32_t kDutData0 = kFpgaBase + 0x30;      // HWREG_DUT_DATA0..3 at +4 each (16-bit)
constexpr uint32_t kDutReadback0 = kFpgaBase + 0x40;  // HWREG_DUT_READBACK0..3 at +4 each (16-bit)

// Ports (16-bit).
constexpr uint32_t kSinglePort = kFpgaBase + 0x50;  // SingleBaseAddrGet
constexpr uint32_t kGangPort = kFpgaBase + 0x54;    // GangBaseAddrGet
constexpr uint32_t kCompValue = kFpgaBase + 0x58;   // CompValueAddrGet
constexpr uint32_t kCompMask = kFpgaBase + 0x5C;    // CompMaskAddrGet
constexpr uint32_t kDevBase = kFpgaBase + 0x54;     // DevBaseAddrGet: the gang port

// Fixed addresses outside the register block.
constexpr uint32_t kMsCtrl = 0xFA800218u;
constexpr uint32_t kMsLen = 0xFA800228u;
constexpr uint32_t kMsLen2 = 0xFA800240u;
constexpr uint32_t kStreamWindow = 0xFA824000u;

// The controller's internal registers (MPC8xx IMMR, special-purpose register 638).
constexpr uint32_t kImmrBase = 0xFA200000u;
constexpr uint32_t kTimer = kImmrBase + 0x99C;

}  // namespace fpga_map
