// "Qualcomm MSM6100 style": BBMgr_Skip under its own name and id; the base of
// the partition family.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    explicit BBMgr_Qualcomm(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Qualcomm>(p); }

    void NewImageDataNotify() override;
    ~BBMgr_Qualcomm() override;
};
