/*
 * Simulates a NAND flash chip at the level of its bus cycles. Command, address and data cycles
 * drive a state machine: kChains says which command is legal in which state, kAddrRules how many
 * address cycles follow, and the confirm commands move data between the page register and the
 * stored pages. A wrong cycle is recorded as a protocol error and the simulation goes on. A page
 * is erased, held in the page store or still in the loaded file, and m_slot tells which. Programs
 * and SetPage call KnowBlock first, so that the program rules take account of what the file held.
 */
#include "programmer/sim/nand_chip.h"

#include "programmer/sim/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

using State = NandChip::State;

// What a command does to the chain.
enum class Action : uint8_t {
    kStartRead,
    kConfirmRead,
    kStartAddress,  // a command that only opens address cycles (05, 85)
    kConfirmRandomOut,
    kStartProgram,
    kConfirmProgram,
    kStartErase,
    kConfirmErase,
    kStatus,
    kStartId,
    kReset,
    kOtpEntry,
};

// Every legal command of every chain: in state `from` (kAny: any state) the
// command leads to state `to` (kAny: the state stays).
constexpr State kAny = State::kCount;
struct Chain {
    State from;
    uint8_t cmd;
    State to;
    Action action;
};
// An erase, for example, runs through both tables: kErase leads to kEraseAddr, three row cycles
// lead to kEraseConfirm by kAddrRules, and in that state alone kEraseConfirm is accepted and
// returns the chip to kIdle.
constexpr Chain kChains[] = {
    {kAny, nand_cmd::kRead, State::kReadAddr, Action::kStartRead},
    {State::kReadConfirm, nand_cmd::kReadConfirm, State::kDataOut, Action::kConfirmRead},
    {State::kDataOut, nand_cmd::kRandomOut, State::kRndOutAddr, Action::kStartAddress},
    {State::kRndOutConfirm, nand_cmd::kRandomOutConfirm, State::kDataOut, Action::kConfirmRandomOut},
    {kAny, nand_cmd::kProgram, State::kProgAddr, Action::kStartProgram},
    {State::kProgData, nand_cmd::kRandomIn, State::kRndInAddr, Action::kStartAddress},
    {State::kProgData, nand_cmd::kProgramConfirm, State::kIdle, Action::kConfirmProgram},
    {kAny, nand_cmd::kErase, State::kEraseAddr, Action::kStartErase},
    {State::kEraseConfirm, nand_cmd::kEraseConfirm, State::kIdle, Action::kConfirmErase},
    {kAny, nand_cmd::kStatus, kAny, Action::kStatus},
    {kAny, nand_cmd::kReadId, State::kIdAddr, Action::kStartId},
    {kAny, nand_cmd::kReset, State::kIdle, Action::kReset},
    {kAny, nand_cmd::kOtpEntry, State::kIdle, Action::kOtpEntry},
};

// Address cycles each state takes, and the state that follows the last.
struct AddrRule {
    uint8_t cycles;  // 0: no address expected
    uint8_t kind;    // 0 column + row, 1 column only, 2 row only, 3 ID address
    State next;
};
// Indexed by the value of State, so the rows must stay in the order of its enumerators. A state
// with 0 cycles makes AddressImpl report any address cycle as unexpected.
constexpr AddrRule kAddrRules[static_cast<size_t>(State::kCount)] = {
    /* kIdle         */ {0, 0, State::kIdle},
    /* kReadAddr     */ {5, 0, State::kReadConfirm},
    /* kReadConfirm  */ {0, 0, State::kReadConfirm},
    /* kDataOut      */ {0, 0, State::kDataOut},
    /* kRndOutAddr   */ {2, 1, State::kRndOutConfirm},
    /* kRndOutConfirm*/ {0, 0, State::kRndOutConfirm},
    /* kProgAddr     */ {5, 0, State::kProgData},
    /* kProgData     */ {0, 0, State::kProgData},
    /* kRndInAddr    */ {2, 1, State::kProgData},
    /* kEraseAddr    */ {3, 2, State::kEraseConfirm},
    /* kEraseConfirm */ {0, 0, State::kEraseConfirm},
    /* kIdAddr       */ {1, 3, State::kIdOut},
    /* kIdOut        */ {0, 0, State::kIdOut},
};

// Tells a command that came in the wrong state from one that no chain has; CommandImpl records
// them as different errors.
bool KnownCommand(uint8_t c) {
    for (const Chain& ch : kChains)
        if (ch.cmd == c) return true;
    return false;
}

// The states in which a program or erase has been opened but not confirmed. Leaving one of them by
// a new chain is recorded as an abandoned chain.
bool InWriteChain(State s) {
    return s == State::kProgAddr || s == State::kProgData || s == State::kRndInAddr || s == State::kEraseAddr ||
           s == State::kEraseConfirm;
}

// One shared page of 0xFF, built at the first call. It serves as the pattern for recognising
// erased pages and as the source when an erased page is copied.
const uint8_t* ErasedPage() {
    static const std::array<uint8_t, kPageBytes> ff = [] {
        std::array<uint8_t, kPageBytes> a;
        a.fill(0xFF);
        return a;
    }();
    return ff.data();
}

}  // namespace

const char* ProtocolErrorName(ProtocolError e) {
    switch (e) {
    case ProtocolError::kUnknownCommand: return "unknown command";
    case ProtocolError::kUnexpectedCommand: return "command out of its chain";
    case ProtocolError::kCleAleBoth: return "CLE and ALE both high";
    case ProtocolError::kUnexpectedAddress: return "unexpected address cycle";
    case ProtocolError::kUnexpectedDataIn: return "unexpected data input";
    case ProtocolError::kUnexpectedDataOut: return "unexpected data output";
    case ProtocolError::kCommandWhileBusy: return "command while busy";
    case ProtocolError::kCycleWhileBusy: return "bus cycle while busy";
    case ProtocolError::kColumnRange: return "column beyond 2111";
    case ProtocolError::kRowRange: return "row beyond the device";
    case ProtocolError::kPartialProgramLimit: return "more than 4 partial programs of a page";
    case ProtocolError::kOutOfOrderProgram: return "page programmed out of order in its block";
    case ProtocolError::kAbandonedChain: return "program or erase left without its confirm";
    case ProtocolError::kIdAddress: return "read ID address other than 0x00";
    case ProtocolError::kCount: break;
    }
    return "?";
}

// Counts one attempt at a place that carries a fault and calls take for each fault already active
// there. Faults on the same place share one counter, which rises once per call: with from = 3, the
// first two calls count attempts, and the third and later ones also count a hit. A place without a
// fault gets no counter, so its attempts read as 0.
template <class Take>
bool NandChip::FaultAt(FaultSite site, uint32_t where, Take&& take) {
    if (m_site_faults.empty()) return false;
    SiteCount* count = nullptr;
    bool hit = false;
    for (const SiteFault& f : m_site_faults) {
        if (f.site != site || f.where != where) continue;
        if (!count) {
            count = &m_fault_counts[FaultKey(site, where)];
            ++count->attempts;
        }
        if (count->attempts >= f.from) {
            take(f);
            hit = true;
        }
    }
    if (hit) ++count->hits;
    return hit;
}

bool NandChip::FaultAt(FaultSite site, uint32_t where) {
    return FaultAt(site, where, [](const SiteFault&) {});
}

// A new chip is wholly erased with no file behind it, so each block starts as known. Without a
// clock from the caller it keeps its own time in m_own_clock.
NandChip::NandChip(SimClock* clock, uint32_t blocks)
    : m_clock(clock ? clock : &m_own_clock),
      m_blocks(blocks),
      m_slot(uint64_t{blocks} * kPagesPerBlock, kErasedSlot),
      m_changed(uint64_t{blocks} * kPagesPerBlock, 0),
      m_block_known(blocks, 1),
      m_partial_programs(uint64_t{blocks} * kPagesPerBlock, 0),
      m_highest_page(blocks, -1),
      m_factory_bad(blocks, 0) {
    m_register.fill(0xFF);
}

NandChip::~NandChip() {
    if (m_fd >= 0) ::close(m_fd);
}

// Hands out a freed slot first, else the next new one, adding a slab whenever m_next reaches a
// multiple of kSlabPages. The slot's bytes are whatever was there before, so the caller must fill
// the whole page.
uint32_t NandChip::PageStore::Alloc() {
    if (!m_free.empty()) {
        const uint32_t slot = m_free.back();
        m_free.pop_back();
        return slot;
    }
    if (m_next % kSlabPages == 0) m_slabs.emplace_back(new uint8_t[size_t{kSlabPages} * kPageBytes]);
    return m_next++;
}

// Every slot number handed out so far becomes invalid, so the caller must reset m_slot as well, as
// EraseAll and Load do.
void NandChip::PageStore::Clear() {
    m_slabs.clear();
    m_free.clear();
    m_next = 0;
}

// Collects short reads until all pages are there. On an error or an early end of the file the rest
// reads as 0xFF, and the first such message is kept in m_file_error; later ones do not replace it.
void NandChip::ReadFilePage(uint32_t row, uint8_t* dst, uint32_t pages) const {
    const off_t at = static_cast<off_t>(uint64_t{row} * kPageBytes);
    const size_t bytes = size_t{pages} * kPageBytes;
    size_t done = 0;
    while (done < bytes) {
        const ssize_t r = ::pread(m_fd, dst + done, bytes - done, at + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (m_file_error.empty())
                m_file_error =
                    "read failed: " + m_file + ": " + (r == 0 ? "the file became shorter" : std::strerror(errno));
            std::memset(dst + done, 0xFF, bytes - done);
            return;
        }
        done += static_cast<size_t>(r);
    }
}

// Brings a page that is still in the file into the store. A page of only 0xFF gives its slot back
// and becomes kErasedSlot, so erased pages take no memory. A page that was resolved before is left
// alone, which keeps changes made since.
void NandChip::Resolve(uint32_t row) const {
    if (m_slot[row] != kInFileSlot) return;
    m_slot[row] = kErasedSlot;
    const uint32_t slot = m_store.Alloc();
    uint8_t* p = m_store.At(slot);
    ReadFilePage(row, p);
    if (std::memcmp(p, ErasedPage(), kPageBytes) == 0) m_store.Free(slot);
    else m_slot[row] = slot;
}

void NandChip::ResolveMarkPages(uint32_t block) const {
    const uint32_t first = block * kPagesPerBlock;
    // If either page has left the file state, it may hold newer content in memory. Reading both
    // again would overwrite that, so each is resolved on its own.
    if (m_slot[first] != kInFileSlot || m_slot[first + 1] != kInFileSlot) {
        Resolve(first);
        Resolve(first + 1);
        return;
    }
    // Both in one read.
    uint8_t both[2 * kPageBytes];
    ReadFilePage(first, both, 2);
    for (uint32_t i = 0; i < 2; ++i) {
        const uint8_t* src = both + i * kPageBytes;
        m_slot[first + i] = kErasedSlot;
        if (std::memcmp(src, ErasedPage(), kPageBytes) == 0) continue;
        m_slot[first + i] = m_store.Alloc();
        std::memcpy(m_store.At(m_slot[first + i]), src, kPageBytes);
    }
}

// Derives a block's program-rule state from its content in the file, once, before the block is
// changed. Each page that is not erased counts as programmed once, and the last of them becomes
// the highest page: with data in pages 0 and 5, both counts are 1 and the highest page is 5.
void NandChip::KnowBlock(uint32_t block) {
    if (m_block_known[block]) return;
    m_block_known[block] = 1;
    const uint32_t first = block * kPagesPerBlock;
    for (uint32_t r = first; r < first + kPagesPerBlock; ++r) {
        Resolve(r);
        if (m_slot[r] == kErasedSlot) continue;
        m_partial_programs[r] = 1;
        m_highest_page[block] = static_cast<int8_t>(r - first);
    }
    // A file carries no history: a block whose mark byte (column 2048 of
    // page 0 or 1) is not 0xFF is taken as factory-bad.
    NoteFactoryMark(block);
}

// A page still in the file is dropped without reading it, since its slot value is not below
// kInFileSlot. Afterwards the row no longer refers to the file.
void NandChip::FreePage(uint32_t row) {
    if (m_slot[row] < kInFileSlot) m_store.Free(m_slot[row]);
    m_slot[row] = kErasedSlot;
}

// Null for a row past the end. Unlike CopyPage, this keeps any page it reads from the file in the
// store, unless the page is erased.
const uint8_t* NandChip::Page(uint32_t row) const {
    if (row >= m_slot.size()) return nullptr;
    Resolve(row);
    return StoredPage(row);
}

bool NandChip::FactoryBad(uint32_t block) const {
    if (block >= m_blocks) return false;
    // A known block answers from its flag, which ConfirmErase clears. For any other block the mark
    // bytes are looked at without making the block known.
    if (m_block_known[block]) return m_factory_bad[block] != 0;
    // The same rule as a block taken from the file, on its two mark bytes.
    uint8_t buf[kPageBytes];
    for (uint32_t page = 0; page < 2; ++page) {
        CopyPage(block * kPagesPerBlock + page, buf);
        if (buf[kPageMainBytes] != 0xFF) return true;
    }
    return false;
}

// Switching on and switching off both drop the volatile state: chain, busy operation, status, OTP
// mode and register. Stored pages, OTP pages, counters and injected faults stay.
void NandChip::SetPower(bool on) {
    m_powered = on;
    m_otp_mode = false;
    m_resume_pending = false;
    m_state = State::kIdle;
    m_status_mode = false;
    m_busy = false;
    m_busy_op = Op::kNone;
    m_fail = false;
    m_addr_count = 0;
    m_register.fill(0xFF);
    UpdateFast();
}

// The counter takes every error, while the event list stops growing at kMaxEvents. ErrorCount can
// therefore be larger than the number of events.
void NandChip::Record(ProtocolError e, uint8_t value) {
    ++m_error_counts[static_cast<size_t>(e)];
    if (m_events.size() < kMaxEvents) m_events.push_back({e, value, m_addr_row, m_column, m_stats.cycles});
}

uint64_t NandChip::ErrorCount() const {
    uint64_t n = 0;
    for (uint64_t c : m_error_counts) n += c;
    return n;
}

void NandChip::ClearErrors() {
    m_events.clear();
    m_error_counts.fill(0);
}

uint8_t NandChip::Status() const {
    uint8_t s = 0;
    if (m_wp_high) s |= kStatusNotProtected;
    if (!m_busy) s |= kStatusReady;
    if (m_fail) s |= kStatusFail;
    return s;
}

// Makes the chip busy for op. The end of the busy phase is decided by the number of status polls,
// not by the clock; the operation's time is added to the clock when it finishes. With 0 polls it
// finishes at once, unless m_never_ready holds the chip busy.
void NandChip::StartBusy(Op op) {
    uint32_t polls = 0;
    uint64_t t = 0;
    switch (op) {
    case Op::kRead:
        polls = m_timing.read_polls;
        t = m_timing.read_ns;
        break;
    case Op::kProgram:
        polls = m_timing.program_polls;
        t = m_timing.program_ns;
        break;
    case Op::kErase:
        polls = m_timing.erase_polls;
        t = m_timing.erase_ns;
        break;
    case Op::kReset:
        polls = m_timing.reset_polls;
        t = m_timing.reset_ns;
        break;
    case Op::kNone: return;
    }
    m_busy = true;
    m_busy_op = op;
    m_busy_polls = polls;
    m_busy_until = m_clock->ns + t;
    if (polls == 0 && !m_never_ready) FinishBusy();
}

// m_busy_until was fixed when the operation started, so time that passed on the clock during the
// polls counts towards the operation and is not added on top.
void NandChip::FinishBusy() {
    m_busy = false;
    m_busy_op = Op::kNone;
    m_clock->AdvanceTo(m_busy_until);
}

// The CLE and ALE levels decide what the byte is: command, address, or data when both are low. A
// chip without power or not selected ignores the cycle and does not count it.
void NandChip::WriteSlow(uint8_t v) {
    if (!m_powered || !m_ce_low) return;
    if (m_cle) {
        if (m_ale) {
            ++m_stats.cycles;
            Record(ProtocolError::kCleAleBoth, v);
            return;
        }
        Command(v);
    } else if (m_ale) {
        Address(v);
    } else {
        DataIn(v);
    }
}

uint8_t NandChip::ReadSlow() {
    if (!m_powered || !m_ce_low) return 0xFF;
    return DataOut();
}

// CommandImpl returns early in several places; the wrapper makes UpdateFast run after all of them.
// Address, DataIn and DataOut are built the same way.
void NandChip::Command(uint8_t c) {
    CommandImpl(c);
    UpdateFast();
}

void NandChip::CommandImpl(uint8_t c) {
    ++m_stats.cycles;
    // A busy chip takes the status command and reset. Status returns here before the chain table,
    // so the chain's state is kept; any other command is recorded and dropped.
    if (m_busy) {
        if (c == nand_cmd::kStatus) {
            m_status_mode = true;
            return;
        }
        if (c != nand_cmd::kReset) {
            Record(ProtocolError::kCommandWhileBusy, c);
            return;
        }
    }
    // 0x00 after a status command returns to the data output of a read when
    // data reads follow; address cycles instead make it a new page read.
    m_resume_pending = false;
    // The state stays kDataOut and m_column is untouched, so after read, status polls and 0x00 the
    // data continues from the same column.
    if (c == nand_cmd::kRead && m_status_mode && m_state == State::kDataOut) {
        m_status_mode = false;
        m_resume_pending = true;
        return;
    }
    const Chain* hit = nullptr;
    for (const Chain& ch : kChains) {
        if (ch.cmd == c && (ch.from == kAny || ch.from == m_state)) {
            hit = &ch;
            break;
        }
    }
    // A refused command returns before the state changes, so the chain it interrupted can still go
    // on.
    if (!hit) {
        Record(KnownCommand(c) ? ProtocolError::kUnexpectedCommand : ProtocolError::kUnknownCommand, c);
        return;
    }
    if (hit->action != Action::kStatus) m_status_mode = false;
    // A new chain over an unconfirmed program or erase loses it.
    if (hit->from == kAny && hit->action != Action::kStatus && hit->action != Action::kReset && InWriteChain(m_state))
        Record(ProtocolError::kAbandonedChain, c);
    if (hit->to != kAny) m_state = hit->to;
    m_addr_count = 0;
    switch (hit->action) {
    case Action::kStartRead:
    case Action::kStartErase:
    case Action::kStartId:
    case Action::kStartAddress: break;
    // Bytes the host does not load stay 0xFF, and a program leaves the cells under them unchanged.
    case Action::kStartProgram: m_register.fill(0xFF); break;
    case Action::kConfirmRead: ConfirmRead(); break;
    case Action::kConfirmRandomOut: m_column = m_addr_column; break;
    case Action::kConfirmProgram: ConfirmProgram(); break;
    case Action::kConfirmErase: ConfirmErase(); break;
    case Action::kStatus: m_status_mode = true; break;
    case Action::kReset: DoReset(); break;
    case Action::kOtpEntry: m_otp_mode = true; break;
    }
}

void NandChip::Address(uint8_t a) {
    AddressImpl(a);
    UpdateFast();
}

// Takes one address byte, low byte first. The five cycles 0x00, 0x08, 0x45, 0x01, 0x00 give column
// 0x0800 = 2048 and row 0x145 = 325, which is page 5 of block 5. The state changes with the last
// cycle, and until then the matching confirm command is refused.
void NandChip::AddressImpl(uint8_t a) {
    ++m_stats.cycles;
    if (m_busy) {
        Record(ProtocolError::kCycleWhileBusy, a);
        return;
    }
    m_status_mode = false;
    // The 0x00 before this cycle was held back as a possible return to data output. An address
    // cycle shows it was a new page read, so the chain starts here and this byte becomes its first
    // cycle.
    if (m_resume_pending) {
        m_resume_pending = false;
        m_state = State::kReadAddr;
        m_addr_count = 0;
    }
    const AddrRule& rule = kAddrRules[static_cast<size_t>(m_state)];
    if (m_addr_count >= rule.cycles) {
        Record(ProtocolError::kUnexpectedAddress, a);
        return;
    }
    const uint32_t i = m_addr_count++;
    switch (rule.kind) {
    case 0:  // column low, column high, row low, row middle, row high
        if (i == 0) m_addr_column = a;
        else if (i == 1) m_addr_column |= uint32_t{a} << 8;
        else if (i == 2) m_addr_row = a;
        else m_addr_row |= uint32_t{a} << (8 * (i - 2));
        break;
    case 1:  // column only
        if (i == 0) m_addr_column = a;
        else m_addr_column |= uint32_t{a} << 8;
        break;
    case 2:  // row only
        if (i == 0) m_addr_row = a;
        else m_addr_row |= uint32_t{a} << (8 * i);
        break;
    case 3:  // read ID
        if (a != 0x00) Record(ProtocolError::kIdAddress, a);
        break;
    }
    if (m_addr_count < rule.cycles) return;
    // The last cycle of the address.
    if (rule.kind <= 1 && m_addr_column >= kPageBytes) Record(ProtocolError::kColumnRange, a);
    // A column past the page is taken over as it is; the data cycles that use it are then recorded
    // one by one as out of range.
    if (rule.kind == 0 || rule.kind == 1) m_column = m_addr_column;
    if (rule.kind == 3) m_id_index = 0;
    m_state = rule.next;
}

void NandChip::DataIn(uint8_t v) {
    DataInImpl(v);
    UpdateFast();
}

void NandChip::DataInImpl(uint8_t v) {
    ++m_stats.cycles;
    m_resume_pending = false;
    if (m_busy) {
        Record(ProtocolError::kCycleWhileBusy, v);
        return;
    }
    m_status_mode = false;
    if (m_state != State::kProgData) {
        Record(ProtocolError::kUnexpectedDataIn, v);
        return;
    }
    // A byte past the register is dropped, but the column still moves on, so each surplus byte is
    // recorded with its own column.
    if (m_column >= kPageBytes) {
        Record(ProtocolError::kColumnRange, v);
        ++m_column;
        return;
    }
    m_register[m_column++] = v;
}

uint8_t NandChip::DataOut() {
    const uint8_t v = DataOutImpl();
    UpdateFast();
    return v;
}

// In status mode each read is a poll and returns the status byte. With a count of 2, the first two
// polls lower the count and answer busy, and the third finds 0, finishes the operation and answers
// ready.
uint8_t NandChip::DataOutImpl() {
    ++m_stats.cycles;
    m_resume_pending = false;
    if (m_status_mode) {
        ++m_stats.status_polls;
        if (m_busy && !m_never_ready) {
            if (m_busy_polls == 0) FinishBusy();
            else --m_busy_polls;
        }
        return Status();
    }
    if (m_busy) {
        Record(ProtocolError::kCycleWhileBusy, 0xFF);
        return 0xFF;
    }
    if (m_state == State::kDataOut) {
        if (m_column >= kPageBytes) {
            Record(ProtocolError::kColumnRange, 0xFF);
            ++m_column;
            return 0xFF;
        }
        return m_register[m_column++];
    }
    // The ID bytes repeat from the first one when the host reads on past the last.
    if (m_state == State::kIdOut) return m_id[m_id_index++ % m_id.size()];
    Record(ProtocolError::kUnexpectedDataOut, 0xFF);
    return 0xFF;
}

// Loads n bytes in one copy with the same result as n single cycles. Whenever a byte could cause
// an error, that is when busy, in another state or past the page end, it falls back to DataIn, so
// that the errors are recorded byte by byte.
void NandChip::DataInBulk(const uint8_t* src, uint32_t n) {
    if (!m_powered || !m_ce_low || n == 0) return;
    if (m_busy || m_state != State::kProgData || m_column + n > kPageBytes) {
        for (uint32_t i = 0; i < n; ++i) DataIn(src[i]);
        return;
    }
    m_stats.cycles += n;
    m_status_mode = false;
    std::memcpy(m_register.data() + m_column, src, n);
    m_column += n;
    UpdateFast();
}

void NandChip::DataOutBulk(uint8_t* dst, uint32_t n) {
    if (!m_powered || !m_ce_low) {
        std::memset(dst, 0xFF, n);
        return;
    }
    // Status reads also go one by one, because each of them is a poll that can end the busy phase.
    if (m_busy || m_status_mode || m_state != State::kDataOut || m_column + n > kPageBytes) {
        for (uint32_t i = 0; i < n; ++i) dst[i] = DataOut();
        return;
    }
    m_stats.cycles += n;
    std::memcpy(dst, m_register.data() + m_column, n);
    m_column += n;
}

// Fills the register at once, although the chip then reports busy for the configured polls. The
// stored page is not touched, so leftover register content from an earlier program is simply
// replaced.
void NandChip::ConfirmRead() {
    if (m_otp_mode) {
        CopyOtpPage(m_addr_row, m_register.data());
        m_column = m_addr_column;
        StartBusy(Op::kRead);
        // An OTP operation does not wait for status polls: it ends here, with its time added to
        // the clock.
        if (m_busy && !m_never_ready) FinishBusy();
        return;
    }
    ++m_stats.page_reads;
    const uint32_t row = m_addr_row;
    if (row >= Pages()) {
        Record(ProtocolError::kRowRange, nand_cmd::kReadConfirm);
        m_register.fill(0xFF);
    } else {
        CopyPage(row, m_register.data());
        // The flips go into the register copy alone. The stored page stays intact, so each read
        // shows the same flipped bits instead of flipping them back.
        FaultAt(FaultSite::kFlip, row, [this](const SiteFault& f) { m_register[f.column] ^= f.mask; });
    }
    m_column = m_addr_column;
    StartBusy(Op::kRead);
}

// Gives a writable copy of the page and marks the row as changed, so it is meant for a caller
// about to write. An erased page first gets a slot filled with 0xFF, because a reused slot still
// holds old bytes.
uint8_t* NandChip::MutablePage(uint32_t row) {
    Resolve(row);
    m_changed[row] = 1;
    if (m_slot[row] == kErasedSlot) {
        m_slot[row] = m_store.Alloc();
        std::memset(m_store.At(m_slot[row]), 0xFF, kPageBytes);
    }
    return m_store.At(m_slot[row]);
}

void NandChip::ConfirmProgram() {
    if (!m_wp_high) return;  // write protected: nothing happens
    if (m_otp_mode) {
        // OTP pages live in their own map and are created erased at their first program. They
        // follow the same 1 to 0 rule, but skip the statistics, the program rules and the injected
        // faults.
        auto it = m_otp.find(m_addr_row);
        if (it == m_otp.end()) {
            it = m_otp.emplace(m_addr_row, std::array<uint8_t, kPageBytes>{}).first;
            it->second.fill(0xFF);
        }
        for (uint32_t i = 0; i < kPageBytes; ++i) it->second[i] &= m_register[i];
        m_fail = false;
        StartBusy(Op::kProgram);
        if (m_busy && !m_never_ready) FinishBusy();
        return;
    }
    ++m_stats.programs;
    const uint32_t row = m_addr_row;
    if (row >= Pages()) {
        Record(ProtocolError::kRowRange, nand_cmd::kProgramConfirm);
        m_fail = true;
        StartBusy(Op::kProgram);
        return;
    }
    const uint32_t block = row / kPagesPerBlock;
    const int page = static_cast<int>(row % kPagesPerBlock);
    // Must come before the counters below: for a block still in the file they are 0 and -1 until
    // its content has been looked at.
    KnowBlock(block);
    // The limit is recorded, not enforced: the fifth program of a page since its last erase still
    // changes the cells. Factory-bad blocks are exempt from this rule and the next.
    if (++m_partial_programs[row] > kMaxPartialPrograms && !m_factory_bad[block])
        Record(ProtocolError::kPartialProgramLimit, nand_cmd::kProgramConfirm);
    // Programming the highest page again is a partial program and in order; with highest page 5,
    // page 4 is recorded and page 5 is not.
    if (m_highest_page[block] > page && !m_factory_bad[block])
        Record(ProtocolError::kOutOfOrderProgram, nand_cmd::kProgramConfirm);
    if (page > m_highest_page[block]) m_highest_page[block] = static_cast<int8_t>(page);

    // Both sites count the attempt.
    const bool block_fault = FaultAt(FaultSite::kProgramBlock, block);
    // Called separately from the block check, since a || of the two calls would skip this one
    // whenever the block fault hits.
    const bool page_fault = FaultAt(FaultSite::kProgramPage, row);
    if (block_fault || page_fault) {
        ++m_stats.program_failures;
        m_fail = true;
    } else {
        m_fail = false;
        // Only bits that are 0 in the data change: 1 -> 0.
        bool all_ff = true;
        // Looks for any 0 bit, 8 bytes at a time; the page's 2112 bytes divide evenly into 264
        // words. A register of only 0xFF changes nothing, so an erased page gets no slot and the
        // row is not marked as changed.
        for (uint32_t i = 0; i < kPageBytes; i += 8) {
            uint64_t w;
            std::memcpy(&w, m_register.data() + i, 8);
            if (w != ~uint64_t{0}) {
                all_ff = false;
                break;
            }
        }
        if (!all_ff) {
            // 0xFF & x is x, so an erased page can take the register as it is, without being
            // filled and combined first.
            if (m_slot[row] == kErasedSlot) {
                m_slot[row] = m_store.Alloc();
                std::memcpy(m_store.At(m_slot[row]), m_register.data(), kPageBytes);
                m_changed[row] = 1;
            } else {
                uint8_t* p = MutablePage(row);
                // A 0 bit cannot go back to 1 without an erase: a cell byte of 0xF0 programmed
                // with 0x3C becomes 0x30.
                for (uint32_t i = 0; i < kPageBytes; ++i) p[i] &= m_register[i];
            }
        }
    }
    StartBusy(Op::kProgram);
}

void NandChip::ConfirmErase() {
    if (!m_wp_high) return;
    ++m_stats.erases;
    const uint32_t row = m_addr_row;
    if (row >= Pages()) {
        Record(ProtocolError::kRowRange, nand_cmd::kEraseConfirm);
        m_fail = true;
        StartBusy(Op::kErase);
        return;
    }
    // The page part of the row has no effect: row 325 gives block 5, and rows 320 to 383 are
    // erased. An erase that hits a fault leaves all of them as they were.
    const uint32_t block = row / kPagesPerBlock;
    if (FaultAt(FaultSite::kErase, block)) {
        ++m_stats.erase_failures;
        m_fail = true;
    } else {
        m_fail = false;
        const uint32_t first = block * kPagesPerBlock;
        for (uint32_t r = first; r < first + kPagesPerBlock; ++r) {
            FreePage(r);
            m_changed[r] = 1;
            m_partial_programs[r] = 0;
        }
        // No page of the block refers to the file any more, so its state is complete without
        // reading it. Erasing also removes the mark bytes, hence the cleared bad flag.
        m_block_known[block] = 1;
        m_highest_page[block] = -1;
        m_factory_bad[block] = 0;
    }
    StartBusy(Op::kErase);
}

// Ends whatever was running, then starts the reset's own busy phase. Program and erase change the
// cells at their confirm, so a reset during their busy phase does not undo them.
void NandChip::DoReset() {
    ++m_stats.resets;
    m_otp_mode = false;
    m_state = State::kIdle;
    m_status_mode = false;
    m_fail = false;
    m_busy = false;
    m_busy_op = Op::kNone;
    StartBusy(Op::kReset);
}

void NandChip::CopyPage(uint32_t row, uint8_t* dst) const {
    if (row < m_slot.size() && m_slot[row] == kInFileSlot) {
        // Pages 0 and 1 carry a block's bad-block mark and are read by every
        // scan: they are kept once read (2 of every 64 pages at most). Any
        // other page is read for this copy only.
        if (row % kPagesPerBlock >= 2) {
            ReadFilePage(row, dst);
            return;
        }
        ResolveMarkPages(row / kPagesPerBlock);
    }
    // Here the row is erased, in the store or past the end of the device; the first and last both
    // read as 0xFF.
    const uint8_t* p = row < m_slot.size() ? StoredPage(row) : nullptr;
    std::memcpy(dst, p ? p : ErasedPage(), kPageBytes);
}

// Puts content straight into a page, past the bus protocol, the fault sites and the 1 to 0 rule.
// The block's rule state follows, so a later program counts on top of it.
void NandChip::SetPage(uint32_t row, const uint8_t* src) {
    if (row >= m_slot.size()) return;
    const uint32_t block = row / kPagesPerBlock;
    const int page = static_cast<int>(row % kPagesPerBlock);
    KnowBlock(block);
    if (std::memcmp(src, ErasedPage(), kPageBytes) == 0) {
        // Content of only 0xFF is kept as an erased page. The block's highest page is not lowered
        // by this.
        FreePage(row);
        m_changed[row] = 1;
        m_partial_programs[row] = 0;
        return;
    }
    std::memcpy(MutablePage(row), src, kPageBytes);
    if (m_partial_programs[row] == 0) m_partial_programs[row] = 1;
    if (page > m_highest_page[block]) m_highest_page[block] = static_cast<int8_t>(page);
}

void NandChip::CopyOtpPage(uint32_t row, uint8_t* dst) const {
    const auto it = m_otp.find(row);
    if (it == m_otp.end()) std::memset(dst, 0xFF, kPageBytes);
    else std::memcpy(dst, it->second.data(), kPageBytes);
}

// The row's entry is created if it does not exist, and all its bytes are then overwritten, so
// earlier programs leave no trace.
void NandChip::SetOtpPage(uint32_t row, const uint8_t* src) {
    auto& p = m_otp[row];
    std::memcpy(p.data(), src, kPageBytes);
}

// Clears the slots and the store together, since slot numbers mean nothing after Clear. Every row
// is marked as changed, while OTP pages and injected faults remain.
void NandChip::EraseAll() {
    std::fill(m_slot.begin(), m_slot.end(), kErasedSlot);
    m_store.Clear();
    std::fill(m_changed.begin(), m_changed.end(), 1);
    std::fill(m_block_known.begin(), m_block_known.end(), 1);
    std::fill(m_partial_programs.begin(), m_partial_programs.end(), 0);
    std::fill(m_highest_page.begin(), m_highest_page.end(), -1);
    std::fill(m_factory_bad.begin(), m_factory_bad.end(), 0);
}

// Writes the mark over the block's present content, which is kept otherwise. kByte0 marks page 0
// alone, the other marks go to pages 0 and 1. Since the mark is stored in the pages, KnowBlock
// finds it again after a save and load.
void NandChip::MarkFactoryBad(uint32_t block, BadMark mark) {
    if (block >= m_blocks) return;
    KnowBlock(block);
    for (uint32_t page = 0; page < 2; ++page) {
        if (mark == BadMark::kByte0 && page == 1) break;
        const uint32_t row = block * kPagesPerBlock + page;
        uint8_t buf[kPageBytes];
        CopyPage(row, buf);
        if (mark == BadMark::kFullSpare) std::memset(buf + kPageMainBytes, 0x00, kPageSpareBytes);
        else buf[kPageMainBytes] = 0x00;
        SetPage(row, buf);
    }
    m_factory_bad[block] = 1;
}

// Looks at stored pages without reading the file, so the two mark pages must be resolved before,
// as KnowBlock does. It sets the flag but does not clear it.
void NandChip::NoteFactoryMark(uint32_t block) {
    for (uint32_t page = 0; page < 2; ++page) {
        const uint8_t* p = StoredPage(block * kPagesPerBlock + page);
        if (p && p[kPageMainBytes] != 0xFF) m_factory_bad[block] = 1;
    }
}

// Resolves every row, so on a freshly loaded chip this reads the whole file and keeps all
// programmed pages in memory.
uint32_t NandChip::ProgrammedPages() const {
    uint32_t n = 0;
    for (uint32_t row = 0; row < m_slot.size(); ++row) {
        Resolve(row);
        if (m_slot[row] != kErasedSlot) ++n;
    }
    return n;
}

std::vector<uint32_t> NandChip::ChangedRows() const {
    std::vector<uint32_t> rows;
    for (uint32_t row = 0; row < m_changed.size(); ++row)
        if (m_changed[row]) rows.push_back(row);
    return rows;
}

void NandChip::MarkSaved() { std::fill(m_changed.begin(), m_changed.end(), 0); }

// Writes the whole chip, not just the changed rows. The change marks stay set, and MarkSaved
// clears them. When path is the loaded file itself, pages not yet read still come from m_fd, which
// refers to the old file even after the rename.
bool NandChip::Save(const std::string& path, std::string* error) const {
    // The new content goes to a temporary file beside the chip file, is
    // flushed to the disk and only then renamed over it: an interruption or a
    // full disk leaves the old file whole, never a shorter or mixed one.
    const std::string tmp = path + ".tmp";
    auto failed = [&](const std::string& what, int fd) {
        // Taken first, because close and unlink may overwrite errno before the message is built.
        const int e = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        if (error) *error = what + " " + path + ": " + std::strerror(e);
        return false;
    };
    struct stat st;
    // An existing file passes its permission bits on to its replacement; a new one asks for 0644.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return failed("cannot write", -1);
    constexpr uint32_t kChunkPages = 64;
    std::vector<uint8_t> chunk(size_t{kChunkPages} * kPageBytes);
    const uint32_t pages = Pages();
    for (uint32_t row = 0; row < pages; row += kChunkPages) {
        const uint32_t n = std::min(kChunkPages, pages - row);
        for (uint32_t i = 0; i < n; ++i) CopyPage(row + i, chunk.data() + size_t{i} * kPageBytes);
        if (!WriteAll(fd, chunk.data(), size_t{n} * kPageBytes, uint64_t{row} * kPageBytes))
            return failed("write failed:", fd);
    }
    // The data must be on the disk before the rename, or a power loss could leave the new name on
    // incomplete content.
    if (::fsync(fd) != 0) return failed("write failed:", fd);
    if (::close(fd) != 0) return failed("write failed:", -1);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return failed("cannot replace", -1);
    // The rename itself reaches the disk with the directory.
    std::string dir = path.substr(0, path.find_last_of('/') + 1);
    // "chips/a.bin" gives "chips/", and a plain "a.bin" gives an empty text, which stands for the
    // current directory.
    if (dir.empty()) dir = ".";
    SyncDir(dir);
    return true;
}

// Opens a chip file and takes its content without reading any page; the descriptor stays open for
// later reads. Until the size check has passed nothing is changed, so a refused file leaves the
// chip with its former content.
bool NandChip::Load(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    struct stat st;
    // Anything but a regular file counts as size 0 and is refused by the comparison below.
    const long long size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
    if (static_cast<uint64_t>(size) != Bytes()) {
        ::close(fd);
        if (error)
            *error = path + ": size " + std::to_string(size) + " bytes, a chip file holds " + std::to_string(Bytes());
        return false;
    }
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    m_file = path;
    m_file_error.clear();
    // Every page is the file's until it is needed; so is each block's
    // program-rule state.
    m_store.Clear();
    std::fill(m_slot.begin(), m_slot.end(), kInFileSlot);
    std::fill(m_changed.begin(), m_changed.end(), 0);
    std::fill(m_block_known.begin(), m_block_known.end(), 0);
    std::fill(m_partial_programs.begin(), m_partial_programs.end(), 0);
    std::fill(m_highest_page.begin(), m_highest_page.end(), -1);
    std::fill(m_factory_bad.begin(), m_factory_bad.end(), 0);
    return true;
}

// A negative page puts the fault on the block, so programs of all its pages share one attempt
// count. Otherwise the fault sits on a row and counts that page alone.
void NandChip::SetProgramFault(uint32_t block, int page, uint32_t from) {
    if (page < 0) m_site_faults.push_back({FaultSite::kProgramBlock, block, from, 0, 0});
    else
        m_site_faults.push_back(
            {FaultSite::kProgramPage, block * kPagesPerBlock + static_cast<uint32_t>(page), from, 0, 0});
}

void NandChip::SetEraseFault(uint32_t block, uint32_t from) {
    m_site_faults.push_back({FaultSite::kErase, block, from, 0, 0});
}

void NandChip::AddBitFlip(uint32_t row, uint32_t column, uint8_t mask) {
    if (column < kPageBytes) m_site_faults.push_back({FaultSite::kFlip, row, 1, column, mask});
}

void NandChip::AddBitFlips(uint32_t row, uint32_t n) {
    // Distinct bytes: 131 is prime to 2048, so the columns do not repeat.
    n = std::min(n, kPageMainBytes);
    // k = 0 gives column 1 with mask 0x01, k = 1 column 132 with mask 0x02, and k = 16 wraps from
    // 2097 to column 49 with mask 0x01.
    for (uint32_t k = 0; k < n; ++k)
        AddBitFlip(row, (1 + k * 131) % kPageMainBytes, static_cast<uint8_t>(1u << (k % 8)));
}

uint32_t NandChip::FaultAttempts(FaultSite site, uint32_t where) const {
    const auto it = m_fault_counts.find(FaultKey(site, where));
    return it == m_fault_counts.end() ? 0 : it->second.attempts;
}

uint32_t NandChip::FaultHits(FaultSite site, uint32_t where) const {
    const auto it = m_fault_counts.find(FaultKey(site, where));
    return it == m_fault_counts.end() ? 0 : it->second.hits;
}

// Drops all faults with their counters and writes the ID bytes anew. A chip that m_never_ready
// kept busy is still busy afterwards; the next status polls bring it to its end.
void NandChip::ClearFaults() {
    m_fault_counts.clear();
    m_never_ready = false;
    m_site_faults.clear();
    m_id = {0xEC, 0xDA, 0x10, 0x95, 0x44};
}

}  // namespace sim
