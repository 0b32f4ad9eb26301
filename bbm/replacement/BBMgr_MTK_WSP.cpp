// "WSP NAND Training": bad data blocks are replaced from a reserved area at
// the end of the device, and the two highest good blocks carry the target's
// tables: page 0 names the first free reserve block, page 3 holds a bit mask
// with one bit per block, pages 4 and on the list of bad blocks. Generated
// pages get a Hamming code per 256 bytes in their spare area.
#include <cstring>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/ByteFields.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/UBARBAAreaCheck.h"
#include "ecc/hamming.h"
#include "platform/ose.h"

namespace {
const char kFile[] = __FILE__;
const char kNoMemory[] = "Unable to allocate memory for bad block tables";
constexpr uint32_t kBitMaskPage = 3;
constexpr uint32_t kListPage = 4;
}  // namespace

class BBMgr_MTK_WSP : public BadBlockMgr {
public:
    explicit BBMgr_MTK_WSP(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
        dbgprintf("BBMgr_MTK_WSP::ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MTK_WSP>(p); }
    ~BBMgr_MTK_WSP() override { dbgprintf("BBMgr_MTK_WSP: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return m_dev_blocks; }
    uint32_t NumWordsProgPerPageGet(uint32_t blk, uint32_t page) override {
        (void)page;
        return m_prog_spare_area == 0 && blk < m_data_blocks ? m_page_size : m_page_size + m_spare_sz_words;
    }
    uint32_t NumWordsReadPerPageGet(uint32_t blk, uint32_t page) override {
        (void)blk;
        (void)page;
        return m_page_size + (m_prog_spare_area == 1 ? m_spare_sz_words : 0);
    }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    virtual int CalculateReplacementBlks();

private:
    // Bytes of the list each list page holds.
    uint32_t ListBytesPerPage() const { return m_mainarea_sz_bytes / 2; }
    uint32_t ListPages() const {
        const uint32_t h = ListBytesPerPage();
        return h == 0 ? 0 : (m_usBBTSize + h - 1) / h;
    }
    // The spare codes of a generated page.
    void SetCodes(uint8_t* p) const;

    uint32_t m_usBBTSize = 0;
    uint32_t m_usBitMaskSize = 0;
    uint32_t m_usUBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_usRBAStartNo = 0;
    uint32_t m_data_blocks = 0;
    uint32_t m_ctrl_blk[MAX_SOCKET_NUM][2] = {};
    uint32_t m_next_free_blk[MAX_SOCKET_NUM] = {};
    bool m_failed[MAX_SOCKET_NUM] = {};
    SocketBuffers m_bbt;
    SocketBuffers m_bitmask;
    SocketBuffers m_page_buf;
};

int BBMgr_MTK_WSP::Initialize() {
    // Both sizes are the target's 16-bit fields.
    m_usBBTSize = SFValueGetRequired("Bad Block Table Size", 0, 0xFFFF, __LINE__, kFile);
    m_usBitMaskSize = SFValueGetRequired("Bit Mask Table Size", 0, 0xFFFF, __LINE__, kFile);
    dbgprintf("m_usBBTSize = %d\n", static_cast<int>(m_usBBTSize));
    dbgprintf("m_usBitMaskSize = %d\n", static_cast<int>(m_usBitMaskSize));
    m_usUBAStartNo = 0;
    m_usRBABlkAmount = m_usBBTSize + 2;
    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
    m_blk_bad_max = m_usBBTSize;
    const int r = BadBlockMgr::Initialize();
    if (r != 0) return r;
    if (!m_bbt.Held()) m_bbt.Alloc(m_flashapi_p, m_usBBTSize, __LINE__, kFile, kNoMemory, HostBuffer::Fill::FF);
    if (!m_bitmask.Held())
        m_bitmask.Alloc(m_flashapi_p, m_usBitMaskSize, __LINE__, kFile, kNoMemory, HostBuffer::Fill::FF);
    if (!m_page_buf.Held())
        m_page_buf.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, kFile, kNoMemory, HostBuffer::Fill::FF);
    const UbaRbaGbbmOption endOfDevice{m_usUBAStartNo};
    UBARBAAreaCheck(m_flashapi_p, m_image_blocks, m_dev_blocks, m_usUBAStartNo, m_usRBAStartNo, m_usRBABlkAmount,
                    __LINE__, kFile, &endOfDevice);
    // The bit mask fills part of page 3 of a control block, the list part
    // of pages 4 and on.
    if (m_usBitMaskSize > m_mainarea_sz_bytes)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Bit Mask Table Size exceeds the page size");
    if (kListPage + ListPages() > m_pages_per_blk)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "Bad Block Table Size exceeds the table block");
    m_data_blocks = m_usUBAStartNo < m_usRBAStartNo ? m_image_blocks - m_usUBAStartNo - m_usRBABlkAmount
                                                    : m_image_blocks - m_usUBAStartNo;
    if (m_image_blocks < m_usRBABlkAmount) m_data_blocks = 0;
    for (uint32_t b = m_usRBAStartNo; b + 2 < m_dev_blocks; ++b) m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_dev_blocks - 2, 1);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_dev_blocks - 1, 1);
    m_flashapi_p->SectorEnableUpdate();
    return 0;
}

int BBMgr_MTK_WSP::CalculateReplacementBlks() {
    const uint32_t R = m_usRBAStartNo;
    int stop = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* mask = m_bitmask[s];
        std::memset(mask, 0xFF, m_bitmask.Size());
        m_ctrl_blk[s][0] = GoodBlockDown(s, m_dev_blocks - 1, 0);
        m_ctrl_blk[s][1] = GoodBlockDown(s, m_dev_blocks - 1, 1);
        m_failed[s] = false;
        // Bad data blocks fit the list (two bytes each) and the bit mask.
        bool fits = true;
        uint32_t c = R, dataBad = 0;
        for (uint32_t k = 0; k < m_bad_blk_count[s]; ++k) {
            BadBlkTable& e = m_bad_blk_list[s][k];
            if (e.bad_blk_num >= R) {
                e.rep_blk_num = e.bad_blk_num;
                continue;
            }
            while (IsListedBad(s, c)) ++c;
            if (e.bad_blk_num / 8 < m_usBitMaskSize)
                mask[e.bad_blk_num / 8] &= static_cast<uint8_t>(~(1u << (e.bad_blk_num % 8)));
            else fits = false;
            e.rep_blk_num = c++;
            ++dataBad;
        }
        m_next_free_blk[s] = c;
        if (2 * dataBad > m_usBBTSize) fits = false;
        if (fits && m_ctrl_blk[s][1] != kNoBlock && c - 1 < m_ctrl_blk[s][1]) {
            uint8_t* list = m_bbt[s];
            std::memset(list, 0xFF, m_bbt.Size());
            uint32_t at = 0;
            for (uint32_t k = 0; k < m_bad_blk_count[s]; ++k) {
                if (m_bad_blk_list[s][k].bad_blk_num >= R) continue;
                PutLE16(list, at, m_bad_blk_list[s][k].bad_blk_num);
                at += 2;
            }
            continue;
        }
        m_failed[s] = true;
        stop |= SocketFailPost(m_flashapi_p, s,
                               FormatText("Bad block Table overflow : %d bad blocks on DUT%d \n",
                                          static_cast<int>(m_bad_blk_count[s]), s + 1));
    }
    return stop;
}

int BBMgr_MTK_WSP::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    return CalculateReplacementBlks();
}

int BBMgr_MTK_WSP::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    if (logical >= NumBlocksProgGet()) m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = kNoBlock;
        if (m_failed[s]) continue;
        if (logical < m_data_blocks) {
            const uint32_t p = logical + m_usUBAStartNo;
            if (p >= m_dev_blocks)
                m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, kFile, "effective block number exceeds device size");
            phys[s] = p;
            for (uint32_t k = 0; k < m_bad_blk_count[s]; ++k)
                if (m_bad_blk_list[s][k].bad_blk_num == p) phys[s] = m_bad_blk_list[s][k].rep_blk_num;
        } else if (logical == m_dev_blocks - 1) {
            phys[s] = m_ctrl_blk[s][0];
        } else if (logical == m_dev_blocks - 2) {
            phys[s] = m_ctrl_blk[s][1];
        }
    }
    return 0;
}

void BBMgr_MTK_WSP::SetCodes(uint8_t* p) const {
    // The code covers the first 2,048 main bytes: four sectors of two halves.
    if (m_page_size <= 512 || m_mainarea_sz_bytes < 2048 || m_spare_sz_bytes < 64) return;
    uint8_t* spare = p + m_mainarea_sz_bytes;
    for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t h = 0; h < 2; ++h) {
            uint16_t pc = 0, nc = 0;
            calculate_ecc_256(p + 512 * j + 256 * h, &pc, &nc);
            PutLE16(spare, 16 * j + 8 + 4 * h, pc);
            PutLE16(spare, 16 * j + 10 + 4 * h, nc);
        }
    }
}

void BBMgr_MTK_WSP::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        m_flashapi_p->ErrorRaise(ALGERR_BLOCK_RANGE, __LINE__, kFile, nullptr);
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    if (blk + 2 < m_dev_blocks) return;
    const bool listPage = page >= kListPage && page - kListPage < ListPages();
    if (page != 0 && page != kBitMaskPage && !listPage) return;
    const uint8_t* image = data_pp[0];
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* p = m_page_buf[s];
        std::memcpy(p, image, m_page_sz_bytes);
        // Edits and codes in the device's byte order.
        if (m_dev_word_size == 2) BBMgr_SwapEndian(p, m_page_sz_bytes, nullptr, 16);
        if (page == 0) {
            PutLE16(p, 12, m_next_free_blk[s]);
        } else if (page == kBitMaskPage) {
            dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", static_cast<int>(blk), static_cast<int>(page));
            std::memcpy(p, m_bitmask[s], m_usBitMaskSize);
        } else {
            const uint32_t h = ListBytesPerPage(), from = (page - kListPage) * h;
            const uint32_t n = m_usBBTSize - from < h ? m_usBBTSize - from : h;
            std::memcpy(p, m_bbt[s] + from, n);
            dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", static_cast<int>(blk), static_cast<int>(page));
        }
        SetCodes(p);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(p, m_page_sz_bytes, nullptr, 16);
        data_pp[s] = p;
    }
}

BB_REGISTER_SCHEME("WSP NAND Training", 148, BBMgr_MTK_WSP);
