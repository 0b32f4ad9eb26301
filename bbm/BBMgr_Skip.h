// "Skip Bad Blocks": logical block n lands on the (n + 1)-th good block.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    explicit BBMgr_Skip(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip>(p); }

    // The walk from block 0.
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    // min(m_image_blocks, m_dev_blocks - m_blk_bad_max).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    ~BBMgr_Skip() override;
    // The skip walk counted from startBlk; error 40 for every socket, active
    // or not, whose block reaches the device end.
    virtual int BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t startBlk);
};
