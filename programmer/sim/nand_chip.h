// A Samsung K9F2G08U0A (x8, 2,048 blocks of 64 pages of 2,048 + 64 bytes) as
// the programmer's socket sees it.
//
// The chip's lines (CLE, ALE, CE#, WP#) are plain state; a bus cycle is a
// write of one byte (a command under CLE, an address byte under ALE, page
// data otherwise) or a read of one byte. Which command chains are legal is
// one table (kChains in nand_chip.cpp); anything the real chip would punish
// or ignore is recorded where it happens as a ProtocolEvent that tests and
// the job report can see.
//
// Busy periods (page read, program, erase, reset) end after a configurable
// number of status polls; meanwhile the simulated clock is advanced to the
// data-sheet time when the chip turns ready, so that a job reports device
// time. Programming is a bitwise AND into the array. Storage is sparse: an
// erased page holds no memory, and the pages that do are kept in slabs of
// many pages (no heap allocation per page). A chip loaded from a chip file
// reads its pages from the file when they are first needed.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "programmer/sim/sim_clock.h"

namespace sim {

constexpr uint32_t kPageMainBytes = 2048;
constexpr uint32_t kPageSpareBytes = 64;
constexpr uint32_t kPageBytes = kPageMainBytes + kPageSpareBytes;  // 2,112
constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kDeviceBlocks = 2048;
constexpr uint64_t kDeviceBytes = uint64_t{kDeviceBlocks} * kPagesPerBlock * kPageBytes;  // 276,824,064
constexpr uint32_t kMaxPartialPrograms = 4;

// NAND commands this chip knows.
namespace nand_cmd {
constexpr uint8_t kRead = 0x00;
constexpr uint8_t kReadConfirm = 0x30;
constexpr uint8_t kRandomOut = 0x05;
constexpr uint8_t kRandomOutConfirm = 0xE0;
constexpr uint8_t kProgram = 0x80;
constexpr uint8_t kRandomIn = 0x85;
constexpr uint8_t kProgramConfirm = 0x10;
constexpr uint8_t kErase = 0x60;
constexpr uint8_t kEraseConfirm = 0xD0;
constexpr uint8_t kStatus = 0x70;
constexpr uint8_t kReadId = 0x90;
constexpr uint8_t kReset = 0xFF;
// OTP mode: the following read and program chains reach the OTP page store
// (row = page address) instead of the array, until the next reset. Its busy
// periods end at once (OTP accesses wait a fixed time instead of polling).
constexpr uint8_t kOtpEntry = 0x29;
}  // namespace nand_cmd

// Status register bits.
constexpr uint8_t kStatusFail = 0x01;
constexpr uint8_t kStatusReady = 0x40;
constexpr uint8_t kStatusNotProtected = 0x80;

enum class ProtocolError : uint8_t {
    kUnknownCommand,       // a command byte the chip does not know
    kUnexpectedCommand,    // a known command out of its chain (0x30 without 00+address, ...)
    kCleAleBoth,           // a write cycle with CLE and ALE both high
    kUnexpectedAddress,    // an address cycle where none is expected
    kUnexpectedDataIn,     // a data write outside a program's data input
    kUnexpectedDataOut,    // a data read outside data, ID or status output
    kCommandWhileBusy,     // a command other than status or reset while busy
    kCycleWhileBusy,       // an address, data or read cycle while busy
    kColumnRange,          // a column beyond 2,111 (address or data past the page end)
    kRowRange,             // a row beyond the device
    kPartialProgramLimit,  // more than 4 programs of one page since its erase
    kOutOfOrderProgram,    // a page programmed below a higher programmed page of its block
    kAbandonedChain,       // a program or erase chain left without its confirm command
    kIdAddress,            // read ID with an address other than 0x00
    kCount
};
const char* ProtocolErrorName(ProtocolError e);

struct ProtocolEvent {
    ProtocolError kind;
    uint8_t value;    // the command or data byte involved
    uint32_t row;     // the row of the current chain (page address)
    uint32_t column;  // the column of the current chain
    uint64_t cycle;   // the chip's bus-cycle count when it happened
};

// Busy periods in status polls (the number of polls that still answer
// busy) and in nanoseconds of device time.
struct ChipTiming {
    uint32_t read_polls = 1;
    uint32_t program_polls = 2;
    uint32_t erase_polls = 3;
    uint32_t reset_polls = 1;
    uint64_t read_ns = 25000;      // tR
    uint64_t program_ns = 200000;  // tPROG, typical
    uint64_t erase_ns = 1500000;   // tBERS, typical
    uint64_t reset_ns = 5000;      // tRST
};

// How a factory-bad block carries its mark.
enum class BadMark : uint8_t {
    kFullSpare,  // 0x00 over the whole spare area of pages 0 and 1
    kByte0,      // 0x00 at column 2048 of page 0 only
};

class NandChip {
public:
    // blocks: the device has 2,048; tests use fewer to stay small.
    explicit NandChip(SimClock* clock = nullptr, uint32_t blocks = kDeviceBlocks);
    ~NandChip();
    NandChip(const NandChip&) = delete;
    NandChip& operator=(const NandChip&) = delete;

    uint32_t Blocks() const { return m_blocks; }
    uint32_t Pages() const { return m_blocks * kPagesPerBlock; }
    uint64_t Bytes() const { return uint64_t{Pages()} * kPageBytes; }
    void SetClock(SimClock* clock) { m_clock = clock; }
    ChipTiming& Timing() { return m_timing; }

    // Lines. CE#, WP# are active low: ce_low true selects the chip,
    // wp_high true allows program and erase.
    void SetCle(bool on) {
        m_cle = on;
        UpdateFast();
    }
    void SetAle(bool on) {
        m_ale = on;
        UpdateFast();
    }
    void SetCeLow(bool on) {
        m_ce_low = on;
        UpdateFast();
    }
    void SetWpHigh(bool on) { m_wp_high = on; }
    // Supply. Power-on leaves the chip ready in its idle state (the array
    // keeps its content); while off the chip ignores every cycle.
    void SetPower(bool on);
    bool Powered() const { return m_powered; }

    // One bus cycle with the current lines. While CE# is high or the supply is
    // off the chip ignores the cycle; a read then answers 0xFF.
    // The data cycles of a page's input and output take the inline path.
    void Write(uint8_t v) {
        if (m_fast_in && m_column < kPageBytes) {
            ++m_stats.cycles;
            m_register[m_column++] = v;
            return;
        }
        WriteSlow(v);
    }
    uint8_t Read() {
        if (m_fast_out && m_column < kPageBytes) {
            ++m_stats.cycles;
            return m_register[m_column++];
        }
        return ReadSlow();
    }

    // The same cycles with explicit lines, as the page engine drives them.
    void Command(uint8_t cmd);
    void Address(uint8_t a);
    void DataIn(uint8_t v);
    uint8_t DataOut();
    // Bulk data input and output: n data cycles at once.
    void DataInBulk(const uint8_t* src, uint32_t n);
    void DataOutBulk(uint8_t* dst, uint32_t n);

    bool Busy() const { return m_busy; }
    uint8_t Status() const;

    // Array content. Page() is nullptr for an erased page (a page of a
    // chip file is read from the file first).
    const uint8_t* Page(uint32_t row) const;
    // Raw page content (0xFF for an erased page); dst holds kPageBytes. A
    // page still in the chip file is read into dst without being kept.
    void CopyPage(uint32_t row, uint8_t* dst) const;
    // Sets a page's content as it is, without program rules (chip files,
    // test set-up). An all-0xFF page becomes erased.
    void SetPage(uint32_t row, const uint8_t* src);
    // The OTP page store (row = the page address of an OTP access).
    void CopyOtpPage(uint32_t row, uint8_t* dst) const;
    void SetOtpPage(uint32_t row, const uint8_t* src);
    bool OtpMode() const { return m_otp_mode; }
    void EraseAll();
    // Gives a block a factory-bad mark. Its pages then count as the
    // factory's: the program-order rules are not applied to the block until
    // it is erased.
    void MarkFactoryBad(uint32_t block, BadMark mark = BadMark::kFullSpare);
    bool FactoryBad(uint32_t block) const;
    // Pages holding memory (not erased).
    uint32_t ProgrammedPages() const;

    // Chip files: the raw content of every page, 2,112 bytes per page in row
    // order (erased pages as 0xFF). Load refuses a file of another size and
    // then leaves the chip unchanged; otherwise it keeps the file open and
    // reads each page from it when the page is first needed (the file must
    // not change meanwhile). Save writes PATH.tmp, flushes it and renames it
    // over PATH, so that PATH always holds either its old or its new
    // content, whole. Both answer false with a message.
    bool Load(const std::string& path, std::string* error);
    bool Save(const std::string& path, std::string* error) const;
    // The pages whose content may differ from the loaded chip file (erased
    // or programmed since Load or the last MarkSaved), in row order.
    std::vector<uint32_t> ChangedRows() const;
    // The changed pages are now in the chip file.
    void MarkSaved();
    // A read of the chip file that failed (its pages then read as 0xFF);
    // empty when none did. Such a chip must not be saved.
    const std::string& FileError() const { return m_file_error; }

    // Faults. A program or erase fault fails from the from-th attempt at its
    // block (or page) on; 1: every attempt.
    void SetProgramFault(uint32_t block, int page = -1, uint32_t from = 1);  // page -1: every page of the block
    void SetEraseFault(uint32_t block, uint32_t from = 1);
    void SetNeverReady(bool on) { m_never_ready = on; }
    // Bits flipped on every read of a page: the mask is XORed into the byte
    // at the column.
    void AddBitFlip(uint32_t row, uint32_t column, uint8_t mask);
    // n bits flipped in n different bytes of the page's main area.
    void AddBitFlips(uint32_t row, uint32_t n);
    void SetId(const std::array<uint8_t, 5>& id) { m_id = id; }
    void SetWrongId() { m_id = {0xEC, 0xF1, 0x80, 0x15, 0x40}; }
    void ClearFaults();
    // Where a fault sits: a whole block's programs (where = block), one
    // page's programs (where = row), a block's erases (block), a page's
    // reads (row). Attempts: how often the chip was asked to do that while a
    // fault sat there; hits: how often a fault took effect. 0 attempts: the
    // job never reached it.
    enum class FaultSite : uint8_t { kProgramBlock, kProgramPage, kErase, kFlip };
    uint32_t FaultAttempts(FaultSite site, uint32_t where) const;
    uint32_t FaultHits(FaultSite site, uint32_t where) const;

    // Protocol errors seen so far: all are counted; the first kMaxEvents are
    // kept with their details.
    static constexpr size_t kMaxEvents = 256;
    const std::vector<ProtocolEvent>& Events() const { return m_events; }
    uint64_t ErrorCount(ProtocolError e) const { return m_error_counts[static_cast<size_t>(e)]; }
    uint64_t ErrorCount() const;
    void ClearErrors();

    // Activity counters.
    struct Counters {
        uint64_t cycles = 0;
        uint64_t page_reads = 0;
        uint64_t programs = 0;
        uint64_t program_failures = 0;
        uint64_t erases = 0;
        uint64_t erase_failures = 0;
        uint64_t resets = 0;
        uint64_t status_polls = 0;
    };
    const Counters& Stats() const { return m_stats; }

    enum class State : uint8_t {
        kIdle,
        kReadAddr,
        kReadConfirm,
        kDataOut,
        kRndOutAddr,
        kRndOutConfirm,
        kProgAddr,
        kProgData,
        kRndInAddr,
        kEraseAddr,
        kEraseConfirm,
        kIdAddr,
        kIdOut,
        kCount
    };
    State ChainState() const { return m_state; }

private:
    enum class Op : uint8_t { kNone, kRead, kProgram, kErase, kReset };

    void CommandImpl(uint8_t cmd);
    void AddressImpl(uint8_t a);
    void DataInImpl(uint8_t v);
    uint8_t DataOutImpl();
    void WriteSlow(uint8_t v);
    uint8_t ReadSlow();
    // Whether a plain data write or read is a page data cycle.
    void UpdateFast() {
        const bool ok = m_powered && m_ce_low && !m_busy && !m_status_mode;
        m_fast_in = ok && !m_cle && !m_ale && m_state == State::kProgData;
        m_fast_out = ok && m_state == State::kDataOut && !m_resume_pending;
    }
    void Record(ProtocolError e, uint8_t value);
    void StartBusy(Op op);
    void FinishBusy();
    void ApplyAddressByte(uint8_t a);
    void ConfirmRead();
    void ConfirmProgram();
    void ConfirmErase();
    void DoReset();
    uint8_t* MutablePage(uint32_t row);
    const uint8_t* StoredPage(uint32_t row) const {
        const uint32_t slot = m_slot[row];
        return slot < kInFileSlot ? m_store.At(slot) : nullptr;
    }

    SimClock* m_clock;
    SimClock m_own_clock;
    uint32_t m_blocks;
    ChipTiming m_timing;

    // Lines and supply.
    bool m_cle = false;
    bool m_ale = false;
    bool m_ce_low = false;
    bool m_wp_high = false;
    bool m_powered = false;
    bool m_fast_in = false;
    bool m_fast_out = false;

    // Command state.
    State m_state = State::kIdle;
    bool m_status_mode = false;
    bool m_resume_pending = false;  // 0x00 after a status command, before its next cycle
    uint32_t m_addr_count = 0;
    uint32_t m_addr_column = 0;
    uint32_t m_addr_row = 0;
    uint32_t m_column = 0;  // data input/output column
    uint32_t m_id_index = 0;
    bool m_fail = false;
    bool m_busy = false;
    Op m_busy_op = Op::kNone;
    uint32_t m_busy_polls = 0;
    uint64_t m_busy_until = 0;
    std::array<uint8_t, kPageBytes> m_register{};
    std::array<uint8_t, 5> m_id{{0xEC, 0xDA, 0x10, 0x95, 0x44}};

    // Array. Each page is erased (no memory), still in the chip file (not
    // read yet) or a slot of the page store.
    static constexpr uint32_t kErasedSlot = 0xFFFFFFFFu;
    static constexpr uint32_t kInFileSlot = 0xFFFFFFFEu;
    // Page buffers in slabs of kSlabPages; a freed slot is used again first.
    class PageStore {
    public:
        static constexpr uint32_t kSlabPages = 128;
        uint32_t Alloc();
        void Free(uint32_t slot) { m_free.push_back(slot); }
        void Clear();
        uint8_t* At(uint32_t slot) const {
            return m_slabs[slot / kSlabPages].get() + size_t{slot % kSlabPages} * kPageBytes;
        }

    private:
        std::vector<std::unique_ptr<uint8_t[]>> m_slabs;
        std::vector<uint32_t> m_free;
        uint32_t m_next = 0;
    };
    mutable std::vector<uint32_t> m_slot;  // per page
    mutable PageStore m_store;
    std::vector<uint8_t> m_changed;  // per page, since Load or MarkSaved
    // The open chip file and whether each block's program-rule state
    // (partial programs, highest page, factory mark) was taken from it.
    int m_fd = -1;
    std::string m_file;
    mutable std::string m_file_error;
    mutable std::vector<uint8_t> m_block_known;
    std::vector<uint8_t> m_partial_programs;  // per page, since its erase
    std::vector<int8_t> m_highest_page;       // per block, -1: none since erase
    bool m_otp_mode = false;
    std::map<uint32_t, std::array<uint8_t, kPageBytes>> m_otp;
    // Per block: carries a factory-bad mark (from MarkFactoryBad or a chip
    // file) and was not erased since; the program-order rules do not apply.
    std::vector<uint8_t> m_factory_bad;
    void NoteFactoryMark(uint32_t block);
    // Reads pages from the chip file (0xFF after a failed read).
    void ReadFilePage(uint32_t row, uint8_t* dst, uint32_t pages = 1) const;
    // Brings a page of the chip file into the store (or marks it erased).
    void Resolve(uint32_t row) const;
    // Resolves pages 0 and 1 of a block, with one read of the file when
    // both are still in it.
    void ResolveMarkPages(uint32_t block) const;
    // Takes a block's program-rule state from the chip file, bringing its
    // pages into the store.
    void KnowBlock(uint32_t block);
    void FreePage(uint32_t row);

    // Faults: one table of every fault with a place; each site is checked
    // at one place (FaultAt) of the command that reaches it.
    bool m_never_ready = false;
    struct SiteFault {
        FaultSite site;
        uint32_t where;
        uint32_t from;    // the first attempt that fails
        uint32_t column;  // flip: the byte and the bits flipped
        uint8_t mask;
    };
    std::vector<SiteFault> m_site_faults;
    struct SiteCount {
        uint32_t attempts = 0;
        uint32_t hits = 0;
    };
    static uint64_t FaultKey(FaultSite site, uint32_t where) {
        return uint64_t{static_cast<uint8_t>(site)} << 32 | where;
    }
    std::map<uint64_t, SiteCount> m_fault_counts;
    // Counts an attempt at (site, where) and calls take(fault) for each
    // fault there whose attempt has come; answers whether one took effect.
    template <class Take>
    bool FaultAt(FaultSite site, uint32_t where, Take&& take);
    bool FaultAt(FaultSite site, uint32_t where);

    std::vector<ProtocolEvent> m_events;
    std::array<uint64_t, static_cast<size_t>(ProtocolError::kCount)> m_error_counts{};
    Counters m_stats;
};

}  // namespace sim
