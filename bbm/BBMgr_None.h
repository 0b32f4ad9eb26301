// "None": the image is written block for block, whatever is bad.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    // Reads "Bad Block Marker Offset": 1 on a 2048-word page moves the mark to 48.
    explicit BBMgr_None(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_None>(p); }

    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // No socket fails for the number or the position of its bad blocks.
    int BadBlocksReadNotify() override;
    ~BBMgr_None() override;
};
