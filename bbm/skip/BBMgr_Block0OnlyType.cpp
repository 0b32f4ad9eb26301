// "Block 0 Only": the skip layout, with logical block 0 the only block
// selected for programming (and so for verify and blank check); the block
// counts cover the whole device. The erase selection is left as the host set
// it.
#include "bbm/BBMgr_Skip.h"
#include "bbm/BBSchemeRegistration.h"
#include "platform/ose.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    explicit BBMgr_Block0OnlyType(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Block0OnlyType>(p); }

    // Every block but 0 deselected, the last one too: a selected last block
    // would be translated past the device end as soon as a socket has a bad
    // block.
    int Initialize() override {
        BadBlockMgr::Initialize();
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, 0, 1);
        for (uint32_t b = 1; b < m_dev_blocks; ++b) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
        m_flashapi_p->SectorEnableUpdate();
        return 0;
    }
    uint32_t NumBlocksProgGet() override { return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks; }
    ~BBMgr_Block0OnlyType() override { dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }
};

BB_REGISTER_SCHEME("Block 0 Only", 209, BBMgr_Block0OnlyType);
