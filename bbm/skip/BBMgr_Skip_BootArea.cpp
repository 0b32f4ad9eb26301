#include "bbm/skip/BBMgr_Skip_BootArea.h"

#include <cstring>

void BBMgr_Skip_BootArea::BootAreaRead(uint32_t areaBytes, uint32_t gap, uint64_t offset, int wsLine,
                                       const char* file) {
    m_area_bytes = areaBytes;
    m_gap = gap;
    void* ws = nullptr;
    const uint32_t size = m_flashapi_p->WorkspaceGet(&ws);
    if (ws == nullptr || size / 5 < areaBytes)
        m_flashapi_p->ErrorRaise(ALGERR_WORKSPACE, wsLine, file, "Work Space not large enough, check Database !!!");
    m_workspace_p = static_cast<uint8_t*>(ws);
    void* dst = m_workspace_p;
    if (m_flashapi_p->ImageBufGet(offset, &dst, areaBytes) != areaBytes)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, file, "The image ends before its boot table");
}

void BBMgr_Skip_BootArea::EntriesRead() {
    const BootTable t = TableOf(-1);
    for (uint32_t n = 0; n < BootTable::kEntries; ++n) m_boot_entries[n] = BootEntry{t.EntryFlag(n), t.EntryBlock(n)};
}

void BBMgr_Skip_BootArea::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(Copy(s), Copy(-1), m_area_bytes);
}

void BBMgr_Skip_BootArea::TablePatch(int s) {
    BootTable t = TableOf(s);
    t.Put(BootTable::kBlockOffset, m_block_map.Get(s, m_dev_blocks - m_blk_bad_max - 4));
    t.Put(BootTable::kCountOffset, m_bad_blk_count[s]);
    for (uint32_t n = 0; n < BootTable::kEntries; ++n) {
        const BootEntry& e = m_boot_entries[n];
        if (e.flag == BootTable::kUnusedFlag || e.block >= m_dev_blocks) continue;
        t.EntryBlockPut(n, m_block_map.Get(s, e.block));
    }
}
