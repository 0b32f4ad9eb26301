// "Thales Navigation Skip": the skip layout from block 0 under its own class
// and registration.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/skip/SkipStyle.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
}

class BBMgr_Thales_Nav_Skip : public SkipFromZero<kFile> {
public:
    explicit BBMgr_Thales_Nav_Skip(BB_SCHEME_CTOR_PARAMS) : SkipFromZero(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Thales_Nav_Skip>(p); }
    ~BBMgr_Thales_Nav_Skip() override { dbgprintf("BBMgr_Thales_Nav_Skip: dtor\n"); }
};

BB_REGISTER_SCHEME("Thales Navigation Skip", 23, BBMgr_Thales_Nav_Skip);
