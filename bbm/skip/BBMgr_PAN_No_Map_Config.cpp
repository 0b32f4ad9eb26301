// "PAN No Map Config style": "PAN No Map style" whose limit counts only the
// bad blocks of the boot area, against "# of Allowable Bad Blocks in Boot
// Area" (default: the reserved blocks).
#include "bbm/BBSchemeRegistration.h"
#include "bbm/skip/BBMgr_PAN_No_Map.h"

namespace {
const BBMgrPAN_No_Map::Variant kConfig = {162, "# of Allowable Bad Blocks in Boot Area",
                                          "Too many bad blocks in Boot Storage Area of SKT%u (%u bad blks)", __FILE__,
                                          "BBMgrPAN_No_Map_Config: dtor\n"};
}

BBMgrPAN_No_Map_Config::BBMgrPAN_No_Map_Config(BB_SCHEME_CTOR_PARAMS) : BBMgrPAN_No_Map(BB_SCHEME_CTOR_ARGS, kConfig) {}

BB_REGISTER_SCHEME("PAN No Map Config style", 169, BBMgrPAN_No_Map_Config);
