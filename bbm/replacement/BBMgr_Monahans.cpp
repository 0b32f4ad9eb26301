// "Monahans BBM".
#include "bbm/replacement/BBMgr_Monahans.h"

#include "bbm/BBSchemeRegistration.h"

// Registers BBMgr_Monahans under id 108, the id Monahans_FX41_MIX looks up.
BB_REGISTER_SCHEME("Monahans BBM", 108, BBMgr_Monahans);
