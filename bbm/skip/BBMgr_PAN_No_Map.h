// "PAN No Map style" and "PAN No Map Config style": every logical block of
// the image keeps its own block number inside a boot area at the start of
// the device; a bad block of the area's usable part is replaced by a good
// block of its reserved top part, counted downwards. The replacement lives
// only in memory: the target finds its blocks by the same rule.
//
// The boot area and its reserved part follow from the page geometry
// (findNumBootBlocks). The Config scheme differs only in its limit, which
// counts the bad blocks of the boot area against a job parameter; the body
// below serves both.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"

class BBMgrPAN_No_Map : public BadBlockMgr {
public:
    explicit BBMgrPAN_No_Map(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgrPAN_No_Map>(p); }

    // The base Initialize, the allowance (Config scheme), the four maps, and
    // every block from the reserved part to the device end left unprogrammed.
    int Initialize() override;
    // Entry `logical` of each socket's map (0xFFFFFFFF: no physical block).
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    // min(m_image_blocks, the usable part of the boot area).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // The limit and the maps, per socket.
    int BadBlocksReadNotify() override;
    ~BBMgrPAN_No_Map() override;

    // One row of findNumBootBlocks.
    struct BootGeometry {
        uint32_t page_size;  // main-area words per page
        uint32_t pages_per_blk;
        uint32_t boot_blocks;
        uint32_t reserved_blocks;
    };
    static const BootGeometry findNumBootBlocks[3];

    uint32_t m_boot_blocks;         // blocks 0 .. m_boot_blocks - 1
    uint32_t m_reserved_blocks;     // the top blocks of the boot area, the replacements
    uint32_t m_allowed_bad_blocks;  // what the limit allows
    // Per socket, m_boot_blocks 32-bit entries: entry b is the physical
    // block of logical block b, 0xFFFFFFFF when the socket has none.
    SocketBuffers m_block_map;

    // What the two schemes differ in.
    struct Variant {
        int ctor_line;                // geometry not in findNumBootBlocks
        const char* allowance_param;  // the job parameter of the allowance, or nullptr
        const char* limit_text;       // the limit's event-log text (socket number, count)
        const char* file;             // the scheme's own source
        const char* dtor_text;
    };

protected:
    BBMgrPAN_No_Map(BB_SCHEME_CTOR_PARAMS, const Variant& v);

private:
    Variant m_variant;
};

class BBMgrPAN_No_Map_Config : public BBMgrPAN_No_Map {
public:
    explicit BBMgrPAN_No_Map_Config(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgrPAN_No_Map_Config>(p); }
};
