// "Qualcomm Multiple Partition v2.1".
#include "bbm/partition/BBMgr_QualcommMPF_21.h"

#include <new>

#include "bbm/BBSchemeRegistration.h"
#include "platform/ose.h"

int QMPOffsetPartitionScheme::Initialize() {
    BBMgr_Qualcomm::Initialize();
    const uint32_t p = SFValueGetRequired("QMP Max Partitions", 0, m_dev_blocks, __LINE__, __FILE__);
    if (p == 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Image Error: Number of Partitions set to 0.");
    m_part_count = p;
    SFValueGetPrivate("QMP Data Offset", &m_data_offset, __LINE__, __FILE__);

    // start, end, length, size and the four bad counts: 8 arrays of P entries.
    m_arrays.reset(new (std::nothrow) uint32_t[8u * p]());
    if (!m_arrays) m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, qmp::kNoMemoryText);
    uint32_t* a = m_arrays.get();
    m_part_start = a;
    m_part_end = a + p;
    m_part_length = a + 2u * p;
    m_part_size = a + 3u * p;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_part_bad_count[s] = a + (4u + static_cast<uint32_t>(s)) * p;

    const uint32_t blockWords = (m_page_size + m_spare_sz_words) * m_pages_per_blk;
    if (blockWords == 0 || m_data_offset % blockWords != 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                 "This algorithm only supports data beginning at a block offset.");
    m_data_offset_blks = m_data_offset / blockWords;
    for (uint32_t b = 0; b < m_data_offset_blks && b < m_dev_blocks; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);

    qmp::ReadPartitionTable(*this, "QMP Partition %u", 0, p, m_part_start, m_part_end, m_part_length, m_part_size);
    if (Options().refuseLongPartitions) qmp::CheckPartitionLengths(*this, View());
    qmp::OffsetDataFlags(*this, View(), m_data_offset_blks);

    AllocMaps();
    MarkTableBuild();
    return 0;
}

// 64 entries: SPECIAL_BBMARK_SKIP, the end code at 63, and the check code at
// the default position p0 (5 on x8 devices with 512-byte main areas, else
// 0) and at "BB Mark position" (p0 when absent). Both are AND positions.
void QMPOffsetPartitionScheme::MarkTableBuild() {
    if (m_bbmark_table.Has()) return;
    constexpr uint32_t kEntries = 64;
    uint16_t entries[kEntries] = {};
    entries[kEntries - 1] = SPECIAL_BBMARK_END;
    const bool x8 = m_dev_word_size == 1;
    const uint32_t p0 = (x8 && m_page_size == 512) ? 5u : 0u;
    uint32_t p = p0;
    m_flashapi_p->SFValueGet("BB Mark position", &p);
    if (!x8 && m_dev_word_size != 2) m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, qmp::kWidthText);
    const uint32_t entry = (x8 || Options().markPositionInWords) ? p : p / 2u;
    if (entry > kEntries - 2)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Invalid setting for \"BB Mark position\"");
    const uint16_t code = x8 ? SPECIAL_BBMARK_LOW_AND : SPECIAL_BBMARK_WORD_AND;
    entries[p0] = code;
    entries[entry] = code;
    m_bbmark_table.Adopt(m_flashapi_p, entries, kEntries, __LINE__, __FILE__, qmp::kNoMemoryText);
}

int QMPOffsetPartitionScheme::MapBlocks() {
    if (m_part_start == nullptr) return 0;  // no table read
    uint32_t* maps[MAX_SOCKET_NUM];
    MapPointers(maps);
    return qmp::MapBlocks(*this, View(), maps, m_part_bad_count, MapBlocksOptions());
}

qmp::MapOptions BBMgr_QualcommMPF_21::MapBlocksOptions() const {
    qmp::MapOptions o;
    o.signedCapacity = true;
    o.offsetBlocks = m_data_offset_blks;
    return o;
}

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21() { dbgprintf("BBMgr_QualcommMPF_21: dtor\n"); }

BB_REGISTER_SCHEME("Qualcomm Multiple Partition v2.1", 115, BBMgr_QualcommMPF_21);
