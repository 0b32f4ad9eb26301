// GBBM version 2.0: three control blocks (UPCB#1 and UPCB#2 from the RBA
// start, the LPCB at the device end) served as logical blocks N .. N + 2,
// five page kinds per socket, one-sector maps of at most 127 entries.
//
// GbbmV20 holds what "Samsung GBBM2" and "Samsung GBBM2_UPCB" share: the
// parameters and the order in which Initialize reads them.
#pragma once
#include "bbm/gbbm/GbbmCore.h"

class GbbmV20 : public GbbmCore {
public:
    GbbmV20(const gbbm::Variant& v, BB_SCHEME_CTOR_PARAMS) : GbbmCore(v, BB_SCHEME_CTOR_ARGS) {}
    // "Unlocked area: Start block", "RBA area: Number of blocks", "RBA area:
    // Start block", "UBA area: Start block", "OS: Start block", "OS: Number
    // of blocks" (all mandatory); m_blk_bad_max = S - 3; the base
    // Initialize; buffers; area lines and checks; selection.
    int Initialize() override;

    static const char* const m_UnlockedAreaStartBlk_str;
    static const char* const m_OS_startblk_str;
    static const char* const m_OS_numblks_str;

protected:
    // After the area lines, before the area checks.
    virtual void InitializeMore() {}
};

// "Samsung GBBM2" (id 33).
class BBMgr_GBBM2 : public GbbmV20 {
public:
    explicit BBMgr_GBBM2(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_GBBM2>(p); }
    ~BBMgr_GBBM2() override;
};

// "Samsung GBBM2_UPCB" (id 28): the image supplies the second half of each
// control block's first page; the LPCB's image page may come from the last
// block of the device image; the control blocks are read back.
class BBMgr_GBBM2_UPCB : public GbbmV20 {
public:
    explicit BBMgr_GBBM2_UPCB(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_GBBM2_UPCB>(p); }
    ~BBMgr_GBBM2_UPCB() override;

    uint32_t NumBlocksReadGet() override { return m_data_blocks + 3; }
    void PageDataGetRead(uint32_t blk, uint32_t page, uint8_t*& data_p, ImagePageInfo& ipi) override;
    // A page of the image by its device position, also outside the window.
    virtual void PageDataGetExtra(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                  ImagePageInfo& ipi);

    static const char* const m_LPCB_location_str;
    uint32_t LpcbLocation() const { return m_LPCB_Location; }

protected:
    void InitializeMore() override;
    const uint8_t* ComposeImage(uint32_t k, uint32_t page, ImagePageInfo& ipi) override;
    void ComposedFixup(uint32_t k, uint32_t page, int socket, uint8_t* buf) override;

private:
    // The image byte offset of a page, and where the window holds it
    // (nullptr: outside the window).
    uint64_t ImageOffset(uint32_t blk, uint32_t page) const;
    uint8_t* WindowPage(uint64_t offset, const ImagePageInfo& ipi) const;

    uint32_t m_LPCB_Location = 0;
    std::vector<uint8_t> m_extra;  // a page fetched from the image
};
