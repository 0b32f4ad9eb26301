// "Qualcomm Multiple Partition style" (id 217): the QMP layout with a mark
// table whose length follows the main-area size.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/QMPPartition.h"
#include "platform/ose.h"

class BBMgr_Skip_MPF_OMAP : public QMPPartitionScheme {
public:
    explicit BBMgr_Skip_MPF_OMAP(BB_SCHEME_CTOR_PARAMS) : QMPPartitionScheme(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_MPF_OMAP>(p); }

    int Initialize() override {
        // 16, 64 or 224 entries for 512-, 2048- or 4096-byte main areas; one
        // per spare byte for any other main area.
        const uint32_t mainBytes = m_dev_word_size * m_page_size;
        uint32_t n = m_spare_sz_bytes;
        if (mainBytes == 512) n = 16;
        if (mainBytes == 2048) n = 64;
        if (mainBytes == 4096) n = 224;
        return InitializeGapRule(WithRuleTable(n));
    }
    ~BBMgr_Skip_MPF_OMAP() override { dbgprintf("BBMgr_Skip_MPF_OMAP: dtor\n"); }

protected:
    qmp::MapOptions MapBlocksOptions() const override {
        qmp::MapOptions o;
        o.shortText = qmp::kShortTextSkt;
        return o;
    }
};

BB_REGISTER_SCHEME("Qualcomm Multiple Partition style", 217, BBMgr_Skip_MPF_OMAP);
