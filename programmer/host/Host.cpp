/*
 * Stands in for the programmer in memory: supply, pin and delay calls become list entries and a
 * running total, while parameters, addresses and image data come from members filled in
 * beforehand. An interface method first notes itself through Record and then answers; misuse goes
 * to Fault, which stores a line and lets the call go on or return a neutral answer. SetActiveMask,
 * SocketStateSet and SocketFailReport share the socket states and the set of sockets sitting out.
 * MemAlloc, MemFree and the leak and guard queries share the table of live blocks. ModuleLink at
 * the end carries the signal exchange, where Connect passes the interface to the module and
 * Destruct asks it to finish.
 */
#include "programmer/host/Host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lm/LinkSignals.h"
#include "platform/fpga_map.h"

namespace host {

namespace {
constexpr uint8_t kGuardByte = 0xA5;

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Cuts the text at 255 characters plus the terminator. EvtLogPost hands its text to Record
// directly, so long log lines are not shortened here.
std::string Fmt(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}
}  // namespace

AddressMap AddressMap::Default() {
    // The braces zero the whole map, so an id without an assignment below stays 0, which
    // RegAddrGet reports as unknown.
    AddressMap m{};
    using namespace fpga_map;
    for (int i = 0; i < 4; ++i) {
        // Needs the four HWREG ids to be consecutive. The registers are 4 bytes apart, so i = 2
        // gives kDutData0 + 8.
        m.reg[HWREG_DUT_DATA0 + i] = kDutData0 + 4u * static_cast<uint32_t>(i);
        m.reg[HWREG_DUT_READBACK0 + i] = kDutReadback0 + 4u * static_cast<uint32_t>(i);
    }
    m.reg[HWREG_NAND_CTRL] = kNandCtrl;
    m.reg[HWREG_SKT_CTRL] = kSktCtrl;
    m.reg[HWREG_DUT_SEL] = kDutSel;
    m.reg[HWREG_DUT_DATA_SEL] = kDutDataSel;
    m.reg[HWREG_IO_CTRL] = kIoCtrl;
    m.reg[HWREG_BUS_CTRL] = kBusCtrl;
    m.reg[HWREG_FPGA_VERSION] = kFpgaVersion;
    m.reg[HWREG_OSC_FREQ] = kOscFreq;
    m.reg[HWREG_NAND_MODE] = kNandMode;
    m.dev_base = kDevBase;
    m.gang_port = kGangPort;
    m.single_port = kSinglePort;
    m.comp_value = kCompValue;
    m.comp_mask = kCompMask;
    return m;
}

// A fresh host has four active sockets and both sector lists fully selected, so a test scripts
// just the exceptions.
Host::Host() : m_addr(AddressMap::Default()), m_jobType(JOB_TYPE_PROGRAM) {
    for (int& s : m_socketState) s = SOCKET_STATE_ACTIVE;
    for (auto& v : m_sectorEnable) v.assign(kSectors, 1);
    m_infoVal[INFO_NATIVE_BYTE_ORDER] = 1;
}

// Frees what the module still holds without looking at the guards; call Leaks or CheckGuards
// before the host goes away.
Host::~Host() {
    for (auto& kv : m_blocks) delete[] kv.second.raw;
}

// ---------------------------------------------------------------- set-up and records

void Host::ClearParam(const std::string& name) {
    m_params.erase(name);
    m_strings.erase(name);
}

// Drops the old buffer, so a pointer from an earlier WorkspaceGet is no longer valid. The next
// WorkspaceGet builds a zeroed one of the new size.
void Host::SetWorkspaceBytes(uint32_t bytes) {
    m_workspaceBytes = bytes;
    m_workspace.clear();
    m_workspace.shrink_to_fit();
}

// Starts the job's socket set afresh, forgetting sockets that sat out. Mask 0x5 makes indexes 0
// and 2 active, which are socket numbers 4 and 2.
void Host::SetActiveMask(uint8_t mask) {
    m_sittingOut = 0;
    for (int i = 0; i < 4; ++i) m_socketState[i] = (mask & (1u << i)) ? SOCKET_STATE_ACTIVE : SOCKET_STATE_DISABLED;
}

uint8_t Host::ActiveMask() const {
    uint8_t m = 0;
    for (int i = 0; i < 4; ++i)
        if (m_socketState[i] == SOCKET_STATE_ACTIVE) m = static_cast<uint8_t>(m | (1u << i));
    return m;
}

// Leaves m_sysEventCalls and m_allocCalls alone, because the scripted abort and allocation failure
// are stored as absolute call numbers and would move if these counters restarted.
void Host::ClearRecords() {
    m_calls.clear();
    m_counts.clear();
    m_paramsAsked.clear();
    m_numberNamesAsked.clear();
    m_textNamesAsked.clear();
    m_evtlog.clear();
    m_errors.clear();
    m_failures.clear();
    m_supplies.clear();
    m_pins.clear();
    m_faults.clear();
    m_delayUs = 0;
}

unsigned Host::CallCount(const std::string& op) const {
    auto it = m_counts.find(op);
    return it == m_counts.end() ? 0 : it->second;
}

void Host::Record(const char* op, const std::string& args) {
    // Counted even with the text log off, so CallCount still works in long runs.
    ++m_counts[op];
    if (m_logCalls) m_calls.push_back(std::string(op) + "(" + args + ")");
}

void Host::Fault(const std::string& what) { m_faults.push_back(what); }

std::vector<Leak> Host::Leaks() const {
    std::vector<Leak> out;
    for (const auto& kv : m_blocks) out.push_back(Leak{kv.first, kv.second.bytes});
    return out;
}

std::string Host::LeakReport() const {
    std::string out;
    for (const auto& kv : m_blocks) out += Fmt("%u bytes at %p\n", kv.second.bytes, kv.first);
    return out;
}

unsigned Host::CheckGuards() {
    unsigned bad = 0;
    for (const auto& kv : m_blocks) {
        const uint8_t* raw = kv.second.raw;
        bool ok = true;
        for (uint32_t i = 0; i < kGuardBytes; ++i)
            if (raw[i] != kGuardByte || raw[kGuardBytes + kv.second.bytes + i] != kGuardByte) ok = false;
        if (!ok) {
            ++bad;
            Fault(Fmt("guard bytes of a %u-byte block overwritten", kv.second.bytes));
        }
    }
    return bad;
}

// Quiet counterpart of SectorEnableGet for checks by a test: it leaves no call record, and a bad
// index gives false without a fault.
bool Host::SectorSelected(int op, uint32_t sector) const {
    if (op < 0 || op > 1 || sector >= kSectors) return false;
    return m_sectorEnable[op][sector] != 0;
}

// ---------------------------------------------------------------- supplies, pins, delays

void Host::Supply1Set(uint16_t value, int wait) {
    Record("Supply1Set", Fmt("%u,%d", value, wait));
    // Kept as numbers besides the text, and kept when the call log is off. The three supplies
    // share one list, which preserves their order relative to each other.
    m_supplies.push_back(SupplyCall{1, value, wait});
}
void Host::Supply2Set(uint16_t value, int wait) {
    Record("Supply2Set", Fmt("%u,%d", value, wait));
    m_supplies.push_back(SupplyCall{2, value, wait});
}
void Host::Supply3Set(uint16_t value, int wait) {
    Record("Supply3Set", Fmt("%u,%d", value, wait));
    m_supplies.push_back(SupplyCall{3, value, wait});
}

void Host::PinLevelSet(int pin, int level, int arg3, int arg4) {
    Record("PinLevelSet", Fmt("%d,%d,%d,%d", pin, level, arg3, arg4));
    m_pins.push_back(PinCall{PinCall::LEVEL, pin, level, arg3, arg4});
}

void Host::PinModeSet(int pin, int kind, int level) {
    Record("PinModeSet", Fmt("%d,%d,%d", pin, kind, level));
    // Shares m_pins with PinLevelSet so the order of level and mode calls survives. The unused
    // last field is 0.
    m_pins.push_back(PinCall{PinCall::MODE, pin, kind, level, 0});
}

int Host::PinPresentGet(int pin) {
    Record("PinPresentGet", Fmt("%d", pin));
    auto it = m_pinPresent.find(pin);
    // A pin that was not scripted counts as present, so just missing pins need setting up.
    return it == m_pinPresent.end() ? 1 : (it->second ? 1 : 0);
}

void Host::PinConfigInit(int value) { Record("PinConfigInit", Fmt("%d", value)); }
void Host::PinDriverEnableSet(int on) { Record("PinDriverEnableSet", Fmt("%d", on)); }
void Host::AccessTimingSet(int value) { Record("AccessTimingSet", Fmt("%d", value)); }
void Host::AccessModeSet(int mode) { Record("AccessModeSet", Fmt("%d", mode)); }
void Host::BBScanNotify(int phase) { Record("BBScanNotify", Fmt("%d", phase)); }

void Host::DelayUS(uint32_t us) {
    Record("DelayUS", Fmt("%u", us));
    // Returns at once; the time is added up instead of waited for.
    m_delayUs += us;
}

void Host::DelayMS(uint32_t ms) {
    Record("DelayMS", Fmt("%u", ms));
    // Widened before the multiplication: 5,000,000 ms is 5,000,000,000 us, which would wrap in 32
    // bits.
    m_delayUs += static_cast<uint64_t>(ms) * 1000u;
}

int Host::SysEventGet() {
    ++m_sysEventCalls;
    Record("SysEventGet");
    // The comparison is >= so the abort stays on once reached. After 3 calls, SetAbortAtCall(2)
    // stores 5: call 4 answers 0, call 5 and later ones answer 1.
    return (m_abortAt != 0 && m_sysEventCalls >= m_abortAt) ? 1 : 0;
}

// ---------------------------------------------------------------- addresses and information

uint32_t Host::DevBaseAddrGet() {
    Record("DevBaseAddrGet");
    return m_addr.dev_base;
}
uint32_t Host::GangBaseAddrGet() {
    Record("GangBaseAddrGet");
    return m_addr.gang_port;
}
uint32_t Host::CompValueAddrGet() {
    Record("CompValueAddrGet");
    return m_addr.comp_value;
}
uint32_t Host::CompMaskAddrGet() {
    Record("CompMaskAddrGet");
    return m_addr.comp_mask;
}
uint32_t Host::SingleBaseAddrGet() {
    Record("SingleBaseAddrGet");
    return m_addr.single_port;
}

uint32_t Host::RegAddrGet(int reg_id) {
    Record("RegAddrGet", Fmt("%d", reg_id));
    // The range test must come first, as it protects the array index in the last test.
    if (reg_id < 0 || reg_id >= 32 || m_addr.reg[reg_id] == 0) {
        Fault(Fmt("RegAddrGet: unknown register id %d", reg_id));
        return 0;
    }
    return m_addr.reg[reg_id];
}

const char* Host::InfoStrGet(int id) {
    Record("InfoStrGet", Fmt("%d", id));
    auto it = m_infoStr.find(id);
    // A scripted text wins over the computed image size. The pointer refers to the stored string,
    // so it lasts until that entry is changed.
    if (it != m_infoStr.end()) return it->second.c_str();
    if (id == INFO_IMAGE_SIZE) {
        // Held in a member because the returned pointer must outlive this call. The next computed
        // image size overwrites it.
        m_infoScratch = std::to_string(m_image.size());
        return m_infoScratch.c_str();
    }
    return "";
}

int Host::InfoValueGet(int id) {
    Record("InfoValueGet", Fmt("%d", id));
    auto it = m_infoVal.find(id);
    return it == m_infoVal.end() ? 0 : it->second;
}

int Host::JobTypeGet() {
    Record("JobTypeGet");
    return m_jobType;
}

// ---------------------------------------------------------------- job parameters and the event log

int Host::SFValueGet(const char* name, uint32_t* value) {
    // Building a string from a null pointer is undefined, so null is looked up as an empty name.
    const std::string n = name ? name : "";
    Record("SFValueGet", n);
    m_paramsAsked.push_back(n);
    m_numberNamesAsked.insert(n);
    auto it = m_params.find(n);
    // Leaves *value untouched when the name is not set, so a default the caller put there
    // survives. With a null value pointer the call is a plain test for presence.
    if (it == m_params.end()) return 0;
    if (value != nullptr) *value = it->second;
    return 1;
}

int Host::SFStringGet(const char* name, char** text) {
    const std::string n = name ? name : "";
    Record("SFStringGet", n);
    m_paramsAsked.push_back(n);
    m_textNamesAsked.insert(n);
    auto it = m_strings.find(n);
    if (it == m_strings.end()) return 0;
    // Points into the host's own copy: writing through it changes the parameter, and ClearParam or
    // a new SetStringParam for the name can invalidate it.
    if (text != nullptr) *text = &it->second[0];
    return 1;
}

void Host::EvtLogPost(const char* text) {
    const std::string t = text ? text : "";
    Record("EvtLogPost", t);
    // 85 characters pass and 86 give a fault; the line is still stored in full below.
    if (t.size() > 85) Fault(Fmt("EvtLogPost: line of %zu characters", t.size()));
    m_evtlog.push_back(t);
}

void Host::ErrorRaise(int code, int line, const char* file, const char* message) {
    ErrorRecord e{code, line, file ? file : "", message ? message : ""};
    Record("ErrorRaise", Fmt("%d,%d,%s", code, line, e.file.c_str()));
    // Stored before the throw, so Errors() shows the error even if a caller catches the exception
    // and goes on.
    m_errors.push_back(e);
    throw FlashProgError(e.code, e.line, e.file, e.text);
}

// ---------------------------------------------------------------- sockets and sectors

int Host::SocketFailReport(int dev_op, uint8_t socket_mask, uint32_t address, uint16_t expected) {
    Record("SocketFailReport", Fmt("%d,0x%X,0x%X,0x%X", dev_op, socket_mask, address, expected));
    const SocketFailure f{dev_op, socket_mask, address, expected};
    m_failures.push_back(f);
    // A scripted answer replaces the default entirely: the failure is recorded, but no socket
    // state changes here.
    if (m_failAnswer) return m_failAnswer(f);
    for (int i = 0; i < 4; ++i)
        if (socket_mask & (1u << i)) {
            m_socketState[i] = SOCKET_STATE_DISABLED;
            // A failed socket also leaves the sitting-out set, otherwise it would keep the job
            // alive. With active sockets 0x1 and 0x8 sitting out, a failure of mask 0x1 still
            // answers 1; a later failure of 0x8 answers 0.
            m_sittingOut = static_cast<uint8_t>(m_sittingOut & ~(1u << i));
        }
    // A socket the engine set aside for one block (a bad block of its own)
    // is still in the job.
    return (ActiveMask() | m_sittingOut) != 0 ? 1 : 0;
}

void Host::SocketStateSet(int state, int socket) {
    Record("SocketStateSet", Fmt("%d,%d", state, socket));
    if (socket < 1 || socket > 4) {
        Fault(Fmt("SocketStateSet: socket %d", socket));
        return;
    }
    // Socket numbers run opposite to indexes: socket 1 is index 3, bit 0x8, and socket 4 is index
    // 0, bit 0x1.
    const uint8_t bit = static_cast<uint8_t>(1u << (4 - socket));
    // Looks at the old state, so it must run before the assignment below. Disabling an active
    // socket sets it aside, while one that SocketFailReport has already disabled is not brought
    // back into the job.
    if (state == SOCKET_STATE_DISABLED && m_socketState[4 - socket] == SOCKET_STATE_ACTIVE) m_sittingOut |= bit;
    else m_sittingOut = static_cast<uint8_t>(m_sittingOut & ~bit);
    m_socketState[4 - socket] = state;
}

int Host::SocketStateGet(int socket) {
    Record("SocketStateGet", Fmt("%d", socket));
    if (socket < 1 || socket > 4) {
        Fault(Fmt("SocketStateGet: socket %d", socket));
        return 0;
    }
    return m_socketState[4 - socket];
}

int Host::SectorEnableGet(int sector_op, uint32_t sector) {
    Record("SectorEnableGet", Fmt("%d,%u", sector_op, sector));
    // The operation picks one of two lists and so must be 0 or 1. A bad index is noted as a fault
    // and reads as not selected.
    if (sector_op < 0 || sector_op > 1 || sector >= kSectors) {
        Fault(Fmt("SectorEnableGet: operation %d sector %u", sector_op, sector));
        return 0;
    }
    return m_sectorEnable[sector_op][sector];
}

void Host::SectorEnableSet(int sector_op, uint32_t sector, int on) {
    Record("SectorEnableSet", Fmt("%d,%u,%d", sector_op, sector, on));
    if (sector_op < 0 || sector_op > 1 || sector >= kSectors) {
        Fault(Fmt("SectorEnableSet: operation %d sector %u", sector_op, sector));
        return;
    }
    m_sectorEnable[sector_op][sector] = on ? 1 : 0;
}

void Host::SectorEnableUpdate() { Record("SectorEnableUpdate"); }

DevOpTypes::DEV_OP_E* Host::CurDevOpGet() {
    Record("CurDevOpGet");
    // Hands out the field itself, so a value written through the pointer is what later readers
    // get.
    return &m_curDevOp;
}

// ---------------------------------------------------------------- memory, work space, image

void* Host::MemAlloc(uint32_t bytes) {
    // Counted before the failure test, so refused requests count too. After 2 calls,
    // FailAllocAt(1) stores 3 and the very next request fails.
    ++m_allocCalls;
    Record("MemAlloc", Fmt("%u", bytes));
    if ((m_allocFailAt != 0 && m_allocCalls == m_allocFailAt) || (m_allocFailFrom != 0 && bytes >= m_allocFailFrom))
        return nullptr;
    // Layout for 100 bytes: guard at 0 to 15, the caller's block at 16 to 115, guard at 116 to
    // 131. The caller gets raw + 16, and that address is the key in m_blocks.
    uint8_t* raw = new uint8_t[static_cast<size_t>(bytes) + 2 * kGuardBytes];
    std::memset(raw, kGuardByte, kGuardBytes);
    std::memset(raw + kGuardBytes + bytes, kGuardByte, kGuardBytes);
    void* user = raw + kGuardBytes;
    m_blocks[user] = Block{raw, bytes};
    return user;
}

void Host::MemFree(void* block) {
    Record("MemFree");
    if (block == nullptr) return;
    auto it = m_blocks.find(block);
    // The address is looked up before anything is read or freed, so a foreign pointer leads to a
    // fault and not to a bad delete.
    if (it == m_blocks.end()) {
        Fault("MemFree: not a block of MemAlloc");
        return;
    }
    const Block b = it->second;
    for (uint32_t i = 0; i < kGuardBytes; ++i) {
        if (b.raw[i] != kGuardByte || b.raw[kGuardBytes + b.bytes + i] != kGuardByte) {
            Fault(Fmt("MemFree: guard bytes of a %u-byte block overwritten", b.bytes));
            // One fault per block is enough, however many guard bytes differ.
            break;
        }
    }
    delete[] b.raw;
    m_blocks.erase(it);
}

uint32_t Host::WorkspaceGet(void** buffer) {
    Record("WorkspaceGet");
    // Built on first use and zeroed at that point; later calls return the same buffer with
    // whatever the module left in it.
    if (m_workspace.size() != m_workspaceBytes) m_workspace.assign(m_workspaceBytes, 0);
    if (buffer != nullptr) *buffer = m_workspace.empty() ? nullptr : m_workspace.data();
    return m_workspaceBytes;
}

uint32_t Host::ImageBufGet(uint64_t offset, void** dst, uint32_t bytes) {
    Record("ImageBufGet", Fmt("%llu,%u", static_cast<unsigned long long>(offset), bytes));
    // The caller supplies the buffer in *dst, which is not redirected. An offset at or past the
    // end copies nothing and answers 0.
    if (dst == nullptr || *dst == nullptr || offset >= m_image.size()) return 0;
    const uint64_t left = m_image.size() - offset;
    // Shortens the last piece: with a 1000-byte image, offset 900 and 256 bytes wanted, 100 are
    // copied and returned. The comparison is made in 64 bits before narrowing.
    const uint32_t n = left < bytes ? static_cast<uint32_t>(left) : bytes;
    std::memcpy(*dst, m_image.data() + offset, n);
    return n;
}

int Host::MassStorageCtl(int cmd, uint64_t* stream, uint64_t* position, uint64_t* extra) {
    Record("MassStorageCtl", Fmt("%d,%llu,%llu,%llu", cmd, stream ? static_cast<unsigned long long>(*stream) : 0ull,
                                 position ? static_cast<unsigned long long>(*position) : 0ull,
                                 extra ? static_cast<unsigned long long>(*extra) : 0ull));
    return 0;  // no mass storage on this host; the simulated programmer's host answers
}

// ---------------------------------------------------------------- the link

TolvAlgorithm* ModuleLink::Connect(FlashProgAPI* api, ose::OSTIME timeout_ms) {
    union SIGNAL* sig = ose::alloc(sizeof(LinkProgApiSig), LINK_SIG_PROG_API);
    sig->prog_api.api = api;
    ose::send(&sig, m_module);
    // The first entry is the number of signal numbers that follow, so the wait accepts this signal
    // and leaves others queued.
    static const ose::SIGSELECT sel[] = {1, LINK_SIG_PROG_API};
    union SIGNAL* reply = ose::receive_w_tmo(timeout_ms, sel);
    if (reply == nullptr) return nullptr;
    // The size is checked before the field is read, so a reply too short for the pointer gives
    // nullptr, like a time-out. The pointer is copied out before the buffer is freed.
    TolvAlgorithm* alg = ose::sigsize(&reply) >= sizeof(LinkAlgorithmSig) ? reply->algorithm.algorithm : nullptr;
    ose::free_buf(&reply);
    return alg;
}

bool ModuleLink::Destruct(ose::OSTIME timeout_ms) {
    union SIGNAL* sig = ose::alloc(sizeof(LinkDestructSig), LINK_SIG_DESTRUCT);
    ose::send(&sig, m_module);
    static const ose::SIGSELECT sel[] = {1, LINK_SIG_DESTRUCT};
    union SIGNAL* reply = ose::receive_w_tmo(timeout_ms, sel);
    if (reply == nullptr) return false;
    ose::free_buf(&reply);
    return true;
}

void ModuleLink::SendRaw(ose::SIGSELECT signo, ose::OSBUFSIZE size) {
    union SIGNAL* sig = ose::alloc(size, signo);
    ose::send(&sig, m_module);
}

bool ModuleLink::Receive(ose::SIGSELECT* signo, ose::OSBUFSIZE* size, ose::OSTIME timeout_ms) {
    // A count of 0 selects whatever signal comes next.
    static const ose::SIGSELECT any[] = {0};
    union SIGNAL* sig = ose::receive_w_tmo(timeout_ms, any);
    if (sig == nullptr) return false;
    if (signo != nullptr) *signo = sig->sig_no;
    if (size != nullptr) *size = ose::sigsize(&sig);
    ose::free_buf(&sig);
    return true;
}

}  // namespace host
