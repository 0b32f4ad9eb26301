// "MTK NAND FDM 4.5": the FDM layout with a reserved window per partition
// ("Max blocks"), spare layout version 2 on request, and the FOTA layout:
// the first block of partition 2 carries the FOTA super-block header, the
// FOTA partition page and the FOTA list page, and the code partitions from
// the first one with a window on are placed in fixed windows.
#include <cstring>
#include <string>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/mtk/BBMgr_MTK.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
}

class BBMgr_MTK_FDM45 : public BBMgr_MTK {
public:
    explicit BBMgr_MTK_FDM45(BB_SCHEME_CTOR_PARAMS) : BBMgr_MTK(BB_SCHEME_CTOR_ARGS) {
        m_resbTag = true;
        dbgprintf("BBMgr_MTK_FDM45: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MTK_FDM45>(p); }
    ~BBMgr_MTK_FDM45() override { dbgprintf("BBMgr_MTK_FDM45: dtor\n"); }

protected:
    void ReadParameters() override;
    uint32_t FsLogicalBlocks(int i) const override { return m_maxBlocks[i]; }
    void CheckLayout() override;
    int MapCodeArea() override;
    bool CodePage(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp) override;
    void Spare(uint8_t* page, bool region, uint32_t value) const override;

private:
    bool Fota() const { return (m_featureSet & 1u) == 0; }
    // The FOTA windows: partitions first .. last - 1 are placed in windows.
    void Windows(uint32_t* first, uint32_t* last) const;
    int FailPartition(int s, uint32_t i) const;

    uint32_t m_maxBlocks[kParts] = {};
    uint32_t m_version = 0;
    uint32_t m_featureSet = 0;
};

void BBMgr_MTK_FDM45::ReadParameters() {
    for (int i = 0; i < kParts; ++i) {
        const std::string n = "MTK Partition " + std::to_string(i + 1);
        SFValueGetPrivate((n + " Start").c_str(), &m_start[i], __LINE__, kFile);
        SFValueGetPrivate((n + " Size").c_str(), &m_size[i], __LINE__, kFile);
        SFValueGetPrivate((n + " CodeFlag").c_str(), &m_codeFlag[i], __LINE__, kFile);
        SFValueGetPrivate((n + " MRFlag").c_str(), &m_mapFlag[i], __LINE__, kFile);
        SFValueGetPrivate((n + " Max blocks").c_str(), &m_maxBlocks[i], __LINE__, kFile);
        if (Used(i) && m_start[i] >= m_dev_blocks)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Partition Address exceeds device size.");
    }
    SFValueGetPrivate("Version", &m_version, __LINE__, kFile);
    SFValueGetPrivate("Feature set", &m_featureSet, __LINE__, kFile);
}

void BBMgr_MTK_FDM45::Windows(uint32_t* first, uint32_t* last) const {
    *last = kParts;
    for (uint32_t k = 2; k < kParts; ++k)
        if (m_codeFlag[k] != 1) {
            *last = k;
            break;
        }
    *first = *last;
    for (uint32_t k = 2; k < *last; ++k)
        if (m_maxBlocks[k] != 0) {
            *first = k;
            break;
        }
}

void BBMgr_MTK_FDM45::CheckLayout() {
    if (!Fota()) {
        BBMgr_MTK::CheckLayout();
        return;
    }
    // The FOTA pages count the code partitions less two.
    if (Used(1) && m_start[1] < m_fsStart) NeedCodeParts(2, __LINE__);
    // Each window starts from its predecessor's blocks: every partition of
    // the chain needs blocks of its own.
    uint32_t first = 0, last = 0;
    Windows(&first, &last);
    for (uint32_t k = first - 1; first < last && k < last; ++k)
        if (!Used(static_cast<int>(k)) || m_size[k] == 0)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                     FormatText("Partition %u has no blocks for its window.", k + 1).c_str());
}

int BBMgr_MTK_FDM45::FailPartition(int s, uint32_t i) const {
    return SocketFailPost(m_flashapi_p, s,
                          FormatText("Not enough blocks in partition %d on DUT%d \n", static_cast<int>(i + 1),
                                     static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1))));
}

int BBMgr_MTK_FDM45::MapCodeArea() {
    if (!Fota()) return BBMgr_MTK::MapCodeArea();
    uint32_t first = 0, last = 0;
    Windows(&first, &last);
    const uint32_t limit = first == last ? m_fsStart : m_start[first];
    for (uint32_t l = 0; l < limit && l < m_fsStart; ++l) SkipMap(l, l);
    if (first == last) return 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t failed = kParts;
        for (uint32_t k = first; k < last && failed == kParts; ++k) {
            // The window starts after the predecessor's last block, or at its
            // own window's end when it has one.
            const uint32_t p = k - 1;
            const uint32_t base = m_maxBlocks[p] == 0 ? MapAt(s, m_start[p] + m_size[p] - 1) : MapAt(s, m_start[p]);
            const uint64_t from = base == kNoBlock
                                      ? m_dev_blocks
                                      : static_cast<uint64_t>(base) + (m_maxBlocks[p] == 0 ? 1 : m_maxBlocks[p]);
            if (from >= m_dev_blocks || PlaceUpwards(s, m_start[k], m_size[k], static_cast<uint32_t>(from)) == kNoBlock)
                failed = k;
        }
        // A partition with a window keeps its blocks inside it.
        for (uint32_t k = first - 1; k < last && failed == kParts; ++k) {
            if (k == 0 || m_maxBlocks[k] == 0) continue;
            const uint32_t a = MapAt(s, m_start[k]), b = MapAt(s, m_start[k] + m_size[k] - 1);
            if (a == kNoBlock || b == kNoBlock || b - a >= m_maxBlocks[k]) failed = k;
        }
        if (failed != kParts && FailPartition(s, failed) != 0) return 1;
    }
    return 0;
}

bool BBMgr_MTK_FDM45::CodePage(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp) {
    if (!Fota()) {
        if (Used(1) && blk == m_start[1] && page == m_pages_per_blk - 1) {
            Generate(mode, data_pp, [&](uint8_t* p, int s) {
                ListPage(p, s, 1, m_codeParts - 1, 4);
                Spare(p, false, 0);
            });
            return true;
        }
        return MapPage(blk, page, mode, data_pp);
    }
    if (!Used(1) || blk != m_start[1] || page > 2) return MapPage(blk, page, mode, data_pp);
    static const char kHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    uint8_t noUImage[16];
    std::memset(noUImage, 0xFF, sizeof noUImage);
    Generate(mode, data_pp, [&](uint8_t* p, int s) {
        if (page == 0) {
            std::memcpy(p, kHeader, 31);  // the header page keeps the image's spare
            return;
        }
        if (page == 1)
            SpacePage(p, s, Partitions{m_start, m_size, m_maxBlocks}, 2, 16, m_codeParts, m_codeParts - 2, noUImage);
        else ListPage(p, s, 2, m_codeParts - 2, 4);
        Spare(p, false, 0);
    });
    return true;
}

void BBMgr_MTK_FDM45::Spare(uint8_t* page, bool region, uint32_t value) const {
    if (m_version == 2) SpareAreaV2(page, region, SpareStyle());
    else BBMgr_MTK::Spare(page, region, value);
}

BB_REGISTER_SCHEME("MTK NAND FDM 4.5", 157, BBMgr_MTK_FDM45);
