// A small recording host for scheme tests: job parameters from maps, the
// event log and socket-failure reports recorded, errors thrown as the host's
// exception, host memory counted, per-block program selection kept.
//
// BbmBoard puts the board helper in a known state around a test: it installs
// the controller-board model as the bus, registers the host with LM_Phapi and
// sets the active-socket mask the board reports.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/FlashProgAPI.h"
#include "platform/board.h"

namespace bbmtest {

class TestHost : public FlashProgAPI {
public:
    // Where the host says the FPGA registers are (register id -> address).
    static constexpr uint32_t kRegBase = 0xFA400000u;
    static uint32_t RegAddress(int id) { return kRegBase + 0x100u + 4u * static_cast<uint32_t>(id); }

    struct FailReport {
        int op;
        uint8_t mask;
        uint32_t address;
        uint16_t expected;
        bool operator==(const FailReport& o) const {
            return op == o.op && mask == o.mask && address == o.address && expected == o.expected;
        }
    };

    TestHost() = default;
    ~TestHost() override;

    // Job parameters.
    std::map<std::string, uint32_t> values;
    std::map<std::string, std::string> strings;
    // The names asked for with SFValueGet and SFStringGet, in the order of
    // their first asking.
    std::vector<std::string> numberNamesAsked, textNamesAsked;
    // Recorded output.
    std::vector<std::string> evtlog;
    std::vector<FailReport> failReports;
    // What SocketFailReport answers (non-zero: go on).
    int failAnswer = 1;
    // InfoStrGet(INFO_IMAGE_SIZE) and InfoValueGet(INFO_NATIVE_BYTE_ORDER).
    std::string imageSizeText = "0";
    int nativeByteOrder = 1;
    // Blocks deselected for each sector operation (selected by default).
    std::set<uint32_t> deselected[2];
    unsigned sectorUpdates = 0;
    // The image that ImageBufGet reads (a SchemeKit keeps its image here).
    std::vector<uint8_t> image;

    // The work space WorkspaceGet hands out: 64 KiB unless set (contents 0).
    void SetWorkspaceSize(uint32_t bytes) { m_workspace.assign(bytes, 0); }
    uint8_t* Workspace() { return m_workspace.data(); }
    // MemAlloc refuses its n-th call (counted from 1 since construction;
    // 0: never), and every later one too when refuseFromThenOn is set.
    unsigned memAllocRefuseAt = 0;
    bool refuseFromThenOn = false;
    unsigned MemAllocCalls() const { return m_allocCalls; }

    // SectorEnableSet and SectorEnableUpdate calls, in order.
    struct SectorCall {
        bool update;  // true: SectorEnableUpdate (op, sector, on unused)
        int op;
        uint32_t sector;
        int on;
        bool operator==(const SectorCall& o) const {
            return update == o.update && (update || (op == o.op && sector == o.sector && on == o.on));
        }
    };
    std::vector<SectorCall> sectorLog;

    // The host's event-log line limit: a longer text is cut to its first 85
    // characters in evtlog and kept whole in evtlogOverlong.
    static constexpr size_t kEvtLineMax = 85;
    std::vector<std::string> evtlogOverlong;
    // Sockets 1..4 as SocketStateGet answers them (state per socket number).
    int socketState[5] = {0, SOCKET_STATE_ACTIVE, SOCKET_STATE_ACTIVE, SOCKET_STATE_ACTIVE, SOCKET_STATE_ACTIVE};
    DevOpTypes::DEV_OP_E curDevOp = DevOpTypes::DEV_OP_NONE;

    long LiveHostBuffers() const { return static_cast<long>(m_buffers.size()); }

    void Supply1Set(uint16_t, int) override {}
    void Supply2Set(uint16_t, int) override {}
    void Supply3Set(uint16_t, int) override {}
    void PinLevelSet(int, int, int, int) override {}
    int SysEventGet() override { return 0; }
    void PinModeSet(int, int, int) override {}
    void DelayUS(uint32_t) override {}
    void DelayMS(uint32_t) override {}
    uint32_t DevBaseAddrGet() override { return kRegBase; }
    uint32_t GangBaseAddrGet() override { return kRegBase + 0x10; }
    uint32_t CompValueAddrGet() override { return kRegBase + 0x20; }
    uint32_t CompMaskAddrGet() override { return kRegBase + 0x30; }
    const char* InfoStrGet(int id) override;
    int InfoValueGet(int id) override { return id == INFO_NATIVE_BYTE_ORDER ? nativeByteOrder : 0; }
    uint32_t SingleBaseAddrGet() override { return kRegBase + 0x40; }
    void PinConfigInit(int) override {}
    int SocketFailReport(int dev_op, uint8_t socket_mask, uint32_t address, uint16_t expected) override;
    int SectorEnableGet(int sector_op, uint32_t sector) override;
    void SectorEnableSet(int sector_op, uint32_t sector, int on) override;
    void AccessTimingSet(int) override {}
    void* MemAlloc(uint32_t bytes) override;
    void MemFree(void* block) override;
    int SFValueGet(const char* name, uint32_t* value) override;
    int SFStringGet(const char* name, char** text) override;
    void EvtLogPost(const char* text) override;
    int PinPresentGet(int) override { return 1; }
    [[noreturn]] void ErrorRaise(int code, int line, const char* file, const char* message) override;
    void SocketStateSet(int state, int socket) override;
    DevOpTypes::DEV_OP_E* CurDevOpGet() override { return &curDevOp; }
    int SocketStateGet(int socket) override;
    uint32_t WorkspaceGet(void** buffer) override;
    uint32_t ImageBufGet(uint64_t offset, void** dst, uint32_t bytes) override;
    void AccessModeSet(int) override {}
    uint32_t RegAddrGet(int reg_id) override { return RegAddress(reg_id); }
    void BBScanNotify(int) override {}
    void PinDriverEnableSet(int) override {}
    void SectorEnableUpdate() override;
    int JobTypeGet() override { return JOB_TYPE_PROGRAM; }
    int MassStorageCtl(int, uint64_t*, uint64_t*, uint64_t*) override { return 0; }

private:
    std::set<void*> m_buffers;
    unsigned m_allocCalls = 0;
    std::vector<uint8_t> m_workspace = std::vector<uint8_t>(64 * 1024);
};

// The board helper around one test: controller board installed, LM_Phapi
// reset and given the host, the active-socket mask set. Undone on destruction.
class BbmBoard {
public:
    explicit BbmBoard(TestHost& host, uint8_t activeMask = 0xF);
    ~BbmBoard();
    BbmBoard(const BbmBoard&) = delete;
    BbmBoard& operator=(const BbmBoard&) = delete;

    // The mask of sockets the board reports active (bit i = socket index i).
    void SetActiveMask(uint8_t mask);
    uint8_t ActiveMask() const { return m_mask; }
    // Buffers held by the aligned-buffer stack.
    static uint32_t StackDepth();

private:
    TestHost& m_host;
    board::ControllerBoard m_board;
    uint8_t m_mask = 0xF;
};

}  // namespace bbmtest
