// "1000 Logical Block Skip 2.0": every zone of 1,024 blocks holds exactly
// 1,000 logical blocks, from a multiple of 1,000. A zone takes at most 24
// listed bad blocks on a socket; a socket with more fails at power-up, since
// its zone's last logical blocks would otherwise land on the next zone's
// blocks, already taken there.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/skip/BBMgr_1000_Logical_Block_Skip.h"

namespace {
const BBMgr_1000_Logical_Block_Skip::Variant kSecond = {0,   24,       226,
                                                        335, __FILE__, "BBMgr_2_1000_LogBlock_Skip: dtor\n"};
}

BBMgr_2_1000_LogBlock_Skip::BBMgr_2_1000_LogBlock_Skip(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_ARGS, kSecond) {}

BB_REGISTER_SCHEME("1000 Logical Block Skip 2.0", 54, BBMgr_2_1000_LogBlock_Skip);
