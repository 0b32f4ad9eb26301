// "Skip HCC EFFS": the classic skip, with the last page of logical block 0
// (in each socket's first good block) replaced by the bad-block page an HCC
// EFFS file system reads. Page layout (byte offsets, little-endian, n the
// socket's listed bad blocks):
//   0..3 42 23 1A BB, 4..7 the CRC of bytes 8..2047, 8..9 n, from 10 the
//   listed blocks (16 bits each), 0xFF to 2047; 2048..2051 0xFF, 2052..2055
//   the spare-area check word of bytes 0..2047, 2056..2059 53 74 98 78,
//   0xFF to the end of the spare area.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "bbm/HostBuffer.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    explicit BBMgr_Skip_HCC_EFFS(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_hcc_page_bytes((m_page_size + m_spare_sz_words) * m_dev_word_size) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_HCC_EFFS>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_HCC_EFFS() override;

    // The spare-area check word of data[0 .. len - 1] into out[0..3].
    static void CalculateECC_SpareArea(uint8_t* out, const uint8_t* data, uint32_t len);
    // The page's CRC, one byte on: the new value.
    static uint32_t CRC32Helper(uint32_t crc, uint8_t byte);
    // The page's CRC of data[0 .. len - 1] from the value 1 (1 for no data),
    // little-endian into out[0..3].
    static void CalculateECC_Page63_CRC32(uint8_t* out, const uint8_t* data, uint32_t len);

    // Entries the page holds: (2,048 - 10) / 2.
    static constexpr uint32_t kListMax = 1019;

    // ---- Members, in this order. ----
    uint32_t m_hcc_page_bytes;
    SocketBuffers m_hcc_page_p;

private:
    void PageBuild(int s);
};
