// What "Skip_MX31" and "Skip_MX51" share: the image carries a boot area in
// the first pages of its fourth-last block (a BootTable inside it); the
// scheme reads it at Initialize, keeps one copy per socket in the host work
// space (the image's area at 0, socket s's copy at area * (s + 1)), places
// the image with the plain skip below N - M and the last four logical blocks
// top-down on the four highest good blocks (N = m_dev_blocks, M =
// m_blk_bad_max), and rewrites each copy's block numbers for its socket.
#pragma once
#include "bbm/skip/BBMgr_Skip_Mapped.h"
#include "bbm/skip/BootTable.h"

class BBMgr_Skip_BootArea : public BBMgr_Skip_Mapped {
public:
    explicit BBMgr_Skip_BootArea(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip_Mapped(BB_SCHEME_CTOR_ARGS) {}

    void NewDevicesNotify() override;

    struct BootEntry {
        uint32_t flag;
        uint32_t block;
    };

    // Socket s's copy of the boot area (s = -1: the area as read from the image).
    uint8_t* Copy(int s) const {
        return m_workspace_p + static_cast<uint64_t>(m_area_bytes) * static_cast<uint32_t>(s + 1);
    }
    BootTable TableOf(int s) const { return BootTable(Copy(s), m_gap); }

    // ---- Members (after the shared ones), in this order. ----
    BootEntry m_boot_entries[BootTable::kEntries] = {};
    uint8_t* m_workspace_p = nullptr;

protected:
    // The work space for the area and four copies (545 "Work Space not large
    // enough, check Database !!!" at `wsLine` when smaller) and the area
    // itself, areaBytes from image byte offset `offset` (a short read: 553).
    // gap: where table offsets above 512 lie (BootTable).
    void BootAreaRead(uint32_t areaBytes, uint32_t gap, uint64_t offset, int wsLine, const char* file);
    // The 16 entries of the image's table into m_boot_entries.
    void EntriesRead();
    // Socket s's copy: offset 52 the block of logical N - M - 4, offset 68
    // the socket's listed bad blocks, every entry whose flag is not 255 the
    // socket's block of its logical block (a block the map does not hold
    // keeps its value).
    void TablePatch(int s);

    uint32_t m_area_bytes = 0;
    uint32_t m_gap = 0;
};
