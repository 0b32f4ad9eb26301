// "Skip with Partition style" (id 66): up to 28 SMP partitions, every block
// outside their data unprogrammed, the 64-entry special mark table.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/SMPPartition.h"
#include "platform/ose.h"

class BBMgr_SkipMPF : public SMPPartitionScheme {
public:
    explicit BBMgr_SkipMPF(BB_SCHEME_CTOR_PARAMS) : SMPPartitionScheme(BB_SCHEME_CTOR_ARGS, {28, false, true}) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_SkipMPF>(p); }
    ~BBMgr_SkipMPF() override { dbgprintf("BBMgr_SkipMPF: dtor\n"); }
};

BB_REGISTER_SCHEME("Skip with Partition style", 66, BBMgr_SkipMPF);
