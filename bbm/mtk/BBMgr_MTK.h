// "MTK File Trans format": the MediaTek FDM layout. Code partitions at the
// start of the device are skip-mapped from block 0; the file-system (FS)
// partition is an area of regions of 256 blocks, each opened by a pattern
// block, with the FS data blocks placed by the FS map the image carries; a
// boot header page, a partition list page, partition map pages and a region
// header page per region carry the physical block numbers the target needs.
//
// BBMgr_MTK_FDM45 extends it; the hooks below are where the two differ.
#pragma once
#include "bbm/mtk/MtkCommon.h"

class BBMgr_MTK : public BBMgr_MTK_Common {
public:
    explicit BBMgr_MTK(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MTK>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_MTK() override;

protected:
    static constexpr int kParts = 16;
    static constexpr uint32_t kUnused = 0xFFFFFFFFu;

    // Reads the job's partition parameters into the members below.
    virtual void ReadParameters();
    // FS logical blocks of the FS partition (index i).
    virtual uint32_t FsLogicalBlocks(int i) const { return m_mapFlag[i]; }
    // Layout checks that depend on the scheme's pages and windows (553).
    virtual void CheckLayout();
    // Maps the code area (logical blocks below m_fsStart) on every socket;
    // answers 1 when a report was answered 0.
    virtual int MapCodeArea();
    // Generates the scheme's pages below the FS area other than the boot
    // header; false leaves the image page.
    virtual bool CodePage(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp);
    // The spare layout of generated pages.
    virtual void Spare(uint8_t* page, bool region, uint32_t value) const;

    // The partition list page's records for partitions first + 1 .. first +
    // 10 (index first .. first + 9) at main bytes 0, 16, ..., 144: bytes 8..11
    // the physical start when the index is below m_codeParts, else 0; bytes
    // 12..15 "ENFB" for map flag 1 (and "RESB" for 2 where the scheme tags
    // it); then the count at 160 in countBytes (2 or 4) bytes.
    void ListPage(uint8_t* page, int s, uint32_t first, uint32_t count, uint32_t countBytes) const;
    // A partition map page of blk's partition, when one is generated for
    // this page (the first code partition with map pages starting at blk).
    bool MapPage(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp);
    bool HasMapPages(int i) const { return m_mapFlag[i] == 1 && m_codeFlag[i] == 1; }
    bool Used(int i) const { return m_start[i] != kUnused; }
    // Refuses a layout with fewer code partitions than its pages count.
    void NeedCodeParts(uint32_t n, int line) const;
    // The end of the programmed code area: after the last used code
    // partition (after the last block its map lists when it has map pages).
    uint32_t CodeEnd() const;

    uint32_t m_start[kParts] = {};
    uint32_t m_size[kParts] = {};
    uint32_t m_codeFlag[kParts] = {};
    uint32_t m_mapFlag[kParts] = {};  // MFlag (MRFlag in FDM 4.5)
    bool m_resbTag = false;           // map flag 2 tags list records "RESB"
    uint32_t m_codeParts = 0;         // code partitions before the FS partition
    uint32_t m_fsStart = 0;           // first block of the FS area
    FsRegions m_fs;                   // the FS area's regions (physical = logical start)
    bool m_fsArea = false;
};
