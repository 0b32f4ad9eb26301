// "Generic Multiple Partition": the QMP partition table and per-socket skip
// with its own program selection -- every block's program flag cleared, then
// exactly the data blocks of the partitions in use set, with no closing
// SectorEnableUpdate -- and a fixed 9-entry mark table (spare positions 0
// and 5) that it hands to the engine only on main areas of at most 512 bus
// words. Also the base of schemes that keep its constructor, Initialize,
// BadBlocksReadNotify, BlockNumTranslate and destructor unchanged.
#pragma once
#include "bbm/partition/QMPPartition.h"

class BBMgr_GenericMPF : public QMPPartitionScheme {
public:
    explicit BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS) : QMPPartitionScheme(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_GenericMPF>(p); }

    // The base Initialize, the names, QMPPartitionTable and the length check,
    // DataOnlyFlags (with its start and length refusals), the four maps, the
    // 9-entry table.
    int Initialize() override;
    int HasSpecialBBmark() override { return m_page_size <= 512 ? m_bbmark_table.Has() : 0; }
    ~BBMgr_GenericMPF() override;

    // The fixed table: 3 (x8) or 1 (x16) at positions 0 and 5, the end code at 6.
    static const FixedMarks kMarks;
};
