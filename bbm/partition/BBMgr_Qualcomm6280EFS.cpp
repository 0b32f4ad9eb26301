// "Qualcomm MSM6280 EFS style": the EFS layout whose reserve is the padding
// for every bad block of the socket; a bad device FS start block is passed
// over like any other.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/partition/QualcommEFS.h"
#include "platform/ose.h"

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    explicit BBMgr_Qualcomm6280EFS(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommEFS(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Qualcomm6280EFS>(p); }
    ~BBMgr_Qualcomm6280EFS() override { dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n"); }

protected:
    bool DeviceStartMustBeGood() const override { return false; }
    std::string SchemeChecks(int s) const override {
        if (m_bad_blk_count[s] <= m_padding) return std::string();
        return FormatText("Reserved block array too small, need:%d blocks on DUT%d \n",
                          static_cast<int>(m_bad_blk_count[s]),
                          static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
    }
};

BB_REGISTER_SCHEME("Qualcomm MSM6280 EFS style", 56, BBMgr_Qualcomm6280EFS);
