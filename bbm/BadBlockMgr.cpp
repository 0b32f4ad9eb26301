// The scheme base: registry, construction, the per-socket bad-block lists and
// the services the schemes share.
#include "bbm/BadBlockMgr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "core/LM_Phapi.h"
#include "platform/ose.h"

namespace {

constexpr int kEvtLineMax = 85;

void EnsurePhapiInitialized() {
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
}

// The echo of the "Spare area" job parameter.
const char* SpareAreaOptionName(uint32_t v) {
    switch (v) {
    case 0: return "unused";
    case 1: return "enabled";
    case 2: return "ecc";
    case 3: return "ecc linux";
    case 4: return "update ecc field";
    case 5: return "ecc imx31";
    default: return "unkonw option";
    }
}

}  // namespace

// ---- Statics. ----

BadBlockMgr::BBQueryFunc BadBlockMgr::BBQ_Ptrs[BadBlockMgr::kMaxSchemes] = {};
int BadBlockMgr::iNumBBQEntries = 0;
char BadBlockMgr::s_BBTypeName[100] = "Bad block handling type";

const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";
const char* const BadBlockMgr::ErrMsgQueryBBScheme = "Error querying BadBlocking Scheme";
const char* const BadBlockMgr::ErrMsgConBBScheme = "Error constructing BadBlocking Scheme";

// ---- Construction and destruction. ----

BadBlockMgr::BadBlockMgr(uint32_t dev_blocks, uint32_t image_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                         uint32_t page_size, uint32_t spare_sz_words, FlashProgAPI* flashapi_p, uint8_t dev_word_bits,
                         uint32_t die_avail_start, uint32_t die_data_start, uint32_t die_avail_end,
                         uint32_t die_data_end, uint32_t whole_avail_size, uint32_t bbmark_offset)
    : m_dev_blocks(dev_blocks),
      m_image_blocks(image_blocks),
      m_die_avail_start(die_avail_start),
      m_die_data_start(die_data_start),
      m_whole_avail_size(whole_avail_size),
      m_die_avail_end(die_avail_end),
      m_die_data_end(die_data_end),
      m_pages_per_blk(pages_per_blk),
      m_page_size(page_size),
      m_mainarea_sz_words(page_size),
      m_spare_sz_words(spare_sz_words),
      m_mainarea_sz_bytes(page_size * dev_word_bits / 8u),
      m_spare_sz_bytes(spare_sz_words * dev_word_bits / 8u),
      m_page_bytes(0),
      m_page_sz_bytes(0),
      m_dev_word_size(dev_word_bits / 8u),
      m_dev_word_bits(dev_word_bits),
      m_prog_spare_area(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_initialized(false),
      m_flashapi_p(flashapi_p),
      m_bad_blk_list{nullptr, nullptr, nullptr, nullptr},
      m_bad_blk_numbers(nullptr),
      m_bad_blk_count{0, 0, 0, 0},
      m_bad_blk_found{0, 0, 0, 0},
      m_bbmark_offset(bbmark_offset),
      m_list_entries(0) {
    m_page_bytes = m_dev_word_size * (m_page_size + m_spare_sz_words);
    m_page_sz_bytes = m_page_bytes;
}

BadBlockMgr::~BadBlockMgr() {
    dbgprintf("BadBlockMgr: dtor\n");
    for (auto& list : m_bad_blk_list) {
        delete[] list;
        list = nullptr;
    }
    delete[] m_bad_blk_numbers;
    m_bad_blk_numbers = nullptr;
    m_list_entries = 0;
}

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E tag) {
    (void)tag;
    void* p = LM_Phapi::AlignedBufGet(static_cast<unsigned>(size));
    // Without a registered host the stack only prints its refusal; a scheme
    // cannot be built on nothing.
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E tag) {
    (void)tag;
    LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::operator delete(void* p) { LM_Phapi::AlignedBufFree(p); }

void BadBlockMgr::DeleteObj() {
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(this);
}

// ---- The registry. ----

int BadBlockMgr::AddBBScheme(BBQueryFunc query) {
    if (iNumBBQEntries >= kMaxSchemes) {
        dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    BBQ_Ptrs[iNumBBQEntries] = query;
    ++iNumBBQEntries;
    return iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* name) {
    if (params == nullptr || params->flashapi_p == nullptr) return nullptr;
    FlashProgAPI* api = params->flashapi_p;

    // The parameter name: the default text or a copy of the given one.
    char paramName[sizeof s_BBTypeName];
    std::snprintf(paramName, sizeof paramName, "%s", name != nullptr ? name : s_BBTypeName);

    uint32_t id = 0;
    if (api->SFValueGet(paramName, &id) == 0) {
        std::string msg = FormatText("Missing parameter: %s", paramName);
        api->ErrorRaise(ALGERR_GENERAL, 395, __FILE__, msg.c_str());
    }

    BBQueryFunc chosen = nullptr;
    for (int i = 0; i < iNumBBQEntries && chosen == nullptr; ++i) {
        BBQueryFunc q = BBQ_Ptrs[i];
        if (q == nullptr) continue;  // an empty slot answers nothing
        void* slot = nullptr;
        if (q(BB_SUPPORT_QUERY_UNIQUE_ID, &slot) && BBSchemeIdFromSlot(slot) == id) chosen = q;
    }
    if (chosen == nullptr) {
        std::string unsupported = std::string("Unsupported ") + paramName;
        std::string msg = FormatText("%s ID=0x%2X", unsupported.c_str(), static_cast<unsigned>(id));
        api->ErrorRaise(ALGERR_GENERAL, 404, __FILE__, msg.c_str());
    }

    void* slot = nullptr;
    if (!chosen(BB_SUPPORT_QUERY_SCHEME_NAME, &slot) || slot == nullptr)
        api->ErrorRaise(ALGERR_GENERAL, 409, __FILE__, ErrMsgQueryBBScheme);
    std::string line = std::string("Bad blocking scheme = ") + static_cast<const char*>(slot);
    api->EvtLogPost(line.c_str());

    slot = nullptr;
    if (!chosen(BB_SUPPORT_QUERY_SCHEME_CTR, &slot) || slot == nullptr)
        api->ErrorRaise(ALGERR_GENERAL, 417, __FILE__, ErrMsgConBBScheme);
    return BBSchemeCtrFromSlot(slot)(params);
}

int BadBlockMgr::GetAllBBSchemes() {
    std::string text = "Registered Bad Blocking schemes are:\n";
    for (int i = 0; i < iNumBBQEntries; ++i) {
        BBQueryFunc q = BBQ_Ptrs[i];
        if (q == nullptr) ExcErrorMsg(ALGERR_ASSERT, 180, __FILE__, "assert failed: fpQuery!=NULL");
        void* answers[4] = {nullptr, nullptr, nullptr, nullptr};
        const BB_SUPPORT_QUERY_E order[4] = {BB_SUPPORT_QUERY_SCHEME_NAME, BB_SUPPORT_QUERY_UNIQUE_ID,
                                             BB_SUPPORT_QUERY_FILE_NAME, BB_SUPPORT_QUERY_SCHEME_CTR};
        bool all = true;
        for (int k = 0; k < 4 && all; ++k) all = q(order[k], &answers[k]);
        if (all) {
            const char* nm = answers[0] != nullptr ? static_cast<const char*>(answers[0]) : "";
            const char* fn = answers[2] != nullptr ? static_cast<const char*>(answers[2]) : "";
            text += FormatText("    %-30s\tID=0x%2X  FileName=%-20s\n", nm,
                               static_cast<unsigned>(BBSchemeIdFromSlot(answers[1])), fn);
        } else {
            text += "Error querying BadBlocking Scheme\n";
        }
        if (text.size() >= 1024) {
            dbgprintf("%s", text.c_str());
            text.clear();
        }
    }
    if (!text.empty()) dbgprintf("%s", text.c_str());
    return iNumBBQEntries;
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BBQueryFunc* out) {
    if (out == nullptr) return false;
    *out = nullptr;
    for (int i = 0; i < iNumBBQEntries; ++i) {
        BBQueryFunc q = BBQ_Ptrs[i];
        if (q == nullptr) continue;
        void* slot = nullptr;
        if (q(BB_SUPPORT_QUERY_UNIQUE_ID, &slot) && BBSchemeIdFromSlot(slot) == static_cast<uint32_t>(id)) {
            *out = q;
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(BBQueryFunc q, const char** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    if (q == nullptr) return false;
    void* slot = nullptr;
    if (!q(BB_SUPPORT_QUERY_SCHEME_NAME, &slot)) return false;
    *out = static_cast<const char*>(slot);
    return slot != nullptr;
}

bool BadBlockMgr::BBSchemeContruct(BBQueryFunc q, BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
    if (q == nullptr || out == nullptr) return false;
    void* slot = nullptr;
    if (!q(BB_SUPPORT_QUERY_SCHEME_CTR, &slot) || slot == nullptr) return false;
    *out = BBSchemeCtrFromSlot(slot)(params);
    return true;
}

// ---- Base operations. ----

int BadBlockMgr::Initialize() {
    uint32_t start = 0;
    uint32_t size = 0;
    m_flashapi_p->SFValueGet(m_spec_func_needed_good_blk_start, &start);
    m_flashapi_p->SFValueGet(m_spec_func_needed_good_blk_size, &size);
    m_needed_good_blk_start = start;
    m_needed_good_blk_size = size;
    // The sum in 64 bits: a wrapped 32-bit sum would let a huge area pass.
    if (static_cast<uint64_t>(start) + size > m_dev_blocks)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 545, __FILE__, "NeededGoodBlock area exceeds device size.");

    m_prog_spare_area = 1;

    uint32_t spare = 0;
    if (m_flashapi_p->SFValueGet(m_spec_func_spare_area_type, &spare) != 0) {
        std::string line = std::string("Spare Area settings = ") + SpareAreaOptionName(spare);
        m_flashapi_p->EvtLogPost(line.c_str());
        dbgprintf(
            "Please note spare area will normally programmed even set as DISABLED unless BBM has other "
            "handling\n");
    }
    dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // m_blk_bad_max + 1 entries per list. A list never needs more entries
    // than the device has blocks plus the overflow marker, which also keeps a
    // huge "BB: max allowed" from wrapping the size.
    uint64_t entries = static_cast<uint64_t>(m_blk_bad_max) + 1;
    if (entries > static_cast<uint64_t>(m_dev_blocks) + 1) entries = static_cast<uint64_t>(m_dev_blocks) + 1;
    for (auto& list : m_bad_blk_list) {
        delete[] list;
        list = new BadBlkTable[entries]();
    }
    delete[] m_bad_blk_numbers;
    m_bad_blk_numbers = new uint32_t[entries]();
    m_list_entries = static_cast<uint32_t>(entries);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_bad_blk_count[s] = 0;
        m_bad_blk_found[s] = 0;
    }

    m_initialized = true;
    EnsurePhapiInitialized();
    return 0;
}

uint32_t BadBlockMgr::NumWordsProgPerPageGet(uint32_t blk, uint32_t page) {
    (void)blk;
    (void)page;
    return m_page_size + (m_prog_spare_area != 0 ? m_spare_sz_words : 0u);
}

uint32_t BadBlockMgr::NumWordsReadPerPageGet(uint32_t blk, uint32_t page) { return NumWordsProgPerPageGet(blk, page); }

void BadBlockMgr::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    mode = DATA_MODE_GANG;

    // The page must lie inside the image (m_image_blocks blocks of
    // m_pages_per_blk pages of m_page_sz_bytes bytes) and inside the block,
    // and the block must be one that program or read walks. With page below
    // m_pages_per_blk, "offset beyond the image" is "blk beyond the image".
    const uint64_t psz = m_page_sz_bytes;
    bool outside = m_pages_per_blk == 0 || psz == 0 || page >= m_pages_per_blk || blk >= m_image_blocks;
    if (!outside && blk >= NumBlocksProgGet() && blk >= NumBlocksReadGet()) outside = true;
    const uint64_t index = static_cast<uint64_t>(blk) * m_pages_per_blk + page;
    if (!outside && index > UINT64_MAX / psz) outside = true;
    if (outside) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, 993, __FILE__, nullptr);
    const uint64_t offset = index * psz;

    // The page's place in the window, by the low 32 bits of its offset.
    const uint32_t rel = static_cast<uint32_t>(offset) - ipi.data_offset;
    const bool haveWindow = ipi.beg_data_p != nullptr && ipi.end_data_p != nullptr && ipi.end_data_p >= ipi.beg_data_p;
    const uint64_t windowLen = haveWindow ? static_cast<uint64_t>(ipi.end_data_p - ipi.beg_data_p) + 1 : 0;
    if (static_cast<uint64_t>(rel) + psz > windowLen)
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, 1003, __FILE__, nullptr);

    uint8_t* p = ipi.beg_data_p + rel;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = p;
}

void BadBlockMgr::PageDataGetRead(uint32_t blk, uint32_t page, uint8_t*& data_p, ImagePageInfo& ipi) {
    DATA_MODE_E mode = DATA_MODE_GANG;
    uint8_t* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::PageDataGet(blk, page, mode, data, ipi);
    data_p = data[0];
}

int BadBlockMgr::ReportBadBlock(uint16_t dutMask, uint32_t blk) {
    if (!m_initialized) m_flashapi_p->ErrorRaise(ALGERR_ASSERT, 1243, __FILE__, "not intialized");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((dutMask & (1u << s)) == 0) continue;
        if (m_bad_blk_count[s] <= m_blk_bad_max && m_bad_blk_count[s] < m_list_entries) {
            m_bad_blk_list[s][m_bad_blk_count[s]].bad_blk_num = blk;
            ++m_bad_blk_count[s];
        }
        ++m_bad_blk_found[s];
    }
    return 0;
}

void BadBlockMgr::NewDevicesNotify() {
    if (!m_initialized) m_flashapi_p->ErrorRaise(ALGERR_ASSERT, 684, __FILE__, "not intialized");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (uint32_t i = 0; i < m_list_entries; ++i) m_bad_blk_list[s][i] = BadBlkTable{0, 0};
        m_bad_blk_count[s] = 0;
        m_bad_blk_found[s] = 0;
    }
}

int BadBlockMgr::BadBlocksReadNotify() { return BadBlocksLimitAndAreaCheck(true); }

int BadBlockMgr::BadBlocksLimitAndAreaCheck(bool block0Rule) {
    int result = 0;
    const uint64_t areaStart = m_needed_good_blk_start;
    const uint64_t areaEnd = areaStart + m_needed_good_blk_size;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const unsigned shown = SocketNumChange(static_cast<uint32_t>(s) + 1);
        std::string text;
        if (m_bad_blk_count[s] > m_blk_bad_max) {
            // The operator sees how many bad blocks the socket really has.
            text = FormatText("To many bad blocks on Skt%u, need:%u blocks", shown,
                              static_cast<unsigned>(m_bad_blk_found[s]));
            m_bad_blk_count[s] = m_blk_bad_max;
        } else {
            for (uint32_t i = 0; i < m_bad_blk_count[s]; ++i) {
                const uint32_t b = m_bad_blk_list[s][i].bad_blk_num;
                if (b == 0 && !block0Rule) continue;
                if (b == 0) {
                    text = FormatText("Block 0 is bad on Skt%u", shown);
                    break;
                }
                if (areaStart <= b && b < areaEnd) {
                    text = FormatText("Bad block in Required good block area on Skt%u", shown);
                    break;
                }
            }
        }
        if (text.empty()) continue;
        if (SocketFailPost(m_flashapi_p, s, text) != 0) result = 1;
    }
    return result;
}

void BadBlockMgr::PostBadBlockInfo() {
    uint32_t m = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_bad_blk_count[s] > m) m = m_bad_blk_count[s];
    const uint64_t bufLen64 = static_cast<uint64_t>(m) * 8 + 60;
    const size_t bufLen = static_cast<size_t>(bufLen64);

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::string msg =
            FormatText("Skt%u bad blocks= ", static_cast<unsigned>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
        EnsurePhapiInitialized();
        if ((::ActiveDUTMaskGet() & (1u << s)) != 0) {
            msg += FormatText("<%2u>", static_cast<unsigned>(m_bad_blk_found[s]));
            if (m_bad_blk_found[s] > m_bad_blk_count[s])
                msg += FormatText(" found(only %2u listed)", static_cast<unsigned>(m_bad_blk_count[s]));
        } else {
            msg += "<disabled> ";
        }
        const uint32_t listed = m_bad_blk_count[s] < m_list_entries ? m_bad_blk_count[s] : m_list_entries;
        for (uint32_t i = 0; i < listed; ++i) {
            std::string entry = FormatText(" %u,", static_cast<unsigned>(m_bad_blk_list[s][i].bad_blk_num));
            // The text must stay inside its buffer (room for the terminator),
            // also for block numbers longer than the 6 characters budgeted.
            if (msg.size() + 6 >= bufLen || msg.size() + entry.size() >= bufLen)
                ExcErrorMsg(ALGERR_ASSERT, 742, __FILE__, "assert failed: strlen(msg)+6 < buf_len");
            msg += entry;
        }
        if (bufLen > static_cast<size_t>(kEvtLineMax)) {
            std::vector<char> buf(msg.begin(), msg.end());
            buf.push_back('\0');
            MgrLogMsg(buf.data(), static_cast<int>(bufLen));
        } else {
            m_flashapi_p->EvtLogPost(msg.c_str());
        }
    }
}

void BadBlockMgr::MgrLogMsg(char* text, int maxlen) {
    if (text == nullptr) return;
    if (maxlen <= 0 || text[0] == '\0') {
        m_flashapi_p->EvtLogPost(text);
        return;
    }
    const size_t len = strnlen(text, static_cast<size_t>(maxlen));
    const std::string all(text, len);
    if (len <= static_cast<size_t>(kEvtLineMax)) {
        m_flashapi_p->EvtLogPost(all.c_str());
        return;
    }
    size_t p = 0;
    while (p < len) {
        if (len - p <= static_cast<size_t>(kEvtLineMax)) {
            m_flashapi_p->EvtLogPost(all.substr(p).c_str());
            return;
        }
        // The last comma among positions p+1 .. p+84 ends the line; a window
        // without a comma is cut after 85 characters.
        size_t cut = std::string::npos;
        for (size_t i = p + kEvtLineMax - 1; i >= p + 1; --i) {
            if (all[i] == ',') {
                cut = i;
                break;
            }
        }
        const size_t n = (cut != std::string::npos) ? cut - p + 1 : static_cast<size_t>(kEvtLineMax);
        m_flashapi_p->EvtLogPost(all.substr(p, n).c_str());
        p += n;
    }
}

void BadBlockMgr::SkipWalk(uint32_t logical, uint32_t* phys, uint32_t lowest) const {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // 64-bit arithmetic: a walk near the top of the 32-bit range must not
        // wrap back to block 0 (and loop).
        uint64_t cur = logical;
        uint64_t from = lowest;
        const BadBlkTable* list = m_bad_blk_list[s];
        const uint32_t n =
            (list != nullptr) ? (m_bad_blk_count[s] < m_list_entries ? m_bad_blk_count[s] : m_list_entries) : 0;
        for (;;) {
            uint64_t k = 0;
            for (uint32_t i = 0; i < n; ++i) {
                const uint64_t b = list[i].bad_blk_num;
                if (from <= b && b <= cur) ++k;
            }
            if (k == 0) break;
            from = cur + 1;
            cur += k;
        }
        phys[s] = cur > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(cur);
    }
}

void BadBlockMgr::SkipWalkAllSockets(uint32_t logical, uint32_t* phys, uint32_t lowest, int line,
                                     const char* file) const {
    SkipWalk(logical, phys, lowest);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (phys[s] >= m_dev_blocks) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, line, file, nullptr);
}

int BadBlockMgr::BlockNumTranslate_Skip(uint32_t logical, uint32_t* phys, uint32_t lowest) {
    SkipWalk(logical, phys, lowest);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] < m_dev_blocks) continue;
        // An inactive socket keeps its out-of-range block silently.
        if ((::ActiveDUTMaskGet() & (1u << s)) != 0)
            m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, 1164, __FILE__, nullptr);
    }
    return 0;
}

void BadBlockMgr::BBMgr_SwapEndian(uint8_t* src, uint32_t len, uint8_t* dst, uint8_t width) {
    if (src == nullptr && dst == nullptr)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 1055, __FILE__, "wrong parameters 1\n");
    if (dst == nullptr) dst = src;
    if (src == nullptr) m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 1055, __FILE__, "wrong parameters 1\n");
    if (width == 0) width = static_cast<uint8_t>(m_dev_word_size * 8);
    if (len == 0) len = m_page_sz_bytes;
    switch (width) {
    case 8:
        if (dst != src) std::memmove(dst, src, len);
        break;
    case 16:
        if ((len & 1u) != 0) m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 1076, __FILE__, "wrong parameters A\n");
        for (uint32_t i = 0; i < len; i += 2) {
            const uint8_t b0 = src[i], b1 = src[i + 1];
            dst[i] = b1;
            dst[i + 1] = b0;
        }
        break;
    case 32:
        if ((len & 3u) != 0) m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 1089, __FILE__, "wrong parameters A\n");
        for (uint32_t i = 0; i < len; i += 4) {
            const uint8_t b0 = src[i], b1 = src[i + 1], b2 = src[i + 2], b3 = src[i + 3];
            dst[i] = b3;
            dst[i + 1] = b2;
            dst[i + 2] = b1;
            dst[i + 3] = b0;
        }
        break;
    default: m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 1104, __FILE__, "wrong parameters 2\n");
    }
}

void BadBlockMgr::BBTable_Flexmemcpy(uint8_t* dst, uint8_t* src, uint32_t nWords, uint8_t width) {
    if (width == 0) width = static_cast<uint8_t>(m_dev_word_size * 8);
    if (nWords == 0) nWords = m_page_size + m_spare_sz_words;
    if (width != 8 && width != 16)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 1217, __FILE__, "BBTable_Flexmemcpy Error\n");
    // The source holds the read-back bus words as 16-bit values in memory;
    // each is taken by value, so both byte orders give the same table: an x8
    // bus word's byte is its low byte, an x16 word gives its high byte first.
    for (uint32_t k = 0; k < nWords; ++k) {
        uint16_t w;
        std::memcpy(&w, src + 2 * static_cast<size_t>(k), sizeof w);
        if (width == 8) {
            dst[k] = static_cast<uint8_t>(w & 0xFFu);
        } else {
            dst[2 * static_cast<size_t>(k)] = static_cast<uint8_t>(w >> 8);
            dst[2 * static_cast<size_t>(k) + 1] = static_cast<uint8_t>(w & 0xFFu);
        }
    }
}

uint32_t BadBlockMgr::UserDataSizeCheck(uint32_t limit) {
    // The host's image size, in decimal text.
    uint64_t size = 0;
    const char* text = m_flashapi_p->InfoStrGet(INFO_IMAGE_SIZE);
    if (text != nullptr) {
        while (*text == ' ') ++text;
        for (; *text >= '0' && *text <= '9'; ++text) {
            size = size * 10 + static_cast<uint64_t>(*text - '0');
            if (size > 0xFFFFFFFFFFull) size = 0xFFFFFFFFFFull;  // far beyond any limit; keeps it from wrapping
        }
    }
    auto raise = [this](int line, const char* what, uint64_t provided, uint64_t max) {
        std::string msg = FormatText("%s (%llu bytes provided, %llu bytes max)", what,
                                     static_cast<unsigned long long>(provided), static_cast<unsigned long long>(max));
        m_flashapi_p->ErrorRaise(ALGERR_IMAGE_SIZE, line, __FILE__, msg.c_str());
    };
    if (m_whole_avail_size == 0) {
        if (size > limit) raise(617, "User data image size exceeds maximum available size", size, limit);
    } else {
        if (m_whole_avail_size < size)
            raise(627, "Whole user data image size exceeds whole maximum available size on the devic", size,
                  m_whole_avail_size);
        const uint32_t data = m_die_data_end - m_die_data_start;
        const uint32_t avail = m_die_avail_end - m_die_avail_start;
        if (data > avail)
            raise(637, "User data image size for the Die exceeds maximum available size on the Die", data, avail);
        if (avail > limit)
            raise(647,
                  "User data image size exceeds maximum available size on the Die for the requirement of the "
                  "BadBlockScheme",
                  avail, limit);
    }
    return static_cast<uint32_t>(size);
}

int BadBlockMgr::SFValueGetPrivate(const char* name, uint32_t* value, uint16_t line, const char* file) {
    const int found = m_flashapi_p->SFValueGet(name, value);
    if (found == 0) {
        std::string msg = FormatText("Missing parameter: %s", name != nullptr ? name : "");
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, file, msg.c_str());
    }
    return found;
}

uint32_t BadBlockMgr::GetBadBlockTable(uint32_t socket, uint32_t** out) {
    if (out == nullptr) ExcErrorMsg(ALGERR_ASSERT, 1304, __FILE__, "assert failed: pBBTable != NULL");
    if (socket >= static_cast<uint32_t>(MAX_SOCKET_NUM))
        ExcErrorMsg(ALGERR_ASSERT, 1305, __FILE__, "assert failed: nDUT < MAX_SOCKET_NUM");
    if (m_bad_blk_numbers == nullptr) m_flashapi_p->ErrorRaise(ALGERR_ASSERT, 1304, __FILE__, "not intialized");
    for (uint32_t i = 0; i < m_list_entries; ++i) m_bad_blk_numbers[i] = 0;
    const uint32_t n = m_bad_blk_count[socket] < m_list_entries ? m_bad_blk_count[socket] : m_list_entries;
    for (uint32_t i = 0; i < n; ++i) m_bad_blk_numbers[i] = m_bad_blk_list[socket][i].bad_blk_num;
    *out = m_bad_blk_numbers;
    return n;
}

uint32_t BadBlockMgr::SFValueGetRequired(const char* name, uint32_t lo, uint32_t hi, uint16_t line, const char* file,
                                         const char* rangeText) {
    uint32_t v = 0;
    SFValueGetPrivate(name, &v, line, file);
    if (v < lo || v > hi) {
        const std::string msg = rangeText != nullptr
                                    ? std::string(rangeText)
                                    : FormatText("Invalid setting for \"%s\"", name != nullptr ? name : "");
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, file, msg.c_str());
    }
    return v;
}

bool BadBlockMgr::IsListedBad(int socket, uint32_t blk) const {
    if (socket < 0 || socket >= MAX_SOCKET_NUM || m_bad_blk_list[socket] == nullptr) return false;
    const uint32_t n = m_bad_blk_count[socket] < m_list_entries ? m_bad_blk_count[socket] : m_list_entries;
    for (uint32_t i = 0; i < n; ++i)
        if (m_bad_blk_list[socket][i].bad_blk_num == blk) return true;
    return false;
}

uint32_t BadBlockMgr::GoodBlockUp(int socket, uint32_t start, uint32_t index, uint32_t end) const {
    for (uint32_t b = start; b < end; ++b) {
        if (IsListedBad(socket, b)) continue;
        if (index == 0) return b;
        --index;
    }
    return kNoBlock;
}

uint32_t BadBlockMgr::GoodBlockDown(int socket, uint32_t start, uint32_t index, uint32_t lowest) const {
    if (start < lowest) return kNoBlock;
    for (uint32_t b = start;; --b) {
        if (!IsListedBad(socket, b)) {
            if (index == 0) return b;
            --index;
        }
        if (b == lowest) break;
    }
    return kNoBlock;
}

int BadBlockMgr::BadBlockLimitCheck(uint32_t limit, const uint32_t* counts, const char* format) {
    const uint32_t* c = counts != nullptr ? counts : m_bad_blk_count;
    const char* fmt = format != nullptr ? format : "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n";
    int result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (c[s] <= limit) continue;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const std::string text =
            FormatText(fmt, static_cast<int>(c[s]), static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)),
                       static_cast<int>(limit));
#pragma GCC diagnostic pop
        if (SocketFailPost(m_flashapi_p, s, text) != 0) result = 1;
    }
    return result;
}
