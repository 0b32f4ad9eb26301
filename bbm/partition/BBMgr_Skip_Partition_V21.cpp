// "Skip with Partition V21 style" (id 215): the SMP layout of id 66 with a
// special range of blocks that the target uses in pairs: inside a partition
// holding the whole range, logical blocks of the range are placed two at a
// time on a pair of good blocks.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/SMPPartition.h"
#include "platform/ose.h"

class BBMgr_SkipMPF_V21 : public SMPPartitionScheme {
public:
    explicit BBMgr_SkipMPF_V21(BB_SCHEME_CTOR_PARAMS) : SMPPartitionScheme(BB_SCHEME_CTOR_ARGS, {28, false, true}) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_SkipMPF_V21>(p); }
    ~BBMgr_SkipMPF_V21() override { dbgprintf("BBMgr_SkipMPF_V21: dtor\n"); }

    uint32_t m_special_range_start = 509;
    uint32_t m_special_range_end = 3708;

protected:
    void BeforePartitions() override {
        m_flashapi_p->SFValueGet("SWP: Special Range Start Block", &m_special_range_start);
        m_flashapi_p->SFValueGet("SWP: Special Range End Block", &m_special_range_end);
        if (((m_special_range_end - m_special_range_start + 1) & 1u) != 0)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                     "The special Range must have even number of blocks!");
    }
    qmp::MapOptions MapBlocksOptions() const override {
        qmp::MapOptions o;
        o.pairFirst = m_special_range_start;
        o.pairLast = m_special_range_end;
        return o;
    }
};

BB_REGISTER_SCHEME("Skip with Partition V21 style", 215, BBMgr_SkipMPF_V21);
