// The SMP partition schemes: partitions given to the job in page units
// ("SMP Partition N Start", "... End" as page numbers, "... Length" as a
// number of pages), each a run of whole blocks in which bad blocks are
// skipped by the QMP walk into per-socket maps. The blocks of a partition
// past its data are its reserve and are not programmed.
//
// SMPPartitionScheme holds the table, its reading and checks, the program-
// flag rules and the map; each scheme source states its options and what
// it adds (the OMAP boot copy, the V21 pair range, the no-OMAP page rule).
#pragma once
#include <cstdint>

#include "bbm/partition/QMPPartition.h"

class SMPPartitionScheme : public QMPMapScheme {
public:
    static constexpr uint32_t kMaxSMP = 28;

    // What tells the four schemes apart.
    struct SMPOptions {
        uint32_t capacity;  // partitions the parameter names reach (28 or 16)
        bool omap;          // partition 1 keeps its reserve flags (step 4 from partition 2)
                            // and blocks outside the partitions keep theirs
        bool markTable;     // the 64-entry special mark table
    };

    SMPPartitionScheme(BB_SCHEME_CTOR_PARAMS, const SMPOptions& o) : QMPMapScheme(BB_SCHEME_CTOR_ARGS), m_smp(o) {}

    int Initialize() override;
    ~SMPPartitionScheme() override = default;

    bool IsPartitionUsed(uint32_t j) const { return m_part_start[j] != qmp::kUnused; }
    qmp::PartitionView View() const {
        return qmp::PartitionView{m_part_count, m_part_start, m_part_end, m_part_length, m_part_size};
    }

    uint32_t m_part_start[kMaxSMP] = {};
    uint32_t m_part_end[kMaxSMP] = {};
    uint32_t m_part_length[kMaxSMP] = {};
    uint32_t m_part_size[kMaxSMP] = {};
    uint32_t m_part_bad_count[MAX_SOCKET_NUM][kMaxSMP] = {};
    uint32_t m_part_count = 0;
    uint32_t m_part_reserve[kMaxSMP] = {};

protected:
    // Before the partition table is read (the V21 special range).
    virtual void BeforePartitions() {}
    // Between the table's checks and the program flags (the OMAP boot block).
    virtual void AfterPartitions() {}
    // At the end of Initialize.
    virtual void InitializeEnd() {}
    // The options of the map walk (the V21 pair range).
    virtual qmp::MapOptions MapBlocksOptions() const { return qmp::MapOptions(); }
    int MapBlocks() override;

private:
    void ReadPartitions();
    SMPOptions m_smp;
};
