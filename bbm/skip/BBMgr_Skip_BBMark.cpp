// "Skip with Specail Bad Block Mark": the skip layout, with the bad-block
// mark looked for at spare words 0, 5 and "Bad Block Marker Offset" (and on
// x16 devices on the byte lane "Bad Block Mark Masks" names). A block is bad
// only when every one of those positions reads bad.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/SpecialMarkTable.h"
#include "bbm/skip/SkipStyle.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
}

class BBMgr_Skip_BBMark : public SkipFromStart<kFile> {
public:
    explicit BBMgr_Skip_BBMark(BB_SCHEME_CTOR_PARAMS) : SkipFromStart(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_BBMark>(p); }

    int Initialize() override {
        BadBlockMgr::Initialize();
        SpecialMarkTable::Rule rule;
        rule.length = 32;
        rule.gated = false;
        m_marks.Build(*this, rule, __LINE__, kFile);
        return 0;
    }
    int HasSpecialBBmark() override { return m_marks.Has(); }
    SpecialBBMarkTable GetSpecialBBmark() override { return m_marks.Get(); }
    ~BBMgr_Skip_BBMark() override { dbgprintf("BBMgr_Skip_BBMark: dtor\n"); }

private:
    SpecialMarkTable m_marks;
};

BB_REGISTER_SCHEME("Skip with Specail Bad Block Mark", 60, BBMgr_Skip_BBMark);
