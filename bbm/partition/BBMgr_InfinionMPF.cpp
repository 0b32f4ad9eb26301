// "Infinion Multiple Partitions style": the QMP layout with its parameters
// named "IMP Partition N ..." and a fixed 55-entry mark table (spare
// positions 0, 52 and 53 on x8 devices, 0, 26 and 27 on x16), handed to the
// engine only on main areas above 512 bus words.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/QMPPartition.h"
#include "platform/ose.h"

namespace {
const QMPPartitionScheme::FixedMarks kInfinionMarks = {55, {0, 52, 53}, 54, {0, 26, 27}, 28};
}

class BBMgr_InfinionMPF : public QMPPartitionScheme {
public:
    explicit BBMgr_InfinionMPF(BB_SCHEME_CTOR_PARAMS) : QMPPartitionScheme(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_InfinionMPF>(p); }

    int Initialize() override {
        GapRuleOptions o;
        o.prefixFormat = "IMP Partition %u";
        o.marks = {MarkTableChoice::Fixed, 0, &kInfinionMarks};
        return InitializeGapRule(o);
    }
    int HasSpecialBBmark() override { return m_page_size > 512 ? m_bbmark_table.Has() : 0; }
    ~BBMgr_InfinionMPF() override { dbgprintf("BBMgr_InfinionMPF: dtor\n"); }
};

BB_REGISTER_SCHEME("Infinion Multiple Partitions style", 136, BBMgr_InfinionMPF);
