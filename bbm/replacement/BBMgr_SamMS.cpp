// "Samsung Windows CE style": the layout of a Samsung Windows CE flash
// driver. Its bad-block table, the BBFI, sits in the highest good block of
// the device (the last logical block T = N - M - 1): page 0 carries the
// image's first page, pages 1.. a stream of little-endian 16-bit values, the
// count of bad-block events first, then one entry per device block (0xFFFF
// good, else its replacement). Bad blocks are replaced from the good blocks
// just below the table block, counting down. Every other logical block
// carries the image shifted by one page: logical page (L, b) holds image page
// L * pages + b + 1.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/hamming.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
// Spare bytes of a full table page that carry the code of its first 512 bytes.
constexpr uint32_t kEccAt = 8;
const char kTooMany[] = "Number of bad blocks exceeds maximum on dut%d";
}  // namespace

class BBMgr_SamMS : public BadBlockMgr {
public:
    explicit BBMgr_SamMS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    // This target's mark is read at spare offset 2.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_SamMS>(p, 2); }
    ~BBMgr_SamMS() override { dbgprintf("BBMgr_SamMS: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return SkipBlockCount(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override { ReadImagePage0(); }

private:
    // The logical block that carries the table.
    uint32_t TableLogical() const { return m_dev_blocks - m_blk_bad_max - 1; }
    // Entries of the value stream per table page.
    uint32_t EntriesPerPage() const { return m_mainarea_sz_bytes / 2; }
    // The address of stream value u in a socket's table pages.
    uint8_t* Value(uint8_t* table, uint32_t u) const {
        const uint32_t e = EntriesPerPage();
        return table + (u / e) * m_page_sz_bytes + 2 * (u % e);
    }
    uint8_t* GetPointerToBlockInBBFI(uint8_t* table, uint32_t block) const { return Value(table, block + 1); }
    void ReadImagePage0();
    void TablePageSpare(uint8_t* table, uint32_t q);
    // Builds socket s's table; answers 1 when the host asked to stop.
    int BuildTable(int s);

    uint32_t m_bbfi_blk[MAX_SOCKET_NUM] = {};
    uint32_t m_bbfi_cnt[MAX_SOCKET_NUM] = {};
    SocketBuffers m_bbfi_p;
    HostBuffer m_image_page0_p;
    HostBuffer m_next_page_p;
    HostBuffer m_image_spare0_p;
    uint32_t m_bbfi_size = 0;
    uint32_t m_spare_bytes = 0;
};

int BBMgr_SamMS::Initialize() {
    m_spare_bytes = m_spare_sz_words * m_dev_word_size;
    const char* memText = "Unable to allocate BBFI memory";
    if (m_image_page0_p.Empty())
        m_image_page0_p.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, kFile, memText, HostBuffer::Fill::FF);
    if (m_next_page_p.Empty())
        m_next_page_p.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, kFile, memText, HostBuffer::Fill::FF);
    if (m_image_spare0_p.Empty())
        m_image_spare0_p.Alloc(m_flashapi_p, m_spare_bytes, __LINE__, kFile, memText, HostBuffer::Fill::FF);
    ReadImagePage0();
    m_bbfi_size = m_page_sz_bytes * (m_pages_per_blk - 1);
    // The code of a table page covers its first 512 bytes.
    if (m_mainarea_sz_bytes < 512)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "BBFI pages need a main area of 512 bytes or more");
    // The stream V[0 .. N] must fit pages 1 .. last of the table block.
    const uint32_t e = EntriesPerPage();
    if (m_blk_bad_max + 1 >= m_dev_blocks || e == 0 || m_pages_per_blk < 2 ||
        (m_dev_blocks + 1 + e - 1) / e > m_pages_per_blk - 1)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "BBFI table does not fit into one block");
    if (!m_bbfi_p.Held()) m_bbfi_p.Alloc(m_flashapi_p, m_bbfi_size, __LINE__, kFile, memText, HostBuffer::Fill::FF);
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;
    // The image ends where the table block begins: its first page lands in
    // the table block, the rest one page early in blocks 0 .. T - 1.
    const uint32_t pages = TableLogical() * m_pages_per_blk + 1;
    UserDataSizeCheck(pages * m_page_sz_bytes);
    return 0;
}

void BBMgr_SamMS::ReadImagePage0() {
    uint8_t* page0 = m_image_page0_p.Data();
    if (page0 == nullptr) return;
    std::memset(page0, 0xFF, m_page_sz_bytes);
    void* dst = page0;
    m_flashapi_p->ImageBufGet(0, &dst, m_page_sz_bytes);
    std::memcpy(m_image_spare0_p.Data(), page0 + m_mainarea_sz_bytes, m_spare_bytes);
}

void BBMgr_SamMS::TablePageSpare(uint8_t* table, uint32_t q) {
    uint8_t* page = table + q * m_page_sz_bytes;
    uint8_t* spare = page + m_mainarea_sz_bytes;
    std::memcpy(spare, m_image_spare0_p.Data(), m_spare_bytes);
    uint8_t code[3];
    make_ecc_512(page, code);
    for (uint32_t i = 0; i < 3 && kEccAt + i < m_spare_bytes; ++i) spare[kEccAt + i] = code[i];
}

int BBMgr_SamMS::BuildTable(int s) {
    const uint32_t n = m_dev_blocks, m = m_blk_bad_max;
    uint8_t* table = m_bbfi_p[s];
    std::memset(table, 0xFF, m_bbfi_size);
    uint32_t c = 0;
    uint32_t b = n - 1;
    while (b > n - m - 2 && IsListedBad(s, b)) {
        ++c;
        --b;
    }
    m_bbfi_blk[s] = b;
    m_bbfi_cnt[s] = c;
    const std::string text = FormatText(kTooMany, static_cast<int>(SocketNumChange(s + 1)));
    if (c >= m) return SocketFailPost(m_flashapi_p, s, text);
    const uint32_t e = EntriesPerPage();
    uint16_t k = static_cast<uint16_t>(b - 1);
    for (uint32_t j = 0; j < n; ++j) {
        if (!IsListedBad(s, j)) {
            PutLE16(GetPointerToBlockInBBFI(table, j), 0, 0xFFFF);
        } else {
            ++c;
            while (IsListedBad(s, k) && c <= m) {
                --k;
                ++c;
            }
            PutLE16(GetPointerToBlockInBBFI(table, j), 0, k);
            --k;
        }
    }
    m_bbfi_cnt[s] = c;
    int r = 0;
    if (c >= m) r = SocketFailPost(m_flashapi_p, s, text);
    PutLE16(Value(table, 0), 0, c);
    // Every full table page takes its spare, with the code of the page as
    // written (the count included).
    for (uint32_t q = 0; q < (n + 1) / e; ++q) TablePageSpare(table, q);
    return r;
}

int BBMgr_SamMS::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    int result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (BuildTable(s) != 0) result = 1;
    return result;
}

int BBMgr_SamMS::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    const bool table = logical == TableLogical();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (table) {
            phys[s] = m_bbfi_blk[s];
            continue;
        }
        if (logical >= m_dev_blocks) {
            phys[s] = kNoBlock;
            continue;
        }
        const uint32_t v = GetLE16(GetPointerToBlockInBBFI(m_bbfi_p[s], logical), 0);
        phys[s] = v == 0xFFFF ? logical : v;
    }
    return 0;
}

void BBMgr_SamMS::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    mode = DATA_MODE_GANG;
    if (blk == TableLogical()) {
        mode = DATA_MODE_SET;
        if (page == 0) {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_image_page0_p.Data();
            return;
        }
        if (page > m_pages_per_blk - 1) m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Bad pBFFI");
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_bbfi_p[s] + (page - 1) * m_page_sz_bytes;
        return;
    }
    if (page + 1 < m_pages_per_blk) {
        BadBlockMgr::PageDataGet(blk, page + 1, mode, data_pp, ipi);
        return;
    }
    if (blk == ipi.first_blk + ipi.num_blks - 1) {
        // The window ends here: the next block's first page comes straight
        // from the image; what the image does not hold reads as erased.
        uint8_t* next = m_next_page_p.Data();
        std::memset(next, 0xFF, m_page_sz_bytes);
        void* dst = next;
        m_flashapi_p->ImageBufGet(uint64_t{blk + 1} * m_pages_per_blk * m_page_sz_bytes, &dst, m_page_sz_bytes);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = next;
        return;
    }
    BadBlockMgr::PageDataGet(blk + 1, 0, mode, data_pp, ipi);
}

BB_REGISTER_SCHEME("Samsung Windows CE style", 16, BBMgr_SamMS);
