// "MTK WCT/SE2/CS5 Style": the MediaTek WCT layout.
#include "bbm/mtk/BBMgr_MTK_WCT.h"

#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
// Shared by the FMD 4 and FMD 5 mapping checks. Both pass the FS area's first physical block, the
// shown DUT number and the physical block actually found, in that order.
const char kFsStartText[] = "FS Image start after %d, on DUT%d, currently %d \n";
}  // namespace

BBMgr_MTK_WCT::BBMgr_MTK_WCT(BB_SCHEME_CTOR_PARAMS, bool quiet)
    : BBMgr_MTK_Common(BB_SCHEME_CTOR_ARGS), m_quiet(quiet) {
    m_swapGenerated = true;
    if (!m_quiet) dbgprintf("BBMgr_MTK_WCT: ctor\n");
}

BBMgr_MTK_WCT::~BBMgr_MTK_WCT() {
    if (!m_quiet) dbgprintf("BBMgr_MTK_WCT: dtor\n");
}

// Posts the text for one socket. Callers take a nonzero answer as the order to end mapping for all
// sockets, and zero as leave to go on with the others.
int BBMgr_MTK_WCT::FailSocket(int s, const std::string& text) const { return SocketFailPost(m_flashapi_p, s, text); }

int BBMgr_MTK_WCT::FailPartition(int s, uint32_t i) const {
    return FailSocket(s, FormatText("Not enough blocks in partition %d on DUT%d \n", static_cast<int>(i),
                                    static_cast<int>(Shown(s))));
}

// What the generated pages store as a block's place. FMD 4 gives the physical block, FMD 5 the
// index of the map-table entry that holds it. If logical block 40 sits in physical block 57
// through table entry 45, the answer is 57 under FMD 4 and 45 under FMD 5. So Fmd5MapSocket must
// fill both the map and the index.
uint32_t BBMgr_MTK_WCT::Location(int s, uint32_t logical) const {
    if (!Fmd5()) return MapAt(s, logical);
    const uint32_t* idx = m_remapIndex.As<uint32_t>(s);
    return (idx != nullptr && logical < m_dev_blocks) ? idx[logical] : kNoBlock;
}

// ---- Initialize ----

void BBMgr_MTK_WCT::ReadParameters() {
    m_flashapi_p->SFValueGet("FMD Version", &m_fmdVersion);
    m_flashapi_p->SFValueGet("ECC Version", &m_eccVersion);
    m_flashapi_p->SFValueGet("Feature set", &m_feature);
    // Keeps the value in 0 to 3, so the switches on it in the mapping and page code cover every
    // case.
    m_feature &= 3u;
    m_flashapi_p->SFValueGet("Map Table Offset", &m_mapTableOffset);
    m_fsArea = false;
    // Without an FS area the code area runs to the device end. PageDataGet then sends every block
    // to CodePage, and the loops bounded by m_fsStartL stop at the last block.
    m_fsStartL = m_dev_blocks;
    if (m_feature == 1) {
        uint32_t blocks = 0;
        m_flashapi_p->SFValueGet("Ex-Header Block", &blocks);
        // One parameter carries both ex-header blocks, the first in the low half: 0x00050004 means
        // blocks 4 and 5.
        m_exHeader0 = blocks & 0xFFFFu;
        m_exHeader1 = blocks >> 16;
        m_flashapi_p->SFValueGet("Ex-Header Addr", &m_exAddr);
        // The 128 bytes stay inside one block's main data, both blocks inside the device.
        if (static_cast<uint64_t>(m_exAddr) + 128 > static_cast<uint64_t>(MainBytes()) * m_pages_per_blk ||
            m_exHeader0 >= m_dev_blocks || m_exHeader1 >= m_dev_blocks)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Ex-Header location exceeds its block.");
    } else {
        uint32_t start = 0;
        m_flashapi_p->SFValueGet("FielSystem Start Block", &start);
        if (start != 0xFFFFFFFFu) {
            m_fsArea = true;
            m_fsStartL = start;
            // The word at the table offset is the number of logical blocks; the table entries
            // follow it, which is why readers of the table add 4.
            m_logicalBlkNum = ImageLE32(m_mapTableOffset, Swap16());
            m_flashapi_p->SFValueGet("FielSystem Start Physical Block", &m_fsStartP);
            m_flashapi_p->SFValueGet("FileSystem Physical number of Blocks", &m_fsPhysBlocks);
        }
    }
    m_flashapi_p->SFValueGet("Max Partitions", &m_maxPartitions);
    if (m_maxPartitions == 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Image Error: Number of Partitions set to 0.");
    if (m_maxPartitions > kParts)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Max Partitions exceeds 16.");
    // Feature set 1 starts with no code partitions unless m_fs1AllCode is set; the loop below sets
    // the count once it meets an FS partition. The other feature sets treat every partition as
    // code.
    m_n = (m_feature != 1 || m_fs1AllCode) ? m_maxPartitions : 0;
    bool fsFound = false;
    for (uint32_t i = 0; i < m_maxPartitions; ++i) {
        const std::string n = "MTK Partition " + std::to_string(i);
        m_flashapi_p->SFValueGet((n + " Start").c_str(), &m_start[i]);
        m_flashapi_p->SFValueGet((n + " Size").c_str(), &m_size[i]);
        m_flashapi_p->SFValueGet((n + " Attribute").c_str(), &m_attr[i]);
        m_flashapi_p->SFValueGet((n + " Max Blks").c_str(), &m_maxBlks[i]);
        // 0xFFFFFFFF marks a partition without a start and passes here. CheckPartitionBlocks later
        // refuses it for code partitions but lets FS partitions have it.
        if (m_start[i] != 0xFFFFFFFFu && m_start[i] >= m_dev_blocks)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Partition Address exceeds device size.");
        // The first partition with the FS bit ends the code partitions. With 8 partitions and the
        // bit first seen on number 5, m_n becomes 5 and m_numFs 3. Later FS bits change nothing.
        if (m_feature == 1 && !fsFound && (m_attr[i] & kAttrFs) != 0) {
            fsFound = true;
            m_n = i;
            m_fsArea = true;
        }
    }
    m_firstStart = m_start[0];
    m_numFs = m_maxPartitions - m_n;
    // That FS partition may have no start, which makes m_fsStartL 0xFFFFFFFF. Loops that run up to
    // m_fsStartL therefore also test against m_dev_blocks.
    if (m_feature == 1 && m_fsArea) m_fsStartL = m_start[m_n];
    if (!Fmd5()) {
        m_fs.physStart = m_fsStartP;
        m_fs.logStart = m_fsStartL;
        // One region for each full 256 physical blocks: 1000 blocks give 3 regions, and the
        // remaining 232 are not counted.
        m_fs.regions = m_feature == 1 ? 0 : m_fsPhysBlocks >> 8;
        m_fs.logicalBlocks = m_feature == 1 ? 0 : m_logicalBlkNum;
    }
}

// Runs before any mapping, because the placement code computes first and last blocks from m_start
// and m_size without testing them again.
void BBMgr_MTK_WCT::CheckPartitionBlocks() const {
    for (uint32_t i = 0; i < m_maxPartitions; ++i) {
        // Every partition is placed from its start: a code partition needs one.
        if (m_start[i] == 0xFFFFFFFFu) {
            if (i < m_n)
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Partition Address exceeds device size.");
            continue;
        }
        // The sum is made in 64 bits so that a huge size cannot wrap past the test. A partition
        // with map pages needs one block more: on a 4096-block device, start 4000 with size 95
        // passes with the attribute (4096), while size 96 does not.
        const uint64_t end = static_cast<uint64_t>(m_start[i]) + m_size[i] + ((m_attr[i] & kAttrMapPages) ? 1 : 0);
        if (end > m_dev_blocks)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Partition Size exceeds device size.");
    }
    // The partitions whose blocks a later window starts from need blocks.
    auto needBlocks = [this](uint32_t i) {
        if (i < m_n && m_size[i] == 0)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                     FormatText("Partition %u has no blocks for its window.", i).c_str());
    };
    if (Fmd5()) {
        // Fmd5MapSocket finds its place in the table through partition 0's last block, so
        // partition 0 may not be empty.
        needBlocks(0);
        for (uint32_t p = 2; p < m_n; ++p)
            if (m_maxBlks[p - 1] != 0) needBlocks(p - 1);
    } else if (m_feature == 1 || m_feature == 2) {
        // Finds the first partition with a window, as Fmd4MapBlocks does. From there on each
        // partition is placed relative to the one before it, so both need blocks. Without a window
        // u stays m_n and the last loop does nothing.
        uint32_t u = m_n;
        for (uint32_t i = m_feature == 1 ? 4 : 2; i < m_n; ++i)
            if (m_maxBlks[i] != 0) {
                u = i;
                break;
            }
        for (uint32_t i = u; i < m_n; ++i) needBlocks(i - 1), needBlocks(i);
    }
}

// With 8 code partitions and the bit on number 7 the results are limit 7 and less 1; a U-Image at
// index 5 raises less to 2. Without the bit they are 8 and 0. The test for m_uImage above 0 also
// filters out -1, the value for none.
void BBMgr_MTK_WCT::Fs1Limit(uint32_t* limit, uint32_t* less) const {
    *limit = m_n;
    *less = 0;
    if (m_n > 0 && (m_attr[m_n - 1] & m_lastImageBit) != 0) {
        *limit = m_n - 1;
        *less = 1;
        if (m_uImage > 0 && m_uImage < static_cast<int64_t>(*limit)) *less = 2;
    }
}

// The page counts are unsigned subtractions: m_n - 3 - less for feature set 1, m_n - 2 for 2 and
// m_n - 1 for 3. These minimums keep them from wrapping below zero.
uint32_t BBMgr_MTK_WCT::MinCodeParts() const {
    switch (m_feature) {
    case 1: {
        // The space page counts n - 3 less the images it moves to its special slot.
        uint32_t limit = 0, less = 0;
        Fs1Limit(&limit, &less);
        return m_n == 0 ? 3 : 3 + less;
    }
    case 2: return 2;
    case 3: return 1;
    default: return 0;
    }
}

void BBMgr_MTK_WCT::CheckImages() {
    if (m_feature != 1) return;
    // USlot and Fs1Limit look for the image attribute on the last code partition, so an earlier
    // one would be missed. Writing the bound as i + 1 < m_n also makes the loop empty when m_n is
    // 0.
    for (uint32_t i = 0; i + 1 < m_n; ++i)
        if ((m_attr[i] & kAttrUImage) != 0)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "U-Image is not the last code image");
}

// Rebuilds the region list from the image. In feature set 1 each FS partition with a start is a
// disk of its own, numbered from 0 and read with its own size; otherwise a single disk 0 starts at
// m_fsStartL. The list is cleared first, so a second Initialize does not add the regions twice.
void BBMgr_MTK_WCT::MakeFSData() {
    m_regions.clear();
    if (m_feature == 1) {
        for (uint32_t j = 0; j < m_numFs; ++j) {
            const uint32_t p = m_n + j;
            if (m_start[p] == 0xFFFFFFFFu) continue;
            ReadFmd5Regions(m_start[p], m_size[p], j, m_tableBlocksBySize, Swap16(), m_regions, __LINE__, kFile);
        }
    } else {
        ReadFmd5Regions(m_fsStartL, m_logicalBlkNum, 0, m_tableBlocksBySize, Swap16(), m_regions, __LINE__, kFile);
    }
    // Header blocks are never programmed; the mapping-table block always is.
    for (const Fmd5Region& rg : m_regions) {
        for (uint32_t b = 0; b < rg.mapBlkOffset; ++b)
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, rg.block + b, 0);
        if (m_updateEach) m_flashapi_p->SectorEnableUpdate();
        for (uint32_t t = 0; t < rg.tableBlocks; ++t)
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, rg.TableBlock() + t, 1);
        m_flashapi_p->SectorEnableUpdate();
    }
}

void BBMgr_MTK_WCT::SetPrograms() {
    for (uint32_t b = 0; b < m_firstStart && b < m_dev_blocks; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    if (m_updateEach) m_flashapi_p->SectorEnableUpdate();
    if (m_fsArea) {
        if (Fmd5()) {
            MakeFSData();
        } else if (m_fs.regions > 0 || m_fs.logicalBlocks > 0) {
            // The FMD 4 pattern blocks follow the logical FS blocks, one per region. With
            // m_fsStartL 200, 1000 logical blocks and 4 regions, blocks 1200 to 1203 are enabled
            // and those from 1204 up are disabled. PageDataGet fills page 0 of the enabled ones.
            const uint32_t pattern = m_fsStartL + m_logicalBlkNum;
            for (uint32_t r = 0; r < m_fs.regions; ++r)
                m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, pattern + r, 1);
            if (m_updateEach) m_flashapi_p->SectorEnableUpdate();
            for (uint32_t b = pattern + m_fs.regions; b < m_dev_blocks; ++b)
                m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
            if (m_updateEach) m_flashapi_p->SectorEnableUpdate();
        }
    }
    for (uint32_t i = 0; i < m_n; ++i) {
        // A partition's first block is enabled whatever the image holds there, since generated
        // pages can land in it. The gap loop comes after this, so an empty partition without map
        // pages has its first block switched off again when a gap follows.
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_start[i], 1);
        // The gap after the partition (after the last block its map lists).
        const uint32_t from = m_start[i] + m_size[i] + ((m_attr[i] & kAttrMapPages) ? 1 : 0);
        // The last code partition's gap ends at the FS area. For a start of 10, size 5 and a next
        // start of 20, blocks 15 to 19 are disabled, or 16 to 19 with map pages.
        const uint32_t to = i + 1 < m_n ? m_start[i + 1] : m_fsStartL;
        for (uint32_t b = from; b < to && b < m_dev_blocks; ++b) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
        m_flashapi_p->SectorEnableUpdate();
    }
}

// The order matters: parameters are read first, then checked, and only then used to size buffers
// and set the program flags. The buffers are allocated only if not already present, so calling
// this again keeps them.
int BBMgr_MTK_WCT::Initialize() {
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;
    if (!m_quiet) dbgprintf("BBMgr_MTK_WCT: Initialize\n");
    ReadParameters();
    CheckPartitionBlocks();
    CheckImages();
    if (m_n < MinCodeParts())
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Too few code partitions for the partition pages.");
    if (m_fsArea && !Fmd5()) CheckFsRegions(m_fs, __LINE__, kFile);

    CommonInit(__LINE__, kFile);
    // One 32-bit index per logical block of the device, because Location and Fmd5MapSocket address
    // it by logical block number.
    if (Fmd5() && !m_remapIndex.Held())
        m_remapIndex.Alloc(m_flashapi_p, 4 * m_dev_blocks, __LINE__, kFile, "Unable to allocate map memory",
                           HostBuffer::Fill::FF);
    if (m_fsArea && !Fmd5() && m_feature != 1) {
        // The model of every region header page: the image page before the map table.
        if (m_mapTableOffset < m_page_sz_bytes)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                     "Map Table Offset leaves no room for the region header page.");
        if (m_patternData.Empty())
            m_patternData.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, kFile, "Unable to allocate page memory",
                                HostBuffer::Fill::FF);
        ImageRead(m_mapTableOffset - m_page_sz_bytes, m_patternData.Data(), m_page_sz_bytes);
    }
    SetPrograms();
    if (m_fsArea) {
        // Ten bytes for each of m_blk_bad_max records; Fmd5FsSocket stops with a report before
        // writing beyond that number.
        if (Fmd5() && !m_replaceRec.Held())
            m_replaceRec.Alloc(m_flashapi_p, 10 * m_blk_bad_max, __LINE__, kFile, "Unable to allocate record memory",
                               HostBuffer::Fill::FF);
        if (!Fmd5() && !m_regionBad.Held())
            m_regionBad.Alloc(m_flashapi_p, 4 * m_fs.regions, __LINE__, kFile, "Unable to allocate region memory",
                              HostBuffer::Fill::Zero);
    }
    if (m_feature == 1 && !m_exHeaders.Held())
        m_exHeaders.Alloc(m_flashapi_p, 128, __LINE__, kFile, "Unable to allocate ex-header memory",
                          HostBuffer::Fill::Zero);
    return 0;
}

// ---- Power-up ----

int BBMgr_MTK_WCT::BadBlocksReadNotify() {
    if (!m_quiet) dbgprintf("BBMgr_MTK_WCT: BadBlocksReadNotify\n");
    int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    if (m_fsArea && !Fmd5() && m_feature != 1) {
        uint32_t counts[MAX_SOCKET_NUM];
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            counts[s] = BadBlocksIn(s, m_fsStartP, static_cast<uint64_t>(m_fsStartP) + m_fsPhysBlocks);
        // The allowance is what 244 blocks per region leave after the logical blocks: 4 regions
        // with 900 logical blocks allow 976 - 900 = 76 bad blocks in the FS area. The socket
        // counts are gathered beforehand, so all sockets are judged in one call.
        if (BadBlockLimitCheck(244 * m_fs.regions - m_logicalBlkNum, counts,
                               "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n") != 0)
            return 1;
    }
    // The maps and indexes belong to the devices of the previous run and must be emptied before
    // new ones are built, or blocks that cannot be placed now would keep their old position. Under
    // FMD 4 the index buffers do not exist, hence the null test.
    ClearMaps();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_remapIndex[s] != nullptr) std::memset(m_remapIndex[s], 0xFF, m_remapIndex.Size());
    r = Fmd5() ? Fmd5MapBlocks() : Fmd4MapBlocks();
    // Has to follow the mapping, since the ex-header fields come from Location. It is left out
    // when the mapping was stopped.
    if (r == 0 && m_feature == 1) BuildExHeaders();
    return r;
}

// Places partition i behind partition i - 1. Without a window it starts after the predecessor's
// last mapped block; with one it starts a full window after its first. If the predecessor begins
// at physical block 100 and has a window of 50, the search starts at 150; without a window and
// with its last block at 120, it starts at 121. An unmapped predecessor moves the start to the
// device end, nothing is placed, and the caller's window check reports it.
void BBMgr_MTK_WCT::PlaceFixed(int s, uint32_t i) {
    const uint32_t p = i - 1;
    const uint32_t base = m_maxBlks[p] == 0 ? MapAt(s, m_start[p] + m_size[p] - 1) : MapAt(s, m_start[p]);
    const uint64_t from =
        base == kNoBlock ? m_dev_blocks : static_cast<uint64_t>(base) + (m_maxBlks[p] == 0 ? 1 : m_maxBlks[p]);
    if (from < m_dev_blocks) PlaceUpwards(s, m_start[i], m_size[i], static_cast<uint32_t>(from));
}

int BBMgr_MTK_WCT::Fmd4MapBlocks() {
    const uint32_t p0 = m_firstStart;
    // Equal to m_n when no partition has a window; then the placing and checking loops below do
    // nothing.
    uint32_t fixedFrom = m_n;  // first fixed partition
    switch (m_feature) {
    case 3:
        for (uint32_t l = p0; l < m_fsStartL && l < m_dev_blocks; ++l) SkipMap(l, l - p0);
        break;
    case 2:
    case 1: {
        // Feature set 1 starts looking at partition 4 and feature set 2 at partition 2, so a
        // window on an earlier partition does not end the skip-mapped run.
        for (uint32_t i = m_feature == 1 ? 4 : 2; i < m_n; ++i)
            if (m_maxBlks[i] != 0) {
                fixedFrom = i;
                break;
            }
        const uint32_t e = fixedFrom < m_n ? m_start[fixedFrom] : m_fsStartL;
        // Feature set 1 leaves five good blocks free before partition 3.
        const uint32_t shiftFrom = m_feature == 1 ? m_start[3] : e;
        // With p0 at 1 and partition 3 at block 40, block 39 gets ordinal 38 and block 40 gets 44,
        // leaving 39 to 43 unused. For feature set 2 shiftFrom equals the loop's end, so nothing
        // is shifted.
        for (uint32_t l = p0; l < e && l < m_dev_blocks; ++l) SkipMap(l, l - p0 + (l >= shiftFrom ? 5 : 0));
        break;
    }
    default: break;  // feature set 0 maps no code block
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Ascending order is required, because each call reads where the previous partition ended
        // up.
        for (uint32_t i = fixedFrom; i < m_n; ++i) PlaceFixed(s, i);
        // Every partition with a window keeps its blocks inside it.
        bool failed = false;
        // Starts one partition early, since the last skip-mapped partition is the base for the
        // first one placed by window.
        for (uint32_t i = fixedFrom > 0 ? fixedFrom - 1 : 0; i < m_n && fixedFrom < m_n && !failed; ++i) {
            const uint32_t a = MapAt(s, m_start[i]), b = MapAt(s, m_start[i] + m_size[i] - 1);
            const bool lost = m_size[i] != 0 && (a == kNoBlock || b == kNoBlock);
            // The distance counts skipped bad blocks too. With a window of 50 and a first block at
            // 100, a last block at 149 fits and one at 150 fails. Empty partitions are not tested,
            // as they have no last block.
            if (lost || (m_maxBlks[i] != 0 && m_size[i] != 0 && b - a >= m_maxBlks[i])) {
                if (FailPartition(s, i) != 0) return 1;
                failed = true;
            }
        }
        if (failed || !m_fsArea) continue;
        if (m_feature == 1) {
            // Feature set 1 has no FMD 4 FS area: every socket fails.
            if (FailSocket(s, "Format 3 does not use FMD4x \n") != 0) return 1;
            continue;
        }
        // The code must end before the FS area's first block.
        const int64_t v = HighestMapped(s, p0, m_fsStartL);
        // Reaching the FS area's first block is already a collision: with the area at 200, a
        // highest code block of 199 passes and 200 fails.
        if (v >= static_cast<int64_t>(m_fsStartP)) {
            if (FailSocket(s, FormatText(kFsStartText, static_cast<int>(m_fsStartP), static_cast<int>(Shown(s)),
                                         static_cast<int>(v))) != 0)
                return 1;
            continue;
        }
        if (MapFsRegions(s, m_fs, static_cast<uint64_t>(m_mapTableOffset) + 4, Swap16()) != 0) return 1;
    }
    return 0;
}

// Entry i lies 4 bytes past the table offset plus 4 * i: with the offset at 2048, entry 2 is at
// 2060 to 2063, and the last of these bytes is tested. The false answer is what ends the
// open-ended searches in Fmd5MapSocket, and 64-bit arithmetic keeps a large index from wrapping
// round to a valid one.
bool BBMgr_MTK_WCT::TableEntry(uint32_t i, uint32_t* v) const {
    const uint64_t q = static_cast<uint64_t>(m_mapTableOffset) + 4 + 4ull * i;
    if (!ImageHolds(MainDataOffset(q + 3), 1)) return false;
    *v = MainDataLE32(q, Swap16());
    return true;
}

// The FMD 5 socket walks answer 0 when mapped, 1 to stop (the host answered
// a report with 0), 2 when the socket failed and the others go on.
int BBMgr_MTK_WCT::Fmd5MapSocket(int s) {
    // Turns the answer to a report into the walk's result: 1 ends everything, 2 gives up this
    // socket alone.
    auto fail = [this, s](const std::string& text) { return FailSocket(s, text) != 0 ? 1 : 2; };
    uint32_t* map = Map(s);
    uint32_t* idx = m_remapIndex.As<uint32_t>(s);
    // The table entry after partition 0's last block starts partition 1.
    const uint32_t last0 = MapAt(s, m_start[0] + m_size[0] - 1);
    uint32_t x = 0, v = 0;
    // Searches by value, as the table lists physical blocks and partition 0 was placed without it.
    // If partition 0 ends in block 7 and entry 6 holds 7, partition 1 begins with entry 7.
    for (;; ++x) {
        if (last0 == kNoBlock)
            return fail(FormatText("Partition 0 does not fit on DUT%d \n", static_cast<int>(Shown(s))));
        if (!TableEntry(x, &v))
            return fail(
                FormatText("Map table has no entry for block %u on DUT%d \n", last0, static_cast<int>(Shown(s))));
        if (v == last0) break;
    }
    ++x;
    for (uint32_t p = 1; p < m_n; ++p) {
        const uint32_t b = m_start[p - 1] + m_size[p - 1];
        // After a windowed partition, counting restarts at that partition's first index plus its
        // window, however many entries it used. Partition 0 is left out (p >= 2) because this walk
        // records no index for its blocks.
        if (p >= 2 && m_maxBlks[p - 1] != 0) x = idx[m_start[p - 1]] + m_maxBlks[p - 1];
        if (m_start[3] == b) x += 5;  // five table entries stay free before partition 3
        const uint32_t first = x;
        for (uint32_t k = 0; k < m_size[p]; ++k) {
            for (;; ++x) {
                if (!TableEntry(x, &v)) return FailPartition(s, p) != 0 ? 1 : 2;
                // Checked before the value is used for the bad-block lookup or stored in the map.
                if (v >= m_dev_blocks)
                    m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Map table entry exceeds device size.");
                if (!IsListedBad(s, v)) break;
            }
            map[m_start[p] + k] = v;
            // The index advances past each used entry as well as each bad one. For two blocks
            // starting at entry 8 with entry 9 bad, the indexes are 8 and 10 and x ends at 11. The
            // window test below then sees 11 - 1 - 8 = 2, so a window of 3 holds them and a window
            // of 2 does not.
            idx[m_start[p] + k] = x++;
        }
        if (m_maxBlks[p] != 0 && m_size[p] != 0 && x - 1 - first >= m_maxBlks[p])
            return FailPartition(s, p) != 0 ? 1 : 2;
        PartitionPlaced(s, p);
    }
    return 0;
}

// Maps each region's data blocks, replacing bad ones from reserve entries of the same group and
// recording each replacement for MappingTablePage. The region's table block is chosen last,
// because it may not overlap the reserve entries already used.
int BBMgr_MTK_WCT::Fmd5FsSocket(int s) {
    auto fail = [this, s](const std::string& text) { return FailSocket(s, text) != 0 ? 1 : 2; };
    uint32_t* map = Map(s);
    uint8_t* rec = m_replaceRec[s];
    const int shown = static_cast<int>(Shown(s));
    if (ClearRecordsWhenMapping()) {
        std::memset(rec, 0xFF, m_replaceRec.Size());
        m_recCount[s] = 0;
    }
    for (uint32_t k = 0; k < m_regions.size(); ++k) {
        const Fmd5Region& rg = m_regions[k];
        // One cursor for each value of the group byte, so any entry can index the array. The
        // cursors only move forward, so a reserve entry is not given out twice within a region.
        uint32_t cursor[256];
        for (uint32_t& c : cursor) c = rg.rvdBlkStartAddr;
        for (uint32_t u = 0; u < rg.dataBlkNum; ++u) {
            uint32_t e = 0;
            if (!Fmd5Entry(rg, u, Swap16(), &e))
                return fail(FormatText("FS region %u has no entry %u on DUT%d \n", k, u, shown));
            // The low byte of an entry is its group and the upper 24 bits the physical block:
            // 0x00012C03 is block 300 in group 3.
            const uint32_t g = e & 0xFFu;
            uint32_t phys = e >> 8;
            // Repeats because a reserve block can itself be bad. The range test comes first, so an
            // entry beyond the device leaves the loop and raises the error below.
            while (phys < m_dev_blocks && IsListedBad(s, phys)) {
                // The group's next reserve entry replaces the bad block.
                uint32_t r = 0;
                while (Fmd5Entry(rg, cursor[g], Swap16(), &r) && (r & 0xFFu) != g) ++cursor[g];
                if (!Fmd5Entry(rg, cursor[g], Swap16(), &r))
                    return fail(FormatText("No reserve block left in FS region %u on DUT%d \n", k, shown));
                phys = r >> 8;
                if (m_recCount[s] >= m_blk_bad_max)
                    return fail(FormatText("Too many FS replacement records on DUT%d \n", shown));
                // Each attempt adds a record, even when the reserve block turns out bad.
                // MappingTablePage applies the records in order, so the last one for a data index
                // decides.
                uint8_t* f = rec + 10 * m_recCount[s]++;
                f[0] = static_cast<uint8_t>(k);
                PutLE16(f, 2, u);
                f[4] = static_cast<uint8_t>(g);
                // Dividing by the group count turns an entry number into a slot within its group:
                // with 4 groups, entry 1026 is slot 256, and 257 is stored as the next free one.
                PutLE16(f, 6, cursor[g] / rg.groupNum + 1);
                PutLE16(f, 8, cursor[g] / rg.groupNum);
                ++cursor[g];
            }
            if (phys >= m_dev_blocks)
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "FS region entry exceeds device size.");
            map[rg.DataBlock(u)] = phys;
            if (u == 0 && rg.disk == 0 && phys < m_fsStartP &&
                FailSocket(s, FormatText(kFsStartText, static_cast<int>(m_fsStartP), shown, static_cast<int>(phys))) !=
                    0)
                return 1;
        }
        // The mapping-table block: the highest good group-0 entry above the
        // reserve cursor of group 0.
        for (uint32_t x = rg.physicalBlkNum - 1;; --x) {
            uint32_t e = 0;
            if (cursor[0] >= x || !Fmd5Entry(rg, x, Swap16(), &e)) {
                if (FailSocket(s, FormatText("Found too many bad blocks on DUT%d, Can not allocate FS remap block \n",
                                             shown)) != 0)
                    return 1;
                break;
            }
            const uint32_t phys = e >> 8;
            if (phys >= m_dev_blocks)
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "FS region entry exceeds device size.");
            if (IsListedBad(s, phys) || (e & 0xFFu) != 0) continue;
            map[rg.TableBlock()] = phys;
            break;
        }
    }
    return 0;
}

int BBMgr_MTK_WCT::Fmd5MapBlocks() {
    // Partition 0 is skip-mapped from its first block.
    for (uint32_t k = 0; k < m_size[0]; ++k) SkipMap(m_firstStart + k, k);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        int r = Fmd5MapSocket(s);
        // A socket whose code partitions failed (2) skips the FS walk, and the loop goes on to the
        // next socket.
        if (r == 0 && m_fsArea) r = Fmd5FsSocket(s);
        if (r == 1) return 1;
    }
    return 0;
}

// ---- Ex-header ----

void BBMgr_MTK_WCT::GetExtBlkData(uint8_t* buf) const {
    const uint64_t block = static_cast<uint64_t>(m_exHeader0) * BlockBytes();
    const uint32_t a = ExPageA(), o = ExOffset(), m = MainBytes();
    const uint64_t at = block + static_cast<uint64_t>(a) * m_page_sz_bytes + o;
    if (!ExSplit()) {
        ImageRead(at, buf, 128);
    } else {
        ImageRead(at, buf, m - o);
        ImageRead(block + static_cast<uint64_t>(a + 1) * m_page_sz_bytes, buf + (m - o), 128 - (m - o));
    }
    // On 16-bit devices the bytes of each pair are exchanged, giving the order that the PutLE32
    // calls in MakeExHeader expect.
    if (Swap16())
        for (uint32_t i = 0; i < 128; i += 2) std::swap(buf[i], buf[i + 1]);
}

// Writes up to ten block locations at 32, 40, up to 104, then the location of partition 1's last
// block at 108. Fields past that last block keep the image's bytes: with partition 1 at 4, size 6
// and the list starting there, six fields are written. The end is signed, so a start and size of 0
// give -1 rather than a huge block number.
void BBMgr_MTK_WCT::MakeExHeader(uint8_t* buf, int s) const {
    const uint32_t i0 = m_exHeader0 == 0 ? 0 : m_start[1];
    const int64_t last = static_cast<int64_t>(m_start[1]) + m_size[1] - 1;
    for (uint32_t k = 0; k < 10; ++k)
        if (static_cast<int64_t>(i0) + k <= last) PutLE32(buf, 32 + 8 * k, Location(s, i0 + k));
    PutLE32(buf, 108, last >= 0 ? Location(s, static_cast<uint32_t>(last)) : kNoBlock);
}

// Starts from the image's ex-header for every socket and then sets that socket's locations.
// ExHeaderFor and ExHeaderPage read the stored result, so the boot header's check word and the
// programmed page agree.
void BBMgr_MTK_WCT::BuildExHeaders() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memset(m_exHeaders[s], 0, 128);
        GetExtBlkData(m_exHeaders[s]);
        MakeExHeader(m_exHeaders[s], s);
    }
}

void BBMgr_MTK_WCT::ExHeaderFor(int s, uint8_t* out) { std::memcpy(out, m_exHeaders[s], 128); }

// Overwrites just the ex-header bytes and leaves the rest of the page alone. When split at offset
// 1952 of 2048, page ExPageA() gets bytes 0 to 95 at 1952 and the next page gets 96 to 127 at 0.
void BBMgr_MTK_WCT::ExHeaderPage(uint8_t* page, int s, uint32_t pageNo) {
    const uint32_t m = MainBytes(), o = ExOffset();
    const uint8_t* h = m_exHeaders[s];
    if (!ExSplit()) std::memcpy(page + o, h, 128);
    else if (pageNo == ExPageA()) std::memcpy(page + o, h, m - o);
    else std::memcpy(page, h + (m - o), 128 - (m - o));
}

// ---- Pages ----

void BBMgr_MTK_WCT::Spare(uint8_t* page, bool region, uint32_t value) const {
    SpareStyle st;
    st.fourSectorsByMainBytes = true;
    st.v1RegionAllSectors = true;
    st.v1RegionValue = !Fmd5();
    st.v2RegionAllSectors = true;
    if (m_eccVersion == 2) SpareAreaV2(page, region, st);
    else SpareAreaV1(page, region, value, st);
}

// Fills ten 16-byte records, one per partition from first, with the location at byte 8 and a tag
// at byte 12, then the count at byte 160. Partitions at or past limit get location 0 but can still
// be tagged.
void BBMgr_MTK_WCT::ListPage(uint8_t* page, int s, uint32_t first, uint32_t limit, uint32_t count) const {
    for (uint32_t k = 0; k < 10; ++k) {
        const uint32_t i = first + k;
        if (static_cast<int64_t>(i) == m_uImage) continue;  // the U-Image's record stays as in the image
        uint8_t* rec = page + 16 * k;
        const bool located = i < limit && !(k == 0 && m_feature == 1);
        const uint32_t loc = located ? Location(s, m_start[i]) : 0;
        PutLE32(rec, 8, loc);
        // The location was written for all ten records, but partition numbers beyond the attribute
        // array must stop here.
        if (i >= kParts) continue;
        if ((m_attr[i] & kAttrMapPages) != 0) std::memcpy(rec + 12, "ENFB", 4);
        else if ((m_attr[i] & kAttrReserved) != 0) std::memcpy(rec + 12, "RESB", 4);
        // Replaces the location in the first record, which was written in an earlier round or this
        // one; if several partitions carry the bit, the last one stays.
        if (located && (m_attr[i] & kAttrFirstEntry) != 0) PutLE32(page, 8, loc);
    }
    PutLE32(page, 160, count);
}

// The slot holds the U-Image's first and last locations, or 16 bytes of 0xFF when the last code
// partition is not a U-Image.
void BBMgr_MTK_WCT::USlot(int s, uint32_t limit, uint8_t* slot) const {
    (void)limit;
    std::memset(slot, 0xFF, 16);
    if (m_feature == 1 && m_n > 0 && (m_attr[m_n - 1] & kAttrUImage) != 0) {
        const uint32_t i = m_n - 1;
        PutLE32(slot, 0, Location(s, m_start[i]));
        PutLE32(slot, 4, Location(s, m_start[i] + m_size[i] - 1));
    }
}

// Generates the three control pages at the start of one block: 0 the header text, 1 the space
// page, 2 the list page. Feature set 1 passes different first partitions for the last two: with
// m_n 9 and less 1, the space page counts 9 - 3 - 1 = 5 and the list page 9 - 2 - 1 = 6.
bool BBMgr_MTK_WCT::BootPages(uint32_t page, uint32_t first, uint32_t spaceFirst, DATA_MODE_E& mode,
                              uint8_t** data_pp) {
    uint32_t limit = m_n, less = 0;
    if (m_feature == 1) Fs1Limit(&limit, &less);
    Generate(mode, data_pp, [&](uint8_t* p, int s) {
        if (page == 0) {
            std::memcpy(p, "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);  // keeps the image's spare
            return;
        }
        if (page == 1) {
            uint8_t uslot[16];
            USlot(s, limit, uslot);
            SpacePage(p, s, Partitions{m_start, m_size, m_maxBlks}, spaceFirst, spaceFirst + 14, limit,
                      m_n - spaceFirst - less, uslot, m_uImage);
        } else {
            ListPage(p, s, first, limit, m_n - first - less);
        }
        Spare(p, false, 0);
    });
    return true;
}

// Looks for a partition from lo on that starts in this block and has map pages. With
// kAttrMapFromPage1 in feature set 1 the map begins one page later: page 3 carries map page 2, and
// page 0 is left as it is. False means that nothing was generated.
bool BBMgr_MTK_WCT::MapPages(uint32_t blk, uint32_t page, uint32_t lo, DATA_MODE_E& mode, uint8_t** data_pp) {
    for (uint32_t i = lo; i < m_n; ++i) {
        if (m_start[i] != blk || !MapPartition(i)) continue;
        uint32_t q = page;
        if (m_feature == 1 && (m_attr[i] & kAttrMapFromPage1) != 0) {
            if (page == 0) continue;
            q = page - 1;
        }
        if (!MapPageExists(m_size[i], q)) continue;
        Generate(mode, data_pp, [&](uint8_t* p, int s) {
            PartitionMapPage(p, s, m_start[i], m_size[i], q);
            Spare(p, false, 0);
        });
        return true;
    }
    return false;
}

bool BBMgr_MTK_WCT::CodePage(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp) {
    switch (m_feature) {
    case 3:
        // Feature set 3 keeps its list in the last page of partition 1's first block, where
        // feature sets 1 and 2 use pages 0 to 2 of a partition's first block instead.
        if (blk == m_start[1] && page == m_pages_per_blk - 1) {
            Generate(mode, data_pp, [&](uint8_t* p, int s) {
                ListPage(p, s, 1, m_n, m_n - 1);
                Spare(p, false, 0);
            });
            return true;
        }
        return MapPages(blk, page, 2, mode, data_pp);
    case 2:
        if (blk == m_start[1] && page <= 2) return BootPages(page, 2, 2, mode, data_pp);
        return MapPages(blk, page, 3, mode, data_pp);
    case 1:
        // Tested before the control and map pages, so an ex-header block gets none of those, even
        // if a partition starts in it. Its other pages stay as in the image.
        if (blk == m_exHeader0 || blk == m_exHeader1) {
            const uint32_t a = ExPageA();
            if (page != a && !(ExSplit() && page == a + 1)) return false;
            Generate(mode, data_pp, [&](uint8_t* p, int s) {
                ExHeaderPage(p, s, page);
                Spare(p, false, 0);
            });
            return true;
        }
        if (blk == m_start[2] && page <= 2) return BootPages(page, 2, 3, mode, data_pp);
        return MapPages(blk, page, 4, mode, data_pp);
    default: return false;
    }
}

// Patches the image's mapping table with the socket's replacements for region k. The slot taken
// goes to byte 2 * data index, and the group's next free slot into the table's last 16 bytes. With
// 2048 main bytes and a 4096-byte table, data index 1500 is byte 3000, so page 1 offset 952; group
// 3 is byte 4086, so page 1 offset 2038.
void BBMgr_MTK_WCT::MappingTablePage(uint8_t* page, int s, uint32_t pageNo, uint32_t k) const {
    const uint64_t m = MainBytes(), t = m_regions[k].mappingTableSize;
    const uint64_t lo = pageNo * m, hi = lo + m;
    const uint8_t* rec = m_replaceRec[s];
    const uint32_t n = m_recCount[s] < m_blk_bad_max ? m_recCount[s] : m_blk_bad_max;
    for (uint32_t i = 0; rec != nullptr && i < n; ++i) {
        const uint8_t* f = rec + 10 * i;
        if (f[0] != k) continue;
        const uint64_t at = 2ull * GetLE16(f, 2);
        if (at >= lo && at + 2 <= hi && at + 2 <= t) PutLE16(page, static_cast<size_t>(at - lo), GetLE16(f, 8));
        if (t >= 16 && t - 16 >= lo && t - 16 < hi) {
            // The bound at the table's end lets groups 0 to 7 through; higher groups have no place
            // in these 16 bytes.
            const uint64_t g = t - 16 + 2ull * f[4];
            if (g + 2 <= hi && g + 2 <= t) PutLE16(page, static_cast<size_t>(g - lo), GetLE16(f, 6));
        }
    }
}

// Fetches the image page through the base class first, then replaces it where this layout needs
// per-socket content. A page that no branch generates keeps the image data and DATA_MODE_GANG.
void BBMgr_MTK_WCT::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    mode = DATA_MODE_GANG;
    if (blk == m_firstStart && page == 0) {
        Generate(mode, data_pp, [&](uint8_t* p, int s) {
            BootHeaderRecords(p, s, m_firstStart, m_maxPartitions > 1 ? m_start[1] : 0);
            if (m_feature == 1) {
                uint8_t h[128];
                ExHeaderFor(s, h);
                // XORs the 32 words of this socket's ex-header into one, then into the word at
                // byte 24 of each of eight 64-byte records. This must follow BootHeaderRecords,
                // which fills the records, and so the check word differs between sockets whose
                // locations differ.
                uint32_t x = 0;
                for (uint32_t w = 0; w < 32; ++w) x ^= GetLE32(h, 4 * w);
                for (uint32_t r = 0; r < 8; ++r) PutLE32(p, 64 * r + 24, GetLE32(p, 64 * r + 24) ^ x);
            }
            Spare(p, false, 0);
        });
        return;
    }
    if (blk < m_fsStartL) {
        CodePage(blk, page, mode, data_pp);
        return;
    }
    if (Fmd5()) {
        for (uint32_t k = 0; k < m_regions.size(); ++k) {
            if (m_regions[k].TableBlock() != blk) continue;
            // Pages beyond the table's end stay as in the image: a 4096-byte table with 2048 main
            // bytes covers pages 0 and 1.
            if (static_cast<uint64_t>(page) * MainBytes() >= m_regions[k].mappingTableSize) return;
            Generate(mode, data_pp, [&](uint8_t* p, int s) {
                MappingTablePage(p, s, page, k);
                Spare(p, true, 0);
            });
            return;
        }
        return;
    }
    const uint32_t pattern = m_fsStartL + m_logicalBlkNum;
    // blk is compared with pattern before the subtraction, which would otherwise wrap for blocks
    // below it. The model page is also required, since Initialize does not load it for feature set
    // 1.
    if (m_fsArea && page == 0 && blk >= pattern && blk - pattern < m_fs.regions && !m_patternData.Empty()) {
        Generate(mode, data_pp, [&](uint8_t* p, int s) {
            std::memcpy(p, m_patternData.Data(), m_page_sz_bytes);
            // All region headers share one model page. What differs is this value, taken per
            // socket and region and written both into the page and into its spare.
            const uint32_t v = RegionValue(s, blk - pattern);
            RegionHeaderValue(p, v);
            Spare(p, true, v);
        });
    }
}

BB_REGISTER_SCHEME("MTK WCT/SE2/CS5 Style", 178, BBMgr_MTK_WCT);
