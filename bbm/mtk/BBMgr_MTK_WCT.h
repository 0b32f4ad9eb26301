// "MTK WCT/SE2/CS5 Style": code partitions followed by a file-system area
// for MediaTek WCT targets, in one of two FS layouts ("FMD Version"): FMD 4,
// regions of 256 blocks with pattern blocks as in the FDM layout, or FMD 5,
// a chain of regions whose headers and block entries the image carries, bad
// entries replaced from reserve entries. "Feature set" 0 to 3 chooses the
// boot-control pages (list header, space, list, ex-header) and how the code
// partitions are placed.
//
// BBMgr_MTK_WCT_V306 (and the V310 revision) derive from this class; the
// protected hooks and flags are where the revisions differ.
#pragma once
#include <string>
#include <vector>

#include "bbm/mtk/MtkCommon.h"

class BBMgr_MTK_WCT : public BBMgr_MTK_Common {
public:
    explicit BBMgr_MTK_WCT(BB_SCHEME_CTOR_PARAMS) : BBMgr_MTK_WCT(BB_SCHEME_CTOR_ARGS, false) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MTK_WCT>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_MTK_WCT() override;

    static constexpr uint32_t kFmd5 = 0x500;
    // Partition attribute bits.
    static constexpr uint32_t kAttrMapPages = 0x01;    // "MFlash": partition map pages, tag "ENFB"
    static constexpr uint32_t kAttrReserved = 0x02;    // tag "RESB"
    static constexpr uint32_t kAttrFs = 0x04;          // feature set 1: first FS partition
    static constexpr uint32_t kAttrFirstEntry = 0x08;  // list page: location also in the first entry
    static constexpr uint32_t kAttrUImage = 0x10;      // feature set 1: the U-Image
    static constexpr uint32_t kAttrMapFromPage1 = 0x20;

protected:
    static constexpr int kParts = 16;
    // quiet: no debug-console lines (the revisions write none).
    BBMgr_MTK_WCT(BB_SCHEME_CTOR_PARAMS, bool quiet);
    bool m_quiet = false;

    // ---- Where the revisions differ. ----
    // Feature set 1 without an FS partition: every partition is a code
    // partition (else none is).
    bool m_fs1AllCode = false;
    // SectorEnableUpdate after the first-block settings and after each FMD 4
    // and FMD 5 setting (else only where the revision places them).
    bool m_updateEach = true;
    // The attribute bit of the last code partition that changes the list
    // and space pages (the U-Image here, the B-Image in V306).
    uint32_t m_lastImageBit = kAttrUImage;
    // Index of a U-Image before the last code partition, -1 = none.
    int64_t m_uImage = -1;
    // Map-table blocks per FMD 5 region: 1, or by the table's size.
    bool m_tableBlocksBySize = false;

    // Initialize's partition-role checks (after the partitions are read).
    virtual void CheckImages();
    // The fewest code partitions the feature set's pages need.
    virtual uint32_t MinCodeParts() const;
    // Called after code partition p (p >= 1) is placed on socket s (FMD 5).
    virtual void PartitionPlaced(int s, uint32_t p) {
        (void)s;
        (void)p;
    }
    // The FS replacement records are cleared at each FMD 5 mapping.
    virtual bool ClearRecordsWhenMapping() const { return true; }
    // Builds the ex-headers at power-up (feature set 1).
    virtual void BuildExHeaders();
    // Socket s's 128-byte ex-header for the boot header's check value.
    virtual void ExHeaderFor(int s, uint8_t* out);
    // The ex-header part of page `page` of an ex-header block.
    virtual void ExHeaderPage(uint8_t* page, int s, uint32_t pageNo);
    // Whether partition i gets partition map pages.
    virtual bool MapPartition(uint32_t i) const { return (m_attr[i] & kAttrMapPages) != 0; }
    // The 16-byte U-Image slot of the space page.
    virtual void USlot(int s, uint32_t limit, uint8_t* slot) const;

    // ---- Shared by the revisions. ----
    uint32_t Location(int s, uint32_t logical) const override;
    bool Fmd5() const { return m_fmdVersion == kFmd5; }
    bool Swap16() const { return m_dev_word_size == 2; }
    uint32_t Feature() const { return m_feature; }
    // Limit and count of the list or space page of feature set 1: n - 1 and
    // one less when the last code partition carries m_lastImageBit, one less
    // again with a U-Image before it.
    void Fs1Limit(uint32_t* limit, uint32_t* less) const;
    // The ex-header read from the image (block m_exHeader0, m_exAddr).
    void GetExtBlkData(uint8_t* buf) const;
    // The location fields of socket s written into a 128-byte ex-header.
    void MakeExHeader(uint8_t* buf, int s) const;
    // Page a and page b of the ex-header (main address m_exAddr).
    uint32_t ExPageA() const { return m_exAddr / MainBytes(); }
    uint32_t ExOffset() const { return m_exAddr % MainBytes(); }
    bool ExSplit() const { return ExOffset() + 128 > MainBytes(); }
    int FailSocket(int s, const std::string& text) const;
    int FailPartition(int s, uint32_t i) const;
    uint32_t Shown(int s) const { return SocketNumChange(static_cast<uint32_t>(s) + 1); }

    uint32_t m_start[kParts] = {};
    uint32_t m_size[kParts] = {};
    uint32_t m_attr[kParts] = {};
    uint32_t m_maxBlks[kParts] = {};
    uint32_t m_eccVersion = 0;
    uint32_t m_fmdVersion = 0;
    uint32_t m_feature = 0;
    uint32_t m_maxPartitions = 0;
    uint32_t m_n = 0;      // code partitions
    uint32_t m_numFs = 0;  // FS partitions (feature set 1)
    uint32_t m_mapTableOffset = 0;
    uint32_t m_fsStartL = 0, m_fsStartP = 0, m_fsPhysBlocks = 0;
    uint32_t m_logicalBlkNum = 0;
    uint32_t m_firstStart = 0;
    bool m_fsArea = false;
    uint32_t m_exHeader0 = 0, m_exHeader1 = 0, m_exAddr = 0;
    FsRegions m_fs;                     // FMD 4
    std::vector<Fmd5Region> m_regions;  // FMD 5, over all disks
    SocketBuffers m_remapIndex;         // FMD 5: map-table index of each code block
    HostBuffer m_patternData;           // FMD 4: the model region header page
    SocketBuffers m_exHeaders;          // feature set 1: 128 bytes per socket
    // FMD 5 FS replacement records, 10 bytes each: region (0), data index
    // (2..3), group (4), next free slot (6..7), slot taken (8..9).
    SocketBuffers m_replaceRec;
    uint32_t m_recCount[MAX_SOCKET_NUM] = {};

private:
    void ReadParameters();
    void CheckPartitionBlocks() const;
    void MakeFSData();
    void SetPrograms();
    int Fmd4MapBlocks();
    int Fmd5MapBlocks();
    int Fmd5MapSocket(int s);
    int Fmd5FsSocket(int s);
    // T(i) of the FMD 5 map table, when its four bytes lie inside the image.
    bool TableEntry(uint32_t i, uint32_t* v) const;
    void PlaceFixed(int s, uint32_t i);
    bool CodePage(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp);
    bool MapPages(uint32_t blk, uint32_t page, uint32_t lo, DATA_MODE_E& mode, uint8_t** data_pp);
    bool BootPages(uint32_t page, uint32_t first, uint32_t spaceFirst, DATA_MODE_E& mode, uint8_t** data_pp);
    void ListPage(uint8_t* page, int s, uint32_t first, uint32_t limit, uint32_t count) const;
    void MappingTablePage(uint8_t* page, int s, uint32_t pageNo, uint32_t k) const;
    void Spare(uint8_t* page, bool region, uint32_t value) const;
};
