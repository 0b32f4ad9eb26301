/*
 * Answers a scheme's host calls from maps, vectors and counters that a test fills in beforehand,
 * and records calls, log lines and failure reports for checking afterwards. Errors raised through
 * the host leave as FlashProgError exceptions. BbmBoard connects such a host to the board helper,
 * whose bus and registered host are static state, so they are reset before use and released at the
 * end.
 */
#include "bbm/test_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/LM_Phapi.h"
#include "platform/hw.h"

namespace bbmtest {

TestHost::~TestHost() {
    for (void* p : m_buffers) std::free(p);
}

const char* TestHost::InfoStrGet(int id) { return id == INFO_IMAGE_SIZE ? imageSizeText.c_str() : ""; }

int TestHost::SocketFailReport(int dev_op, uint8_t socket_mask, uint32_t address, uint16_t expected) {
    failReports.push_back(FailReport{dev_op, socket_mask, address, expected});
    return failAnswer;
}

int TestHost::SectorEnableGet(int sector_op, uint32_t sector) {
    if (sector_op != SECTOR_OP_ERASE && sector_op != SECTOR_OP_PROGRAM) return 0;
    return deselected[sector_op].count(sector) == 0 ? 1 : 0;
}

void TestHost::SectorEnableSet(int sector_op, uint32_t sector, int on) {
    // Recorded before the operation is checked, so a call with an unknown operation changes no
    // selection but still shows in the log.
    sectorLog.push_back(SectorCall{false, sector_op, sector, on});
    if (sector_op != SECTOR_OP_ERASE && sector_op != SECTOR_OP_PROGRAM) return;
    if (on) deselected[sector_op].erase(sector);
    else deselected[sector_op].insert(sector);
}

void TestHost::SectorEnableUpdate() {
    ++sectorUpdates;
    sectorLog.push_back(SectorCall{true, 0, 0, 0});
}

void TestHost::EvtLogPost(const char* text) {
    std::string line = text != nullptr ? text : "(null)";
    if (line.size() > kEvtLineMax) {
        evtlogOverlong.push_back(line);
        line.resize(kEvtLineMax);
    }
    evtlog.push_back(line);
}

void* TestHost::MemAlloc(uint32_t bytes) {
    ++m_allocCalls;
    // Refused calls count too. With memAllocRefuseAt = 2 the second call fails and the third
    // succeeds, unless refuseFromThenOn is set.
    if (memAllocRefuseAt != 0 &&
        (m_allocCalls == memAllocRefuseAt || (refuseFromThenOn && m_allocCalls > memAllocRefuseAt)))
        return nullptr;
    // malloc(0) may return null, which would look like a refusal, so one byte is asked for.
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p != nullptr) m_buffers.insert(p);
    return p;
}

void TestHost::MemFree(void* block) {
    if (block == nullptr) return;
    // A pointer not in the set, such as one already freed, is ignored.
    if (m_buffers.erase(block) != 0) std::free(block);
}

namespace {

void NoteAsked(std::vector<std::string>& asked, const char* name) {
    const std::string n = name != nullptr ? name : "";
    if (std::find(asked.begin(), asked.end(), n) == asked.end()) asked.push_back(n);
}

}  // namespace

int TestHost::SFValueGet(const char* name, uint32_t* value) {
    NoteAsked(numberNamesAsked, name);
    auto it = values.find(name != nullptr ? name : "");
    if (it == values.end()) return 0;
    *value = it->second;
    return 1;
}

int TestHost::SFStringGet(const char* name, char** text) {
    NoteAsked(textNamesAsked, name);
    auto it = strings.find(name != nullptr ? name : "");
    if (it == strings.end()) return 0;
    *text = &it->second[0];
    // The text points into the map's own string, so it is valid only until that entry is changed
    // or removed.
    return 1;
}

void TestHost::ErrorRaise(int code, int line, const char* file, const char* message) {
    throw FlashProgError(code, line, file != nullptr ? file : "", message != nullptr ? message : "");
}

void TestHost::SocketStateSet(int state, int socket) {
    if (socket >= 1 && socket <= 4) socketState[socket] = state;
}

int TestHost::SocketStateGet(int socket) { return (socket >= 1 && socket <= 4) ? socketState[socket] : 0; }

uint32_t TestHost::WorkspaceGet(void** buffer) {
    *buffer = m_workspace.data();
    return static_cast<uint32_t>(m_workspace.size());
}

uint32_t TestHost::ImageBufGet(uint64_t offset, void** dst, uint32_t bytes) {
    if (dst == nullptr || *dst == nullptr || offset >= image.size()) return 0;
    // Cut to what is left of the image; callers must compare the returned count with what they
    // asked for.
    const uint64_t n = std::min<uint64_t>(bytes, image.size() - offset);
    std::memcpy(*dst, image.data() + offset, static_cast<size_t>(n));
    return static_cast<uint32_t>(n);
}

BbmBoard::BbmBoard(TestHost& host, uint8_t activeMask) : m_host(host), m_board(1, 3) {
    LM_Phapi::ResetForTest();
    hw::SetBus(&m_board);
    SetActiveMask(activeMask);
    LM_Phapi::LMRegisterAPI(&m_host);
}

BbmBoard::~BbmBoard() {
    LM_Phapi::ResetForTest();
    // Done in the destructor's body, while m_board still exists, so the bus never points to a
    // destroyed model.
    hw::SetBus(nullptr);
}

void BbmBoard::SetActiveMask(uint8_t mask) {
    m_mask = mask & 0xF;
    m_board.Poke16(TestHost::RegAddress(HWREG_DUT_SEL), static_cast<uint16_t>(m_mask << 12));
    // Socket numbers run against the bits: mask 0x1 writes 0x1000 to the register and makes socket
    // 4 the active one.
    for (int s = 0; s < 4; ++s)
        m_host.socketState[4 - s] = (m_mask & (1u << s)) ? SOCKET_STATE_ACTIVE : SOCKET_STATE_DISABLED;
}

uint32_t BbmBoard::StackDepth() { return LM_Phapi::pPSCurPtrNum; }

}  // namespace bbmtest
