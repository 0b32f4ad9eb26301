// "Magellan Navigation large blocks": the skip layout from block 0 on x8
// devices, with the bad-block mark looked for at spare byte 5 alone.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/SpecialMarkTable.h"
#include "bbm/skip/SkipStyle.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
}

class BBMgr_Magellan_Nav_Skip : public SkipFromZero<kFile> {
public:
    explicit BBMgr_Magellan_Nav_Skip(BB_SCHEME_CTOR_PARAMS) : SkipFromZero(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Magellan_Nav_Skip>(p); }

    // The table first (64 entries, spare byte 5 checked), then the base.
    int Initialize() override {
        if (m_dev_word_size != 1)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        uint16_t t[64] = {};
        t[5] = SPECIAL_BBMARK_LOW_AND;
        t[63] = SPECIAL_BBMARK_END;
        m_marks.Adopt(m_flashapi_p, t, 64, __LINE__, kFile);
        return BadBlockMgr::Initialize();
    }
    int HasSpecialBBmark() override { return m_marks.Has(); }
    SpecialBBMarkTable GetSpecialBBmark() override { return m_marks.Get(); }
    ~BBMgr_Magellan_Nav_Skip() override { dbgprintf("BBMgr_Magellan_Nav_Skip: dtor\n"); }

private:
    SpecialMarkTable m_marks;
};

BB_REGISTER_SCHEME("Magellan Navigation large blocks", 150, BBMgr_Magellan_Nav_Skip);
