// "Monahans_FX41_MIX" (id 236): a device whose first M blocks the boot code
// manages with the Monahans replacement table and whose blocks M .. N - R - 1
// the file system manages with FlashFX Pro 4.1; the last R blocks are the
// Monahans reserve. The scheme has no layout of its own: it builds "Monahans
// BBM" (id 108) over the whole device and "Datalight FlashFX Pro 4.1" (id
// 210) over the sub-device from block M through the registry, and forwards
// each logical block, bad-block report and page request to the one that owns
// it.
//
// Logical blocks 0 .. min(I, N, F + M) - 1 (F: the FlashFX scheme's block
// count, its two block-map-page (BMP) blocks last): below M the Monahans
// scheme's, from M the FlashFX scheme's block l - M shifted up by M. Page 0
// of the two BMP blocks carries FF FF 8A 0C 13 0F BB BB at spare 0..7.
//
// The inner schemes sit above this one in the aligned-buffer stack; the
// destructor destroys them first, the Monahans one, then the FlashFX one.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
public:
    explicit BBMgr_Monahans_FX41_MIX(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Monahans_FX41_MIX>(p); }
    // Builds the scheme of unique id `id` through the registry with `params`
    // and posts its "Bad blocking scheme = " line.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int id);

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int ReportBadBlock(uint16_t dutMask, uint32_t blk) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    // The device's own ECC off in the Monahans area, on from block M up.
    int QueryExpOnChipECCState(int blk) override { return static_cast<uint32_t>(blk) < m_monahans_blks ? 0 : 15; }
    ~BBMgr_Monahans_FX41_MIX() override;

    // ---- Members, in this order. ----
    BadBlockMgr* m_monahans_p = nullptr;  // id 108 over the whole device
    BadBlockMgr* m_fx41_p = nullptr;      // id 210 over blocks M .. N - R - 1
    uint32_t m_monahans_blks = 6;         // M
    uint32_t m_reserved_blks = 5;         // R

private:
    BB_SCHEME_PARAMS InnerParams(uint32_t devBlocks, uint32_t imageBlocks) const;
    // The FlashFX scheme's block count F (0 before it exists).
    uint32_t FxBlocks() const { return m_fx41_p != nullptr ? m_fx41_p->NumBlocksProgGet() : 0; }
};
