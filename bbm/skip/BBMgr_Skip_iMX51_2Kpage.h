// "Skip_iMX51_2Kpage": the plain skip over the whole device, the job's "SMP"
// partitions (in bytes) selecting what is programmed, and per socket the
// two-bit bad-block table (FlashBBT) as page 0 of logical blocks N - 2
// (mirror, "1tbB") and N - 1 (main, "Bbt0"), N = m_dev_blocks. The table
// blocks go top-down: the main copy on the highest good block, the mirror
// on the next one below it.
//
// Table page (2,048 + 64 bytes): bytes 0..511 the map, 512..519 the pattern
// record, 520..527 ECC_Skip_iMX51_8BYTE of bytes 0..519, the rest 0xFF.
#pragma once
#include "bbm/HostBuffer.h"
#include "bbm/skip/BBMgr_Skip_Mapped.h"

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_Skip_Mapped {
public:
    explicit BBMgr_Skip_iMX51_2Kpage(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_iMX51_2Kpage>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_iMX51_2Kpage() override;

    static constexpr uint32_t kMaxPartitions = 16;
    static constexpr uint32_t kMapBytes = 512;
    static constexpr uint32_t kCodeOffset = 520;

    // The mirror (copy 0) and main (copy 1) table page of socket s.
    uint8_t* TablePage(int s, int copy) const {
        return m_bbt_pages_p.Data() + (2 * static_cast<uint32_t>(s) + static_cast<uint32_t>(copy)) * m_raw_page_bytes;
    }

    // ---- Members (after the shared ones), in this order. ----
    HostBuffer m_bbt_pages_p;  // socket s: mirror page at 2s, main page at 2s + 1 (pages with spare)
    uint32_t m_part_start[kMaxPartitions] = {};
    uint32_t m_part_end[kMaxPartitions] = {};
    uint32_t m_part_length[kMaxPartitions] = {};
    uint32_t m_part_count = 0;

private:
    // Both table pages of every socket from 0xFF with the socket's list (none
    // before a power-up), their records and codes.
    void TablesBuild();
};
