// "Skip with Atmel BBM Largepage": a plain BBMgr_Skip registered under its
// own name and id.
#include "bbm/BBMgr_Skip.h"
#include "bbm/BBSchemeRegistration.h"

BB_REGISTER_SCHEME("Skip with Atmel BBM Largepage", 181, BBMgr_Skip);
