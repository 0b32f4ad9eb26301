// The partition machinery of the multiple-partition schemes.
#include "bbm/partition/QMPPartition.h"

#include <cstdio>

#include "bbm/SchemeHelpers.h"
#include "core/LM_Phapi.h"

namespace qmp {

const char kShortTextSkt[] = "Not enough blocks in partition %d on SKT %d \n";
const char kShortTextDut[] = "Not enough blocks in partition %d on DUT%d \n";
const char kNoMemoryText[] = "Malloc is not successful.";
const char kWidthText[] = "device data width specified niether 16 nor 8!?";

namespace {

const char kOverlapText[] = "Partition overlap.";

// The end of an entry's data, without wrapping.
uint64_t DataEnd(const PartitionView& v, uint32_t n) { return static_cast<uint64_t>(v.start[n]) + v.length[n]; }

void ClearProgram(BadBlockMgr& s, uint32_t block) { s.m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, block, 0); }

// One block of a socket's list: its own physical list or the list given.
struct SocketList {
    const BadBlockMgr::BadBlkTable* phys;
    const uint32_t* given;
    uint32_t count;
    uint32_t operator[](uint32_t t) const { return given != nullptr ? given[t] : phys[t].bad_blk_num; }
    bool Contains(uint32_t b) const {
        for (uint32_t t = 0; t < count; ++t)
            if ((*this)[t] == b) return true;
        return false;
    }
};

}  // namespace

void ReadPartitionTable(BadBlockMgr& s, const char* prefixFormat, uint32_t firstNumber, uint32_t count, uint32_t* start,
                        uint32_t* end, uint32_t* length, uint32_t* size) {
    for (uint32_t n = 0; n < count; ++n) {
        char prefix[48];
        std::snprintf(prefix, sizeof prefix, prefixFormat, static_cast<unsigned>(firstNumber + n));
        char name[64];
        std::snprintf(name, sizeof name, "%s Start", prefix);
        s.SFValueGetPrivate(name, &start[n], __LINE__, __FILE__);
        std::snprintf(name, sizeof name, "%s End", prefix);
        s.SFValueGetPrivate(name, &end[n], __LINE__, __FILE__);
        std::snprintf(name, sizeof name, "%s Length", prefix);
        s.SFValueGetPrivate(name, &length[n], __LINE__, __FILE__);
        size[n] = end[n] - start[n] + 1u;
        if (end[n] > s.m_dev_blocks && end[n] != kUnused)
            s.m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                       "Partition End Address exceeds device size.");
    }
}

void CheckPartitionLengths(BadBlockMgr& s, const PartitionView& v) {
    for (uint32_t n = 0; n < v.count; ++n)
        if (v.IsUsed(n) && v.length[n] > v.size[n])
            s.m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition length exceeds partition size.");
}

void CheckGapRuleTable(BadBlockMgr& s, const PartitionView& v) {
    CheckPartitionLengths(s, v);
    for (uint32_t n = 0; n < v.count; ++n) {
        if (!v.IsUsed(n)) continue;
        const bool afterUnused = n > 0 && !v.IsUsed(n - 1);
        const bool pastNext = n + 1 < v.count && v.IsUsed(n + 1) && DataEnd(v, n) > v.start[n + 1];
        if (afterUnused || pastNext || DataEnd(v, n) > s.m_dev_blocks)
            s.m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, kOverlapText);
    }
}

void GapRuleFlags(BadBlockMgr& s, const PartitionView& v, uint32_t* gap, bool tailAfterLast, bool updatePerEntry) {
    const uint32_t dev = s.m_dev_blocks;
    for (uint32_t n = v.count; n-- > 0;) {
        uint32_t g = 0;
        uint32_t top = 0;
        if (!v.IsUsed(n)) {
            if (n >= 1 && v.IsUsed(n - 1)) {
                top = dev;
                g = dev - static_cast<uint32_t>(DataEnd(v, n - 1));
            }
        } else if (n == 0) {
            top = v.start[0];
            g = v.start[0];
        } else {
            if (n == v.count - 1 && tailAfterLast) {
                const uint32_t dataEnd = static_cast<uint32_t>(DataEnd(v, n));
                for (uint32_t b = dev; b > dataEnd; --b) ClearProgram(s, b - 1);
            }
            top = v.start[n];
            g = v.start[n] - static_cast<uint32_t>(DataEnd(v, n - 1));
        }
        gap[n] = g;
        for (uint32_t i = 1; i <= g; ++i) ClearProgram(s, top - i);
        if (updatePerEntry) s.m_flashapi_p->SectorEnableUpdate();
    }
}

void DataOnlyFlags(BadBlockMgr& s, const PartitionView& v) {
    FlashProgAPI* api = s.m_flashapi_p;
    for (uint32_t b = 0; b < s.m_dev_blocks; ++b) api->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    for (uint32_t n = 0; n < v.count; ++n) {
        if (!v.IsUsed(n)) continue;
        const uint32_t start = v.start[n];
        if ((start & 0x80000000u) != 0 || start > s.m_dev_blocks)
            api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition Start Address is invalid value.");
        const uint32_t e = start + v.length[n];
        if ((e & 0x80000000u) != 0 || e > s.m_dev_blocks)
            api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition Length is invalid value.");
        for (uint32_t b = start; b < e; ++b) api->SectorEnableSet(SECTOR_OP_PROGRAM, b, 1);
    }
}

void OffsetDataFlags(BadBlockMgr& s, const PartitionView& v, uint32_t d) {
    for (uint32_t b = 0; b < s.m_dev_blocks; ++b) {
        bool keep = false;
        for (uint32_t n = 0; n < v.count && !keep && b >= d; ++n) {
            if (!v.IsUsed(n)) continue;
            const int64_t lo = static_cast<int64_t>(static_cast<int32_t>(v.start[n])) + d;
            const int64_t hi = lo + static_cast<int32_t>(v.length[n]) - 1;
            keep = lo <= b && b <= hi;
        }
        if (!keep) ClearProgram(s, b);
    }
    s.m_flashapi_p->SectorEnableUpdate();
}

int MapBlocks(BadBlockMgr& s, const PartitionView& v, uint32_t* const maps[MAX_SOCKET_NUM],
              uint32_t* const badCount[MAX_SOCKET_NUM], const MapOptions& o) {
    int stop = 0;
    const uint32_t dev = s.m_dev_blocks;
    const uint32_t d = o.offsetBlocks;
    auto store = [&o](uint32_t position) { return o.view != nullptr ? o.view->Phys(position) : position; };
    auto assertEntry = [dev](uint32_t j, const PartitionView& pv) {
        if (pv.end[j] >= dev) ExcErrorMsg(ALGERR_ASSERT, __LINE__, __FILE__, "assert failed: endPart<m_dev_blocks");
        if ((pv.start[j] & 0x80000000u) != 0)
            ExcErrorMsg(ALGERR_ASSERT, __LINE__, __FILE__, "assert failed: logBlock>=0");
    };
    for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
        uint32_t* map = maps[sk];
        for (uint32_t l = 0; l < dev; ++l) map[l] = o.identityMap ? l : kUnused;
        const SocketList list{s.m_bad_blk_list[sk], o.lists != nullptr ? o.lists[sk] : nullptr,
                              s.m_bad_blk_list[sk] != nullptr || o.lists != nullptr ? s.m_bad_blk_count[sk] : 0};

        uint32_t first = 0;
        if (o.firstEntryOneToOne && v.count > 0) {
            first = 1;
            if (v.IsUsed(0) && v.start[0] <= v.end[0]) {
                assertEntry(0, v);
                for (uint32_t l = v.start[0]; l <= v.end[0]; ++l)
                    map[l] = (l < d || list.Contains(l - d)) ? kUnused : l - d;
            }
        }
        for (uint32_t j = 0; j < v.count; ++j) badCount[sk][j] = 0;

        for (uint32_t j = first; j < v.count; ++j) {
            if (!v.IsUsed(j)) continue;
            const uint32_t start = v.start[j], end = v.end[j];
            uint32_t count = 0;
            for (uint32_t t = 0; t < list.count; ++t)
                if (start <= list[t] && list[t] <= end) ++count;
            badCount[sk][j] = count;
            const uint32_t reserve = o.badLimit != nullptr ? o.badLimit[j] : v.size[j] - v.length[j];
            const bool shortOf = o.signedCapacity ? static_cast<int32_t>(count - reserve) > 0 : count > reserve;
            if (shortOf) {
                const std::string text = FormatText(o.shortText, static_cast<int>(j),
                                                    static_cast<int>(BadBlockMgr::SocketNumChange(sk + 1u)));
                stop |= SocketFailPost(s.m_flashapi_p, sk, text);
            }
            if (o.entryCheck != nullptr) stop |= o.entryCheck(s, sk);
            assertEntry(j, v);
            if (start > end) continue;

            uint32_t phys = start - d;
            uint32_t t = 0;
            while (t < list.count && list[t] < start) ++t;
            const uint32_t first = o.logicalStart != nullptr ? o.logicalStart[j] : start;
            const bool pairs =
                o.pairFirst != kUnused && start <= o.pairFirst && o.pairFirst <= o.pairLast && o.pairLast <= end;
            for (uint32_t l = first;; ++l) {
                if (pairs && o.pairFirst <= l && l < o.pairLast) {
                    while (list.Contains(phys) || list.Contains(phys + 1)) {
                        phys += 2;
                        while (t < list.count && list[t] < phys) ++t;
                    }
                    map[l] = store(phys);
                    map[l + 1] = store(phys + 1);
                    phys += 2;
                    if (++l == end) break;
                    continue;
                }
                if (o.skipWholeList) {
                    while (list.Contains(phys)) ++phys;
                } else {
                    while (t < list.count && list[t] == phys) {
                        ++phys;
                        ++t;
                    }
                }
                map[l] = store(phys);
                ++phys;
                if (l == end) break;
            }
            // A pair passed over wastes its good block: the data may now end
            // past the partition though the bad blocks fit its reserve.
            const uint32_t last = start + v.length[j] - 1;
            if (pairs && !shortOf && v.length[j] > 0 && last <= end && map[last] > end) {
                const std::string text = FormatText(o.shortText, static_cast<int>(j),
                                                    static_cast<int>(BadBlockMgr::SocketNumChange(sk + 1u)));
                stop |= SocketFailPost(s.m_flashapi_p, sk, text);
            }
        }
    }
    return stop != 0 ? 1 : 0;
}

}  // namespace qmp

// ---- QMPMapScheme ----

int QMPMapScheme::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
        const uint32_t* map = m_block_map.As<uint32_t>(sk);
        phys[sk] = (map != nullptr && logical < m_dev_blocks) ? map[logical] : qmp::kUnused;
    }
    return 0;
}

int QMPMapScheme::BadBlocksReadNotify() {
    const int r = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (r != 0) return r;
    AllocMaps();  // never a walk into a map the host did not give
    return MapBlocks();
}

void QMPMapScheme::AllocMaps() {
    if (!m_block_map.Held())
        m_block_map.Alloc(m_flashapi_p, 4u * m_dev_blocks, __LINE__, __FILE__, qmp::kNoMemoryText,
                          HostBuffer::Fill::FF);
}

void QMPMapScheme::UnmappedSocketsOff(uint32_t blk, DATA_MODE_E& mode, uint8_t** data_pp) const {
    for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
        const uint32_t* map = m_block_map.As<uint32_t>(sk);
        if (map != nullptr && blk < m_dev_blocks && map[blk] != qmp::kUnused) continue;
        mode = DATA_MODE_SET;
        data_pp[sk] = nullptr;
    }
}

void QMPMapScheme::ListedBadFlags(const SocketBuffers& flags) const {
    for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
        uint8_t* bad = flags[sk];
        if (bad == nullptr) continue;
        for (uint32_t b = 0; b < m_dev_blocks; ++b) bad[b] = 0;
        for (uint32_t i = 0; i < m_bad_blk_count[sk] && i < ListEntries(); ++i) {
            const uint32_t b = m_bad_blk_list[sk][i].bad_blk_num;
            if (b < m_dev_blocks) bad[b] = 1;
        }
    }
}

void QMPMapScheme::MapPointers(uint32_t* maps[MAX_SOCKET_NUM]) {
    for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) maps[sk] = m_block_map.As<uint32_t>(sk);
}

// ---- QMPPartitionScheme ----

void QMPPartitionScheme::SetParameterNames() {
    // The 48 names, formatted once for every scheme object.
    static char names[3][qmp::kMaxPartitions][28];
    static bool made = false;
    if (!made) {
        for (uint32_t n = 0; n < qmp::kMaxPartitions; ++n) {
            std::snprintf(names[0][n], sizeof names[0][n], "QMP Partition %u Length", static_cast<unsigned>(n + 1));
            std::snprintf(names[1][n], sizeof names[1][n], "QMP Partition %u Start", static_cast<unsigned>(n + 1));
            std::snprintf(names[2][n], sizeof names[2][n], "QMP Partition %u End", static_cast<unsigned>(n + 1));
        }
        made = true;
    }
    for (uint32_t n = 0; n < qmp::kMaxPartitions; ++n) {
        m_part_length_name[n] = names[0][n];
        m_part_start_name[n] = names[1][n];
        m_part_end_name[n] = names[2][n];
    }
}

void QMPPartitionScheme::AdoptFixedMarks(const FixedMarks& t) {
    if (m_bbmark_table.Has()) return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, qmp::kWidthText);
    uint16_t entries[256] = {};
    const bool x8 = m_dev_word_size == 1;
    const uint8_t* pos = x8 ? t.x8 : t.x16;
    for (int i = 0; i < 3; ++i)
        if (pos[i] != 0xFF) entries[pos[i]] = x8 ? SPECIAL_BBMARK_LOW_AND : SPECIAL_BBMARK_WORD_AND;
    entries[x8 ? t.x8End : t.x16End] = SPECIAL_BBMARK_END;
    m_bbmark_table.Adopt(m_flashapi_p, entries, t.length, __LINE__, __FILE__, qmp::kNoMemoryText);
}

int QMPPartitionScheme::InitializeGapRule(const GapRuleOptions& o) {
    BBMgr_Qualcomm::Initialize();
    SetParameterNames();
    qmp::ReadPartitionTable(*this, o.prefixFormat, 1, qmp::kMaxPartitions, m_part_start, m_part_end, m_part_length,
                            m_part_size);
    qmp::CheckGapRuleTable(*this, View());
    PartitionTableRead();
    qmp::GapRuleFlags(*this, View(), m_part_gap, o.tailAfterLast, o.updatePerEntry);
    AllocMaps();
    switch (o.marks.kind) {
    case MarkTableChoice::Rule: {
        SpecialMarkTable::Rule rule;
        rule.length = o.marks.ruleLength;
        rule.widthText = qmp::kWidthText;
        rule.memoryText = qmp::kNoMemoryText;
        m_bbmark_table.Build(*this, rule, __LINE__, __FILE__);
        break;
    }
    case MarkTableChoice::Fixed: AdoptFixedMarks(*o.marks.fixed); break;
    case MarkTableChoice::None: break;
    }
    return 0;
}

qmp::MapOptions QMPPartitionScheme::MapBlocksOptions() const { return qmp::MapOptions(); }

int QMPPartitionScheme::MapBlocks() {
    uint32_t* maps[MAX_SOCKET_NUM];
    uint32_t* counts[MAX_SOCKET_NUM];
    MapPointers(maps);
    for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) counts[sk] = m_part_bad_count[sk];
    return qmp::MapBlocks(*this, View(), maps, counts, MapBlocksOptions());
}
