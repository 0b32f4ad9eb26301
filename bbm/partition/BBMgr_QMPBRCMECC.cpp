// "QMP with BRCM ECC": BBMgr_QualcommMPF with three debug lines of its own
// (no ECC is computed).
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/BBMgr_QualcommMPF.h"
#include "platform/ose.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_QMP_BRCM_ECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS) {
        dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_QMP_BRCM_ECC>(p); }

    int Initialize() override {
        dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        return BBMgr_QualcommMPF::Initialize();
    }
    ~BBMgr_QMP_BRCM_ECC() override { dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
};

BB_REGISTER_SCHEME("QMP with BRCM ECC", 231, BBMgr_QMP_BRCM_ECC);
