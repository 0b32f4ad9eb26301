#include "bbm/skip/BBMgr_Skip_Mapped.h"

BBMgr_Skip_Mapped::BBMgr_Skip_Mapped(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS),
      m_main_bytes(m_dev_word_size * m_page_size),
      m_spare_bytes(m_dev_word_size * m_spare_sz_words),
      m_raw_page_bytes(m_main_bytes + m_spare_bytes),
      m_raw_block_bytes(m_pages_per_blk * m_raw_page_bytes) {}

int BBMgr_Skip_Mapped::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    m_block_map.Lookup(logical, phys);
    return 0;
}

void BBMgr_Skip_Mapped::MapsAllocate(int line, const char* file) {
    m_block_map.Allocate(m_flashapi_p, m_dev_blocks, line, file, "No memory for the block maps");
}

bool BBMgr_Skip_Mapped::BlocksPlace(uint32_t top) {
    const uint32_t N = m_dev_blocks, low = N - m_blk_bad_max;
    m_block_map.Clear();
    m_block_map.FillSkip(*this, low);
    m_block_map.PlaceTopDown(*this, N - top, N - 1);
    return m_block_map.GuardCollisions(*this, low, N - top, N - 1);
}
