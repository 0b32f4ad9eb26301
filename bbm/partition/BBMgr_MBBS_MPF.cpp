// "Multi bad block scheme multi partition style" (id 243): up to sixteen
// partitions from the "ALG_MBBS" parameters, cut into three consecutive
// groups with a bad-block style each:
//   style 1 (identity): a good block keeps its number, a bad one is not written;
//   style 2 (pairs): a pair of blocks is written in place when both are good;
//   style 3 (skip): bad blocks are skipped inside the partition (the QMP walk).
// A page of a logical block without a physical block on a socket is not
// programmed, verified or blank-checked there.
#include <cstdint>
#include <string>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/partition/MbbsPartitions.h"
#include "bbm/partition/QMPPartition.h"
#include "platform/ose.h"

class BBMgr_MBBS_MPF : public QMPMapScheme {
public:
    static constexpr uint32_t kParts = qmp::kMaxPartitions;

    explicit BBMgr_MBBS_MPF(BB_SCHEME_CTOR_PARAMS) : QMPMapScheme(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MBBS_MPF>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BBMDisturbBlankCheck() override { return 1; }
    ~BBMgr_MBBS_MPF() override { dbgprintf("BBMgr_MBBS_MPF: dtor\n"); }

    bool IsPartitionUsed(uint32_t j) const { return m_part_start[j] != qmp::kUnused; }
    qmp::PartitionView View() const {
        return qmp::PartitionView{kParts, m_part_start, m_part_end, m_part_length, m_part_size};
    }

    uint32_t m_part_start[kParts] = {};
    uint32_t m_part_end[kParts] = {};
    uint32_t m_part_length[kParts] = {};
    uint32_t m_part_size[kParts] = {};
    uint32_t m_bbs_partition[2] = {0, 1};
    SocketBuffers m_bad_block_flags;
    uint32_t m_part_gap[kParts] = {};

protected:
    int MapBlocks() override;

private:
    // Styles 1 and 2 of socket s over partitions first .. last (used ones);
    // answers 1 when a report was answered stop.
    int MapInPlace(int s, uint32_t first, uint32_t last, bool pairs);
};

int BBMgr_MBBS_MPF::Initialize() {
    BadBlockMgr::Initialize();
    // A partition begun must be given whole.
    mbbs::ReadPartitions(*this, m_part_start, m_part_end, m_part_length, m_part_size, true);
    for (uint32_t k = 0; k < 2; ++k) {
        const std::string name = FormatText("ALG_MBBS: BBS %d partition", static_cast<int>(k));
        m_bbs_partition[k] = k;
        m_flashapi_p->SFValueGet(name.c_str(), &m_bbs_partition[k]);
        // The groups are consecutive runs of the sixteen entries.
        if (m_bbs_partition[k] >= kParts || (k == 1 && m_bbs_partition[1] < m_bbs_partition[0])) {
            const std::string msg = FormatText("Invalid setting for \"%s\"", name.c_str());
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, msg.c_str());
        }
    }
    qmp::CheckGapRuleTable(*this, View());
    // The pass after each BBS parameter changes no flag: the update alone.
    for (int k = 0; k < 2; ++k) m_flashapi_p->SectorEnableUpdate();
    qmp::GapRuleFlags(*this, View(), m_part_gap, true, true);
    AllocMaps();
    if (!m_bad_block_flags.Held())
        m_bad_block_flags.Alloc(m_flashapi_p, m_dev_blocks, __LINE__, __FILE__, qmp::kNoMemoryText,
                                HostBuffer::Fill::Zero);
    SpecialMarkTable::Rule rule;
    rule.length = m_spare_sz_bytes;
    rule.widthText = qmp::kWidthText;
    rule.memoryText = qmp::kNoMemoryText;
    m_bbmark_table.Build(*this, rule, __LINE__, __FILE__);
    return 0;
}

int BBMgr_MBBS_MPF::MapInPlace(int s, uint32_t first, uint32_t last, bool pairs) {
    uint32_t* map = m_block_map.As<uint32_t>(s);
    const uint8_t* bad = m_bad_block_flags.As<uint8_t>(s);
    for (uint32_t j = first; j <= last && j < kParts; ++j) {
        if (!IsPartitionUsed(j)) continue;
        bool any = false;
        if (pairs) {
            // Whole pairs only: an odd last block stays unmapped.
            for (uint32_t b = m_part_start[j]; b < m_part_end[j]; b += 2) {
                if (bad[b] != 0 || bad[b + 1] != 0) continue;
                map[b] = b;
                map[b + 1] = b + 1;
                any = true;
            }
        } else {
            for (uint32_t b = m_part_start[j]; b <= m_part_end[j]; ++b) {
                if (bad[b] != 0) continue;
                map[b] = b;
                any = true;
            }
        }
        if (!any) {
            const std::string text = FormatText(qmp::kShortTextSkt, static_cast<int>(j),
                                                static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
            // The rest of this style's group stays unmapped on the socket.
            return SocketFailPost(m_flashapi_p, s, text);
        }
    }
    return 0;
}

int BBMgr_MBBS_MPF::MapBlocks() {
    // Style 3 first, through the QMP walk over its group alone (which also
    // presets every map entry to none); styles 1 and 2 then map in place.
    uint32_t* maps[MAX_SOCKET_NUM];
    MapPointers(maps);
    int stop =
        mbbs::MapSkipEntries(*this, m_part_start, m_part_end, m_part_length, m_part_size, m_bbs_partition[1], maps);
    ListedBadFlags(m_bad_block_flags);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        stop |= MapInPlace(s, 0, m_bbs_partition[0], false);
        stop |= MapInPlace(s, m_bbs_partition[0] + 1, m_bbs_partition[1], true);
    }
    return stop != 0 ? 1 : 0;
}

void BBMgr_MBBS_MPF::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                 ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    UnmappedSocketsOff(blk, mode, data_pp);
}

BB_REGISTER_SCHEME("Multi bad block scheme multi partition style", 243, BBMgr_MBBS_MPF);
