// "MTK File Trans format": the MediaTek FDM layout.
#include "bbm/mtk/BBMgr_MTK.h"

#include <cstring>
#include <string>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
}

BBMgr_MTK::BBMgr_MTK(BB_SCHEME_CTOR_PARAMS) : BBMgr_MTK_Common(BB_SCHEME_CTOR_ARGS) { dbgprintf("BBMgr_MTK: ctor\n"); }

BBMgr_MTK::~BBMgr_MTK() { dbgprintf("BBMgr_MTK: dtor\n"); }

void BBMgr_MTK::ReadParameters() {
    for (int i = 0; i < kParts; ++i) {
        const std::string n = "MTK Partition " + std::to_string(i + 1);
        SFValueGetPrivate((n + " Start").c_str(), &m_start[i], __LINE__, kFile);
        SFValueGetPrivate((n + " Size").c_str(), &m_size[i], __LINE__, kFile);
        SFValueGetPrivate((n + " CodeFlag").c_str(), &m_codeFlag[i], __LINE__, kFile);
        SFValueGetPrivate((n + " MFlag").c_str(), &m_mapFlag[i], __LINE__, kFile);
        if (Used(i) && m_start[i] >= m_dev_blocks)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Partition Address exceeds device size.");
    }
}

void BBMgr_MTK::NeedCodeParts(uint32_t n, int line) const {
    if (m_codeParts < n)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, kFile, "Too few code partitions for the partition pages.");
}

void BBMgr_MTK::CheckLayout() {
    // The partition list page counts the code partitions less one.
    if (Used(1) && m_start[1] < m_fsStart) NeedCodeParts(1, __LINE__);
}

uint32_t BBMgr_MTK::CodeEnd() const {
    for (int i = static_cast<int>(m_codeParts) - 1; i >= 0; --i)
        if (Used(i)) return m_start[i] + m_size[i] + (HasMapPages(i) ? 1u : 0u);
    return 0;
}

int BBMgr_MTK::Initialize() {
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;
    ReadParameters();

    // The first partition with CodeFlag 0 is the FS partition; without one
    // all sixteen are code partitions and there is no FS area.
    m_codeParts = kParts;
    m_fsStart = m_dev_blocks;
    m_fsArea = false;
    m_fs = FsRegions();
    for (int i = 0; i < kParts; ++i) {
        if (m_codeFlag[i] != 0) continue;
        m_codeParts = static_cast<uint32_t>(i);
        if (Used(i)) {
            m_fsArea = true;
            m_fsStart = m_start[i];
            m_fs.physStart = m_fs.logStart = m_start[i];
            m_fs.regions = m_size[i] >> 8;
            m_fs.logicalBlocks = FsLogicalBlocks(i);
        }
        break;
    }
    // Every block a code partition spans or its map lists lies inside the device.
    for (uint32_t i = 0; i < m_codeParts; ++i)
        if (Used(static_cast<int>(i)) &&
            static_cast<uint64_t>(m_start[i]) + m_size[i] + (HasMapPages(static_cast<int>(i)) ? 1 : 0) > m_dev_blocks)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Partition Size exceeds device size.");
    if (m_fsArea) CheckFsRegions(m_fs, __LINE__, kFile);
    CheckLayout();

    CommonInit(__LINE__, kFile);
    if (m_fsArea && !m_regionBad.Held())
        m_regionBad.Alloc(m_flashapi_p, 4 * m_fs.regions, __LINE__, kFile, "Unable to allocate region memory",
                          HostBuffer::Fill::Zero);

    // The blocks that carry generated pages are programmed even when the job
    // did not select them; the gap after the code and everything after the
    // FS map block are not.
    for (uint32_t i = 0; i < m_codeParts; ++i)
        if (Used(static_cast<int>(i))) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_start[i], 1);
    if (m_fsArea) {
        const uint32_t pattern = m_fsStart + m_fs.logicalBlocks;
        for (uint32_t r2 = 0; r2 < m_fs.regions; ++r2)
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, pattern + r2, 1);
        for (uint32_t b = CodeEnd(); b < m_fsStart; ++b) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
        for (uint32_t b = pattern + m_fs.regions; b < m_dev_blocks; ++b)
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    }
    m_flashapi_p->SectorEnableUpdate();
    return 0;
}

int BBMgr_MTK::MapCodeArea() {
    for (uint32_t l = 0; l < m_fsStart; ++l) SkipMap(l, l);
    return 0;
}

int BBMgr_MTK::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    if (m_fsArea) {
        uint32_t counts[MAX_SOCKET_NUM];
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            counts[s] = BadBlocksIn(s, m_fsStart, static_cast<uint64_t>(m_fsStart) + 256ull * m_fs.regions);
        if (BadBlockLimitCheck(244 * m_fs.regions - m_fs.logicalBlocks, counts,
                               "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n") != 0)
            return 1;
    }
    ClearMaps();
    if (MapCodeArea() != 0) return 1;
    if (!m_fsArea) return 0;
    const uint32_t codeEnd = CodeEnd() < m_fsStart ? CodeEnd() : m_fsStart;
    const uint64_t values = BlockBytes() * (static_cast<uint64_t>(m_fsStart) + m_fs.logicalBlocks + m_fs.regions);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The code must end before the FS area.
        const int64_t v = HighestMapped(s, 0, codeEnd);
        if (v >= static_cast<int64_t>(m_fsStart)) {
            if (SocketFailPost(
                    m_flashapi_p, s,
                    FormatText("FS Image start after %d, on DUT%d, currently %d \n", static_cast<int>(m_fsStart),
                               static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)), static_cast<int>(v))) !=
                0)
                return 1;
            continue;
        }
        if (MapFsRegions(s, m_fs, values, false) != 0) return 1;
    }
    return 0;
}

void BBMgr_MTK::Spare(uint8_t* page, bool region, uint32_t value) const {
    SpareAreaV1(page, region, value, SpareStyle());
}

void BBMgr_MTK::ListPage(uint8_t* page, int s, uint32_t first, uint32_t count, uint32_t countBytes) const {
    for (uint32_t k = 0; k < 10; ++k) {
        const uint32_t i = first + k;
        uint8_t* rec = page + 16 * k;
        if (i >= kParts) {
            PutLE32(rec, 8, 0);
            continue;
        }
        PutLE32(rec, 8, i < m_codeParts ? MapAt(s, m_start[i]) : 0);
        if (m_mapFlag[i] == 1) std::memcpy(rec + 12, "ENFB", 4);
        else if (m_resbTag && m_mapFlag[i] == 2) std::memcpy(rec + 12, "RESB", 4);
    }
    if (countBytes == 2) PutLE16(page, 160, count);
    else PutLE32(page, 160, count);
}

bool BBMgr_MTK::MapPage(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp) {
    for (uint32_t i = 0; i < m_codeParts; ++i) {
        if (m_start[i] != blk || !HasMapPages(static_cast<int>(i))) continue;
        if (!MapPageExists(m_size[i], page)) return false;
        Generate(mode, data_pp, [&](uint8_t* p, int s) {
            PartitionMapPage(p, s, m_start[i], m_size[i], page);
            Spare(p, false, 0);
        });
        return true;
    }
    return false;
}

bool BBMgr_MTK::CodePage(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp) {
    if (Used(1) && blk == m_start[1] && page == m_pages_per_blk - 1) {
        Generate(mode, data_pp, [&](uint8_t* p, int s) {
            ListPage(p, s, 1, m_codeParts - 1, 2);
            Spare(p, false, 0);
        });
        return true;
    }
    return MapPage(blk, page, mode, data_pp);
}

void BBMgr_MTK::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    if (blk == 0 && page == 0) {
        Generate(mode, data_pp, [&](uint8_t* p, int s) {
            BootHeaderRecords(p, s, 0, m_size[0]);
            Spare(p, false, 0);
        });
        return;
    }
    if (blk < m_fsStart) {
        CodePage(blk, page, mode, data_pp);
        return;
    }
    const uint32_t pattern = m_fsStart + m_fs.logicalBlocks;
    if (m_fsArea && page == 0 && blk >= pattern && blk - pattern < m_fs.regions) {
        Generate(mode, data_pp, [&](uint8_t* p, int s) {
            const uint32_t v = RegionValue(s, blk - pattern);
            RegionHeaderValue(p, v);
            Spare(p, true, v);
        });
    }
}

BB_REGISTER_SCHEME("MTK File Trans format", 99, BBMgr_MTK);
