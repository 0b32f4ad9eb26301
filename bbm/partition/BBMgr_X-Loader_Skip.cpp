// "X-Loader Skip": BBMgr_GenericMPF under its own name and id.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    explicit BBMgr_XLoader_Skip(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_XLoader_Skip>(p); }
};

BB_REGISTER_SCHEME("X-Loader Skip", 114, BBMgr_XLoader_Skip);
