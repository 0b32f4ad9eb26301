// "Qualcomm MSM EFS Skip": the EFS layout whose gap blocks continue the code
// partition's skip while it stays below the device FS start; a bad device FS
// start block is passed over like any other.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/QualcommEFS.h"
#include "platform/ose.h"

class BBMgr_QualcommSkipEFS : public QualcommEFSLayout {
public:
    explicit BBMgr_QualcommSkipEFS(BB_SCHEME_CTOR_PARAMS) : QualcommEFSLayout(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_QualcommSkipEFS>(p); }
    ~BBMgr_QualcommSkipEFS() override { dbgprintf("BBMgr_QualcommSkipEFS: dtor\n"); }

protected:
    // A gap block without a block below the device FS start gets none; the
    // host's erase selection is left as it is.
    Gap GapStyle() const override { return Gap::ContinueSkip; }
    bool DeviceStartMustBeGood() const override { return false; }
};

BB_REGISTER_SCHEME("Qualcomm MSM EFS Skip", 43, BBMgr_QualcommSkipEFS);
