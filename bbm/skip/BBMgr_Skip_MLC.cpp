// "Skip Bad Blocks for MLC": the skip layout with pages 2 ... 5, 126 and 127
// of logical block 0 left unprogrammed.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/skip/SkipErasedPages.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
}

class BBMgr_Skip_MLC : public SkipErasedPages<kFile, kSkipMlcPages> {
public:
    explicit BBMgr_Skip_MLC(BB_SCHEME_CTOR_PARAMS) : SkipErasedPages(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_MLC>(p); }
    ~BBMgr_Skip_MLC() override { dbgprintf("BBMgr_Skip_MLC: dtor\n"); }
};

BB_REGISTER_SCHEME("Skip Bad Blocks for MLC", 98, BBMgr_Skip_MLC);
