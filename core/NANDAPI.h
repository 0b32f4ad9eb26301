// NANDHardwareAPI: the register layer between the NAND engine and the
// programmer's FPGA, which drives up to four sockets (DUT 0..3) at once.
//
// It finds the FPGA generation and what it offers, sets up the NAND control
// lines, and gives the engine single bus cycles on all enabled sockets,
// per-socket address cycles, data writes from a buffer and data compares
// whose result is a per-socket mismatch mask (optionally with a count of
// wrong bits per socket). On the accelerated FPGAs it also drives the page
// state machine over two ping-pong block-RAM buffers, the mass-storage
// streaming of the streaming FPGA, and the register and block-RAM self tests.
//
// Every register, port and block RAM is a 32-bit bus address reached through
// platform/hw.h; the access width of each is fixed (16 or 32 bits, noted per
// member). Block-RAM words are 32-bit bus values whose most significant byte
// is the first byte of the buffer (the controller is big-endian); byte
// buffers are always walked in buffer order, on every build.
//
// The object lives in LM_Phapi's aligned-buffer stack: CreateObj places it
// there, DeleteObj destroys it and pops the stack.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/AlgorithmTypes.h"
#include "platform/FlashProgAPI.h"

// What the engine hands to SM_InitNandParameters.
struct NAND_API_PARMS {
    uint32_t PageSize;         // bus words per page, main and spare (low 16 bits used)
    uint32_t NumAddrBytes;     // address cycles of a page address, 3 to 5 (low 3 bits used)
    uint32_t DataWidth;        // bus width, 8 or 16
    uint32_t WaitStates;       // FPGA wait states (low 3 bits used)
    bool TwoByteReadCmd;       // the read needs a second command byte
    uint32_t uSdelayBusyPoll;  // delay before the ready/busy poll, microseconds
};

// 1 << (pin - 0xA0) for pins 0xA0..0xBF, 0 for any other pin.
uint32_t GetAdxRegValue(int pin);

class NANDHardwareAPI {
public:
    // Size of the streaming FPGA's page RAM, in bytes.
    static constexpr uint32_t ZX_PAGE_RAM_SIZE = 0x4800;
    // The processor's window onto the streaming page RAM.
    static constexpr uint32_t ZX_PAGE_RAM_WINDOW = 0xFA824000u;
    // The controller's 16-bit timer counter.
    static constexpr uint32_t TIMER_COUNTER = 0xFA20099Cu;

    // An object from the aligned-buffer stack, constructed in place; nullptr
    // when the stack has no room.
    static NANDHardwareAPI* CreateObj();
    static void* operator new(size_t size, void* place) noexcept;
    // Destroys the object (without freeing) and pops the aligned-buffer stack.
    void DeleteObj();

    // Sets every address and mask to 0; touches no hardware.
    NANDHardwareAPI();
    // Puts the FPGA back to its defaults (RestoreHWDefaults); never throws.
    virtual ~NANDHardwareAPI();
    NANDHardwareAPI(const NANDHardwareAPI&) = delete;
    NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;

    // 1 when api is nullptr (nothing else happens); else 0 after taking the
    // addresses, recognising the FPGA generation and, with the page state
    // machine, running the self tests. Errors end the host's call.
    int Initialize(FlashProgAPI* api, bool legacy);

    bool SpeedUpInstalled() const { return m_sm_available; }
    bool IsDUTSpecificCESupported() const { return m_sm_available && m_fpga_revision >= 5; }
    bool IsZXSupported() const { return m_zx_revision >= 2; }

    // Control-line set-up (pins are PIN_NAME_E codes).
    void InitPins(int ce, int we, int oe, int ale, int cle);
    // Legacy mode, PIN_CE: the FPGA drives CE# of the active DUTs itself
    // (level 0 low, 1 high). Any other pin: the host's PinLevelSet.
    void PinSet(int pin, int level);
    void SetCLE(bool on);
    void SetALE(bool on);
    // One address cycle with a different byte per socket (addr[0] = DUT 0).
    void AddrWriteSet(const uint16_t* addr);
    // Legacy mode only: one data-pin cycle (drive: write value, else read).
    void SetDataPins(uint16_t value, bool drive);

    // Data cycles on every enabled socket, in buffer order.
    void DataWriteBuff8(const uint8_t* buf, uint32_t n);
    void DataWriteBuff16(const uint16_t* buf, uint32_t n);
    // Compare cycles; the answer is the OR of the mismatch masks (bit i = DUT i).
    uint16_t DataCompareBuff8(const uint8_t* buf, uint32_t n);
    uint16_t DataCompareBuff16(const uint16_t* buf, uint32_t n);
    // Compare with per-socket counting of wrong bits: answers the mask of
    // sockets whose count exceeds `allowed`; for such a socket s (when result
    // is given) result[s] = element index of the overflow | count << 24.
    uint16_t DataCompareBuff8(const uint8_t* buf, uint32_t n, int allowed, uint32_t* result);
    uint16_t DataCompareBuff16(const uint16_t* buf, uint32_t n, int allowed, uint32_t* result);

    // Per-DUT external pins (accelerated FPGA revision 5 or higher).
    void ExtPinSet(int pin, int level, uint8_t value);
    void ExtPinEnable(bool on);

    void RestoreHWDefaults();
    [[noreturn]] void ExceptionThrow(unsigned int code, unsigned short line, const char* file, const char* text);

    // Page state machine.
    void SM_InitNandParameters(const NAND_API_PARMS* p);
    // Five address words (one per address cycle, first cycle first).
    void SM_SetNandAddr(const uint32_t* addr, bool second);
    void SM_SetInterleavedVerify(bool on);
    void SM_SetSwitchMask(int mux, int input);
    void SM_ResetSwitchMask();
    // nBytes of src into the first or second page buffer as 32-bit words;
    // a last partial word is completed with 0xFF (src is never read past
    // its end).
    void CopyData2BRAM(const uint8_t* src, bool second, uint32_t nBytes);
    void SM_DataWriteBuff8(uint32_t nWords, bool second);
    int SM_DataCompareBuff8(uint32_t nWords, bool second, bool firstMode);
    // Wait for the machine; socket mask of failures (0xFF: machine fault).
    uint8_t SM_ProgData_GetResult();
    uint8_t SM_VerData_GetResult();
    void SM_Clear();

    // Streaming (streaming FPGA only).
    void ZX_StartOp(AlgorithmTypes::DEV_OP_E op, uint32_t nWords, uint32_t bramAddr, bool firstMode, bool setLength,
                    bool second);
    // nBytes from the page RAM at byteAddr (wrapping at ZX_PAGE_RAM_SIZE)
    // into dst, in page-RAM byte order.
    void ZX_CopyBRAMBuffer(uint8_t* dst, uint32_t nBytes, uint32_t byteAddr, bool setLength);
    void ZX_MassStorageSetBRAMAddr(uint32_t addr);
    void SD_MassStorageWaitDone();
    void SD_MassStorageLoad(int nPages);
    void SD_MassStorageLoad(bool second);
    void SD_MassStorageSetNumPages(int n);
    void ZX_SetBRAM_Mux(int mode);
    void ZX_MassStorageSetAddrWrapMode(int on);
    bool ZX_MassStorageGetCurrentBRAMBuffer();
    void ZX_DataInputSel(int input);
    void ZX_Reset();

    // Self tests and defaults.
    void FPGARegisterTest();
    void FPGATest_BRAM();
    void SetFPGADefaults();

    // The register-test pattern: each register test adds 1,000 to every value,
    // and the change persists to the next test.
    static uint16_t RegTestPattern[11];

    // Addresses and state, in this order. "16"/"32": the access width used.
    uint32_t m_single_port_p;          // 16: single-socket read port
    uint32_t m_gang_port_p;            // 16: gang data port / mismatch mask
    uint32_t m_comp_port_p;            // 16: compare port
    uint32_t m_NAND_CTRL_REG;          // 32: CE# bits 0-3, 0x40 data drive, CLE/ALE
    uint32_t m_DUT_DATA_REG[4];        // 16: per-DUT data
    uint32_t m_DUT_READBACK_REG[4];    // 16: per-DUT value of the last compare cycle
    uint32_t m_DUT_DATA_SEL_REG;       // 16
    uint32_t m_NAND_MODE_REG;          // 16: 0x100 legacy pin set-up
    uint32_t m_OSC_FREQ_REG;           // 16
    uint32_t m_IO_CTRL_REG;            // 32
    uint32_t m_BUS_CTRL_REG;           // 16
    uint32_t m_SKT_CTRL_REG;           // 16
    uint32_t m_EXT_PIN_REG;            // 32: base + 0xA8
    uint32_t m_FPGA_BRAM_p;            // 32: first page buffer
    uint32_t m_FPGA_BRAM2_p;           // 32: NAND address RAM
    uint32_t m_FPGA_BRAM3_p;           // 32: second page buffer
    uint32_t m_SM_CTRL_REG;            // 32: base + 0x80
    uint32_t m_SM_CONFIG_REG;          // 32: base + 0x84
    uint32_t m_SM_START_ADDR_REG;      // 32: base + 0x88
    uint32_t m_SM_SWITCH_MASK_REG[3];  // 32: base + 0x90, 0x94, 0x98
    uint32_t m_SM_PIN_ROUTE_REG;       // 32: base + 0xA0
    uint32_t m_SM_COMP_Q_REG;          // 32: base + 0x8C
    uint32_t m_SM_BITERR_REG;          // 32: base + 0xA4
    uint32_t m_SM_BUSYWAIT_REG;        // 32: base + 0xAC
    uint32_t m_MS_CTRL_REG;            // 32: 0xFA800218
    uint32_t m_MS_LEN_REG;             // 32: 0xFA800228
    uint32_t m_MS_LEN2_REG;            // 32: 0xFA800240
    uint32_t m_ZX_BRAM_ADDR_REG;       // 32: base + 0x250
    uint32_t m_ZX_OFFSET_REG;          // 32: base + 0xB0
    uint32_t m_ZX_second_offset;
    uint32_t m_data_mask;
    uint32_t m_ctrl_switch_bits;
    uint32_t m_pin_kind_bits;
    uint32_t m_ALE_bit;
    uint32_t m_CLE_bit;
    uint32_t m_second_buf_start;
    FlashProgAPI* m_flashapi_p;
    int m_pin_CE;
    int m_pin_WE;
    int m_pin_OE;
    int m_pin_ALE;
    int m_pin_CLE;
    uint16_t m_fpga_version;
    uint8_t m_fpga_revision;
    uint8_t m_zx_revision;
    uint8_t m_data_width;
    bool m_legacy;
    bool m_sm_available;

private:
    uint32_t SecondBufAddr() const;
    uint32_t StartAddrValue(uint32_t nWords, bool second) const;
};
