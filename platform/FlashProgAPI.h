// The host's programming interface, as the load module sees it.
//
// The host owns this object and hands its address over on signal 3. The
// system only calls the virtual operations below, in the host's slot order.
// The host used here (programmer/host) implements it over the simulated
// programmer; tests implement it with a recording host.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "platform/DevOp.h"

// Register ids for RegAddrGet.
enum HWREG_E {
    HWREG_DUT_DATA0 = 0,
    HWREG_DUT_DATA1 = 1,
    HWREG_DUT_DATA2 = 2,
    HWREG_DUT_DATA3 = 3,
    HWREG_NAND_CTRL = 4,
    HWREG_SKT_CTRL = 5,
    HWREG_DUT_SEL = 6,
    HWREG_DUT_DATA_SEL = 7,
    HWREG_IO_CTRL = 8,
    HWREG_BUS_CTRL = 9,
    HWREG_FPGA_VERSION = 12,
    HWREG_DUT_READBACK0 = 13,
    HWREG_DUT_READBACK1 = 14,
    HWREG_DUT_READBACK2 = 15,
    HWREG_DUT_READBACK3 = 16,
    HWREG_OSC_FREQ = 21,
    HWREG_NAND_MODE = 26,
};

// Ids for InfoValueGet and InfoStrGet.
enum INFO_E {
    INFO_NATIVE_BYTE_ORDER = 8,  // InfoValueGet: 0 = 16-bit image words reach the device byte-swapped
    INFO_IMAGE_SIZE = 18,        // InfoStrGet: image size in bytes as decimal text
};

enum SOCKET_STATE_E {
    SOCKET_STATE_ACTIVE = 1,
    SOCKET_STATE_DISABLED = 4,
};

enum SECTOR_OP_E {
    SECTOR_OP_ERASE = 0,
    SECTOR_OP_PROGRAM = 1,
};

enum ACCESS_MODE_E {
    ACCESS_MODE_CMD = 1,
    ACCESS_MODE_READ = 2,
};

enum JOB_TYPE_E {
    JOB_TYPE_PROGRAM = 1,
};

enum MS_CMD_E {
    MS_CMD_QUERY = 1,
    MS_CMD_POS_SET = 2,
    MS_CMD_SEEK = 3,
};

enum PIN_NAME_E {
    PIN_CE = 8,
    PIN_WP = 12,
    PIN_CLE = 0xA4,
    PIN_ALE = 0xA5,
    PIN_WE = 0xA6,
    PIN_RE = 0xA7,
    PIN_SE = 0xA9,
    PIN_179 = 179,
};

enum PIN_LEVEL_E {
    PIN_LEVEL_LOW = 0,
    PIN_LEVEL_HIGH = 1,
};

enum PIN_KIND_E {
    PIN_KIND_LOGIC = 1,
    PIN_KIND_BUS = 4,
    PIN_KIND_SUPPLY = 10,
    PIN_KIND_GROUND = 11,
};

// What ErrorRaise throws: the host's exception. It unwinds through the
// system to the host's call, which reports it.
class FlashProgError : public std::exception {
public:
    FlashProgError(int code, int line, std::string file, std::string text)
        : m_code(code), m_line(line), m_file(std::move(file)), m_text(std::move(text)) {}
    int Code() const { return m_code; }
    int Line() const { return m_line; }
    const std::string& File() const { return m_file; }
    const std::string& Text() const { return m_text; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    int m_code;
    int m_line;
    std::string m_file;
    std::string m_text;
};

class FlashProgAPI {
public:
    virtual ~FlashProgAPI() = default;

    virtual void Supply1Set(uint16_t value, int wait) = 0;
    virtual void Supply2Set(uint16_t value, int wait) = 0;
    virtual void Supply3Set(uint16_t value, int wait) = 0;
    virtual void PinLevelSet(int pin, int level, int arg3, int arg4) = 0;
    // Non-zero: the operator aborted the job.
    virtual int SysEventGet() = 0;
    virtual void PinModeSet(int pin, int kind, int level) = 0;
    virtual void DelayUS(uint32_t us) = 0;
    virtual void DelayMS(uint32_t ms) = 0;
    virtual uint32_t DevBaseAddrGet() = 0;
    virtual uint32_t GangBaseAddrGet() = 0;
    virtual uint32_t CompValueAddrGet() = 0;
    virtual uint32_t CompMaskAddrGet() = 0;
    virtual const char* InfoStrGet(int id) = 0;
    virtual int InfoValueGet(int id) = 0;
    virtual uint32_t SingleBaseAddrGet() = 0;
    virtual void PinConfigInit(int value) = 0;
    // Non-zero: go on with the other sockets; 0: stop.
    virtual int SocketFailReport(int dev_op, uint8_t socket_mask, uint32_t address, uint16_t expected) = 0;
    // Non-zero: the sector is selected for the operation.
    virtual int SectorEnableGet(int sector_op, uint32_t sector) = 0;
    virtual void SectorEnableSet(int sector_op, uint32_t sector, int on) = 0;
    virtual void AccessTimingSet(int value) = 0;
    // A host buffer, or nullptr.
    virtual void* MemAlloc(uint32_t bytes) = 0;
    virtual void MemFree(void* block) = 0;
    // Non-zero: found and stored; 0: absent, *value untouched.
    virtual int SFValueGet(const char* name, uint32_t* value) = 0;
    // Non-zero: found; *text points to host-owned text.
    virtual int SFStringGet(const char* name, char** text) = 0;
    // One event-log line of at most 85 characters.
    virtual void EvtLogPost(const char* text) = 0;
    virtual int PinPresentGet(int pin) = 0;
    // Never returns: throws FlashProgError.
    [[noreturn]] virtual void ErrorRaise(int code, int line, const char* file, const char* message) = 0;
    // Sockets are numbered 1 to 4 here (socket number = 4 - socket index).
    virtual void SocketStateSet(int state, int socket) = 0;
    virtual DevOpTypes::DEV_OP_E* CurDevOpGet() = 0;
    virtual int SocketStateGet(int socket) = 0;
    // Stores the work space address; answers its size in bytes.
    virtual uint32_t WorkspaceGet(void** buffer) = 0;
    // Copies image bytes from the image offset to *dst; answers the count.
    virtual uint32_t ImageBufGet(uint64_t offset, void** dst, uint32_t bytes) = 0;
    virtual void AccessModeSet(int mode) = 0;
    virtual uint32_t RegAddrGet(int reg_id) = 0;
    // 0: the bad-block scan begins; 1: it ends.
    virtual void BBScanNotify(int phase) = 0;
    virtual void PinDriverEnableSet(int on) = 0;
    virtual void SectorEnableUpdate() = 0;
    virtual int JobTypeGet() = 0;
    // Non-zero: done.
    virtual int MassStorageCtl(int cmd, uint64_t* stream, uint64_t* position, uint64_t* extra) = 0;
};

// The name the algorithm base class uses for the host interface.
using ProgAPI = FlashProgAPI;
