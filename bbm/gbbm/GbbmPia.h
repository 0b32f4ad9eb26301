// The GBBM 2.2 layouts for partition images: six control blocks and the
// reservoir of version 2.2, five page kinds per socket in heap buffers,
// one-sector maps (at most 127 entries), a partition page built from the
// numbered partition parameters "Partition %d ID" / "Attribute" / "Start" /
// "Length" (read until the first absent one) and the large-page spare with
// an ECC of the target's own. "Samsung GBBM2.2 For PIA File" and "XSR with
// ADI solution" (which adds a boot-loader area at blocks 0 .. 7).
#pragma once
#include "bbm/gbbm/GbbmCore.h"

namespace gbbm {
// The 512-word pages of both layouts: UPCB#1 and LPCB#1 carry the pages,
// every other control page is the FF page.
extern const ServeRule kPia512x8[5];
extern const ServeRule kPia512x16[5];
}  // namespace gbbm

class GbbmPia : public GbbmCore {
public:
    GbbmPia(const gbbm::Variant& v, BB_SCHEME_CTOR_PARAMS) : GbbmCore(v, BB_SCHEME_CTOR_ARGS) {}
    // Read also walks the control blocks.
    uint32_t NumBlocksReadGet() override { return m_data_blocks + m_v.controlBlocks; }

    static const char* const m_UnlockedAreaStartBlk_str;
    static const char* const m_part_format_str;

    // The partitions the partition page lists, and their number.
    uint32_t PartitionsRead() const { return m_part_read; }
    uint32_t PartitionNum() const { return m_partition_num; }

protected:
    // Reads partitions 1, 2, ... up to the first absent parameter (at most
    // 31) and posts "Partition info number is %d \n" and the last partition's
    // line when one is absent. Answers the partitions read completely.
    uint32_t ReadPartitionList();
    // "Partition Table Format start size" (0: starts and lengths are block
    // numbers, else bytes, divided by the main bytes of a block), then the
    // partition page's entries from the listed partitions.
    void PrepareBuild() override;
    // The partitions written to the partition page, in order.
    void ListPartition(uint32_t index) { m_part_sel[m_partition_num++] = static_cast<uint8_t>(index); }

    uint32_t m_part_id[gbbm::kPartitions] = {};
    uint32_t m_part_attribute[gbbm::kPartitions] = {};
    uint32_t m_part_start[gbbm::kPartitions] = {};
    uint32_t m_part_length[gbbm::kPartitions] = {};
    uint32_t m_part_read = 0;

private:
    uint8_t m_partition_num = 0;
    uint8_t m_part_sel[gbbm::kPartitions] = {};
};

// "Samsung GBBM2.2 For PIA File" (id 77).
class BBMgr_GBBM2_PIA_RFS121 : public GbbmPia {
public:
    explicit BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_GBBM2_PIA_RFS121>(p); }
    ~BBMgr_GBBM2_PIA_RFS121() override;
    int Initialize() override;
};

// "XSR with ADI solution" (id 172): the boot loader's B blocks skip bad
// blocks inside blocks 0 .. 7; above them the version 2.2 reservoir from
// block 8 on, with an empty map page in the composed map pages.
class BBMgr_ADI_XSR : public GbbmPia {
public:
    explicit BBMgr_ADI_XSR(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_ADI_XSR>(p); }
    ~BBMgr_ADI_XSR() override;
    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;

    // The 3-byte code of its large-page spare over 512 bytes.
    void GetECC(const uint8_t* data, uint8_t* ecc) const;

    static constexpr uint32_t kXsrAreaBlocks = 8;
    uint32_t BootLoaderBlocks() const { return m_dwBootLoaderBlks; }

protected:
    int BeforeBuild() override;

private:
    uint32_t m_dwBootLoaderBlks = 0;
};
