// "Lexmark RBA style": a reserved area (RBA) at the end of the device and a
// replacement table in block 0: a header in page 0 and the {bad block,
// replacement} entries in the table sector of page 30 (512-byte pages) or 63
// (2,048-byte pages). At power-up the bad blocks are read back from that
// table page (the engine's table-style detection), the table is rebuilt and
// both sectors are protected with a 32-bit Hamming code and an 8-bit CRC.
// Verify accepts no bit error inside a chosen area and at most a given
// number per block.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeHelpers.h"
#include "core/LM_Phapi.h"
#include "ecc/hamming_crc.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
const char kNoMemory[] = "No Enough memory allocated\n";

constexpr uint32_t kHeaderSpans[3][2] = {{0x44, 0x50}, {0x68, 0x70}, {0x84, 0x88}};
constexpr uint32_t kEntriesAt = 0xB0;  // the entries in the built table buffer
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kSectorEntries = kSectorBytes / 4;
constexpr uint32_t kSliceBytes = 16;

// A 32-bit value in the table's byte order: swap mode 2 little-endian, 1 two
// little-endian halves with the high half first, any other big-endian.
void PutSwapped(uint8_t* p, uint32_t v, uint32_t mode) {
    const uint8_t b0 = static_cast<uint8_t>(v), b1 = static_cast<uint8_t>(v >> 8);
    const uint8_t b2 = static_cast<uint8_t>(v >> 16), b3 = static_cast<uint8_t>(v >> 24);
    const uint8_t le[4] = {b0, b1, b2, b3}, halves[4] = {b2, b3, b0, b1}, be[4] = {b3, b2, b1, b0};
    std::memcpy(p, mode == 2 ? le : (mode == 1 ? halves : be), 4);
}
uint32_t GetSwapped(const uint8_t* p, uint32_t mode) {
    const uint32_t a = p[0], b = p[1], c = p[2], d = p[3];
    if (mode == 2) return a | b << 8 | c << 16 | d << 24;
    if (mode == 1) return c | d << 8 | a << 16 | b << 24;
    return d | c << 8 | b << 16 | a << 24;
}

// The spare slice of a sector: 0x00, the CRC byte three times, the code
// little-endian three times.
void PutSlice(uint8_t* slice, const uint8_t* sector) {
    uint32_t code = 0;
    uint8_t crc = 0;
    GenerateECCandCRC_512(sector, &code, &crc);
    slice[0] = 0x00;
    for (int i = 1; i < 4; ++i) slice[i] = crc;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4; ++i) slice[4 + 4 * c + i] = static_cast<uint8_t>(code >> (8 * i));
}
}  // namespace

class BBMgrLexmarkRBA : public BadBlockMgr {
public:
    explicit BBMgrLexmarkRBA(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        m_next_reserved_blk = m_dev_blocks;
        dbgprintf("BBMgrLexmarkRBA: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgrLexmarkRBA>(p); }
    ~BBMgrLexmarkRBA() override { dbgprintf("BBMgrLexmarkRBA: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override { return BlockNumTranslate(logical, phys, 0); }
    uint32_t NumBlocksProgGet() override {
        const uint32_t usable = m_dev_blocks - m_reserved_blks;
        return m_image_blocks < usable ? m_image_blocks : usable;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, uint16_t** bufs) override;
    int BB_TableGetNumPages() override { return 1; }
    bool BB_GetBadBlockInfo(uint8_t* info) override;
    uint32_t ErrorBitsAllowedPerSector(int blk) override {
        const uint32_t b = static_cast<uint32_t>(blk);
        return b >= m_no_error_start && b - m_no_error_start < m_no_error_blocks ? 0 : 0xFFFFFFFFu;
    }
    uint32_t TotallyErrorBitsAllowedInBlock(int blk) override {
        (void)blk;
        return m_max_error_bits;
    }
    virtual int BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t start);

private:
    // The table layouts exist for 512- and 2,048-byte pages only.
    bool TablePages() const { return m_mainarea_sz_bytes == 512 || m_mainarea_sz_bytes == 2048; }
    uint32_t TablePage() const { return m_mainarea_sz_bytes == 512 ? 30 : 63; }
    // Main-area offset of the table sector in its page.
    uint32_t SectorInPage() const { return m_mainarea_sz_bytes == 512 ? 0 : 1024; }
    // Page offset of the spare slice of page 0 and of the table page.
    uint32_t SliceAt(bool tablePage) const {
        return m_mainarea_sz_bytes + (m_mainarea_sz_bytes == 512 || !tablePage ? 0 : 32);
    }
    // Logical blocks of a reserve that "Lex: Next Block of Reserved Area"
    // moved below the device end: they carry no image data.
    bool InMovedReserve(uint32_t l) const {
        return m_next_reserved_blk < m_dev_blocks && l < m_next_reserved_blk &&
               l + m_reserved_blks >= m_next_reserved_blk;
    }
    bool PageErased(const uint8_t* p) const;
    void BuildTable(int s);

    uint32_t m_manufactory_id = 0;
    uint32_t m_device_id = 0;
    uint32_t m_reserved_blks = 0;
    uint32_t m_next_reserved_blk = 0;
    uint32_t m_data_swap_mode = 2;
    uint32_t m_max_error_bits = 0xFFFFFFFFu;
    uint32_t m_no_error_start = 0;
    uint32_t m_no_error_blocks = 0;
    uint32_t m_table_offset = 0;
    int m_table_read[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
    // Sockets with more bad blocks than the reserve: no table, no blocks.
    bool m_failed[MAX_SOCKET_NUM] = {};
    // Entries of each socket's table (its listed bad blocks).
    uint32_t m_entries[MAX_SOCKET_NUM] = {};
    SocketBuffers m_repl_blk_p;
    SocketBuffers m_table_buf_p;
    SocketBuffers m_page_buf_p;
    HostBuffer m_BadBlockInfo_p;
};

int BBMgrLexmarkRBA::Initialize() {
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;
    if (m_flashapi_p->SFValueGet("Lex: Manufactory ID", &m_manufactory_id) == 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Missed Special Feature 'Lex: Manufactory ID'");
    if (m_flashapi_p->SFValueGet("Lex: Device ID", &m_device_id) == 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Missed Special Feature 'Lex: Device ID'");
    m_reserved_blks = m_blk_bad_max;
    if (m_flashapi_p->SFValueGet("Lex: Number of Reserved blocks", &m_reserved_blks) == 0)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                 "Missed Special Feature 'Lex: Number of Reserved blocks'");
    // The table sector holds at most 128 entries.
    if (m_reserved_blks > m_dev_blocks || m_reserved_blks > kSectorEntries)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                 "the value of 'Lex: Number of Reserved blocks' is over range!");
    m_next_reserved_blk = m_dev_blocks;
    m_flashapi_p->SFValueGet("Lex: Next Block of Reserved Area", &m_next_reserved_blk);
    if (m_next_reserved_blk > m_dev_blocks || m_next_reserved_blk < m_dev_blocks - m_reserved_blks)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                 "the value of 'Lex: Next Block of Reserved Area' is over range!");
    m_flashapi_p->SFValueGet("Lex: Data Swap Mode", &m_data_swap_mode);
    m_flashapi_p->SFValueGet("Max Error Bits Per Block", &m_max_error_bits);
    m_flashapi_p->SFValueGet("No Error Bits Area: Start Block", &m_no_error_start);
    m_flashapi_p->SFValueGet("No Error Bits Area: Num Blocks", &m_no_error_blocks);
    std::string text =
        FormatText("Only #%d error-bits allowed at maximum per block\n", static_cast<int>(m_max_error_bits));
    MgrLogMsg(&text[0], static_cast<int>(text.size()));
    text = FormatText("#%d Block(s) from #%d DO NOT allow error-bits\n", static_cast<int>(m_no_error_blocks),
                      static_cast<int>(m_no_error_start));
    MgrLogMsg(&text[0], static_cast<int>(text.size()));
    m_table_offset = m_mainarea_sz_bytes == 512 ? 30u * 512u : 63u * 2048u + 1024u;
    for (uint32_t b = m_dev_blocks - m_reserved_blks; b < m_dev_blocks; ++b)
        m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableUpdate();
    if (!m_repl_blk_p.Held()) m_repl_blk_p.Alloc(m_flashapi_p, 4 * m_reserved_blks, __LINE__, kFile, kNoMemory);
    // The built table keeps its entries from 0xB0 on: room for all 128.
    const uint32_t tableBytes =
        m_page_sz_bytes > kEntriesAt + kSectorBytes ? m_page_sz_bytes : kEntriesAt + kSectorBytes;
    if (!m_table_buf_p.Held())
        m_table_buf_p.Alloc(m_flashapi_p, tableBytes, __LINE__, kFile, kNoMemory, HostBuffer::Fill::FF);
    if (!m_page_buf_p.Held()) m_page_buf_p.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, kFile, kNoMemory);
    if (!m_BadBlockInfo_p)
        m_BadBlockInfo_p.Alloc(m_flashapi_p, m_dev_blocks, __LINE__, kFile, kNoMemory, HostBuffer::Fill::Zero);
    return 0;
}

int BBMgrLexmarkRBA::BB_InitialHandleBBMark() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_table_read[s] = -1;
    if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p.Data(), 0, m_dev_blocks);
    return 1;
}

int BBMgrLexmarkRBA::BB_TableQueryPage(int i, int& blk, int& page) {
    if (i != 0) return 0;
    blk = 0;
    page = static_cast<int>(TablePage());
    return 1;
}

int BBMgrLexmarkRBA::BB_TableAnalyzeResult(int i, uint16_t** bufs) {
    if (i != 0 || !m_table_buf_p.Held() || !m_BadBlockInfo_p) return 0;
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || bufs[s] == nullptr) continue;
        uint8_t* t = m_table_buf_p[s];
        std::memset(t, 0xFF, m_table_buf_p.Size());
        BBTable_Flexmemcpy(t, reinterpret_cast<uint8_t*>(bufs[s]), m_page_size + m_spare_sz_words, 0);
        BBMgr_SwapEndian(t, m_page_sz_bytes, nullptr, 0);
        if (!TablePages()) continue;
        // Only a table this scheme wrote counts: its slice must check.
        const uint8_t* sector = t + SectorInPage();
        uint8_t slice[kSliceBytes];
        PutSlice(slice, sector);
        if (std::memcmp(slice, t + SliceAt(true), kSliceBytes) != 0) continue;
        for (uint32_t e = 0; e < kSectorEntries; ++e) {
            const uint32_t bad = GetSwapped(sector + 4 * e, m_data_swap_mode) >> 16;
            if (bad != 0xFFFF && bad < m_dev_blocks) m_BadBlockInfo_p.Data()[bad] |= static_cast<uint8_t>(1u << s);
        }
        m_table_read[s] = 0;
    }
    return 1;
}

bool BBMgrLexmarkRBA::BB_GetBadBlockInfo(uint8_t* info) {
    if (info == nullptr || !m_BadBlockInfo_p) return false;
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) != 0 && m_table_read[s] == -1) return false;
    std::memcpy(info, m_BadBlockInfo_p.Data(), m_dev_blocks);
    return true;
}

void BBMgrLexmarkRBA::BuildTable(int s) {
    uint8_t* t = m_table_buf_p[s];
    uint32_t* repl = m_repl_blk_p.As<uint32_t>(s);
    std::memset(t, 0xFF, m_table_buf_p.Size());
    // clang-format off
    const uint32_t header[6][2] = {
        {0x44, (m_manufactory_id & 0xFF) + 256 * (m_device_id & 0xFF)},
        {0x48, m_mainarea_sz_words * m_pages_per_blk},
        {0x4C, m_dev_blocks * m_mainarea_sz_words * m_pages_per_blk},
        {0x68, m_blk_bad_max},
        {0x6C, m_table_offset},
        {0x84, m_mainarea_sz_bytes}};
    for (const auto& h : header) PutSwapped(t + h[0], h[1], m_data_swap_mode);
    const uint32_t n = m_bad_blk_count[s];
    for (uint32_t k = 0; k < n; ++k) {
        repl[k] = m_next_reserved_blk - k - 1;
        m_bad_blk_list[s][k].rep_blk_num = repl[k];
        const uint32_t entry = (m_bad_blk_list[s][k].bad_blk_num & 0xFFFF) << 16 | (repl[k] & 0xFFFF);
        PutSwapped(t + kEntriesAt + 4 * k, entry, m_data_swap_mode);
    }
    // clang-format on
    m_entries[s] = n;
}

int BBMgrLexmarkRBA::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    const int stop = BadBlockLimitCheck(m_reserved_blks);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_failed[s] = m_bad_blk_count[s] > m_reserved_blks;
        m_entries[s] = 0;
        if (!m_failed[s]) BuildTable(s);
    }
    return stop;
}

bool BBMgrLexmarkRBA::PageErased(const uint8_t* p) const {
    for (uint32_t i = 0; i < m_page_sz_bytes; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

void BBMgrLexmarkRBA::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                  ImagePageInfo& ipi) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    if (InMovedReserve(blk)) {
        // The reserve's blocks are the target's: the image leaves them erased.
        if (!PageErased(data_pp[0]))
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile,
                                     "Image data in the reserved area moved by 'Lex: Next Block of Reserved Area'");
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = nullptr;
        return;
    }
    const bool tablePage = page == TablePage();
    if (blk != 0 || (page != 0 && !tablePage) || !TablePages()) return;
    uint8_t* image = data_pp[0];
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_page_buf_p.At(s).Empty())
            m_page_buf_p.At(s).Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, kFile, kNoMemory);
        uint8_t* p = m_page_buf_p[s];
        const uint8_t* t = m_table_buf_p[s];
        std::memcpy(p, image, m_page_sz_bytes);
        if (!m_failed[s]) {
            if (!tablePage) {
                for (const auto& span : kHeaderSpans) std::memcpy(p + span[0], t + span[0], span[1] - span[0]);
            } else {
                std::memcpy(p + SectorInPage(), t + kEntriesAt, 4 * m_entries[s]);
            }
        }
        const uint8_t* sector = p + (tablePage ? SectorInPage() : 0);
        PutSlice(p + SliceAt(tablePage), sector);
        data_pp[s] = p;
    }
}

int BBMgrLexmarkRBA::BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t start) {
    (void)start;
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_failed[s] || InMovedReserve(logical)) {
            phys[s] = kNoBlock;
            continue;
        }
        const uint32_t n = m_bad_blk_count[s];
        const uint32_t* repl = m_repl_blk_p.As<uint32_t>(s);
        uint32_t x = logical;
        // A bad replacement is itself replaced; a chain longer than the list
        // loops and leaves the block without a physical block.
        uint32_t steps = 0;
        for (uint32_t k = 0; k < n && x != kNoBlock;) {
            if (m_bad_blk_list[s][k].bad_blk_num != x) {
                ++k;
                continue;
            }
            x = ++steps > n || repl == nullptr ? kNoBlock : repl[k];
            k = 0;
        }
        phys[s] = x;
        if (x != kNoBlock && x >= m_dev_blocks && (active & (1u << s)) != 0)
            m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    return 0;
}

BB_REGISTER_SCHEME("Lexmark RBA style", 222, BBMgrLexmarkRBA);
