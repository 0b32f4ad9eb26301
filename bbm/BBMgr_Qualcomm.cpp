// "Qualcomm MSM6100 style".
#include "bbm/BBMgr_Qualcomm.h"

#include "bbm/BBSchemeRegistration.h"
#include "platform/ose.h"

void BBMgr_Qualcomm::NewImageDataNotify() {}

BBMgr_Qualcomm::~BBMgr_Qualcomm() { dbgprintf("BBMgr_Qualcomm: dtor\n"); }

BB_REGISTER_SCHEME("Qualcomm MSM6100 style", 6, BBMgr_Qualcomm);
