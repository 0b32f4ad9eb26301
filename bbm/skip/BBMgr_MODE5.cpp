// "Techsonic Mode5 style": "Techsonic Mode4 style" with the signature
// "NAND002GMODE5" and a 16-bit count; a small image gives its last block to
// the table, and the table block is selected for program and erase.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/skip/BBMgr_MODE4.h"

namespace {
const BBMgr_MODE4::Variant kMode5 = {"NAND002GMODE5", true, true, true, 189, __FILE__, "BBMgr_MODE5: dtor\n"};
}

BBMgr_MODE5::BBMgr_MODE5(BB_SCHEME_CTOR_PARAMS) : BBMgr_MODE4(BB_SCHEME_CTOR_ARGS, kMode5) {}

BB_REGISTER_SCHEME("Techsonic Mode5 style", 72, BBMgr_MODE5);
