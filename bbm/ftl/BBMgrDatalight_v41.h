// "Datalight FlashFX Pro 4.1" (id 210): the FlashFX 3.0 layout of
// BBMgrDatalight_v3 whose BMP pages carry, in the spare of page 0, a
// block-status byte and two copies of the 3-byte Datalight ECC of each
// 512-byte chunk (as many chunks as fit without the copies overlapping).
//
// Takes any geometry (N need not be 2,048). Page 0 of a BMP block is served
// from the socket's BMP buffer, changed in place and the same every time it is
// served. A composite scheme that builds this one through the registry may
// overwrite the spare of what it serves and shift its physical answers; a
// kNoBlock answer (no physical block) must stay kNoBlock.
#pragma once
#include <cstdint>

#include "bbm/ftl/BBMgrDatalight_v3.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    explicit BBMgrDatalight_v41(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgrDatalight_v41>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }
    ~BBMgrDatalight_v41() override;

    uint16_t m_ecc1_pos = 12;   // spare offset of ECC copy 1
    uint16_t m_ecc2_pos = 8;    // spare offset of ECC copy 2
    uint16_t m_status_pos = 7;  // spare offset of the block-status byte
    uint8_t m_hw_ecc = 0;       // 1: the header's ECC is left to the hardware
    uint8_t m_header_ecc = 1;   // 0: no status byte, no ECC
};
