// "Skip BCH24-EC": BBMgr_Skip under its own class and registration.
#include "bbm/BBMgr_Skip.h"
#include "bbm/BBSchemeRegistration.h"
#include "platform/ose.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    explicit BBMgr_Skip_BCH24EC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_BCH24EC>(p); }
    ~BBMgr_Skip_BCH24EC() override { dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }
};

BB_REGISTER_SCHEME("Skip BCH24-EC", 251, BBMgr_Skip_BCH24EC);
