// "MPF IECC" (id 257): the QMP partition table for a target that uses the
// device's on-chip ECC from a given block upward. Only the partitions' data
// blocks are programmed, blocks outside the partitions keep their own
// numbers, and every power-up writes the table and the mapped bad blocks to
// the event log. The table scan style names the last four blocks but reads
// no table: the engine then fails or falls back to its mark scan.
#include <cstdint>
#include <string>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/partition/QMPPartition.h"
#include "core/LM_Phapi.h"
#include "platform/ose.h"

class BBMgr_MPF_IECC : public QMPMapScheme {
public:
    static constexpr uint32_t kParts = qmp::kMaxPartitions;

    explicit BBMgr_MPF_IECC(BB_SCHEME_CTOR_PARAMS) : QMPMapScheme(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MPF_IECC>(p); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    int BadBlocksReadNotify() override;
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_TableQueryPage(int i, int& blk, int& page) override {
        if (i < 0 || i >= 4) return 0;
        blk = static_cast<int>(m_dev_blocks) - 4 + i;
        page = 0;
        return 1;
    }
    int QueryExpOnChipECCState(int blk) override { return static_cast<uint32_t>(blk) >= m_iecc_start_block ? 0x0F : 0; }
    ~BBMgr_MPF_IECC() override = default;  // maps, buffers and table go back to the host

    qmp::PartitionView View() const {
        return qmp::PartitionView{kParts, m_part_start, m_part_end, m_part_length, m_part_size};
    }

    uint32_t m_part_start[kParts] = {};
    uint32_t m_part_end[kParts] = {};
    uint32_t m_part_length[kParts] = {};
    uint32_t m_part_size[kParts] = {};
    uint32_t m_part_bad_count[MAX_SOCKET_NUM][kParts] = {};
    SocketBuffers m_iecc_page_buf;
    HostBuffer m_iecc_block_buf;
    uint32_t m_used_part_count = 0;
    uint32_t m_iecc_start_block = 0;
    uint32_t m_debug_level = 1;

protected:
    int MapBlocks() override;

private:
    void CheckTable() const;
};

void BBMgr_MPF_IECC::CheckTable() const {
    for (uint32_t n = 0; n < kParts; ++n) {
        // (An end past the device was refused as the entry was read.) A start
        // in use needs a real end: an end of all ones would let the data run
        // past the device.
        if (m_part_end[n] == qmp::kUnused) {
            if (m_part_start[n] != qmp::kUnused)
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                         "Partition End Address exceeds device size.");
            continue;
        }
        if (m_part_end[n] < m_part_start[n])
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                     "Partition Start address exceeds end address.");
        if (m_part_size[n] < m_part_length[n])
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition length exceeds partition size.");
        if (n > 0 && m_part_start[n] <= m_part_end[n - 1])
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition overlap.");
    }
}

int BBMgr_MPF_IECC::Initialize() {
    m_debug_level = 1;
    m_flashapi_p->SFValueGet("Debug Messages in Eventlog", &m_debug_level);
    m_iecc_start_block = 0;
    m_flashapi_p->SFValueGet("Internal ECC Starting Block #", &m_iecc_start_block);
    const std::string built =
        FormatText("BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d", __DATE__, __TIME__,
                   static_cast<int>(m_iecc_start_block), static_cast<int>(m_debug_level));
    m_flashapi_p->EvtLogPost(built.c_str());
    BadBlockMgr::Initialize();
    if (!m_iecc_page_buf.Held())
        m_iecc_page_buf.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, __FILE__, qmp::kNoMemoryText);
    if (m_iecc_block_buf.Empty())
        m_iecc_block_buf.Alloc(m_flashapi_p, m_dev_blocks, __LINE__, __FILE__, qmp::kNoMemoryText);

    qmp::ReadPartitionTable(*this, "QMP Partition %u", 1, kParts, m_part_start, m_part_end, m_part_length, m_part_size);
    CheckTable();
    m_used_part_count = 0;
    for (uint32_t n = 0; n < kParts; ++n)
        if (m_part_start[n] != qmp::kUnused) m_used_part_count = n + 1;

    qmp::DataOnlyFlags(*this, View());
    m_flashapi_p->SectorEnableUpdate();
    AllocMaps();

    SpecialMarkTable::Rule rule;
    rule.length = 64;
    rule.fixed = SpecialMarkTable::FixedMarks::FiveInsteadOnSmall;
    rule.widthText = "device data width specified nither 16 nor 8!?";
    rule.memoryText = qmp::kNoMemoryText;
    m_bbmark_table.Build(*this, rule, __LINE__, __FILE__);
    return 0;
}

int BBMgr_MPF_IECC::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    if (logical >= m_dev_blocks)
        m_flashapi_p->ErrorRaise(ALGERR_INCOMPATIBLE, __LINE__, __FILE__, "Wrong Block # Passed In");
    return QMPMapScheme::BlockNumTranslate(logical, phys);
}

int BBMgr_MPF_IECC::MapBlocks() {
    uint32_t* maps[MAX_SOCKET_NUM];
    uint32_t* counts[MAX_SOCKET_NUM];
    MapPointers(maps);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) counts[s] = m_part_bad_count[s];
    qmp::MapOptions o;
    o.identityMap = true;  // blocks outside the partitions keep their numbers
    return qmp::MapBlocks(*this,
                          qmp::PartitionView{m_used_part_count, m_part_start, m_part_end, m_part_length, m_part_size},
                          maps, counts, o);
}

int BBMgr_MPF_IECC::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    const int stop = MapBlocks();
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s) {
        if ((active & (1u << s)) == 0) continue;
        for (uint32_t n = 0; n < m_used_part_count; ++n) {
            if (n == 0) m_flashapi_p->EvtLogPost("Skt P StartB EndB Size BB");
            if (m_part_start[n] == qmp::kUnused) continue;
            const std::string line =
                FormatText("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(MAX_SOCKET_NUM - s),
                           static_cast<unsigned>(n), static_cast<int>(m_part_start[n]), static_cast<int>(m_part_end[n]),
                           static_cast<int>(m_part_length[n]), static_cast<int>(m_part_bad_count[s][n]));
            m_flashapi_p->EvtLogPost(line.c_str());
        }
    }
    for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s) {
        const uint32_t* map = m_block_map.As<uint32_t>(s);
        for (uint32_t i = 0; i < m_bad_blk_count[s] && i < ListEntries(); ++i) {
            const uint32_t b = m_bad_blk_list[s][i].bad_blk_num;
            const uint32_t to = b < m_dev_blocks ? map[b] : qmp::kUnused;
            const std::string line = FormatText("SKT:%d, Blocks mapped %d --> %d", MAX_SOCKET_NUM - s,
                                                static_cast<int>(b), static_cast<int>(to));
            m_flashapi_p->EvtLogPost(line.c_str());
        }
    }
    return stop;
}

BB_REGISTER_SCHEME("MPF IECC", 257, BBMgr_MPF_IECC);
