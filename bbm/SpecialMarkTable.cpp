#include "bbm/SpecialMarkTable.h"

#include <cstring>
#include <string>

#include "bbm/SchemeHelpers.h"

namespace {

const char kValidName[] = "Special BB Mark Valid";
const char kOffsetName[] = "Bad Block Marker Offset";
const char kMasksName[] = "Bad Block Mark Masks";

}  // namespace

bool SpecialMarkTable::Valid(const uint16_t* entries, uint32_t n) {
    if (entries == nullptr) return false;
    bool check = false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t c = entries[i];
        if (c == SPECIAL_BBMARK_END) return check;
        if (c > SPECIAL_BBMARK_HIGH_OR) return false;
        if (c != SPECIAL_BBMARK_SKIP) check = true;
    }
    return false;  // no end code inside
}

void SpecialMarkTable::Build(BadBlockMgr& mgr, const Rule& rule, int line, const char* file) {
    if (Has()) return;
    FlashProgAPI* api = mgr.m_flashapi_p;
    const uint32_t n = rule.length;
    const uint16_t l16 = static_cast<uint16_t>(line);
    if (n < 2) api->ErrorRaise(ALGERR_GENERAL, line, file, rule.memoryText);

    // Built aside and kept only once complete and checked: a raised error
    // leaves no table behind.
    HostBuffer buf;
    buf.Alloc(api, 2 * n, line, file, rule.memoryText);
    uint16_t* t = buf.As<uint16_t>();
    for (uint32_t i = 0; i + 1 < n; ++i) t[i] = SPECIAL_BBMARK_SKIP;
    t[n - 1] = SPECIAL_BBMARK_END;

    uint32_t gate = 0, offset = 0, masks = 0;
    if (rule.gated) {
        api->SFValueGet(kValidName, &gate);
        api->SFValueGet(kOffsetName, &offset);
    } else {
        mgr.SFValueGetPrivate(kOffsetName, &offset, l16, file);
        gate = 1;
    }
    if (rule.readMasks) api->SFValueGet(kMasksName, &masks);

    const uint32_t ws = mgr.m_dev_word_size;
    if (ws != 1 && ws != 2) api->ErrorRaise(ALGERR_GENERAL, line, file, rule.widthText);

    uint16_t code = ws == 1 ? SPECIAL_BBMARK_LOW_AND : SPECIAL_BBMARK_WORD_AND;
    if (ws == 2 && rule.readMasks && gate != 0) {
        if (masks == 1) code = SPECIAL_BBMARK_LOW_AND;
        else if (masks == 2) code = SPECIAL_BBMARK_HIGH_AND;
        else if (masks != 0 && !rule.gated)
            api->ErrorRaise(ALGERR_GENERAL, line, file, "Invalid setting for \"Bad Block Mark Masks\"");
    }
    if (gate != 0 && offset > n - 2)
        api->ErrorRaise(ALGERR_GENERAL, line, file, "Invalid setting for \"Bad Block Marker Offset\"");

    // A 512-byte main area: m_page_size words of m_dev_word_size bytes.
    const bool smallPage = static_cast<uint64_t>(mgr.m_page_size) * ws == 512;
    bool mark0 = true, mark5 = rule.gated ? smallPage : true;
    if (rule.fixed == FixedMarks::FiveInsteadOnSmall && ws == 1 && smallPage) mark0 = false;
    if (rule.fixed == FixedMarks::ZeroOnly) mark5 = false;
    auto put = [&](uint32_t i) {
        if (i + 1 < n) t[i] = code;
    };
    if (mark0) put(0);
    if (mark5) put(5);
    if (gate != 0) put(offset);

    if (!Valid(t, n)) api->ErrorRaise(ALGERR_ASSERT, line, file, "assert failed: special bad block mark table");
    m_buf = std::move(buf);
    m_length = n;
}

void SpecialMarkTable::Adopt(FlashProgAPI* api, const uint16_t* entries, uint32_t n, int line, const char* file,
                             const char* memoryText) {
    if (Has()) return;
    if (!Valid(entries, n)) {
        if (api == nullptr)
            throw FlashProgError(ALGERR_ASSERT, line, file, "assert failed: special bad block mark table");
        api->ErrorRaise(ALGERR_ASSERT, line, file, "assert failed: special bad block mark table");
    }
    HostBuffer buf;
    buf.Alloc(api, 2 * n, line, file, memoryText);
    std::memcpy(buf.Data(), entries, 2 * static_cast<size_t>(n));
    m_buf = std::move(buf);
    m_length = n;
}

bool SpecialMarkTable::TryAdopt(FlashProgAPI* api, const uint16_t* entries, uint32_t n) {
    if (Has()) return true;
    if (!Valid(entries, n)) return false;
    HostBuffer buf;
    if (buf.TryAlloc(api, 2 * n) == nullptr) return false;
    std::memcpy(buf.Data(), entries, 2 * static_cast<size_t>(n));
    m_buf = std::move(buf);
    m_length = n;
    return true;
}
