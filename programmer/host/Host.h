// The host: the programmer's controller software as the load module sees it,
// an implementation of FlashProgAPI that records every call and answers from
// a scripted set-up. Tests use it directly; the job driver (programmer/host/Job*)
// and the simulated programmer build on it.
//
// Address map handed out by default (RegAddrGet and the port queries), the
// same one the simulated FPGA decodes (platform/fpga_map.h): the FPGA block
// at 0xFA400000 (chip select 3), registers at
//   +0x00 NAND control   +0x04 socket control  +0x08 socket selection
//   +0x10 data select    +0x14 I/O control     +0x18 bus control
//   +0x1C FPGA version   +0x20 oscillator      +0x24 NAND mode
//   +0x30.. per-socket data registers 0-3 (+4 each)
//   +0x40.. per-socket read-back registers 0-3 (+4 each)
//   +0x50 single-socket read port  +0x54 gang data port (also the device base)
//   +0x58 compare value            +0x5C compare mask
// leaving the fixed offsets 0x0C, 0x80 to 0xB0 and 0x250 free.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/FlashProgAPI.h"
#include "platform/ose.h"

class TolvAlgorithm;

namespace host {

// Addresses the host hands out.
struct AddressMap {
    uint32_t reg[32];  // by HWREG_ id; 0 for an id the host does not know
    uint32_t dev_base;
    uint32_t gang_port;
    uint32_t single_port;
    uint32_t comp_value;
    uint32_t comp_mask;

    static AddressMap Default();
};

struct SupplyCall {
    int supply;  // 1, 2 or 3
    uint16_t value;
    int wait;
};

struct PinCall {
    enum Kind { LEVEL, MODE } kind;
    int pin;
    int a;  // level (LEVEL) or pin kind (MODE)
    int b;  // third argument (LEVEL) or level (MODE)
    int c;  // fourth argument (LEVEL)
};

struct ErrorRecord {
    int code;
    int line;
    std::string file;
    std::string text;
};

struct SocketFailure {
    int dev_op;
    uint8_t socket_mask;
    uint32_t address;
    uint16_t expected;
};

struct Leak {
    void* block;
    uint32_t bytes;
};

class Host : public FlashProgAPI {
public:
    static constexpr uint32_t kDefaultWorkspaceBytes = 32u << 20;
    static constexpr uint32_t kSectors = 2048;
    static constexpr uint32_t kGuardBytes = 16;

    Host();
    ~Host() override;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // ------------------------------------------------------------ set-up
    void SetParam(const std::string& name, uint32_t value) { m_params[name] = value; }
    void SetStringParam(const std::string& name, const std::string& text) { m_strings[name] = text; }
    void ClearParam(const std::string& name);
    void SetImage(std::vector<uint8_t> image) { m_image = std::move(image); }
    const std::vector<uint8_t>& Image() const { return m_image; }
    AddressMap& Addresses() { return m_addr; }
    void SetInfoString(int id, const std::string& text) { m_infoStr[id] = text; }
    void SetInfoValue(int id, int value) { m_infoVal[id] = value; }
    void SetJobType(int type) { m_jobType = type; }
    void SetWorkspaceBytes(uint32_t bytes);
    void SetPinPresent(int pin, bool present) { m_pinPresent[pin] = present; }
    // SysEventGet answers non-zero from its n-th call on (1 = the next call);
    // 0 never.
    void SetAbortAtCall(unsigned n) { m_abortAt = n == 0 ? 0 : m_sysEventCalls + n; }
    void SetCurDevOp(DevOpTypes::DEV_OP_E op) { m_curDevOp = op; }
    // The n-th MemAlloc from now (1 = the next) answers nullptr; 0 clears.
    void FailAllocAt(unsigned n) { m_allocFailAt = n == 0 ? 0 : m_allocCalls + n; }
    // Every MemAlloc of at least this many bytes answers nullptr; 0 clears.
    void FailAllocsFrom(uint32_t bytes) { m_allocFailFrom = bytes; }
    // The answer to SocketFailReport; the default takes the failed sockets out
    // of the active set and goes on while a socket remains active.
    void SetFailAnswer(std::function<int(const SocketFailure&)> answer) { m_failAnswer = std::move(answer); }
    // Active sockets by index (bit i = socket index i = socket number 4 - i).
    void SetActiveMask(uint8_t mask);
    uint8_t ActiveMask() const;
    // Keeps the textual call log (on by default; off for long runs).
    void SetCallLog(bool on) { m_logCalls = on; }
    // Forgets every record (calls, errors, failures, event log); the set-up stays.
    void ClearRecords();

    // ------------------------------------------------------------ records
    const std::vector<std::string>& Calls() const { return m_calls; }
    unsigned CallCount(const std::string& op) const;
    const std::vector<std::string>& ParamsAsked() const { return m_paramsAsked; }
    // The names asked for as numbers (SFValueGet) and as texts (SFStringGet).
    const std::set<std::string>& NumberNamesAsked() const { return m_numberNamesAsked; }
    const std::set<std::string>& TextNamesAsked() const { return m_textNamesAsked; }
    const std::vector<std::string>& EventLog() const { return m_evtlog; }
    const std::vector<ErrorRecord>& Errors() const { return m_errors; }
    const std::vector<SocketFailure>& Failures() const { return m_failures; }
    const std::vector<SupplyCall>& Supplies() const { return m_supplies; }
    const std::vector<PinCall>& Pins() const { return m_pins; }
    uint64_t DelayedUs() const { return m_delayUs; }
    // Misuses of the interface by the caller (unknown pointer freed, guard
    // bytes overwritten, socket or sector out of range, unknown register id).
    const std::vector<std::string>& Faults() const { return m_faults; }
    std::vector<Leak> Leaks() const;
    // One line per block still held ("N bytes at 0x..."); empty when none.
    std::string LeakReport() const;
    // Checks the guard bytes of every live block; records and answers the
    // number of damaged blocks.
    unsigned CheckGuards();
    bool SectorSelected(int op, uint32_t sector) const;

    // ------------------------------------------------------------ FlashProgAPI
    void Supply1Set(uint16_t value, int wait) override;
    void Supply2Set(uint16_t value, int wait) override;
    void Supply3Set(uint16_t value, int wait) override;
    void PinLevelSet(int pin, int level, int arg3, int arg4) override;
    int SysEventGet() override;
    void PinModeSet(int pin, int kind, int level) override;
    void DelayUS(uint32_t us) override;
    void DelayMS(uint32_t ms) override;
    uint32_t DevBaseAddrGet() override;
    uint32_t GangBaseAddrGet() override;
    uint32_t CompValueAddrGet() override;
    uint32_t CompMaskAddrGet() override;
    const char* InfoStrGet(int id) override;
    int InfoValueGet(int id) override;
    uint32_t SingleBaseAddrGet() override;
    void PinConfigInit(int value) override;
    int SocketFailReport(int dev_op, uint8_t socket_mask, uint32_t address, uint16_t expected) override;
    int SectorEnableGet(int sector_op, uint32_t sector) override;
    void SectorEnableSet(int sector_op, uint32_t sector, int on) override;
    void AccessTimingSet(int value) override;
    void* MemAlloc(uint32_t bytes) override;
    void MemFree(void* block) override;
    int SFValueGet(const char* name, uint32_t* value) override;
    int SFStringGet(const char* name, char** text) override;
    void EvtLogPost(const char* text) override;
    int PinPresentGet(int pin) override;
    [[noreturn]] void ErrorRaise(int code, int line, const char* file, const char* message) override;
    void SocketStateSet(int state, int socket) override;
    DevOpTypes::DEV_OP_E* CurDevOpGet() override;
    int SocketStateGet(int socket) override;
    uint32_t WorkspaceGet(void** buffer) override;
    uint32_t ImageBufGet(uint64_t offset, void** dst, uint32_t bytes) override;
    void AccessModeSet(int mode) override;
    uint32_t RegAddrGet(int reg_id) override;
    void BBScanNotify(int phase) override;
    void PinDriverEnableSet(int on) override;
    void SectorEnableUpdate() override;
    int JobTypeGet() override;
    int MassStorageCtl(int cmd, uint64_t* stream, uint64_t* position, uint64_t* extra) override;

protected:
    void Record(const char* op, const std::string& args = std::string());
    void Fault(const std::string& what);

private:
    struct Block {
        uint8_t* raw;
        uint32_t bytes;
    };

    std::map<std::string, uint32_t> m_params;
    std::map<std::string, std::string> m_strings;
    std::vector<uint8_t> m_image;
    AddressMap m_addr;
    std::map<int, std::string> m_infoStr;
    std::map<int, int> m_infoVal;
    std::string m_infoScratch;
    int m_jobType;
    std::map<int, bool> m_pinPresent;
    unsigned m_sysEventCalls = 0;
    unsigned m_abortAt = 0;
    DevOpTypes::DEV_OP_E m_curDevOp = DevOpTypes::DEV_OP_NONE;
    unsigned m_allocCalls = 0;
    unsigned m_allocFailAt = 0;
    uint32_t m_allocFailFrom = 0;
    std::map<void*, Block> m_blocks;
    std::function<int(const SocketFailure&)> m_failAnswer;
    int m_socketState[4];  // by socket index
    // Sockets the engine disabled from active through SocketStateSet (to sit
    // out one block) and has not set back yet: still in the job.
    uint8_t m_sittingOut = 0;
    std::vector<uint8_t> m_sectorEnable[2];
    uint32_t m_workspaceBytes = kDefaultWorkspaceBytes;
    std::vector<uint8_t> m_workspace;
    bool m_logCalls = true;

    std::vector<std::string> m_calls;
    std::map<std::string, unsigned> m_counts;
    std::vector<std::string> m_paramsAsked;
    std::set<std::string> m_numberNamesAsked, m_textNamesAsked;
    std::vector<std::string> m_evtlog;
    std::vector<ErrorRecord> m_errors;
    std::vector<SocketFailure> m_failures;
    std::vector<SupplyCall> m_supplies;
    std::vector<PinCall> m_pins;
    std::vector<std::string> m_faults;
    uint64_t m_delayUs = 0;
};

// The host's side of the link with the load module, on signals.
class ModuleLink {
public:
    explicit ModuleLink(ose::PROCESS module) : m_module(module) {}

    // Signal 3 with the host's interface; answers the module's algorithm
    // object, or nullptr when no answer came within the time-out.
    TolvAlgorithm* Connect(FlashProgAPI* api, ose::OSTIME timeout_ms = 5000);
    // Signal 4; true when the module answered with signal 4.
    bool Destruct(ose::OSTIME timeout_ms = 5000);
    // Sends a bare signal (tests of unexpected signals) of the given size.
    void SendRaw(ose::SIGSELECT signo, ose::OSBUFSIZE size);
    // Waits for any signal from the module; answers its number and size, or
    // false on time-out. The buffer is freed.
    bool Receive(ose::SIGSELECT* signo, ose::OSBUFSIZE* size, ose::OSTIME timeout_ms);

private:
    ose::PROCESS m_module;
};

}  // namespace host
