// "Marvell File System": the QMP layout without the tail rule of partition
// 16 and without SectorEnableUpdate, with the fixed 9-entry mark table.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/BBMgr_GenericMPF.h"
#include "platform/ose.h"

class BBMgr_Marvell : public QMPPartitionScheme {
public:
    explicit BBMgr_Marvell(BB_SCHEME_CTOR_PARAMS) : QMPPartitionScheme(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Marvell>(p); }

    int Initialize() override {
        GapRuleOptions o;
        o.tailAfterLast = false;
        o.updatePerEntry = false;
        o.marks = {MarkTableChoice::Fixed, 0, &BBMgr_GenericMPF::kMarks};
        return InitializeGapRule(o);
    }
    ~BBMgr_Marvell() override { dbgprintf("BBMgr_Marvell: dtor\n"); }
};

BB_REGISTER_SCHEME("Marvell File System", 105, BBMgr_Marvell);
