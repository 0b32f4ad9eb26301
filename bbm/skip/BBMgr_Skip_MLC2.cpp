// "Skip bad blocks MLC2": the skip layout with pages 4 ... 9, 126 and 127
// of logical block 0 left unprogrammed.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/skip/SkipErasedPages.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
}

class BBMgr_Skip_MLC2 : public SkipErasedPages<kFile, kSkipMlc2Pages> {
public:
    explicit BBMgr_Skip_MLC2(BB_SCHEME_CTOR_PARAMS) : SkipErasedPages(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_MLC2>(p); }
    ~BBMgr_Skip_MLC2() override { dbgprintf("BBMgr_Skip_MLC2: dtor\n"); }
};

BB_REGISTER_SCHEME("Skip bad blocks MLC2", 138, BBMgr_Skip_MLC2);
