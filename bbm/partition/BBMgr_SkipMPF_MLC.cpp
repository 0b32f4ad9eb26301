// "Multiple Parition Skip for MLC": the Harman layout (QMP with a 64-entry
// mark table) whose all-0xFF pages are left unprogrammed.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/BlankPageSkip.h"
#include "bbm/partition/QMPPartition.h"
#include "platform/ose.h"

class BBMgr_SkipMPF_MLC : public QMPPartitionScheme {
public:
    explicit BBMgr_SkipMPF_MLC(BB_SCHEME_CTOR_PARAMS)
        : QMPPartitionScheme(BB_SCHEME_CTOR_ARGS),
          m_blank_page(m_flashapi_p, m_page_sz_bytes, __LINE__, __FILE__, qmp::kNoMemoryText) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_SkipMPF_MLC>(p); }

    int Initialize() override { return InitializeGapRule(WithRuleTable(64)); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        m_blank_page.Apply(m_flashapi_p, blk, page, mode, data_pp);
    }
    ~BBMgr_SkipMPF_MLC() override { dbgprintf("BBMgr_SkipMPF_MLC: dtor\n"); }

    BlankPage m_blank_page;
};

BB_REGISTER_SCHEME("Multiple Parition Skip for MLC", 153, BBMgr_SkipMPF_MLC);
