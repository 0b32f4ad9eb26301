// "Qualcomm Multiple Partition style".
#include "bbm/partition/BBMgr_QualcommMPF.h"

#include "bbm/BBSchemeRegistration.h"
#include "platform/ose.h"

int BBMgr_QualcommMPF::Initialize() { return InitializeGapRule(WithRuleTable(m_spare_sz_bytes)); }

qmp::MapOptions BBMgr_QualcommMPF::MapBlocksOptions() const {
    qmp::MapOptions o;
    o.shortText = qmp::kShortTextSkt;
    return o;
}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() { dbgprintf("BBMgr_QualcommMPF: dtor\n"); }

BB_REGISTER_SCHEME("Qualcomm Multiple Partition style", 26, BBMgr_QualcommMPF);
