// "Skip with Required Good Blocks": the skip layout with the required-good
// area of the job protected; a bad block there fails its socket. Both area
// parameters are mandatory.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/skip/SkipProtectedArea.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
const char kClass[] = "BBMgr_Skip_RGB";
}  // namespace

class BBMgr_Skip_RGB : public SkipProtectedArea<kFile, kClass> {
public:
    explicit BBMgr_Skip_RGB(BB_SCHEME_CTOR_PARAMS) : SkipProtectedArea(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_RGB>(p); }

    // The area is the one the base Initialize has read and checked against
    // the device size; here both parameters must be present.
    int Initialize() override {
        InitializeLargePage();
        uint32_t v = 0;
        if (m_flashapi_p->SFValueGet(m_spec_func_needed_good_blk_start, &v) == 0)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                     "Missed Special Feature 'Required good block area: Start block'");
        if (m_flashapi_p->SFValueGet(m_spec_func_needed_good_blk_size, &v) == 0)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                     "Missed Special Feature 'Required good block area: Number of blocks'");
        m_protected_start = m_needed_good_blk_start;
        m_protected_count = m_needed_good_blk_size;
        dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                  static_cast<int>(m_protected_start), static_cast<int>(m_protected_count));
        BuildMarkTable(SPECIAL_BBMARK_LOW_AND, {5});
        return 0;
    }
    ~BBMgr_Skip_RGB() override { dbgprintf("BBMgr_Skip_RGB: dtor\n"); }
};

BB_REGISTER_SCHEME("Skip with Required Good Blocks", 94, BBMgr_Skip_RGB);
