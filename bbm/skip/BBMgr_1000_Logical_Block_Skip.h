// "1000 Logical Block Skip" and "1000 Logical Block Skip 2.0": the device is
// cut into zones of 1,024 physical blocks that hold 1,000 logical blocks
// each, and bad blocks are skipped inside their zone, so a bad block moves
// only the logical blocks of its own zone.
//
// The first scheme's zone 0 holds one logical block more (0 to 1000) and
// zone z >= 1 holds 1000·z + 1 to 1000·z + 1000; the 2.0 scheme starts every
// zone at a multiple of 1,000 (zone n / 1000). The body below serves both;
// the 2.0 class only names its own variant.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_1000_Logical_Block_Skip : public BadBlockMgr {
public:
    explicit BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_1000_Logical_Block_Skip>(p); }

    // Refuses a device without one whole zone, then the base Initialize.
    int Initialize() override;
    // The skip walk from the zone's first block, starting at the logical
    // block's offset inside its zone; error 40 for any socket past the device.
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    // min(m_image_blocks, m_dev_blocks - the spare blocks of all zones).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // The base checks, then the per-zone limit: a socket with more listed bad
    // blocks in one zone than the zone can absorb fails.
    int BadBlocksReadNotify() override;
    ~BBMgr_1000_Logical_Block_Skip() override;

    // Whole zones of the device: m_dev_blocks / 1024.
    uint16_t m_zone_count;

    // What the two schemes differ in.
    struct Variant {
        uint32_t zone0_extra;   // logical blocks zone 0 holds beyond 1,000 (1 or 0)
        uint32_t zone_limit;    // listed bad blocks one zone of a socket may hold
        int init_line;          // Initialize's refusal of a device without a whole zone
        int translate_line;     // the translation past the device end
        const char* file;       // the scheme's own source
        const char* dtor_text;  // what its destructor prints
    };

protected:
    BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS, const Variant& v);

private:
    Variant m_variant;
};

class BBMgr_2_1000_LogBlock_Skip : public BBMgr_1000_Logical_Block_Skip {
public:
    explicit BBMgr_2_1000_LogBlock_Skip(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_2_1000_LogBlock_Skip>(p); }
};
