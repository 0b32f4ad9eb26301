// The controller-board helper: the registered host interface, board type and
// FPGA wait states, the socket-selection registers, the last failure of each
// socket, error reports with or without a host, and the aligned-buffer stack
// that holds the engine, its FPGA layer and the bad-block scheme.
#pragma once
#include <cstdint>

#include "core/AlgorithmTypes.h"
#include "platform/FlashProgAPI.h"

class BadBlockMgr;

// Growable array of allocation records (address, line, file).
class DynPtrArray {
public:
    struct Record {
        void* address;
        int line;
        char file[100];
    };
    DynPtrArray() = default;
    ~DynPtrArray();
    DynPtrArray(const DynPtrArray&) = delete;
    DynPtrArray& operator=(const DynPtrArray&) = delete;
    void Add(void* address, int line, const char* file);
    void Remove(void* address);
    void Dump() const;
    void Clear();
    unsigned Count() const { return m_count; }
    const Record* At(unsigned i) const { return i < m_count ? &m_items[i] : nullptr; }

private:
    Record* m_items = nullptr;
    unsigned m_count = 0;
    unsigned m_capacity = 0;
};

class LM_Phapi {
public:
    static constexpr unsigned kAlignedBufBytes = 14336;
    static constexpr unsigned kAlignedBufMaxElements = 13;
    static constexpr int kMaxInitCallbacks = 10;

    struct SktFailStatus {
        AlgorithmTypes::DEV_OP_E op;
        uint64_t address;
    };

    LM_Phapi();
    ~LM_Phapi();

    static void LMRegisterAPI(FlashProgAPI* api);
    void RegisterAPI(BadBlockMgr* mgr);
    void Initialize();

    uint16_t ActiveDUTMaskGet();
    static void ExceptionThrow(int code, int line, const char* file, const char* message);
    void SetFPGAAccessWS(int ws);
    void SetNandLegacyMode(bool on);
    void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t socket_mask, uint64_t address);
    void SocketFailStatusClear();
    void SocketFailStatusGet(int socket_index, AlgorithmTypes::DEV_OP_E& op, uint64_t& address);

    static void* AlignedBufGet(unsigned size);
    static void AlignedBufFree(void* p);

    static void InitCallbackSet(void (*fn)());

    // Small accessors nothing in the system calls.
    uint16_t FPGAVerGet();
    void EnableHWByteSwap(bool on);
    void EnableAddressShift(bool on);
    void Set32BitAddressShift(int mode);
    bool ActiveReadDUTGet(uint16_t* dut);
    uint16_t ActiveSocketMaskGet();
    uint16_t ActiveReadSocketGet();
    void SetGNGWSBit(bool on);
    void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq);
    void SetGangSktMode(uint16_t mask);
    void SetSingleSktMode(uint16_t n);
    void ScopePinSet(bool on);
    uint32_t SingleSktBaseAddrGet() const { return m_singleSktBase; }
    uint32_t GangSktBaseAddrGet() const { return m_gangSktBase; }
    uint32_t ClockMS();

    static void AddMallocInfo(void* address, int line, const char* file);
    static void RemoveMallocInfo(void* address);
    static void DumpMallocInfo();

    static void LmDebugPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static void Post2EvtLog(const char* text);

    // Statics of the class.
    static bool m_initialized;
    static FlashProgAPI* m_flashapi_p;
    static BadBlockMgr* m_BBMgr_p;
    static void (*InitializeCallBacks[kMaxInitCallbacks])();
    static int nNumInitCB;
    alignas(16) static uint8_t PsHeapBuff[kAlignedBufBytes];
    static uint8_t* pPsElements[kAlignedBufMaxElements + 1];
    static uint32_t pPSCurPtrNum;
    static const char* const SFDebugMsg;
    static DynPtrArray MallocInfo;

    // Instance fields, in this order.
    uint32_t m_fpgaWaitStates;
    uint32_t m_boardType;
    uint32_t m_dutSel_p;
    uint32_t m_sktCtrl_p;
    uint32_t m_ioCtrl_p;
    uint32_t m_oscFreq_p;
    uint32_t m_nandMode_p;
    uint32_t m_fpgaVersion_p;
    uint32_t m_scopeReg_p;
    uint32_t m_singleSktBase;
    uint32_t m_gangSktBase;
    uint32_t m_compValue_p;
    uint32_t m_compMask_p;
    bool m_debugToEvtLog;
    SktFailStatus m_sktFailStatus[MAX_SOCKET_NUM];

    // Test support: puts the process-wide state back to what it is at load
    // (no host, not initialised, empty stack, wait states 8).
    static void ResetForTest();

private:
    uint32_t m_clockLastUs = 0;
    uint32_t m_clockCarryMs = 0;
};

extern LM_Phapi theLM_Phapi;

uint16_t ActiveDUTMaskGet();
uint16_t ActiveSocketMaskGet();
[[noreturn]] void ExcErrorMsg(int code, int line, const char* file, const char* message);
int SysEvtChk();
void ScopePinSet(bool on);
uint32_t SingleSktBaseAddrGet();
uint32_t GangSktBaseAddrGet();
