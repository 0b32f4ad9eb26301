// "MTK_MTD_MP": the image holds the partitions' data back to back; on the
// device each partition starts at its own physical block. Up to 32
// partitions come from job parameters in bytes. A logical block is placed
// into its partition by its position in the image, and from there the skip
// walk from device block 0 moves it past the socket's bad blocks. Logical
// blocks outside every partition's data are not programmed.
#include <cstdint>
#include <string>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeHelpers.h"
#include "platform/ose.h"

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    static constexpr uint32_t kParts = 32;

    explicit BBMgr_MTK_MTD_MP(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MTK_MTD_MP>(p); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_MTK_MTD_MP() override { dbgprintf("BBMgr_MTK_MTD_MP: dtor\n"); }

    bool IsPartitionUsed(uint32_t j) const { return m_part_phy_start[j] != kNoBlock; }

    uint32_t m_part_phy_start[kParts] = {};
    uint32_t m_part_data_start[kParts] = {};
    uint32_t m_part_data_size[kParts] = {};

private:
    // The used partition whose data holds logical block l, or kParts.
    uint32_t PartitionOf(uint32_t l) const {
        for (uint32_t j = 0; j < kParts; ++j)
            if (IsPartitionUsed(j) && m_part_data_start[j] <= l && l - m_part_data_start[j] < m_part_data_size[j])
                return j;
        return kParts;
    }
    void CheckPhysicalRanges() const;
};

int BBMgr_MTK_MTD_MP::Initialize() {
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
    const uint32_t blockBytes = m_mainarea_sz_bytes * m_pages_per_blk;
    for (uint32_t j = 0; j < kParts; ++j) {
        m_part_data_start[j] = 0;
        m_part_phy_start[j] = kNoBlock;
        m_part_data_size[j] = 0;
        uint32_t bytes = 0;
        const std::string phyName = FormatText("Partition %d Physical Start", static_cast<int>(j));
        if (m_flashapi_p->SFValueGet(phyName.c_str(), &bytes) != 0) m_part_phy_start[j] = bytes / blockBytes;
        const std::string sizeName = FormatText("Partition %d Data Size", static_cast<int>(j));
        if (m_flashapi_p->SFValueGet(sizeName.c_str(), &bytes) != 0) {
            // A partial block would be cut off the image's data and shift
            // every later partition's data onto the wrong blocks.
            if (bytes % blockBytes != 0) {
                const std::string msg =
                    FormatText("Partition %d Data Size is not a multiple of the block size.", static_cast<int>(j));
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 58, __FILE__, msg.c_str());
            }
            m_part_data_size[j] = bytes / blockBytes;
        }
        if (j > 0) m_part_data_start[j] = m_part_data_start[j - 1] + m_part_data_size[j - 1];
        if (IsPartitionUsed(j)) {
            const std::string line =
                FormatText("Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n", static_cast<int>(j),
                           static_cast<int>(m_part_phy_start[j]), static_cast<int>(m_part_data_start[j]),
                           static_cast<int>(m_part_data_size[j]));
            m_flashapi_p->EvtLogPost(line.c_str());
        }
    }
    CheckPhysicalRanges();

    const uint32_t n = NumBlocksProgGet();
    for (uint32_t b = 0; b < n; ++b)
        if (m_flashapi_p->SectorEnableGet(SECTOR_OP_PROGRAM, b) != 0 && PartitionOf(b) == kParts)
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableUpdate();

    m_flashapi_p->EvtLogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    m_flashapi_p->EvtLogPost("Please note FW >= 5.35.00 required!!!!\n");
    return 0;
}

// Every used partition's blocks [physical start, + data size) lie inside
// the device and apart from every other used partition's blocks.
void BBMgr_MTK_MTD_MP::CheckPhysicalRanges() const {
    for (uint32_t j = 0; j < kParts; ++j) {
        if (!IsPartitionUsed(j)) continue;
        const uint64_t end = static_cast<uint64_t>(m_part_phy_start[j]) + m_part_data_size[j];
        if (end > m_dev_blocks)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 93, __FILE__, "Partition End Address exceeds device size.");
        for (uint32_t k = 0; k < j; ++k) {
            if (!IsPartitionUsed(k) || m_part_data_size[j] == 0 || m_part_data_size[k] == 0) continue;
            const uint64_t kEnd = static_cast<uint64_t>(m_part_phy_start[k]) + m_part_data_size[k];
            if (m_part_phy_start[j] < kEnd && m_part_phy_start[k] < end)
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 99, __FILE__, "Partition overlap.");
        }
    }
}

int BBMgr_MTK_MTD_MP::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = logical;
    const uint32_t j = PartitionOf(logical);
    if (j == kParts) {
        // No partition holds it: no physical block on any socket (a read of
        // the whole device passes over it).
        dbgprintf("blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(logical));
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
        return 0;
    }
    SkipWalk(m_part_phy_start[j] + (logical - m_part_data_start[j]), phys, 0);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] < m_dev_blocks) continue;
        // Walked past the device end on this socket only: that socket has no
        // block for it (the engine fails it where the block carries data).
        dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                  static_cast<int>(logical), s, static_cast<int>(phys[s]), static_cast<int>(m_dev_blocks));
        phys[s] = kNoBlock;
    }
    return 0;
}

BB_REGISTER_SCHEME("MTK_MTD_MP", 213, BBMgr_MTK_MTD_MP);
