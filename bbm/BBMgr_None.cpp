// "None": logical block n is physical block n on every socket.
#include "bbm/BBMgr_None.h"

#include "bbm/BBSchemeRegistration.h"
#include "platform/ose.h"

BBMgr_None::BBMgr_None(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
    uint32_t option = 0;
    if (m_flashapi_p != nullptr && m_flashapi_p->SFValueGet("Bad Block Marker Offset", &option) != 0 && option == 1) {
        if (m_page_size != 2048)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 108, __FILE__, "Invalid setting for \"BB Marker Offset\"");
        m_bbmark_offset = 48;
    }
}

BBMgr_None::~BBMgr_None() { dbgprintf("BBMgr_None: dtor\n"); }

int BBMgr_None::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = logical;
    return 0;
}

uint32_t BBMgr_None::NumBlocksProgGet() { return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks; }

uint32_t BBMgr_None::NumBlocksReadGet() { return m_image_blocks; }

int BBMgr_None::BadBlocksReadNotify() { return 0; }

BB_REGISTER_SCHEME("None", 0, BBMgr_None);
