// "Qualcomm Multiple Partition v2.1" and the schemes built like it: the job
// names how many partitions there are ("QMP Max Partitions", numbered from
// 0) and at which image offset the partition data begin ("QMP Data
// Offset", a whole number of blocks D). The program flags select the data
// of partition n at logical blocks start + D .. start + D + length - 1; the
// skip map of partition n covers logical blocks start .. end with physical
// blocks counted from start - D. The mark table has 64 entries: the default
// position and "BB Mark position".
#pragma once
#include <memory>

#include "bbm/partition/QMPPartition.h"

class QMPOffsetPartitionScheme : public QMPMapScheme {
public:
    explicit QMPOffsetPartitionScheme(BB_SCHEME_CTOR_PARAMS) : QMPMapScheme(BB_SCHEME_CTOR_ARGS) {}

    int Initialize() override;

    bool IsPartitionUsed(uint32_t n) const { return m_part_start[n] != qmp::kUnused; }
    qmp::PartitionView View() const {
        return qmp::PartitionView{m_part_count, m_part_start, m_part_end, m_part_length, m_part_size};
    }

    // ---- Members, in this order (the arrays have m_part_count entries). ----
    uint32_t* m_part_start = nullptr;
    uint32_t* m_part_end = nullptr;
    uint32_t* m_part_length = nullptr;
    uint32_t* m_part_size = nullptr;
    uint32_t* m_part_bad_count[MAX_SOCKET_NUM] = {};
    uint32_t m_part_count = 0;
    uint32_t m_data_offset = 0;
    uint32_t m_data_offset_blks = 0;

protected:
    // What the schemes built on this one change.
    struct Variant {
        // x16 devices: "BB Mark position" counts bytes (entry p / 2) or words
        // (entry p).
        bool markPositionInWords;
        // A used entry's length above its size is refused at Initialize (else
        // MapBlocks's signed capacity test reports it).
        bool refuseLongPartitions;
    };
    virtual Variant Options() const = 0;
    virtual qmp::MapOptions MapBlocksOptions() const = 0;
    int MapBlocks() override;

private:
    std::unique_ptr<uint32_t[]> m_arrays;  // the heap arrays behind the pointers
    void MarkTableBuild();
};

class BBMgr_QualcommMPF_21 : public QMPOffsetPartitionScheme {
public:
    explicit BBMgr_QualcommMPF_21(BB_SCHEME_CTOR_PARAMS) : QMPOffsetPartitionScheme(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_QualcommMPF_21>(p); }
    ~BBMgr_QualcommMPF_21() override;

protected:
    Variant Options() const override { return Variant{false, false}; }
    qmp::MapOptions MapBlocksOptions() const override;
};
