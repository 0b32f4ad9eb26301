// The Monahans replacement-table core: reserve, replacements, table page.
#include "bbm/replacement/MonahansCore.h"

#include <cstring>

#include "bbm/ByteFields.h"
#include "core/LM_Phapi.h"
#include "ecc/Monahans_BCH.h"
#include "ecc/flashfx_ecc.h"
#include "platform/ose.h"

namespace {
const char* const kNoMemory = "No Enough memory allocated\n";
// Bytes of a page the boot ROM's BCH code covers, and where its 30 bytes go.
constexpr uint32_t kBchCovered = 2080;
constexpr uint32_t kBchBytes = 30;
constexpr uint32_t kBchSpare = 32;
}  // namespace

MonahansCore::MonahansCore(BB_SCHEME_CTOR_PARAMS, const char* name, const char* file, uint32_t reserved)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_reserved_blks(reserved),
      m_reserved_end(dev_blocks),
      m_name(name),
      m_file(file) {}

MonahansCore::~MonahansCore() { dbgprintf("%s: dtor\n", m_name); }

void MonahansCore::Fail(int line, const char* text) const {
    m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, m_file, text);
}

int MonahansCore::Initialize() {
    dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", m_name, static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    BeforeChecks();
    if (m_spare_sz_words * m_dev_word_size != 64) Fail(__LINE__, "Only Large page devices supportted by this BBM now");
    m_reserved_end = m_dev_blocks;
    ReserveRead();
    for (uint32_t b = m_dev_blocks - m_reserved_blks; b < m_dev_blocks; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableUpdate();
    m_rep_blk.Alloc(m_flashapi_p, 4 * m_reserved_blks, __LINE__, m_file, kNoMemory, HostBuffer::Fill::FF);
    m_table_page.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, m_file, kNoMemory, HostBuffer::Fill::FF);
    for (bool& f : m_failed) f = false;
    return 0;
}

void MonahansCore::ReserveRead() {
    const char* const kR = "MON: Number of Reserved blocks";
    uint32_t r = 16;
    if (m_flashapi_p->SFValueGet(kR, &r) == 0)
        Fail(__LINE__, "Missed Special Feature 'MON: Number of Reserved blocks'");
    if (r > m_dev_blocks) Fail(__LINE__, "the value of 'MON: Number of Reserved blocks' is over range!");
    // The table must leave room in the main area: 4 + 4R < M.
    if (4ull * r + 4 >= m_mainarea_sz_bytes) Fail(__LINE__, "No Enough space for the BB table\n");
    m_reserved_blks = r;
    dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(r));

    uint32_t v = 0;
    m_update_ecc = 0;
    if (m_flashapi_p->SFValueGet(m_spec_func_spare_area_type, &v) != 0 && v != 0) {
        m_update_ecc = 1;
        dbgprintf("Need to Update ECC field\n");
    }
    AfterSpareArea();
    m_force_ff = 0;
    if (m_flashapi_p->SFValueGet("MON: Force filling FF to reserved bad block tables", &v) != 0 && v == 1)
        m_force_ff = 1;
    if (m_flashapi_p->SFValueGet("MON: Next Block of Reserved Area", &v) != 0) {
        // The reserve E - R .. E - 1 must lie inside the device.
        if (v > m_dev_blocks || v < r) Fail(__LINE__, "the value of 'MON: Next Block of Reserved Area' is over range!");
        m_reserved_end = v;
    }
}

uint32_t MonahansCore::NumBlocksProgGet() {
    const uint32_t usable = m_dev_blocks - m_reserved_blks;
    return m_image_blocks < usable ? m_image_blocks : usable;
}

uint32_t MonahansCore::Replacement(int s, uint32_t j) const {
    if (m_reserved_blks == 0) return kNoBlock;
    return GoodBlockDown(s, m_reserved_end - 1, j, ReserveStart());
}

int MonahansCore::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    const int result = BadBlockLimitCheck(m_reserved_blks);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_failed[s] = m_bad_blk_count[s] > m_reserved_blks;
        if (m_failed[s]) continue;
        uint32_t* rep = m_rep_blk.As<uint32_t>(s);
        for (uint32_t j = 0; j < m_bad_blk_count[s]; ++j) rep[j] = Replacement(s, j);
        TableBuild(s);
    }
    return result;
}

void MonahansCore::TableBuild(int s) {
    uint8_t* t = m_table_page[s];
    std::memset(t, 0xFF, m_page_sz_bytes);
    const uint32_t c = m_bad_blk_count[s];
    t[0] = 'N';
    t[1] = 'R';
    PutLE16(t, 2, c);
    const uint32_t* rep = m_rep_blk.As<uint32_t>(s);
    for (uint32_t j = 0; j < c; ++j) {
        const uint32_t b = m_bad_blk_list[s][j].bad_blk_num;
        PutLE16(t, 4 + 4 * j, b);
        PutLE16(t, 6 + 4 * j, b >= ReserveStart() || rep[j] == kNoBlock ? 0xFFFFu : rep[j]);
    }
    if (m_dev_word_size == 2) BBMgr_SwapEndian(t, 4 + 4 * c, nullptr, 16);
}

int MonahansCore::BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t lowest) {
    (void)lowest;
    const uint32_t lo = ReserveStart();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = logical;
        if (m_failed[s] || (lo <= logical && logical < m_reserved_end)) {
            phys[s] = kNoBlock;
            continue;
        }
        const uint32_t n = m_bad_blk_count[s] < m_reserved_blks ? m_bad_blk_count[s] : m_reserved_blks;
        for (uint32_t j = 0; j < n; ++j) {
            if (m_bad_blk_list[s][j].bad_blk_num != logical) continue;
            // A bad block above the reserve has no replacement in the table.
            phys[s] = logical < lo ? m_rep_blk.As<uint32_t>(s)[j] : kNoBlock;
            break;
        }
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (phys[s] >= m_dev_blocks && phys[s] != kNoBlock && (::ActiveDUTMaskGet() & (1u << s)) != 0)
            m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, m_file, nullptr);
    return 0;
}

void MonahansCore::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, m_file, nullptr);
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    if (blk >= ReserveStart()) {
        // Blocks that may have no physical block: an erased page needs none.
        const uint8_t* p = data_pp[0];
        bool erased = true;
        for (uint32_t i = 0; i < m_page_sz_bytes && erased; ++i) erased = p[i] == 0xFF;
        if (erased)
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = nullptr;
    }
    if (blk != 0) return;
    const uint32_t last = m_pages_per_blk - 1;
    const uint32_t firstFF = m_pages_per_blk > 24 ? m_pages_per_blk - 24 : 0;
    if (page == last) {
        const uint32_t from = 4 + 4 * m_reserved_blks;
        mode = DATA_MODE_SET;
        const uint8_t* image = data_pp[0];
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* t = m_table_page[s];
            if (image != nullptr) std::memcpy(t + from, image + from, m_page_sz_bytes - from);
            else std::memset(t + from, 0xFF, m_page_sz_bytes - from);
            if (m_update_ecc != 0) SpareCode(t);
            data_pp[s] = t;
        }
    } else if (page >= firstFF && m_force_ff != 0) {
        mode = DATA_MODE_GANG;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = nullptr;
    }
}

void MonahansCore::SixByteCode(uint8_t* page) {
    const uint32_t M = m_mainarea_sz_bytes;
    for (uint32_t j = 0; 512 * (j + 1) <= M && 40 + 6 * (j + 1) <= m_spare_sz_bytes; ++j) {
        uint8_t e[6];
        ECC_Monahans_6BYTE(page + 512 * j, e, static_cast<uint8_t>(m_dev_word_size));
        uint8_t* at = page + M + 40 + 6 * j;
        for (int i = 0; i < 6; ++i) at[i] = m_dev_word_size == 2 ? e[i ^ 1] : e[i];
    }
}

void MonahansCore::InternalEccSpare(uint8_t* page) {
    const uint32_t M = m_mainarea_sz_bytes;
    for (uint32_t j = 0; 512 * (j + 1) <= M && 16 * (j + 1) <= m_spare_sz_bytes; ++j)
        std::memset(page + M + 16 * j + 8, 0xFF, 8);
}

void MonahansCore::BootRomCode(uint8_t* page) {
    // The schemes with this code accept only pages of 2,048 + 64 bytes.
    if (m_page_sz_bytes < kBchCovered || m_mainarea_sz_bytes + kBchSpare + kBchBytes > m_page_sz_bytes) return;
    uint8_t e[kBchBytes];
    if (m_dev_word_size == 2) {
        // The code runs over the device's byte order.
        HostBuffer scratch;
        scratch.Alloc(m_flashapi_p, kBchCovered, __LINE__, m_file, kNoMemory);
        BBMgr_SwapEndian(page, kBchCovered, scratch.Data(), 16);
        CalBootRomEcc(scratch.Data(), e);
    } else {
        CalBootRomEcc(page, e);
    }
    uint8_t* at = page + m_mainarea_sz_bytes + kBchSpare;
    for (uint32_t i = 0; i < kBchBytes; ++i) {
        const uint32_t k = kBchBytes - 1 - i;  // last byte first
        at[i] = e[m_dev_word_size == 2 ? k ^ 1 : k];
    }
}
