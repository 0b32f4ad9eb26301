// "Skip_Inventec": the skip layout with blocks 0 ... 9 protected; a bad block
// there fails its socket. The engine marks this scheme's bad blocks at spare
// bytes 5, 21, 37 and 53 of every page at the first program after power-up.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/skip/SkipProtectedArea.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
const char kClass[] = "BBMgr_Skip_Inventec";
}  // namespace

class BBMgr_Skip_Inventec : public SkipProtectedArea<kFile, kClass> {
public:
    explicit BBMgr_Skip_Inventec(BB_SCHEME_CTOR_PARAMS) : SkipProtectedArea(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_Inventec>(p); }

    int Initialize() override {
        InitializeLargePage();
        m_protected_start = 0;
        m_protected_count = 10;
        BuildMarkTable(SPECIAL_BBMARK_LOW_OR, {5, 21, 37, 53});
        return 0;
    }
    ~BBMgr_Skip_Inventec() override { dbgprintf("BBMgr_Skip_Inventec: dtor\n"); }
};

BB_REGISTER_SCHEME("Skip_Inventec", 88, BBMgr_Skip_Inventec);
