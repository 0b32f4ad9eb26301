// The "ALG_MBBS" partition table.
#include "bbm/partition/MbbsPartitions.h"

#include <string>

#include "bbm/SchemeHelpers.h"

namespace mbbs {

void ReadPartitions(BadBlockMgr& s, uint32_t* start, uint32_t* end, uint32_t* length, uint32_t* size,
                    bool wholeRequired) {
    FlashProgAPI* api = s.m_flashapi_p;
    for (uint32_t j = 0; j < kParts; ++j) {
        const int n = static_cast<int>(j);
        const std::string startName = FormatText("ALG_MBBS: Partition %d Start", n);
        const std::string lengthName = FormatText("ALG_MBBS: Partition %d Length", n);
        const std::string sizeName = FormatText("ALG_MBBS: Partition %d Size", n);
        uint32_t st = 0, len = 0, sz = 0;
        bool given = api->SFValueGet(startName.c_str(), &st) != 0;
        if (given && wholeRequired) {
            s.SFValueGetPrivate(lengthName.c_str(), &len, __LINE__, __FILE__);
            s.SFValueGetPrivate(sizeName.c_str(), &sz, __LINE__, __FILE__);
        } else if (given) {
            given = api->SFValueGet(lengthName.c_str(), &len) != 0 && api->SFValueGet(sizeName.c_str(), &sz) != 0;
        }
        if (!given) {
            start[j] = end[j] = length[j] = size[j] = 0xFFFFFFFFu;
            continue;
        }
        if (len > sz) api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition size too small for data.");
        if (j >= 2 && start[j - 1] + size[j - 1] > st)
            api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition overlap.");
        start[j] = st;
        length[j] = len;
        size[j] = sz;
        end[j] = st + sz - 1;
        if (sz == 0 || static_cast<uint64_t>(st) + sz > s.m_dev_blocks)
            api->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Partition End Address exceeds device size.");
    }
}

int MapSkipEntries(BadBlockMgr& s, const uint32_t* start, const uint32_t* end, const uint32_t* length,
                   const uint32_t* size, uint32_t lastOther, uint32_t* const maps[MAX_SOCKET_NUM]) {
    uint32_t skipStart[kParts];
    for (uint32_t j = 0; j < kParts; ++j) skipStart[j] = j > lastOther ? start[j] : qmp::kUnused;
    uint32_t counts[MAX_SOCKET_NUM][kParts] = {};
    uint32_t* countPtrs[MAX_SOCKET_NUM];
    for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) countPtrs[sk] = counts[sk];
    qmp::MapOptions o;
    o.shortText = qmp::kShortTextSkt;
    return qmp::MapBlocks(s, qmp::PartitionView{kParts, skipStart, end, length, size}, maps, countPtrs, o);
}

}  // namespace mbbs
