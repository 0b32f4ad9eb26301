// "Skip bad blocks MLC3": the skip layout; while the host programs, every
// page whose data (main area and spare) are all 0xFF is left unprogrammed, so
// it stays erased. Verify and read see the image page unchanged: an erased
// device page matches an all-0xFF image page.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/skip/SkipStyle.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
}

class BBMgr_Skip_MLC3 : public SkipFromStart<kFile> {
public:
    explicit BBMgr_Skip_MLC3(BB_SCHEME_CTOR_PARAMS) : SkipFromStart(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_MLC3>(p); }

    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        mode = DATA_MODE_GANG;
        const AlgorithmTypes::DEV_OP_E* op = m_flashapi_p->CurDevOpGet();
        if (op == nullptr || *op != AlgorithmTypes::DEV_OP_PROGRAM) return;
        const uint8_t* data = data_pp[0];
        for (uint32_t i = 0; i < m_page_sz_bytes; ++i)
            if (data[i] != 0xFF) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = nullptr;
        dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk), static_cast<int>(page));
    }
    ~BBMgr_Skip_MLC3() override { dbgprintf("BBMgr_Skip_MLC3: dtor\n"); }
};

BB_REGISTER_SCHEME("Skip bad blocks MLC3", 139, BBMgr_Skip_MLC3);
