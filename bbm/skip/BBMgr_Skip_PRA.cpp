// "Skip Bad Blocks within PrivateArea": the skip layout, with the image
// limited to the "Blocks of Private Area" blocks of the target's private area.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/skip/SkipStyle.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
}

class BBMgr_Skip_PRA : public SkipFromStart<kFile> {
public:
    explicit BBMgr_Skip_PRA(BB_SCHEME_CTOR_PARAMS) : SkipFromStart(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_PRA>(p); }

    int Initialize() override {
        BadBlockMgr::Initialize();
        if (m_spare_sz_words != 64)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                     "Only Large page devices supportted by this BBM now");
        if (m_flashapi_p->SFValueGet("Blocks of Private Area", &m_private_blocks) == 0)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                     "Missed Special Feature 'Blocks of Private Area'");
        // The area must leave room for the bad blocks the job allows.
        if (static_cast<uint64_t>(m_private_blocks) + m_blk_bad_max > m_dev_blocks)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                     "the value of 'Blocks of Private Area' is over range!");
        dbgprintf("Blocks of Private Area=#%d\n", static_cast<int>(m_private_blocks));
        return 0;
    }
    uint32_t NumBlocksProgGet() override {
        return m_image_blocks < m_private_blocks ? m_image_blocks : m_private_blocks;
    }
    ~BBMgr_Skip_PRA() override { dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

private:
    uint32_t m_private_blocks = 0;
};

BB_REGISTER_SCHEME("Skip Bad Blocks within PrivateArea", 107, BBMgr_Skip_PRA);
