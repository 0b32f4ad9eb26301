// "Skip With ReedSolomonECC": the classic skip with one more image block
// than "Skip Bad Blocks" (the MTK 6516 layout without its mark block).
#pragma once
#include "bbm/skip/BBMgr_Skip_ExtraBlock.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip_ExtraBlock {
public:
    explicit BBMgr_Skip_With_ReedSolomonECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip_ExtraBlock(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_With_ReedSolomonECC>(p); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override { return BlockNumTranslate(logical, phys, 0); }
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_With_ReedSolomonECC() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t startBlk) override;
};
