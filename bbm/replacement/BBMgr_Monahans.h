// "Monahans BBM" (id 108): the Monahans replacement table with the 6-byte
// Hamming code of each 512-byte sector in the table page's spare when
// "Spare area" is set.
#pragma once
#include "bbm/replacement/MonahansCore.h"

class BBMgr_Monahans : public MonahansCore {
public:
    explicit BBMgr_Monahans(BB_SCHEME_CTOR_PARAMS)
        : MonahansCore(BB_SCHEME_CTOR_ARGS, "BBMgr_Monahans", __FILE__, 16) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Monahans>(p); }

protected:
    void SpareCode(uint8_t* page) override { SixByteCode(page); }
};
