// The protected-area skip schemes: the target's boot loader must sit in good
// blocks at fixed places, so a block reported bad inside the protected range
// [start, start + count) fails its socket at once and never enters the
// socket's bad-block list; bad blocks elsewhere are listed and skipped as by
// BBMgr_Skip. Each scheme sets the range in its Initialize.
//
// `ClassName` names the scheme class in the debug line of a protected bad
// block; `File` is its source (SkipStyle.h).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "bbm/SchemeHelpers.h"
#include "bbm/SpecialMarkTable.h"
#include "bbm/skip/SkipStyle.h"

template <const char* File, const char* ClassName>
class SkipProtectedArea : public SkipFromStart<File> {
public:
    explicit SkipProtectedArea(BB_SCHEME_CTOR_PARAMS) : SkipFromStart<File>(BB_SCHEME_CTOR_ARGS) {}

    // A protected block fails each socket of `dutMask` on the debug console
    // (address block x 4096 + 2048, expected value 0) and is counted among
    // the socket's found bad blocks only; any other block goes to the base's
    // lists. Answers 1 when the host declined to go on after a failure.
    int ReportBadBlock(uint16_t dutMask, uint32_t blk) override {
        FlashProgAPI* api = this->m_flashapi_p;
        if (!this->m_initialized) api->ErrorRaise(ALGERR_ASSERT, __LINE__, File, "not intialized");
        const bool inArea = m_protected_start <= blk &&
                            static_cast<uint64_t>(blk) < static_cast<uint64_t>(m_protected_start) + m_protected_count;
        int result = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if ((dutMask & (1u << s)) == 0) continue;
            if (!inArea) {
                BadBlockMgr::ReportBadBlock(static_cast<uint16_t>(1u << s), blk);
                continue;
            }
            const std::string text =
                FormatText("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n",
                           ClassName, static_cast<int>(blk), static_cast<int>(m_protected_start),
                           static_cast<int>(m_protected_start + m_protected_count - 1));
            if (SocketFailPost(api, s, text, FailLine::DebugConsole, AlgorithmTypes::DEV_OP_READ, blk * 4096u + 2048u,
                               0) != 0)
                result = 1;
            ++this->m_bad_blk_found[s];
        }
        return result;
    }
    // The table is built but not declared: the engine reads the device's
    // default mark.
    int HasSpecialBBmark() override { return 0; }
    SpecialBBMarkTable GetSpecialBBmark() override { return m_marks.Get(); }

protected:
    // The base Initialize; then a spare area other than 64 words is refused.
    void InitializeLargePage() {
        BadBlockMgr::Initialize();
        if (this->m_spare_sz_words != 64)
            this->m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, File,
                                           "Only Large page devices supportted by this BBM now");
    }
    // The mark table GetSpecialBBmark hands out, once per object: one entry
    // per spare word, on x8 devices `code8` at each of the spare bytes
    // `bytes8`, on x16 devices spare word 0 compared whole. Without host
    // memory for it there is no table, and no error.
    void BuildMarkTable(uint16_t code8, std::initializer_list<uint32_t> bytes8) {
        uint16_t t[64] = {};
        t[63] = SPECIAL_BBMARK_END;
        if (this->m_dev_word_size == 1) {
            for (uint32_t b : bytes8) t[b] = code8;
        } else if (this->m_dev_word_size == 2) {
            t[0] = SPECIAL_BBMARK_WORD_AND;
        } else {
            this->m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, File,
                                           "device data width specified niether 16 nor 8!?");
        }
        m_marks.TryAdopt(this->m_flashapi_p, t, 64);
    }

    uint32_t m_protected_start = 0;
    uint32_t m_protected_count = 0;
    SpecialMarkTable m_marks;
};
