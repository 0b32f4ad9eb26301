// The block counts and translation that the skip-style schemes derived
// directly from BadBlockMgr repeat from BBMgr_Skip: logical block n lands on
// the (n + 1)-th good block of each socket, and program and read walk
// min(m_image_blocks, m_dev_blocks - m_blk_bad_max) logical blocks.
//
// `File` is the scheme's own source file (a namespace-scope
// `const char kFile[] = __FILE__;` there): a translation that reaches the
// device end on any socket, active or not, raises error 40 naming it.
//
//     namespace { const char kFile[] = __FILE__; }
//     class BBMgr_X : public SkipFromStart<kFile> { ... };
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

// The classes that declare no start-block operation: the walk from block 0.
template <const char* File>
class SkipFromZero : public BadBlockMgr {
public:
    explicit SkipFromZero(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override {
        SkipWalkAllSockets(logical, phys, 0, __LINE__, File);
        return 0;
    }
    uint32_t NumBlocksProgGet() override { return SkipBlockCount(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
};

// The classes that add BBMgr_Skip's start-block operation as their first
// virtual operation after the destructor; the two-argument form walks from
// block 0.
template <const char* File>
class SkipFromStart : public BadBlockMgr {
public:
    explicit SkipFromStart(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override { return BlockNumTranslate(logical, phys, 0); }
    uint32_t NumBlocksProgGet() override { return SkipBlockCount(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~SkipFromStart() override = default;
    // The skip walk counted from startBlk.
    virtual int BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t startBlk) {
        SkipWalkAllSockets(logical, phys, startBlk, __LINE__, File);
        return 0;
    }
};
