// "Mixed style Multiple Partition" (id 203): two partitions of fixed place.
// The boot partition, blocks 0 .. 7, holds logical blocks 0 .. 3; the file
// system partition, block 8 to the device end, holds logical blocks 4 ..
// 4 + L - 1 (L from the job). Inside each, bad blocks are skipped into
// per-socket maps; everything past the file system's data is left
// unprogrammed.
#include <cstdint>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/partition/QMPPartition.h"
#include "platform/ose.h"

class BBMgr_PhoenixSkipType : public QMPMapScheme {
public:
    explicit BBMgr_PhoenixSkipType(BB_SCHEME_CTOR_PARAMS) : QMPMapScheme(BB_SCHEME_CTOR_ARGS) {
        dbgprintf("BBMgr_PhoenixSkipType: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_PhoenixSkipType>(p); }

    int Initialize() override;
    uint32_t NumBlocksProgGet() override { return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // No special mark table: the default mark scan.
    int HasSpecialBBmark() override { return 0; }
    SpecialBBMarkTable GetSpecialBBmark() override { return nullptr; }
    ~BBMgr_PhoenixSkipType() override { dbgprintf("BBMgr_PhoenixSkipType: dtor\n"); }

    uint32_t m_part_start[2] = {};
    uint32_t m_part_end[2] = {};
    uint32_t m_part_length[2] = {};
    uint32_t m_part_max_bad[2] = {};
    uint32_t m_part_bad_count[MAX_SOCKET_NUM][2] = {};

protected:
    int MapBlocks() override;
};

int BBMgr_PhoenixSkipType::Initialize() {
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    m_part_start[0] = 0;
    m_part_end[0] = 7;
    m_part_length[0] = 4;
    m_part_max_bad[0] = 4;
    m_part_start[1] = 8;
    m_part_end[1] = m_dev_blocks - 1;
    // Without the parameter the length keeps this value.
    uint32_t length = m_dev_blocks - m_blk_bad_max - 8;
    m_flashapi_p->SFValueGet("Phoenix FileSystem Partition Length", &length);
    // The flag ranges and the reserve below need the data inside the partition.
    if (length > m_dev_blocks - 8)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                 "Phoenix FileSystem Partition Length exceeds device size.");
    m_part_length[1] = length;
    // The partition's blocks past its data absorb its bad blocks: never
    // allow more than those.
    const uint32_t reserve = (m_dev_blocks - 1) - 8 - length + 1;
    m_part_max_bad[1] = reserve < m_blk_bad_max ? reserve : m_blk_bad_max;

    for (uint32_t b = 0; b < length + 4 && b < m_dev_blocks; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 1);
    for (uint32_t b = length + 4; b < m_dev_blocks; ++b) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableUpdate();
    AllocMaps();
    if (m_dev_word_size == 2)
        m_flashapi_p->EvtLogPost(
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under "
            "16bit mode.\n");
    return 0;
}

int BBMgr_PhoenixSkipType::MapBlocks() {
    uint32_t* maps[MAX_SOCKET_NUM];
    uint32_t* counts[MAX_SOCKET_NUM];
    MapPointers(maps);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) counts[s] = m_part_bad_count[s];
    uint32_t size[2] = {m_part_end[0] - m_part_start[0] + 1, m_part_end[1] - m_part_start[1] + 1};
    // The walk of the file system runs from logical 4 (the boot data's end)
    // while its blocks start at 8: its entries for 4 .. 7 replace the boot
    // walk's.
    static const uint32_t kLogicalStart[2] = {0, 4};
    qmp::MapOptions o;
    o.shortText = "Not enough blocks in partition %d on skt %d \n";
    o.logicalStart = kLogicalStart;
    o.badLimit = m_part_max_bad;
    return qmp::MapBlocks(*this, qmp::PartitionView{2, m_part_start, m_part_end, m_part_length, size}, maps, counts, o);
}

BB_REGISTER_SCHEME("Mixed style Multiple Partition", 203, BBMgr_PhoenixSkipType);
