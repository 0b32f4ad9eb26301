// "Skip_MX31": the boot area is the first eight pages (with spare) of the
// image's fourth-last block; each of the last four logical blocks receives
// the socket's patched copy in its first eight pages, with the codes of
// sectors 0-11 (the first three pages) recomputed. Blocks N - M - 4 ..
// N - 5 are held in reserve and not programmed.
#pragma once
#include "bbm/skip/BBMgr_Skip_BootArea.h"

class BBMgr_Skip_MX31 : public BBMgr_Skip_BootArea {
public:
    explicit BBMgr_Skip_MX31(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_MX31>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_MX31() override;

    static constexpr uint32_t kAreaPages = 8;
    static constexpr uint32_t kCodedSectors = 12;
};
