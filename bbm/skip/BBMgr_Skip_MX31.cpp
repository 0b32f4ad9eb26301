// "Skip_MX31": the boot table rewritten per socket in the last four blocks.
#include "bbm/skip/BBMgr_Skip_MX31.h"

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/sector528.h"
#include "platform/ose.h"

namespace {
const uint8_t kSignature[4] = {0xB1, 0xB1, 0x0D, 0x40};
}

BBMgr_Skip_MX31::BBMgr_Skip_MX31(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip_BootArea(BB_SCHEME_CTOR_ARGS) {
    uint32_t option = 0;
    if (m_flashapi_p != nullptr && m_flashapi_p->SFValueGet("Bad Block Marker Offset", &option) != 0 && option == 1) {
        if (m_page_size != 2048)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 176, __FILE__, "Invalid setting for \"BB Marker Offset\"");
        m_bbmark_offset = 48;
    }
}

int BBMgr_Skip_MX31::Initialize() {
    BadBlockMgr::Initialize();
    // Twelve 528-byte sectors, four to a page.
    if (m_page_sz_bytes / 4 < kNfcSectorBytes || m_dev_blocks < m_blk_bad_max + 4)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                 "Skip_MX31 needs pages of 2112 bytes and room for its last four blocks");
    MapsAllocate(__LINE__, __FILE__);
    const uint32_t N = m_dev_blocks, M = m_blk_bad_max;
    for (uint32_t i = 0; i < N; ++i)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, i, (i < N - M - 4 || i >= N - 4) ? 1 : 0);
    m_flashapi_p->SectorEnableUpdate();
    BootAreaRead(kAreaPages * m_page_sz_bytes, 16, static_cast<uint64_t>(m_page_sz_bytes) * m_pages_per_blk * (N - 4),
                 __LINE__, __FILE__);
    for (int i = 0; i < 4; ++i)
        if (Copy(-1)[i] != kSignature[i]) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, 436, __FILE__, nullptr);
    EntriesRead();
    return 0;
}

int BBMgr_Skip_MX31::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify() != 0) return 1;
    const bool stop = BlocksPlace(4);
    const uint32_t sector = m_page_sz_bytes / 4;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        TablePatch(s);
        for (uint32_t k = 0; k < kCodedSectors; ++k) Sector528CodePut(Copy(s) + k * sector, true);
    }
    return stop ? 1 : 0;
}

void BBMgr_Skip_MX31::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                  ImagePageInfo& ipi) {
    if (blk < m_dev_blocks - 4 || page >= kAreaPages) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        return;
    }
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = Copy(s) + page * m_page_sz_bytes;
}

BBMgr_Skip_MX31::~BBMgr_Skip_MX31() { dbgprintf("BBMgr_Skip_MX31: dtor\n"); }

BB_REGISTER_SCHEME("Skip_MX31", 134, BBMgr_Skip_MX31);
