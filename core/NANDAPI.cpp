// NANDHardwareAPI: FPGA generations, control lines, data and compare cycles,
// the page state machine, mass-storage streaming and the FPGA self tests.
#include "core/NANDAPI.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "core/LM_Phapi.h"
#include "platform/hw.h"
#include "platform/ose.h"

namespace {

const char* const kFile = "core/NANDAPI.cpp";
// The error line when a per-socket chip enable is asked of a board without one.
const char* const kNoDutCeText = "assert failed: IsDUTSpecificCESupported()==true";
// The error line when a mode argument names no setting the FPGA has.
const char* const kBadModeText = "assert failed: false";
// The error lines when the latch pins of the engine parameters are not ones the FPGA drives.
const char* const kAleSettingText = "unsupported setting for ALE pin";
const char* const kCleSettingText = "unsupported setting for CLE pin";

// Register block offsets (from the 64 KB base of the NAND control register).
constexpr uint32_t kOffSmCtrl = 0x80;
constexpr uint32_t kOffSmConfig = 0x84;
constexpr uint32_t kOffSmStartAddr = 0x88;
constexpr uint32_t kOffSmCompQ = 0x8C;
constexpr uint32_t kOffSmSwitchMask0 = 0x90;
constexpr uint32_t kOffSmPinRoute = 0xA0;
constexpr uint32_t kOffSmBitErr = 0xA4;
constexpr uint32_t kOffExtPin = 0xA8;
constexpr uint32_t kOffSmBusyWait = 0xAC;
constexpr uint32_t kOffZxOffset = 0xB0;
constexpr uint32_t kOffZxBramAddr = 0x250;
constexpr uint32_t kOffBram = 0x10000;
constexpr uint32_t kOffBram2 = 0x12000;
constexpr uint32_t kOffBram3 = 0x14000;
constexpr uint32_t kOffZxBram = 0x18000;

constexpr uint32_t kMsCtrlAddr = 0xFA800218u;
constexpr uint32_t kMsLenAddr = 0xFA800228u;
constexpr uint32_t kMsLen2Addr = 0xFA800240u;

// m_SM_CTRL_REG.
constexpr uint32_t kSmBusy = 0x1;
constexpr uint32_t kSmStartProgram = 0x100;
constexpr uint32_t kSmStartCompare1 = 0x200;
constexpr uint32_t kSmStartCompare2 = 0x400;
constexpr uint32_t kSmReset = 0x10000;
constexpr uint32_t kSmStreamInput = 0x20000;
// m_SM_START_ADDR_REG.
constexpr uint32_t kSmSecondBuffer = 0x20000000u;
constexpr uint32_t kSmSecondStartMask = 0x1FFF0000u;
// m_SM_CONFIG_REG.
constexpr uint32_t kCfgTwoByteRead = 0x10;
constexpr uint32_t kCfgInterleavedVerify = 0x20;
// m_MS_CTRL_REG.
constexpr uint32_t kMsBusy = 0x400;
constexpr uint32_t kMsErr1 = 0x800;
constexpr uint32_t kMsErr2 = 0x1000;
constexpr uint32_t kMsErr3 = 0x2000;
constexpr uint32_t kMsBuffer = 0x4000;
constexpr uint32_t kMsStartLoad = 0x20000;
constexpr uint32_t kMsWrapMode = 0x800000;
constexpr uint32_t kMsPagesMask = 0x3F000000u;
constexpr uint32_t kMsMuxMask = 0xC0000000u;

constexpr int kProgPolls = 1000001;
constexpr int kVerPolls = 100001;
constexpr int kMsPolls = 750000;
// Upper bound of the wait for one timer tick in SM_Clear: a counter that
// never moves must not hang the controller.
constexpr int kTickPolls = 1000000;

constexpr uint32_t kBramWords = 2048;    // one page buffer of the standard layout
constexpr uint32_t kZxBramWords = 4608;  // the streaming page RAM (0x4800 bytes)
constexpr uint32_t kAddrRamWords = 16;
// The self test's buffer covers the largest RAM it fills (the streaming page
// RAM), which also covers both standard buffers (4,096 words).
constexpr uint32_t kTestWords = kZxBramWords;

int CountBits(uint32_t v) {
    int n = 0;
    while (v) {
        v &= v - 1;
        ++n;
    }
    return n;
}

void EnsureBoardInitialized() {
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
}

// Words of the self test's host buffer (kept as native words; no byte
// layout is involved).
uint32_t TestWordGet(const uint8_t* buf, uint32_t k) {
    uint32_t w;
    std::memcpy(&w, buf + 4 * k, 4);
    return w;
}
void TestWordSet(uint8_t* buf, uint32_t k, uint32_t w) { std::memcpy(buf + 4 * k, &w, 4); }

}  // namespace

uint16_t NANDHardwareAPI::RegTestPattern[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                                0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

uint32_t GetAdxRegValue(int pin) {
    if (pin >= 0xA0 && pin <= 0xBF) return 1u << (pin - 0xA0);
    return 0;
}

// ---------------------------------------------------------------------------
// Object life

void* NANDHardwareAPI::operator new(size_t, void* place) noexcept { return place; }

NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    void* place = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    if (!place) return nullptr;
    return new (place) NANDHardwareAPI();
}

void NANDHardwareAPI::DeleteObj() {
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

NANDHardwareAPI::NANDHardwareAPI()
    : m_single_port_p(0),
      m_gang_port_p(0),
      m_comp_port_p(0),
      m_NAND_CTRL_REG(0),
      m_DUT_DATA_REG{},
      m_DUT_READBACK_REG{},
      m_DUT_DATA_SEL_REG(0),
      m_NAND_MODE_REG(0),
      m_OSC_FREQ_REG(0),
      m_IO_CTRL_REG(0),
      m_BUS_CTRL_REG(0),
      m_SKT_CTRL_REG(0),
      m_EXT_PIN_REG(0),
      m_FPGA_BRAM_p(0),
      m_FPGA_BRAM2_p(0),
      m_FPGA_BRAM3_p(0),
      m_SM_CTRL_REG(0),
      m_SM_CONFIG_REG(0),
      m_SM_START_ADDR_REG(0),
      m_SM_SWITCH_MASK_REG{},
      m_SM_PIN_ROUTE_REG(0),
      m_SM_COMP_Q_REG(0),
      m_SM_BITERR_REG(0),
      m_SM_BUSYWAIT_REG(0),
      m_MS_CTRL_REG(0),
      m_MS_LEN_REG(0),
      m_MS_LEN2_REG(0),
      m_ZX_BRAM_ADDR_REG(0),
      m_ZX_OFFSET_REG(0),
      m_ZX_second_offset(0),
      m_data_mask(0),
      m_ctrl_switch_bits(0),
      m_pin_kind_bits(0),
      m_ALE_bit(0),
      m_CLE_bit(0),
      m_second_buf_start(0),
      m_flashapi_p(nullptr),
      m_pin_CE(0),
      m_pin_WE(0),
      m_pin_OE(0),
      m_pin_ALE(0),
      m_pin_CLE(0),
      m_fpga_version(12),
      m_fpga_revision(0),
      m_zx_revision(0),
      m_data_width(8),
      m_legacy(false),
      m_sm_available(false) {}

NANDHardwareAPI::~NANDHardwareAPI() {
    // The engine's teardown runs outside any host call (signal 4 in the link
    // process): an error here is logged, never let out of the destructor.
    try {
        RestoreHWDefaults();
    } catch (const FlashProgError& e) {
        dbgprintf("NANDHardwareAPI dtor: error %d at %s line %d: %s\n", e.Code(), e.File().c_str(), e.Line(),
                  e.Text().c_str());
    } catch (const std::exception& e) {
        dbgprintf("NANDHardwareAPI dtor: %s\n", e.what());
    } catch (...) {
        dbgprintf("NANDHardwareAPI dtor: unknown error\n");
    }
}

void NANDHardwareAPI::ExceptionThrow(unsigned int code, unsigned short line, const char* file, const char* text) {
    if (m_flashapi_p) m_flashapi_p->ErrorRaise(static_cast<int>(code), line, file, text);
    ExcErrorMsg(static_cast<int>(code), line, file, text);
}

// ---------------------------------------------------------------------------
// Set-up

int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy) {
    m_legacy = legacy;
    m_flashapi_p = api;
    if (!api) return 1;

    m_single_port_p = api->SingleBaseAddrGet();
    m_gang_port_p = api->GangBaseAddrGet();
    m_comp_port_p = api->CompValueAddrGet();
    m_NAND_CTRL_REG = api->RegAddrGet(HWREG_NAND_CTRL);
    for (int i = 0; i < 4; ++i) m_DUT_DATA_REG[i] = api->RegAddrGet(HWREG_DUT_DATA0 + i);
    for (int i = 0; i < 4; ++i) m_DUT_READBACK_REG[i] = api->RegAddrGet(HWREG_DUT_READBACK0 + i);
    m_DUT_DATA_SEL_REG = api->RegAddrGet(HWREG_DUT_DATA_SEL);
    m_NAND_MODE_REG = api->RegAddrGet(HWREG_NAND_MODE);
    m_OSC_FREQ_REG = api->RegAddrGet(HWREG_OSC_FREQ);
    m_IO_CTRL_REG = api->RegAddrGet(HWREG_IO_CTRL);
    m_BUS_CTRL_REG = api->RegAddrGet(HWREG_BUS_CTRL);
    m_SKT_CTRL_REG = api->RegAddrGet(HWREG_SKT_CTRL);

    const uint32_t base = m_NAND_CTRL_REG & 0xFFFF0000u;
    m_EXT_PIN_REG = base + kOffExtPin;
    m_FPGA_BRAM_p = base + kOffBram;
    m_FPGA_BRAM2_p = base + kOffBram2;
    m_FPGA_BRAM3_p = base + kOffBram3;
    m_SM_CTRL_REG = base + kOffSmCtrl;
    m_SM_CONFIG_REG = base + kOffSmConfig;
    m_SM_START_ADDR_REG = base + kOffSmStartAddr;
    for (int i = 0; i < 3; ++i) m_SM_SWITCH_MASK_REG[i] = base + kOffSmSwitchMask0 + 4u * i;
    m_SM_PIN_ROUTE_REG = base + kOffSmPinRoute;
    m_SM_COMP_Q_REG = base + kOffSmCompQ;
    m_SM_BITERR_REG = base + kOffSmBitErr;
    m_SM_BUSYWAIT_REG = base + kOffSmBusyWait;
    m_MS_CTRL_REG = kMsCtrlAddr;
    m_MS_LEN_REG = kMsLenAddr;
    m_MS_LEN2_REG = kMsLen2Addr;
    m_ZX_BRAM_ADDR_REG = base + kOffZxBramAddr;
    m_ZX_OFFSET_REG = base + kOffZxOffset;

    const uint32_t version = hw::Read32(api->RegAddrGet(HWREG_FPGA_VERSION));
    m_fpga_version = static_cast<uint16_t>(version & 0xFFFF);
    m_fpga_revision = static_cast<uint8_t>(version >> 24);
    const unsigned revision = m_fpga_revision;

    char line[128];
    std::snprintf(line, sizeof line, "FPGA version (0x%X; revision %d)\n", m_fpga_version, revision);
    dbgprintf("%s", line);
    api->EvtLogPost(line);

    if ((m_fpga_version & 0xF000) == 0) {
        if (m_fpga_version < 8) {
            std::snprintf(line, sizeof line,
                          "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n",
                          m_fpga_version);
            api->EvtLogPost(line);
            ExceptionThrow(ALGERR_GENERAL, 215, kFile, "wrong FPGA version");
        }
        std::snprintf(line, sizeof line, "Using standard FPGA (0x%X)\n", m_fpga_version);
        api->EvtLogPost(line);
    } else if (m_fpga_version == 0xF019) {
        std::snprintf(line, sizeof line, "Using Nandx16 TSOP FPGA (0x%X)\n", m_fpga_version);
        api->EvtLogPost(line);
    } else if (m_fpga_version == 0xF110 || m_fpga_version == 0xF111) {
        std::snprintf(line, sizeof line, "Using Nand accelerated FPGA (0x%X; revision %d)\n", m_fpga_version, revision);
        api->EvtLogPost(line);
        m_sm_available = true;
        if (m_fpga_revision < 3) {
            std::snprintf(line, sizeof line, "obsolete FPGA revision 0x%X", revision);
            dbgprintf("%s\n", line);
            m_sm_available = false;
            ExcErrorMsg(ALGERR_ASSERT, 244, kFile, line);
        }
    } else if (m_fpga_version == 0xF112) {
        std::snprintf(line, sizeof line, "Using Nand-ZX FPGA (0x%X; revision %d)\n", m_fpga_version, revision);
        api->EvtLogPost(line);
        m_zx_revision = m_fpga_revision;
        m_fpga_revision = 0;
        m_sm_available = true;
        if (m_zx_revision < 2) {
            std::snprintf(line, sizeof line, "obsolete FPGA revision 0x%X", static_cast<unsigned>(m_zx_revision));
            dbgprintf("%s\n", line);
            ExcErrorMsg(ALGERR_ASSERT, 260, kFile, line);
        }
        m_FPGA_BRAM_p = base + kOffZxBram;
        m_FPGA_BRAM3_p = m_FPGA_BRAM_p + 0x2400;
        if (m_FPGA_BRAM3_p - m_FPGA_BRAM_p != ZX_PAGE_RAM_SIZE / 2)
            ExcErrorMsg(ALGERR_ASSERT, 266, kFile,
                        "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == ZX_PAGE_RAM_SIZE/2");
    }

    EnsureBoardInitialized();
    theLM_Phapi.SetFPGAAccessWS(-1);

    if (m_sm_available) FPGARegisterTest();
    return 0;
}

void NANDHardwareAPI::InitPins(int ce, int we, int oe, int ale, int cle) {
    m_pin_CE = ce;
    m_pin_WE = we;
    m_pin_OE = oe;
    m_pin_ALE = ale;
    m_pin_CLE = cle;
    m_ctrl_switch_bits = 0;
    m_pin_kind_bits = 0;
    hw::Write32(m_SM_PIN_ROUTE_REG, 0);
    m_flashapi_p->PinConfigInit(16);

    if (m_legacy) {
        EnsureBoardInitialized();
        theLM_Phapi.SetNandLegacyMode(true);
        hw::Set32(m_IO_CTRL_REG, 0x0F);
        hw::Set32(m_IO_CTRL_REG, 0x30);
        hw::Clear32(m_IO_CTRL_REG, 0xC0);
        hw::Clear16(m_BUS_CTRL_REG, 0x3);
        m_CLE_bit = 0x10;
        m_ALE_bit = 0x20;
        hw::Set16(m_NAND_MODE_REG, 0x100);
        m_ctrl_switch_bits = 0xF0;
        m_pin_kind_bits = 0;
        if (we != PIN_WE || oe != PIN_RE || ale != PIN_ALE || cle != PIN_CLE)
            ExcErrorMsg(ALGERR_ASSERT, 561, kFile, nullptr);
    } else {
        if (oe == 5 || oe == 9) {
            m_pin_kind_bits |= 1;
        } else if (oe == 0xBB) {
            hw::Write16(m_OSC_FREQ_REG, static_cast<uint16_t>((hw::Read16(m_OSC_FREQ_REG) & 0xF000) | 0x800));
            m_ctrl_switch_bits |= 0x8000000;
            hw::Set32(m_SM_PIN_ROUTE_REG, 0x400000);
        } else {
            ExceptionThrow(ALGERR_NOT_SUPPORTED, 586, kFile, "unsupported setting for OE pin");
        }

        if (we == 6 || we == 10) {
            m_pin_kind_bits |= 2;
        } else if (we == 0xBA) {
            hw::Write16(m_OSC_FREQ_REG, static_cast<uint16_t>((hw::Read16(m_OSC_FREQ_REG) & 0xFC00) | 0x100));
            m_ctrl_switch_bits |= 0x4000000;
            hw::Write32(m_SM_PIN_ROUTE_REG, hw::Read32(m_SM_PIN_ROUTE_REG));
        } else {
            ExceptionThrow(ALGERR_NOT_SUPPORTED, 606, kFile, "unsupported setting for WE pin");
        }

        if (!m_sm_available) {
            m_ALE_bit = GetAdxRegValue(ale);
            if (m_ALE_bit == 0) ExceptionThrow(ALGERR_NOT_SUPPORTED, 616, kFile, kAleSettingText);
            m_CLE_bit = GetAdxRegValue(cle);
            if (m_CLE_bit == 0) ExceptionThrow(ALGERR_NOT_SUPPORTED, 622, kFile, kCleSettingText);
        } else {
            if (ale == 0xB2) {
                m_ALE_bit = 0x40000;
            } else if (ale == 0xBC) {
                m_ALE_bit = 0x10000000;
                hw::Set32(m_SM_PIN_ROUTE_REG, 0x2000000);
            } else if (ale == 0xBE) {
                m_ALE_bit = 0x40000000;
                hw::Set32(m_SM_PIN_ROUTE_REG, 0x20000000);
            } else {
                ExceptionThrow(ALGERR_NOT_SUPPORTED, 648, kFile, kAleSettingText);
            }
            m_ctrl_switch_bits |= m_ALE_bit;
            if (cle == 0xB1) {
                m_CLE_bit = 0x20000;
            } else if (cle == 0xBD) {
                m_CLE_bit = 0x20000000;
                hw::Set32(m_SM_PIN_ROUTE_REG, 0xC000000);
            } else {
                ExceptionThrow(ALGERR_NOT_SUPPORTED, 666, kFile, kCleSettingText);
            }
            m_ctrl_switch_bits |= m_CLE_bit;
        }

        m_flashapi_p->PinModeSet(ale, PIN_KIND_LOGIC, PIN_LEVEL_LOW);
        m_flashapi_p->PinModeSet(cle, PIN_KIND_LOGIC, PIN_LEVEL_LOW);
        m_flashapi_p->PinModeSet(ce, PIN_KIND_LOGIC, PIN_LEVEL_HIGH);
        m_flashapi_p->PinModeSet(we, PIN_KIND_BUS, PIN_LEVEL_HIGH);
        m_flashapi_p->PinModeSet(oe, PIN_KIND_BUS, PIN_LEVEL_HIGH);
    }

    hw::Clear32(m_NAND_CTRL_REG, m_CLE_bit);
    hw::Clear32(m_NAND_CTRL_REG, m_ALE_bit);
}

void NANDHardwareAPI::RestoreHWDefaults() {
    // Nothing was set up when Initialize never received a host.
    if (!m_flashapi_p) return;
    EnsureBoardInitialized();
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.SetFPGAAccessWS(-1);
    m_flashapi_p->AccessTimingSet(0);
    hw::Clear16(m_NAND_MODE_REG, 0x100);
    if (m_sm_available) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

// ---------------------------------------------------------------------------
// Single cycles

void NANDHardwareAPI::PinSet(int pin, int level) {
    if (m_legacy && pin == PIN_CE) {
        if (level == PIN_LEVEL_LOW) {
            const uint32_t active = ActiveDUTMaskGet() & 0xFu;
            hw::Clear32(m_NAND_CTRL_REG, active);
        } else if (level == PIN_LEVEL_HIGH) {
            hw::Set32(m_NAND_CTRL_REG, 0xF);
        } else {
            ExceptionThrow(ALGERR_GENERAL, 420, kFile, nullptr);
        }
        return;
    }
    m_flashapi_p->PinLevelSet(pin, level, 0, 0);
}

void NANDHardwareAPI::SetCLE(bool on) {
    if (on) hw::Set32(m_NAND_CTRL_REG, m_CLE_bit);
    else hw::Clear32(m_NAND_CTRL_REG, m_CLE_bit);
}

void NANDHardwareAPI::SetALE(bool on) {
    if (on) hw::Set32(m_NAND_CTRL_REG, m_ALE_bit);
    else hw::Clear32(m_NAND_CTRL_REG, m_ALE_bit);
}

void NANDHardwareAPI::AddrWriteSet(const uint16_t* addr) {
    for (int i = 0; i < 4; ++i) hw::Write16(m_DUT_DATA_REG[i], addr[i]);
    const uint16_t sel = hw::Read16(m_DUT_DATA_SEL_REG);
    hw::Write16(m_DUT_DATA_SEL_REG, 0xFFFF);
    hw::Set32(m_NAND_CTRL_REG, m_ALE_bit);
    hw::Write16(m_gang_port_p, 0);
    hw::Clear32(m_NAND_CTRL_REG, m_ALE_bit);
    hw::Write16(m_DUT_DATA_SEL_REG, sel);
    for (int i = 0; i < 4; ++i) hw::Write16(m_DUT_DATA_REG[i], 0);
}

void NANDHardwareAPI::SetDataPins(uint16_t value, bool drive) {
    if (!m_legacy) return;
    hw::Set32(m_NAND_CTRL_REG, 0x40);
    hw::Set32(m_IO_CTRL_REG, 0x40);
    if (drive) hw::Write16(m_gang_port_p, value);
    else (void)hw::Read16(m_gang_port_p);
    hw::Clear32(m_IO_CTRL_REG, 0x40);
}

// ---------------------------------------------------------------------------
// Data and compare loops: one bus access per element, in buffer order. Each
// loop hands its run of data cycles to the bus as one block (a board with
// no faster way does them one by one); the bus sees the same sequence.

void NANDHardwareAPI::DataWriteBuff8(const uint8_t* buf, uint32_t n) { hw::WriteRepeat8(m_gang_port_p, buf, n); }

void NANDHardwareAPI::DataWriteBuff16(const uint16_t* buf, uint32_t n) { hw::WriteRepeat16(m_gang_port_p, buf, n); }

namespace {
// A compare run of either width: the index of the first element whose
// mismatch mask is not 0 (n when none), with that mask in *mism.
uint32_t CompareRun(uint32_t comp, uint32_t gang, const uint8_t* buf, uint32_t n, uint16_t* mism) {
    return hw::CompareRun8(comp, gang, buf, n, mism);
}
uint32_t CompareRun(uint32_t comp, uint32_t gang, const uint16_t* buf, uint32_t n, uint16_t* mism) {
    return hw::CompareRun16(comp, gang, buf, n, mism);
}

// The plain compare: the OR of all mismatch masks.
template <typename T>
uint16_t CompareAll(uint32_t comp, uint32_t gang, const T* buf, uint32_t n) {
    uint16_t mask = 0;
    for (uint32_t k = 0; k < n;) {
        uint16_t mism;
        k += CompareRun(comp, gang, buf + k, n - k, &mism) + 1;
        mask = static_cast<uint16_t>(mask | mism);
    }
    return mask;
}

// The bit-counting compare shared by both widths; `bits` masks the element.
// The read-back registers of a mismatch are read right after its compare
// cycle, before the next element goes out.
template <typename T>
uint16_t CompareCounting(const NANDHardwareAPI& api, const T* buf, uint32_t n, int allowed, uint32_t* result,
                         uint32_t bits) {
    int count[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    const uint32_t comp = api.m_comp_port_p, gang = api.m_gang_port_p;
    for (uint32_t k = 0; k < n; ++k) {
        uint16_t mism;
        k += CompareRun(comp, gang, buf + k, n - k, &mism);
        if (k >= n) break;
        const uint32_t expected = buf[k];
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!(mism & (1u << s)) || count[s] > allowed) continue;
            const uint32_t got = hw::Read16(api.m_DUT_READBACK_REG[s]);
            count[s] += CountBits((got ^ expected) & bits);
            if (count[s] > allowed && result) result[s] = k | (static_cast<uint32_t>(count[s]) << 24);
        }
    }
    uint16_t over = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (count[s] > allowed) over = static_cast<uint16_t>(over | (1u << s));
    return over;
}
}  // namespace

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* buf, uint32_t n) {
    return CompareAll(m_comp_port_p, m_gang_port_p, buf, n);
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* buf, uint32_t n) {
    return CompareAll(m_comp_port_p, m_gang_port_p, buf, n);
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* buf, uint32_t n, int allowed, uint32_t* result) {
    return CompareCounting(*this, buf, n, allowed, result, 0xFFu);
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* buf, uint32_t n, int allowed, uint32_t* result) {
    return CompareCounting(*this, buf, n, allowed, result, 0xFFFFu);
}

// ---------------------------------------------------------------------------
// Per-DUT external pins

void NANDHardwareAPI::ExtPinSet(int pin, int level, uint8_t value) {
    if (!IsDUTSpecificCESupported()) ExcErrorMsg(ALGERR_ASSERT, 334, kFile, kNoDutCeText);
    unsigned shift;
    switch (pin) {
    case 0xE1: shift = 0; break;
    case 0xE2: shift = 4; break;
    case 0xE3: shift = 8; break;
    case 0xE4: shift = 12; break;
    case 4:
    case 8: shift = 16; break;
    case 26: shift = 20; break;
    default: ExcErrorMsg(ALGERR_ARG_RANGE, 345, kFile, nullptr);
    }
    // One bit per DUT: the value stays inside its own pin group's nibble.
    const uint32_t bits = static_cast<uint32_t>(value & 0xF) << shift;
    if (level == PIN_LEVEL_LOW) hw::Clear32(m_EXT_PIN_REG, bits);
    else if (level == PIN_LEVEL_HIGH) hw::Set32(m_EXT_PIN_REG, bits);
    else ExcErrorMsg(ALGERR_ARG_RANGE, 360, kFile, nullptr);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
    if (!IsDUTSpecificCESupported()) ExcErrorMsg(ALGERR_ASSERT, 372, kFile, kNoDutCeText);
    if (on) {
        const uint16_t skt = hw::Read16(m_SKT_CTRL_REG);
        uint32_t mask = 0;
        if (skt & 0x8) mask |= 0xF;
        if (skt & 0x10) mask |= 0xF0;
        if (skt & 0x20) mask |= 0xF00;
        if (skt & 0x40) mask |= 0xF000;
        if (skt & 0x4) mask |= 0xF0000;
        if (skt & 0x8000) mask |= 0xF00000;
        hw::Write32(m_EXT_PIN_REG, mask);
        hw::Set16(m_SKT_CTRL_REG, 0x4000);
    } else {
        hw::Clear16(m_SKT_CTRL_REG, 0x4000);
    }
}

// ---------------------------------------------------------------------------
// Page state machine

void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* p) {
    m_data_mask = 0;
    uint32_t cfg = p->NumAddrBytes & 7;
    if (p->TwoByteReadCmd) cfg |= kCfgTwoByteRead;
    m_data_width = static_cast<uint8_t>(p->DataWidth);
    if (p->DataWidth == 8) {
        cfg |= 0x300;
        m_data_mask = 0xFF;
        m_second_buf_start = m_fpga_revision >= 4 ? 0x4000 : 0x1000;
        m_ZX_second_offset = 0x2400;
    } else if (p->DataWidth == 16) {
        cfg |= 0x400;
        m_data_mask = 0xFFFF;
        m_second_buf_start = m_fpga_revision >= 4 ? 0x1000 : 0x800;
        m_ZX_second_offset = 0x1200;
    } else {
        ExcErrorMsg(ALGERR_ASSERT, 1459, kFile, "unsupported data width");
    }
    cfg |= (p->WaitStates << 12) & 0x7000;

    hw::Write32(m_SM_CONFIG_REG, cfg);
    hw::Write32(m_FPGA_BRAM_p, 0);
    const uint32_t cfg_back = hw::Read32(m_SM_CONFIG_REG);
    if (cfg_back != cfg) ExcErrorMsg(ALGERR_ASSERT, 1467, kFile, "SM_COUNT_REG verify fail");

    const uint32_t count = p->PageSize & 0xFFFF;
    hw::Write32(m_SM_START_ADDR_REG, count);
    hw::Write32(m_FPGA_BRAM_p, 0);
    const uint32_t count_back = hw::Read32(m_SM_START_ADDR_REG);
    if (count_back != count) ExcErrorMsg(ALGERR_ASSERT, 1473, kFile, "m_SM_START_ADDR_REG verify fail");

    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              static_cast<int>(count_back & 0xFFFF), static_cast<int>(cfg_back & 7),
              static_cast<int>((cfg_back >> 4) & 1), static_cast<int>((cfg_back >> 12) & 7));

    if (m_sm_available && (m_fpga_version == 0xF110 || m_fpga_version == 0xF111) && m_fpga_revision >= 6) {
        hw::Write32(m_SM_BUSYWAIT_REG, p->uSdelayBusyPoll * 48);
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(hw::Read32(m_SM_BUSYWAIT_REG)));
    } else if (p->uSdelayBusyPoll != 0) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                  static_cast<int>(p->uSdelayBusyPoll));
    }
}

void NANDHardwareAPI::SM_SetNandAddr(const uint32_t* addr, bool second) {
    const uint32_t ram = m_FPGA_BRAM2_p + (second ? 0x20u : 0u);
    for (uint32_t i = 0; i < 5; ++i) hw::Write32(ram + 4 * i, addr[i]);
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
    if (on) hw::Set32(m_SM_CONFIG_REG, kCfgInterleavedVerify);
    else hw::Clear32(m_SM_CONFIG_REG, kCfgInterleavedVerify);
}

void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input) {
    hw::Write32(m_SM_SWITCH_MASK_REG[0], m_data_mask);
    hw::Write32(m_SM_SWITCH_MASK_REG[1], m_ctrl_switch_bits);
    hw::Write32(m_SM_SWITCH_MASK_REG[2], m_pin_kind_bits);
    ZX_DataInputSel(input);
    ZX_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    for (int i = 0; i < 3; ++i) hw::Write32(m_SM_SWITCH_MASK_REG[i], 0);
    ZX_DataInputSel(0);
    ZX_SetBRAM_Mux(0);
}

uint32_t NANDHardwareAPI::SecondBufAddr() const {
    if (m_fpga_revision >= 4 || m_zx_revision > 0) return m_FPGA_BRAM3_p;
    return m_FPGA_BRAM_p + 0x1000;
}

void NANDHardwareAPI::CopyData2BRAM(const uint8_t* src, bool second, uint32_t nBytes) {
    const uint32_t dst = second ? SecondBufAddr() : m_FPGA_BRAM_p;
    const uint32_t whole = nBytes / 4;
    // Whole words go out as one block of 32-bit bus writes, most significant
    // byte first (the bus does the same cycles as a Write32 loop).
    hw::WriteBlock32(dst, src, whole);
    const uint32_t rest = nBytes % 4;
    if (rest) {
        // The last word takes the remaining bytes; the bytes past the end of
        // the source are filled as erased (0xFF), never read.
        uint32_t word = 0;
        for (uint32_t i = 0; i < 4; ++i) word = word << 8 | (i < rest ? src[4 * whole + i] : 0xFFu);
        hw::Write32(dst + 4 * whole, word);
    }
}

uint32_t NANDHardwareAPI::StartAddrValue(uint32_t nWords, bool second) const {
    uint32_t v = nWords & 0xFFFF;
    // The start of the second buffer has bits 16-28; a start that does not
    // fit (0x4000 on the FPGAs with a separate second buffer) must not spill
    // into the bits above it.
    if (second) v |= kSmSecondBuffer | ((m_second_buf_start << 16) & kSmSecondStartMask);
    return v;
}

void NANDHardwareAPI::SM_DataWriteBuff8(uint32_t nWords, bool second) {
    hw::Write32(m_SM_START_ADDR_REG, StartAddrValue(nWords, second));
    if (m_zx_revision > 0) hw::Write32(m_ZX_OFFSET_REG, second ? m_ZX_second_offset : 0);
    hw::Set32(m_SM_CTRL_REG, kSmStartProgram);
}

int NANDHardwareAPI::SM_DataCompareBuff8(uint32_t nWords, bool second, bool firstMode) {
    hw::Write32(m_SM_START_ADDR_REG, StartAddrValue(nWords, second));
    if (m_zx_revision > 0) hw::Write32(m_ZX_OFFSET_REG, second ? m_ZX_second_offset : 0);
    hw::Set32(m_SM_CTRL_REG, firstMode ? kSmStartCompare1 : kSmStartCompare2);
    return 0;
}

uint8_t NANDHardwareAPI::SM_ProgData_GetResult() {
    uint32_t s = 0;
    for (int i = 0; i < kProgPolls; ++i) {
        s = hw::Read32(m_SM_CTRL_REG) & 0xFF;
        if (s == 0) return 0;
    }
    uint32_t answer;
    if (s & 1) {
        dbgprintf("ProgData_GetResult: SM timeout\n");
        answer = 0xFF;
    } else if (s & 0xF0) {
        const uint32_t m = s >> 4;
        dbgprintf("ProgData_GetResult: DUT timeout, mask 0x%X\n", m);
        answer = m | (s & 0xF0);
    } else {
        dbgprintf("ProgData_GetResult: unexpected failure \n");
        answer = 0xFF;
    }
    hw::Set32(m_SM_CTRL_REG, kSmReset);
    hw::Clear32(m_SM_CTRL_REG, kSmReset);
    return static_cast<uint8_t>(answer);
}

uint8_t NANDHardwareAPI::SM_VerData_GetResult() {
    uint32_t s = 0;
    bool idle = false;
    for (int i = 0; i < kVerPolls; ++i) {
        s = hw::Read32(m_SM_CTRL_REG) & 0xFF;
        if (s == 0) {
            idle = true;
            break;
        }
    }
    uint32_t answer;
    if (idle) {
        answer = hw::Read32(m_SM_COMP_Q_REG);
    } else {
        if (s & 1) {
            dbgprintf("VerData_GetResult: SM timeout\n");
            answer = 0xFF;
        } else if (s & 0xF0) {
            const uint32_t m = s >> 4;
            dbgprintf("VerData_GetResult: DUT timeout, mask 0x%X\n", m);
            answer = m | (s & 0xF0);
        } else {
            dbgprintf("VerData_GetResult: unexpected failure \n");
            answer = 0xFF;
        }
        answer |= hw::Read32(m_SM_COMP_Q_REG);
        hw::Set32(m_SM_CTRL_REG, kSmReset);
        hw::Clear32(m_SM_CTRL_REG, kSmReset);
    }
    answer |= hw::Read32(m_SM_COMP_Q_REG);
    if (answer > 0xFF) {
        dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", answer);
        ExcErrorMsg(ALGERR_ASSERT, 2026, kFile, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<uint8_t>(answer);
}

void NANDHardwareAPI::SM_Clear() {
    hw::Set32(m_SM_CTRL_REG, kSmReset);
    // Hold the reset for one tick of the controller's timer.
    const int t0 = hw::Read16(TIMER_COUNTER);
    for (int i = 0; i < kTickPolls; ++i) {
        const int t = hw::Read16(TIMER_COUNTER);
        if (t >= t0 + 1 || t < t0) break;
    }
    hw::Write32(m_SM_CTRL_REG, 0);
    hw::Write32(m_SM_START_ADDR_REG, 0);
    if (hw::Read32(m_SM_CTRL_REG) & kSmBusy) ExcErrorMsg(ALGERR_ASSERT, 1653, kFile, "Clear: SM busy fail");
    if (hw::Read32(m_SM_CTRL_REG) != 0) ExcErrorMsg(ALGERR_ASSERT, 1656, kFile, "Clear: SM reset failed");
    if (hw::Read32(m_SM_COMP_Q_REG) != 0) ExcErrorMsg(ALGERR_ASSERT, 1659, kFile, "Clear: Compare result reset failed");
    if (hw::Read32(m_SM_BITERR_REG) != 0)
        ExcErrorMsg(ALGERR_ASSERT, 1662, kFile, "Clear: BitError result reset failed");
}

// ---------------------------------------------------------------------------
// Streaming

void NANDHardwareAPI::ZX_StartOp(AlgorithmTypes::DEV_OP_E op, uint32_t nWords, uint32_t bramAddr, bool firstMode,
                                 bool setLength, bool second) {
    if (hw::Read32(m_SM_CTRL_REG) & kSmBusy) ExcErrorMsg(ALGERR_ASSERT, 1798, kFile, "ZX_StartOp: SM is busy!");
    const bool x16 = m_data_width == 16;
    if (setLength) {
        const uint32_t len = x16 ? nWords * 2 : nWords;
        hw::Write32(m_MS_LEN_REG, len);
        hw::Write32(m_MS_LEN2_REG, len);
    }
    uint32_t start = nWords & 0xFFFF;
    if (second) start |= kSmSecondBuffer;
    hw::Write32(m_SM_START_ADDR_REG, start);
    uint32_t offset = bramAddr % ZX_PAGE_RAM_SIZE;
    if (x16) offset /= 2;
    hw::Write32(m_ZX_OFFSET_REG, offset);
    switch (op) {
    case AlgorithmTypes::DEV_OP_PROGRAM: hw::Set32(m_SM_CTRL_REG, kSmStartProgram); break;
    case AlgorithmTypes::DEV_OP_VERIFY:
    case AlgorithmTypes::DEV_OP_BLANKCHECK:
        hw::Set32(m_SM_CTRL_REG, firstMode ? kSmStartCompare1 : kSmStartCompare2);
        break;
    default: break;
    }
}

void NANDHardwareAPI::ZX_CopyBRAMBuffer(uint8_t* dst, uint32_t nBytes, uint32_t byteAddr, bool setLength) {
    if (nBytes % 4 != 0) ExcErrorMsg(ALGERR_ASSERT, 1866, kFile, "assert failed: (nBytes%4)==0");
    if (byteAddr % 4 != 0) ExcErrorMsg(ALGERR_ASSERT, 1867, kFile, "assert failed: (byte_addr%4)==0");
    if (setLength) {
        hw::Write32(m_MS_LEN_REG, nBytes);
        hw::Write32(m_MS_LEN2_REG, nBytes);
    }
    // Word reads from the window, most significant byte first, in runs up
    // to the page RAM's end, where the address wraps to 0.
    uint32_t addr = byteAddr % ZX_PAGE_RAM_SIZE;
    for (uint32_t left = nBytes / 4; left > 0;) {
        const uint32_t run = left < (ZX_PAGE_RAM_SIZE - addr) / 4 ? left : (ZX_PAGE_RAM_SIZE - addr) / 4;
        hw::ReadBlock32(ZX_PAGE_RAM_WINDOW + addr, dst, run);
        dst += 4 * run;
        left -= run;
        addr = 0;
    }
}

void NANDHardwareAPI::ZX_MassStorageSetBRAMAddr(uint32_t addr) {
    if (hw::Read32(m_MS_CTRL_REG) & kMsBusy) ExceptionThrow(ALGERR_GENERAL, 2615, kFile, "SM_BUSY\n");
    const uint32_t value = addr * 2;
    hw::Write32(m_ZX_BRAM_ADDR_REG, value);
    char text[32];
    for (int i = 0; i < 10; ++i) {
        if (hw::Read32(m_MS_CTRL_REG) & kMsBusy) {
            std::snprintf(text, sizeof text, "SM_BUSY: i=%03d\n", i);
            ExceptionThrow(ALGERR_GENERAL, 2628, kFile, text);
        }
    }
    for (int i = 0; i < 10000; ++i) {
        if ((hw::Read32(m_ZX_BRAM_ADDR_REG) & ~7u) != value) {
            std::snprintf(text, sizeof text, "i=%03d\n", i);
            ExceptionThrow(ALGERR_GENERAL, 2638, kFile, text);
        }
    }
}

void NANDHardwareAPI::SD_MassStorageWaitDone() {
    uint32_t v = 0;
    bool done = false;
    for (int i = 0; i < kMsPolls; ++i) {
        v = hw::Read32(m_MS_CTRL_REG);
        if (!(v & kMsBusy)) {
            done = true;
            break;
        }
    }
    if (!done) ExceptionThrow(ALGERR_GENERAL, 2543, kFile, nullptr);
    if (v & kMsErr1) ExceptionThrow(ALGERR_GENERAL, 2550, kFile, nullptr);
    if (v & kMsErr2) ExceptionThrow(ALGERR_GENERAL, 2555, kFile, nullptr);
    if (v & kMsErr3) ExceptionThrow(ALGERR_GENERAL, 2560, kFile, nullptr);
}

void NANDHardwareAPI::SD_MassStorageLoad(int nPages) {
    const uint32_t v = hw::Read32(m_MS_CTRL_REG);
    if (v & kMsBusy) ExceptionThrow(ALGERR_GENERAL, 2506, kFile, nullptr);
    const uint32_t pages = (static_cast<uint32_t>(nPages - 1) << 24) & kMsPagesMask;
    hw::Write32(m_MS_CTRL_REG, (v & ~kMsPagesMask) | pages | kMsStartLoad);
}

void NANDHardwareAPI::SD_MassStorageLoad(bool second) {
    uint32_t v = hw::Read32(m_MS_CTRL_REG);
    if (second) v |= kMsBuffer;
    else v &= ~kMsBuffer;
    hw::Write32(m_MS_CTRL_REG, v | kMsStartLoad);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int n) {
    const uint32_t v = hw::Read32(m_MS_CTRL_REG);
    const uint32_t pages = (static_cast<uint32_t>(n - 1) << 24) & kMsPagesMask;
    hw::Write32(m_MS_CTRL_REG, (v & ~kMsPagesMask) | pages);
}

void NANDHardwareAPI::ZX_SetBRAM_Mux(int mode) {
    hw::Clear32(m_MS_CTRL_REG, kMsMuxMask);
    if (mode == 0) return;
    if (mode == 2) {
        hw::Set32(m_MS_CTRL_REG, 0x80000000u);
        return;
    }
    ExcErrorMsg(ALGERR_ASSERT, 2580, kFile, kBadModeText);
}

void NANDHardwareAPI::ZX_MassStorageSetAddrWrapMode(int on) {
    if (on) hw::Set32(m_MS_CTRL_REG, kMsWrapMode);
    else hw::Clear32(m_MS_CTRL_REG, kMsWrapMode);
}

bool NANDHardwareAPI::ZX_MassStorageGetCurrentBRAMBuffer() { return (hw::Read32(m_MS_CTRL_REG) & kMsBuffer) != 0; }

void NANDHardwareAPI::ZX_DataInputSel(int input) {
    if (input == 0) hw::Clear32(m_SM_CTRL_REG, kSmStreamInput);
    else if (input == 1) hw::Set32(m_SM_CTRL_REG, kSmStreamInput);
    else ExcErrorMsg(ALGERR_ASSERT, 2657, kFile, kBadModeText);
}

void NANDHardwareAPI::ZX_Reset() {
    ZX_MassStorageSetAddrWrapMode(0);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}

// ---------------------------------------------------------------------------
// Self tests and defaults

void NANDHardwareAPI::FPGARegisterTest() {
    dbgprintf("FPGARegisterTest\n");
    const uint32_t regs[7] = {m_comp_port_p,     m_DUT_DATA_REG[0],  m_DUT_DATA_REG[1], m_DUT_DATA_REG[2],
                              m_DUT_DATA_REG[3], m_DUT_DATA_SEL_REG, m_BUS_CTRL_REG};
    uint16_t saved[7];
    for (int r = 0; r < 7; ++r) saved[r] = hw::Read16(regs[r]);

    int code = 0;
    for (int pass = 0; pass < 1000; ++pass) {
        for (int j = 0; j < 4; ++j) {
            for (int r = 0; r < 7; ++r) hw::Write16(regs[r], RegTestPattern[j + r]);
            for (int r = 0; r < 7; ++r) {
                const uint16_t got = hw::Read16(regs[r]);
                const uint16_t want = RegTestPattern[j + r];
                const bool differs = r == 6 ? (got & 0xFF) != (want & 0xFF) : got != want;
                if (differs) code = r + 1;
            }
        }
        for (uint16_t& v : RegTestPattern) v = static_cast<uint16_t>(v + 1);
    }

    for (int r = 0; r < 7; ++r) hw::Write16(regs[r], saved[r]);

    if (code) {
        char text[64];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", code);
        ExcErrorMsg(ALGERR_ASSERT, 2186, kFile, text);
    }
    FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM() {
    dbgprintf("FPGATest_BRAM\n");
    uint8_t* buf = static_cast<uint8_t*>(m_flashapi_p->MemAlloc(kTestWords * 4));
    if (!buf) ExceptionThrow(ALGERR_GENERAL, 2290, kFile, "FPGATest_BRAM: no memory for the test buffer");
    static const uint32_t kPattern[8] = {0x12345678u, 0,           0xFFFFFFFFu, 0x55555555u,
                                         0xAAAAAAAAu, 0x55AA55AAu, 0xFF00FFu,   0xFF00FF00u};
    for (uint32_t k = 0; k < kTestWords; ++k) TestWordSet(buf, k, kPattern[k % 8]);

    const bool zx = m_zx_revision > 0;
    const bool two = !zx && m_fpga_revision >= 4;
    const uint32_t first = m_FPGA_BRAM_p, addr_ram = m_FPGA_BRAM2_p, second = m_FPGA_BRAM3_p;
    int code = 0;

    // Address test: every word gets a value derived from its index.
    for (uint32_t i = 0; i < 1000 && !code; ++i) {
        if (!zx) {
            for (uint32_t k = 0; k < kBramWords; ++k) hw::Write32(first + 4 * k, k * i);
            if (two)
                for (uint32_t k = 0; k < kBramWords; ++k) hw::Write32(second + 4 * k, k * (i + 1));
            for (uint32_t k = 0; k < kBramWords; ++k)
                if (hw::Read32(first + 4 * k) != k * i) {
                    code = 1;
                    break;
                }
            if (!code && two)
                for (uint32_t k = 0; k < kBramWords; ++k)
                    if (hw::Read32(second + 4 * k) != k * (i + 1)) {
                        code = 2;
                        break;
                    }
        } else {
            for (uint32_t k = 0; k < kZxBramWords; ++k) hw::Write32(first + 4 * k, k * i);
            for (uint32_t k = 0; k < kZxBramWords; ++k)
                if (hw::Read32(first + 4 * k) != k * i) {
                    code = 2;
                    break;
                }
        }
    }

    // Data test: the pattern, changed by random values after every pass.
    for (int pass = 0; pass < 100 && !code; ++pass) {
        if (!zx) {
            for (uint32_t k = 0; k < kBramWords; ++k) hw::Write32(first + 4 * k, TestWordGet(buf, k));
            for (uint32_t k = 0; k < kAddrRamWords; ++k) hw::Write32(addr_ram + 4 * k, TestWordGet(buf, k));
            if (two)
                for (uint32_t k = 0; k < kBramWords; ++k) hw::Write32(second + 4 * k, TestWordGet(buf, kBramWords + k));
            for (uint32_t k = 0; k < kBramWords; ++k)
                if (hw::Read32(first + 4 * k) != TestWordGet(buf, k)) {
                    code = 50;
                    break;
                }
            if (!code)
                for (uint32_t k = 0; k < kAddrRamWords; ++k)
                    if (hw::Read32(addr_ram + 4 * k) != TestWordGet(buf, k)) {
                        code = 51;
                        break;
                    }
            if (!code && two)
                for (uint32_t k = 0; k < kBramWords; ++k)
                    if (hw::Read32(second + 4 * k) != TestWordGet(buf, kBramWords + k)) {
                        code = 52;
                        break;
                    }
        } else {
            for (uint32_t k = 0; k < kZxBramWords; ++k) hw::Write32(first + 4 * k, TestWordGet(buf, k));
            for (uint32_t k = 0; k < kZxBramWords; ++k)
                if (hw::Read32(first + 4 * k) != TestWordGet(buf, k)) {
                    code = 3;
                    break;
                }
        }
        for (uint32_t k = 0; k < kTestWords; ++k)
            TestWordSet(buf, k, TestWordGet(buf, k) + static_cast<uint32_t>(std::rand()));
    }

    const uint32_t first_words = zx ? kZxBramWords : kBramWords;
    for (uint32_t k = 0; k < first_words; ++k) hw::Write32(first + 4 * k, 0);
    for (uint32_t k = 0; k < kAddrRamWords; ++k) hw::Write32(addr_ram + 4 * k, 0);
    if (two)
        for (uint32_t k = 0; k < kBramWords; ++k) hw::Write32(second + 4 * k, 0);
    m_flashapi_p->MemFree(buf);

    if (code) {
        char text[64];
        std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", code);
        ExcErrorMsg(ALGERR_ASSERT, 2365, kFile, text);
    }
}

void NANDHardwareAPI::SetFPGADefaults() {
    hw::Write32(m_SM_CONFIG_REG, 0);
    hw::Write32(m_SM_START_ADDR_REG, 0);
    for (int i = 0; i < 3; ++i) hw::Write32(m_SM_SWITCH_MASK_REG[i], 0);
    hw::Write32(m_SM_START_ADDR_REG, 0);
    hw::Write32(m_SM_PIN_ROUTE_REG, 0);
    SM_Clear();
    if (IsDUTSpecificCESupported()) ExtPinEnable(false);
    uint32_t any = 0;
    any |= hw::Read32(m_SM_CONFIG_REG);
    any |= hw::Read32(m_SM_START_ADDR_REG);
    any |= hw::Read32(m_SM_SWITCH_MASK_REG[0]);
    any |= hw::Read32(m_SM_SWITCH_MASK_REG[2]);
    any |= hw::Read32(m_SM_SWITCH_MASK_REG[1]);
    any |= hw::Read32(m_SM_PIN_ROUTE_REG);
    any |= hw::Read32(m_SM_START_ADDR_REG);
    if (any) ExcErrorMsg(ALGERR_ASSERT, 1713, kFile, "SetFPGADefaults: Register reset fail");
}
