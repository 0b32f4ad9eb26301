// "EMP File System for SDKR2A": the skip layout from block 0 for a target
// file system that keeps two control blocks, MBBS at block 0 and IFBS at
// block 1: both must be good on every socket. A block counts as bad only when
// spare words 0, 1 and 5 all read bad in bus bits 0-7.
#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/SpecialMarkTable.h"
#include "bbm/skip/SkipStyle.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
}

class BBMgr_EMP_SDKR2A : public SkipFromZero<kFile> {
public:
    explicit BBMgr_EMP_SDKR2A(BB_SCHEME_CTOR_PARAMS) : SkipFromZero(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_EMP_SDKR2A>(p); }

    int Initialize() override {
        BadBlockMgr::Initialize();
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                     "device\tdata width specified niether 16\tnor\t8!?");
        // Nine entries, the last two behind the end code.
        const uint16_t t[9] = {SPECIAL_BBMARK_LOW_AND, SPECIAL_BBMARK_LOW_AND, SPECIAL_BBMARK_SKIP,
                               SPECIAL_BBMARK_SKIP,    SPECIAL_BBMARK_SKIP,    SPECIAL_BBMARK_LOW_AND,
                               SPECIAL_BBMARK_END,     SPECIAL_BBMARK_SKIP,    SPECIAL_BBMARK_SKIP};
        m_marks.Adopt(m_flashapi_p, t, 9, __LINE__, kFile);
        return 0;
    }
    // The base rule first; then a bad block 0 or 1 fails its socket (a bad
    // block 0 is thus reported by both).
    int BadBlocksReadNotify() override {
        const int base = BadBlockMgr::BadBlocksReadNotify();
        if (base != 0) return base;
        int result = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const unsigned shown = SocketNumChange(static_cast<uint32_t>(s) + 1);
            for (uint32_t i = 0; i < m_bad_blk_count[s] && i < ListEntries(); ++i) {
                const uint32_t b = m_bad_blk_list[s][i].bad_blk_num;
                if (b > 1) continue;
                const std::string text =
                    FormatText(b == 0 ? "\tMBBS block of DUT%u\tis bad\n" : "\tIFBS block of DUT%u\tis bad\n", shown);
                if (SocketFailPost(m_flashapi_p, s, text, FailLine::EventLog, AlgorithmTypes::DEV_OP_READ, 0, 0) != 0)
                    result = 1;
            }
        }
        return result;
    }
    int HasSpecialBBmark() override { return m_marks.Has(); }
    SpecialBBMarkTable GetSpecialBBmark() override { return m_marks.Get(); }
    ~BBMgr_EMP_SDKR2A() override { dbgprintf("BBMgr_EMP_SDKR2A: dtor\n"); }

private:
    SpecialMarkTable m_marks;
};

BB_REGISTER_SCHEME("EMP File System for SDKR2A", 146, BBMgr_EMP_SDKR2A);
