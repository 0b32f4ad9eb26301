// "Qualcomm Multiple Partition style": sixteen partitions from job
// parameters, a per-socket skip inside each into its reserve, the blocks
// outside the partitions' data left unprogrammed, the mark table from the
// special-mark parameters with one entry per spare byte.
#pragma once
#include "bbm/partition/QMPPartition.h"

class BBMgr_QualcommMPF : public QMPPartitionScheme {
public:
    explicit BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS) : QMPPartitionScheme(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_QualcommMPF>(p); }

    int Initialize() override;
    ~BBMgr_QualcommMPF() override;

protected:
    qmp::MapOptions MapBlocksOptions() const override;
};
