// "MTK WCT/SE2/CS5 Style V306": the WCT layout with a boot image (B-Image)
// as the last code partition and a U-Image before it, map-table entries
// rotated by one for marked partitions, each ex-header block patched in
// place, and the FS replacement records cleared at every power-up.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/mtk/BBMgr_MTK_WCT.h"

namespace {
// Specialises the WCT base class through overridden hooks, while the placement itself stays in the
// base. CheckImages finds the U-Image and demands that a B-Image comes last, PartitionPlaced
// rotates the entries of a marked partition, and USlot later reports where both images begin and
// end. The FS replacement records have to last from one power-up to the next, so NewDevicesNotify
// clears them and ClearRecordsWhenMapping answers no.
const char kFile[] = __FILE__;
}

class BBMgr_MTK_WCT_V306 : public BBMgr_MTK_WCT {
public:
    static constexpr uint32_t kAttrRotate = 0x40;  // FMD 5: entries rotated; feature set 1: map pages
    static constexpr uint32_t kAttrBImage = 0x80;  // feature set 1: the B-Image

    explicit BBMgr_MTK_WCT_V306(BB_SCHEME_CTOR_PARAMS) : BBMgr_MTK_WCT(BB_SCHEME_CTOR_ARGS, true) {
        m_fs1AllCode = true;
        m_updateEach = false;
        m_lastImageBit = kAttrBImage;
        std::memset(m_exHeaderBuf, 0xFF, sizeof m_exHeaderBuf);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MTK_WCT_V306>(p); }

    int Initialize() override {
        const int r = BBMgr_MTK_WCT::Initialize();
        if (r == 0) m_flashapi_p->SectorEnableUpdate();
        return r;
    }

    void NewDevicesNotify() override {
        BBMgr_MTK_WCT::NewDevicesNotify();
        if (!Fmd5() || !m_replaceRec.Held()) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            std::memset(m_replaceRec[s], 0xFF, m_replaceRec.Size());
            m_recCount[s] = 0;
        }
    }

protected:
    void CheckImages() override {
        if (Feature() != 1) return;
        const bool bImageLast = m_n > 0 && (m_attr[m_n - 1] & kAttrBImage) != 0;
        // The loop stops before the last partition, so a B-Image there passes and an earlier one
        // raises an error. A U-Image needs a B-Image at the end, though not directly behind it; of
        // several, the last one found is kept.
        for (uint32_t i = 0; i + 1 < m_n; ++i) {
            if ((m_attr[i] & kAttrBImage) != 0)
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "B-Image is not the last code image");
            if ((m_attr[i] & kAttrUImage) == 0) continue;
            if (!bImageLast)
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "U-Image is not the last code image");
            m_uImage = i;
        }
    }

    void PartitionPlaced(int s, uint32_t p) override {
        if ((m_attr[p] & kAttrRotate) == 0 || m_size[p] < 2) return;
        // Map and remap index rotate together so that they go on describing the same placement.
        // Entries 10, 11, 12, 13 become 11, 12, 13, 10.
        uint32_t* maps[2] = {Map(s), m_remapIndex.As<uint32_t>(s)};
        for (uint32_t* v : maps) {
            const uint32_t first = v[m_start[p]];
            std::memmove(v + m_start[p], v + m_start[p] + 1, 4 * static_cast<size_t>(m_size[p] - 1));
            v[m_start[p] + m_size[p] - 1] = first;
        }
    }

    bool ClearRecordsWhenMapping() const override { return false; }
    void BuildExHeaders() override {}

    void ExHeaderFor(int s, uint8_t* out) override {
        std::memset(out, 0xFF, 128);
        GetExtBlkData(out);
        MakeExHeader(out, s);
    }

    // The fields are written where the ex-header lies in the page; the
    // block's own bytes between them stay.
    void ExHeaderPage(uint8_t* page, int s, uint32_t pageNo) override {
        const uint32_t m = MainBytes(), o = ExOffset();
        if (!ExSplit()) {
            MakeExHeader(page + o, s);
        } else if (pageNo == ExPageA()) {
            // A split ex-header has its first m - o bytes at the end of this page's main area and
            // the rest at the start of the other page. With m = 2048 and o = 1984 that is 64 and
            // 64. Each branch copies back just its own bytes.
            std::memcpy(m_exHeaderBuf, page + o, m - o);
            MakeExHeader(m_exHeaderBuf, s);
            std::memcpy(page + o, m_exHeaderBuf, m - o);
        } else {
            std::memcpy(m_exHeaderBuf + (m - o), page, 128 - (m - o));
            MakeExHeader(m_exHeaderBuf, s);
            std::memcpy(page, m_exHeaderBuf + (m - o), 128 - (m - o));
        }
    }

    bool MapPartition(uint32_t i) const override {
        // Bit 0x40 asks for map pages under feature set 1 but for rotation under FMD 5, so it
        // counts here just for the former.
        const uint32_t bits = Feature() == 1 ? (kAttrMapPages | kAttrRotate) : kAttrMapPages;
        return (m_attr[i] & bits) != 0;
    }

    void USlot(int s, uint32_t limit, uint8_t* slot) const override {
        std::memset(slot, 0xFF, 16);
        // Partition 0 is never taken as the U-Image, and one at or past limit is left out. An
        // absent image keeps its eight bytes at 0xFF.
        if (m_uImage > 0 && m_uImage < static_cast<int64_t>(limit)) {
            const uint32_t u = static_cast<uint32_t>(m_uImage);
            PutLE32(slot, 0, Location(s, m_start[u]));
            PutLE32(slot, 4, Location(s, m_start[u] + m_size[u] - 1));
        }
        if (m_n > 0 && (m_attr[m_n - 1] & kAttrBImage) != 0) {
            const uint32_t b = m_n - 1;
            PutLE32(slot, 8, Location(s, m_start[b]));
            PutLE32(slot, 12, Location(s, m_start[b] + m_size[b] - 1));
        }
    }

private:
    uint8_t m_exHeaderBuf[128];
};

BB_REGISTER_SCHEME("MTK WCT/SE2/CS5 Style V306", 185, BBMgr_MTK_WCT_V306);
