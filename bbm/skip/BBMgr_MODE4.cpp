// "Techsonic Mode4 style": table block "NAND128MMODE4" in the first good
// block, image block n in the good block n + 1 (+ the offset).
#include "bbm/skip/BBMgr_MODE4.h"

#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/SchemeHelpers.h"
#include "platform/ose.h"

namespace {

const BBMgr_MODE4::Variant kMode4 = {"NAND128MMODE4", false, false, false, 132, __FILE__, "BBMgr_MODE4: dtor\n"};

constexpr uint32_t kSignatureBytes = 13;

}  // namespace

const char* const BBMgr_MODE4::m_spec_func_offset = "device blocks offset";

BBMgr_MODE4::BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS) : BBMgr_MODE4(BB_SCHEME_CTOR_ARGS, kMode4) {}

BBMgr_MODE4::BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS, const Variant& v)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_dev_blk_offset(0), m_variant(v) {}

BBMgr_MODE4::~BBMgr_MODE4() { dbgprintf("%s", m_variant.dtor_text); }

uint32_t BBMgr_MODE4::Usable() const {
    const uint64_t taken = uint64_t{m_dev_blk_offset} + m_blk_bad_max;
    return m_dev_blocks > taken ? static_cast<uint32_t>(m_dev_blocks - taken) : 0;
}

int BBMgr_MODE4::Initialize() {
    BadBlockMgr::Initialize();
    if (!m_table_page_p.Held())
        m_table_page_p.Alloc(m_flashapi_p, m_page_bytes, __LINE__, m_variant.file,
                             "No enough memory for the bad block table pages", HostBuffer::Fill::FF);
    uint32_t offset = 0;
    if (m_flashapi_p->SFValueGet(m_spec_func_offset, &offset) != 0) {
        // The offset must leave the image at least one block.
        const uint64_t limit = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
        if (offset >= limit)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, m_variant.file,
                                     "Invalid setting for \"device blocks offset\"");
        m_dev_blk_offset = offset;
    }
    if (m_variant.select_table_block) {
        const uint32_t n = NumBlocksProgGet();
        if (n > 0) {
            m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, n - 1, 1);
            m_flashapi_p->SectorEnableSet(SECTOR_OP_ERASE, n - 1, 1);
        }
        m_flashapi_p->SectorEnableUpdate();
    }
    return 0;
}

uint32_t BBMgr_MODE4::NumBlocksReadGet() {
    const uint32_t usable = Usable();
    return m_image_blocks < usable ? m_image_blocks : usable;
}

uint32_t BBMgr_MODE4::NumBlocksProgGet() {
    if (m_variant.table_in_last_image_block && m_image_blocks < Usable()) return m_image_blocks;
    return NumBlocksReadGet() + (m_dev_blk_offset == 0 ? 1u : 0u);
}

bool BBMgr_MODE4::IsTableBlock(uint32_t blk) {
    if (m_dev_blk_offset != 0) return false;
    const uint32_t n = NumBlocksProgGet();
    return n > 0 && blk == n - 1;
}

int BBMgr_MODE4::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    // Skip position: the table block first, the image after it (and after
    // the offset's positions).
    const uint64_t position = IsTableBlock(logical) ? 0 : uint64_t{logical} + 1 + m_dev_blk_offset;
    if (position >= m_dev_blocks) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
        return 0;
    }
    SkipWalk(static_cast<uint32_t>(position), phys, 0);
    // A socket with no good block left for the position has none.
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (phys[s] >= m_dev_blocks) phys[s] = kNoBlock;
    return 0;
}

void BBMgr_MODE4::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, m_variant.page_line, m_variant.file, nullptr);
    if (!IsTableBlock(blk)) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        return;
    }
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_table_page_p[s];
}

int BBMgr_MODE4::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0 || !m_table_page_p.Held()) return base;
    const uint32_t size = m_page_bytes;
    const uint32_t listAt = m_variant.wide_count ? 20 : 19;
    const uint32_t room = size > listAt ? (size - listAt) / 2 : 0;
    int result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* page = m_table_page_p[s];
        const uint32_t listed = m_bad_blk_count[s] < ListEntries() ? m_bad_blk_count[s] : ListEntries();
        std::memset(page, 0xFF, size);
        if (size >= listAt) {
            // Signature, 0x00, 0xFF 0xFF, the count plus one, two zero bytes.
            std::memcpy(page, m_variant.signature, kSignatureBytes);
            page[13] = 0x00;
            if (m_variant.wide_count) {
                PutLE16(page, 16, listed + 1);
                PutLE16(page, 18, 0);
            } else {
                page[16] = static_cast<uint8_t>(listed + 1);
                PutLE16(page, 17, 0);
            }
        }
        const uint32_t fits = listed < room ? listed : room;
        for (uint32_t i = 0; i < fits; ++i) PutLE16(page, listAt + 2 * i, m_bad_blk_list[s][i].bad_blk_num);
        if (listed > room) {
            const std::string text =
                FormatText("Too many bad blocks for the table page on SKT%u (%u bad blks)",
                           static_cast<unsigned>(SocketNumChange(s + 1)), static_cast<unsigned>(listed));
            if (SocketFailPost(m_flashapi_p, s, text) != 0) result = 1;
        }
    }
    return result;
}

BB_REGISTER_SCHEME("Techsonic Mode4 style", 53, BBMgr_MODE4);
