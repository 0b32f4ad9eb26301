// "Datalight FlashFX Pro 3.0" (id 76): the FlashFX 3.0 block-map region of
// FlashFxCore with R = N * 24 / 1024, its map built by BlockMapGenerate, and
// the Datalight ECC its 4.1 variants write. Also the base of
// "Datalight FlashFX Pro 4.1" (id 210) and "FlashFX Pro 4.1 with OMAP" (212).
#pragma once
#include <cstdint>

#include "bbm/ftl/FlashFxCore.h"

class BBMgrDatalight_v3 : public FlashFxCore {
public:
    explicit BBMgrDatalight_v3(BB_SCHEME_CTOR_PARAMS, const char* file = __FILE__);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgrDatalight_v3>(p); }

    int Initialize() override;
    ~BBMgrDatalight_v3() override;

    bool BMPBufferGenerate() override;
    // Fills socket s's RBA map (MapEntries() entries) and the replacements of
    // its bad user blocks: bad RBA blocks marked, the first two adjacent free
    // entries (block N - R excluded) taken as the BMP pair, then each bad
    // user block in ascending order given the highest free RBA block.
    // Answers the higher block of the pair, or kNoBlock when the RBA has no
    // such pair. A bad user block for which no free RBA block is left keeps
    // kNoBlock as its replacement. (`from_top`: the replacement search starts
    // at the top block; the only search there is.)
    virtual uint32_t BlockMapGenerate(int socket, uint32_t* map, bool from_top);

    // The Datalight ECC of count bytes (ecc/flashfx_ecc.h).
    static uint32_t DclEccGenerate(const unsigned char* data, unsigned int count);
};
