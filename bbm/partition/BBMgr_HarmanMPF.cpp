// "Harman Multiple Partition style": the QMP layout with a 64-entry mark
// table from the special-mark parameters, whatever the page size.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/QMPPartition.h"
#include "platform/ose.h"

class BBMgr_HarmanMPF : public QMPPartitionScheme {
public:
    explicit BBMgr_HarmanMPF(BB_SCHEME_CTOR_PARAMS) : QMPPartitionScheme(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_HarmanMPF>(p); }

    int Initialize() override { return InitializeGapRule(WithRuleTable(64)); }
    ~BBMgr_HarmanMPF() override { dbgprintf("BBMgr_HarmanMPF: dtor\n"); }
};

BB_REGISTER_SCHEME("Harman Multiple Partition style", 190, BBMgr_HarmanMPF);
