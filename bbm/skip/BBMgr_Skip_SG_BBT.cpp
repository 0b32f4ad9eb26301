// "Skip_SG_BBT": the "BBT" table pair in the two highest good blocks.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SG_BBTPages.h"
#include "bbm/skip/BBMgr_SG_BBT.h"
#include "platform/ose.h"

BBMgr_SG_BBT::BBMgr_SG_BBT(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip_Mapped(BB_SCHEME_CTOR_ARGS) {
    // The table pages are laid out for 2,048-word pages with at least the 16
    // spare bytes of their codes.
    if (m_page_size != 2048 || m_spare_bytes < 16)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 173, __FILE__, "Not supported NAND GEOMETRY ");
    m_bbmark_offset = 48;
}

int BBMgr_SG_BBT::Initialize() {
    BadBlockMgr::Initialize();
    MapsAllocate(__LINE__, __FILE__);
    if (m_dev_blocks >= 2) {
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_dev_blocks - 1, 1);
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_dev_blocks - 2, 1);
    }
    m_flashapi_p->SectorEnableUpdate();
    m_workspace_p = SG_BBTPages::WorkspaceTake(m_flashapi_p, m_raw_page_bytes, 421, __FILE__);
    return 0;
}

void BBMgr_SG_BBT::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    SG_BBTPages::PresetAll(m_workspace_p, m_raw_page_bytes);
}

int BBMgr_SG_BBT::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify() != 0) return 1;
    const bool stop = BlocksPlace(2);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        SG_BBTPages::Build(TablePage(s, 0), m_raw_page_bytes, m_main_bytes, m_bad_blk_list[s], m_bad_blk_count[s]);
    return stop ? 1 : 0;
}

void BBMgr_SG_BBT::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    if (SG_BBTPages::Serve(m_workspace_p, m_raw_page_bytes, m_dev_blocks, blk, page, mode, data_pp)) return;
    const uint32_t N = m_dev_blocks;
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    // The blocks between the skip area and the tables have no block: an
    // erased image page there needs none.
    if (blk + m_blk_bad_max >= N && blk + 2 < N) {
        const uint8_t* p = data_pp[0];
        bool erased = true;
        for (uint32_t i = 0; i < m_page_sz_bytes && erased; ++i) erased = p[i] == 0xFF;
        if (erased)
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = nullptr;
    }
}

BBMgr_SG_BBT::~BBMgr_SG_BBT() { dbgprintf("BBMgr_SG_BBT: dtor\n"); }

BB_REGISTER_SCHEME("Skip_SG_BBT", 227, BBMgr_SG_BBT);
