// The partition machinery of the multiple-partition schemes, written once:
//
//   - the partition table read from job parameters (ReadPartitionTable) and
//     its checks (CheckPartitionLengths, CheckGapRuleTable);
//   - the three program-flag rules: GapRuleFlags (the blocks before, between
//     and after the partitions' data cleared, highest first), DataOnlyFlags
//     (every block cleared, then the data blocks set) and OffsetDataFlags
//     (per block, with the data shifted by an offset in blocks);
//   - MapBlocks: the per-socket skip inside each partition into one
//     logical-to-physical map per socket, with the capacity report;
//   - QMPPartitionScheme: the members and operations that
//     BBMgr_QualcommMPF and the schemes repeating its members share (the
//     sixteen-entry table, the four maps, the mark table, map lookup,
//     BadBlocksReadNotify with MapBlocks, and the whole Initialize of the
//     gap-rule schemes with its options).
//
// Units: partition values are block numbers and block counts as the host
// gives them; logical block L is image block L. A start of 0xFFFFFFFF marks
// an entry that is not in use; a map entry of 0xFFFFFFFF has no physical
// block (the engine leaves such a block out on that socket).
#pragma once
#include <cstdint>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/HostBuffer.h"
#include "bbm/SpecialMarkTable.h"

namespace qmp {

constexpr uint32_t kMaxPartitions = 16;
constexpr uint32_t kUnused = 0xFFFFFFFFu;

// The capacity reports: partition index from 0 and the socket number shown.
extern const char kShortTextSkt[];  // "Not enough blocks in partition %d on SKT %d \n"
extern const char kShortTextDut[];  // "Not enough blocks in partition %d on DUT%d \n"
// The memory refusal of every map, table and array of these schemes.
extern const char kNoMemoryText[];  // "Malloc is not successful."
// The bus-width refusal of the mark tables.
extern const char kWidthText[];  // "device data width specified niether 16 nor 8!?"

// A partition table as the rules read it: `count` entries of start, end
// (inclusive), data length and size (end - start + 1, modulo 2^32).
struct PartitionView {
    uint32_t count;
    const uint32_t* start;
    const uint32_t* end;
    const uint32_t* length;
    const uint32_t* size;
    // IsPartitionUsed: an entry is in use when its start is not all ones.
    bool IsUsed(uint32_t n) const { return start[n] != kUnused; }
};

// QMPPartitionTable: for n = 0 .. count - 1 reads "<prefix> Start", "<prefix>
// End" and "<prefix> Length" of entry n, each mandatory (553 "Missing
// parameter: %s"), where <prefix> is `prefixFormat` formatted with the
// number firstNumber + n ("QMP Partition %u" from 1, "IMP Partition %u",
// "QMP Partition %u" from 0); sets size = end - start + 1. Right after each
// entry's three values: an end above `devBlocks` other than all ones raises
// 553 "Partition End Address exceeds device size." (an end equal to the
// device's block count passes here; MapBlocks stops it for an entry in use).
void ReadPartitionTable(BadBlockMgr& s, const char* prefixFormat, uint32_t firstNumber, uint32_t count, uint32_t* start,
                        uint32_t* end, uint32_t* length, uint32_t* size);

// 553 "Partition length exceeds partition size." for the first entry in use
// whose data length is above its size.
void CheckPartitionLengths(BadBlockMgr& s, const PartitionView& v);

// The table the gap rule can work on, checked before any flag is touched:
// CheckPartitionLengths, then 553 "Partition overlap." for an entry in use
// after one that is not, an entry whose data run past the next entry's
// start, or data running past the device end. With it every gap and tail
// count of GapRuleFlags is a true (non-negative) count.
void CheckGapRuleTable(BadBlockMgr& s, const PartitionView& v);

// The QMP gap rule. For n = count - 1 down to 0: the gap count g of entry n
// (the blocks before partition 1's start for n = 0, between the previous
// entry's data and this start, or the tail after the last entry's data for
// the first unused entry after a used one) is stored in gap[n] and the
// program flags of the g blocks below its top are cleared, highest first,
// each with SectorEnableSet(SECTOR_OP_PROGRAM, block, 0). With
// `tailAfterLast`, an entry in use in the last slot first clears the blocks
// from the device end down to its data end. With `updatePerEntry`, one
// SectorEnableUpdate closes each entry (count calls, also for g = 0).
// Precondition: CheckGapRuleTable passed.
void GapRuleFlags(BadBlockMgr& s, const PartitionView& v, uint32_t* gap, bool tailAfterLast, bool updatePerEntry);

// All program flags cleared (blocks 0 .. m_dev_blocks - 1, ascending), then
// for each entry in use in ascending order the data blocks start .. start +
// length - 1 set. A used start with its top bit set or above m_dev_blocks:
// 553 "Partition Start Address is invalid value."; start + length with its
// top bit set or above m_dev_blocks: 553 "Partition Length is invalid
// value." (each raised before that entry's blocks are set). No
// SectorEnableUpdate.
void DataOnlyFlags(BadBlockMgr& s, const PartitionView& v);

// The per-block rule of the offset schemes: for b = 0 .. m_dev_blocks - 1,
// block b keeps its program flag when b >= d and an entry in use has start
// + d <= b <= start + length + d - 1 (signed 32-bit values); every other
// block's flag is cleared. Then one SectorEnableUpdate.
void OffsetDataFlags(BadBlockMgr& s, const PartitionView& v, uint32_t d);

// Where a position of the skip walk lands: the identity for the device's
// own view; a scheme that walks in its target's view maps the position to
// the device block.
class WalkView {
public:
    virtual uint32_t Phys(uint32_t position) const = 0;

protected:
    ~WalkView() = default;
};

// The options of MapBlocks. The defaults are the rule every QMP scheme
// shares; each scheme sets what differs.
struct MapOptions {
    // The capacity report, formatted with the entry index and socket number.
    const char* shortText = kShortTextDut;
    // The capacity test: count > size - length (unsigned), or, signed, the
    // 32-bit difference count - (size - length) above 0.
    bool signedCapacity = false;
    // D: the walk of entry j starts at physical block start - D.
    uint32_t offsetBlocks = 0;
    // The walk passes every block of the socket's list (not only the list
    // entries from the partition start on): it never lands on a listed block.
    bool skipWholeList = false;
    // Entry 0 is mapped one to one (logical l -> l - D, none where that block
    // is listed bad), neither counted nor reported.
    bool firstEntryOneToOne = false;
    // Per-socket ascending lists that replace the sockets' bad-block lists
    // (counts m_bad_blk_count), and the view their positions are in.
    const uint32_t* const* lists = nullptr;
    const WalkView* view = nullptr;
    // A check run for each entry in use that is counted, after its capacity
    // test (socket index): answers 1 when a report it made was answered stop.
    int (*entryCheck)(BadBlockMgr& s, int socket) = nullptr;
    // The maps start as the identity (entry b = b), not as none: a block
    // outside every partition keeps its own number.
    bool identityMap = false;
    // Per entry, the first logical block of its walk (null: its start); the
    // walk still runs to the entry's end and starts at physical block start.
    const uint32_t* logicalStart = nullptr;
    // Per entry, the bad blocks it may hold (null: size - length).
    const uint32_t* badLimit = nullptr;
    // A range of logical blocks [pairFirst, pairLast] (an even number of
    // them) placed in pairs, inside an entry that holds the whole range: at
    // such a block the walk passes every pair of positions with a listed bad
    // block in it and gives the block and the next one a good pair. An entry
    // whose data then run past its end is reported as short of blocks.
    uint32_t pairFirst = kUnused;
    uint32_t pairLast = kUnused;
};

// MapBlocks, for each socket s = 0 .. 3, active or not: the map filled with
// 0xFFFFFFFF and badCount[s][0 .. count - 1] zeroed; then for each entry j in
// use, ascending: the socket's listed bad blocks inside [start, end] counted
// into badCount[s][j]; more than the reserve (size - length) posts
// `shortText` (j, SocketNumChange(s + 1)) and reports the socket failed
// (DEV_OP_READ, 1 << s, 0, 1) -- the mapping goes on; an end at or past
// m_dev_blocks raises 32 "assert failed: endPart<m_dev_blocks", a start with
// its top bit set 32 "assert failed: logBlock>=0"; then the skip walk:
// logical start + i gets the i-th good position at or above start - D.
// Answers 1 when the host answered a report with 0 (stop), once every map
// is built; else 0.
int MapBlocks(BadBlockMgr& s, const PartitionView& v, uint32_t* const maps[MAX_SOCKET_NUM],
              uint32_t* const badCount[MAX_SOCKET_NUM], const MapOptions& o);

}  // namespace qmp

// What every partition scheme with per-socket maps and a mark table shares:
// the map lookup, NumBlocksProgGet = m_dev_blocks, the base
// BadBlocksReadNotify followed by the scheme's MapBlocks, and the mark
// queries answered from m_bbmark_table (1 only with a checked table).
class QMPMapScheme : public BBMgr_Qualcomm {
public:
    explicit QMPMapScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}

    // phys[s] = the map entry of `logical` on socket s, every socket; none
    // (0xFFFFFFFF) without a map or past the device.
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    // The base checks; when they pass, MapBlocks. Answers 1 when either stops.
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return m_bbmark_table.Has(); }
    SpecialBBMarkTable GetSpecialBBmark() override { return m_bbmark_table.Get(); }
    ~QMPMapScheme() override = default;  // maps, then the table, go back to the host

    SpecialMarkTable m_bbmark_table;
    SocketBuffers m_block_map;  // per socket m_dev_blocks 32-bit entries

protected:
    // The four maps, preset to none (kept when already held).
    void AllocMaps();
    // The four maps as MapBlocks takes them.
    void MapPointers(uint32_t* maps[MAX_SOCKET_NUM]);
    // The pages a socket has no physical block for (map entry none) are not
    // programmed there: its pointer null, DATA_MODE_SET (after the base
    // PageDataGet filled every socket's pointer).
    void UnmappedSocketsOff(uint32_t blk, DATA_MODE_E& mode, uint8_t** data_pp) const;
    // Each socket's listed bad blocks as one byte per device block (1 = bad)
    // in flags[s] (m_dev_blocks bytes each).
    void ListedBadFlags(const SocketBuffers& flags) const;
    // The scheme's MapBlocks over its table; answers 1 on a stop answer.
    virtual int MapBlocks() = 0;
};

// The members of BBMgr_QualcommMPF and the Initialize every scheme that
// repeats them shares.
class QMPPartitionScheme : public QMPMapScheme {
public:
    explicit QMPPartitionScheme(BB_SCHEME_CTOR_PARAMS) : QMPMapScheme(BB_SCHEME_CTOR_ARGS) {}

    bool IsPartitionUsed(uint32_t n) const { return m_part_start[n] != qmp::kUnused; }
    qmp::PartitionView View() const {
        return qmp::PartitionView{qmp::kMaxPartitions, m_part_start, m_part_end, m_part_length, m_part_size};
    }

    // ---- The members of BBMgr_QualcommMPF, in its order. ----
    uint32_t m_part_start[qmp::kMaxPartitions] = {};
    uint32_t m_part_end[qmp::kMaxPartitions] = {};
    uint32_t m_part_length[qmp::kMaxPartitions] = {};
    uint32_t m_part_size[qmp::kMaxPartitions] = {};
    uint32_t m_part_bad_count[MAX_SOCKET_NUM][qmp::kMaxPartitions] = {};
    uint32_t m_part_gap[qmp::kMaxPartitions] = {};
    const char* m_part_length_name[qmp::kMaxPartitions] = {};
    const char* m_part_start_name[qmp::kMaxPartitions] = {};
    const char* m_part_end_name[qmp::kMaxPartitions] = {};

    // A fixed mark table: `length` entries, SPECIAL_BBMARK_SKIP but for the
    // check positions (x8: SPECIAL_BBMARK_LOW_AND, x16: SPECIAL_BBMARK_WORD_AND)
    // and the end code; entries after the end code are 0.
    struct FixedMarks {
        uint32_t length;
        uint8_t x8[3];  // check positions on x8 devices (0xFF: none)
        uint32_t x8End;
        uint8_t x16[3];  // check positions on x16 devices (0xFF: none)
        uint32_t x16End;
    };
    // The mark table a gap-rule scheme builds in Initialize.
    struct MarkTableChoice {
        enum Kind { None, Rule, Fixed } kind = None;
        uint32_t ruleLength = 0;            // Rule: the gated rule's N
        const FixedMarks* fixed = nullptr;  // Fixed: the table
    };
    // What distinguishes the Initialize of the gap-rule schemes.
    struct GapRuleOptions {
        const char* prefixFormat = "QMP Partition %u";  // numbered from 1
        bool tailAfterLast = true;                      // partition 16's tail cleared too
        bool updatePerEntry = true;                     // SectorEnableUpdate after each entry
        MarkTableChoice marks;
    };

protected:
    // The QMP options with the gated special-mark rule building an n-entry table.
    static GapRuleOptions WithRuleTable(uint32_t n) {
        GapRuleOptions o;
        o.marks = {MarkTableChoice::Rule, n, nullptr};
        return o;
    }
    // The Initialize of BBMgr_QualcommMPF with the scheme's options: the base
    // Initialize, the parameter names, QMPPartitionTable, CheckGapRuleTable,
    // PartitionTableRead, the gap rule, the four maps (preset all ones) and
    // the mark table (a held table stays and no parameter is then read).
    int InitializeGapRule(const GapRuleOptions& o);
    // A step of a scheme between the table's checks and the flags.
    virtual void PartitionTableRead() {}
    // The parameter names "QMP Partition N Start" ... into the name members.
    void SetParameterNames();
    // A fixed table built into m_bbmark_table (553 on a bus neither 8 nor 16
    // bits wide).
    void AdoptFixedMarks(const FixedMarks& t);
    // The scheme's MapBlocks options (its report text and so on).
    virtual qmp::MapOptions MapBlocksOptions() const;
    // MapBlocks over this table with MapBlocksOptions(); answers 1 on stop.
    int MapBlocks() override;
};
