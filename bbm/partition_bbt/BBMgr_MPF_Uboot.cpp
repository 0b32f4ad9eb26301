// "Multiple Partition Uboot": "Generic Multiple Partition" with a U-Boot
// two-bit bad-block table for an i.MX NFC target in the last two blocks of
// every device, untranslated: the main table ("Bbt0") in page 0 of block
// N - 1, the mirror ("1tbB") in page 0 of block N - 2, their other pages
// 0xFF. Partitions stay below block N - 2.
//
// A table page as generated (M main bytes, then 16 spare bytes per 512):
//   0 .. N/4 - 1            two-bit map (FlashBBT), the rest of main 0xFF
//   M .. M+6                pattern, 0x01, 0xFF 0xFF
//   M+16i+7 .. M+16i+15     calc_ecc parity of sub-page i: main bytes
//                           512i .. 512i+511 and spare M+16i .. M+16i+6
// then rearranged into the controller's 528-byte sectors (main 512j..,
// then spare M+16j..). Its own mark scan (with "bad block detection" set)
// reads page 0 of every block: bad where bytes 512, 517 and 2048 all differ
// from 0xFF.
#include <cstring>
#include <vector>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/FlashBBT.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/partition/BBMgr_GenericMPF.h"
#include "ecc/reed_solomon.h"
#include "platform/ose.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    explicit BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_MPF_Uboot>(p); }
    ~BBMgr_MPF_Uboot() override { dbgprintf("BBMgr_MPF_Uboot: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BadBlocksReadNotify() override;
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int j, int blk, int& page, uint16_t* data, uint16_t* mask) override;
    uint16_t BB_MarkAnalyzePageResult(int j, int blk, uint16_t* result) override;
    int BB_MarkGetNumPages(int) override { return 1; }
    bool BB_GetBadBlockInfo(uint8_t* info) override;

    // The table page of `kind` (1 main, 2 mirror) for a socket's list.
    void GenerateBBTable(uint32_t kind, uint8_t* page, const BadBlkTable* list, uint32_t count) const;
    // The sub-pages' parity, then the page in sector order.
    void InsertECCInPage(uint8_t* page) const;

    // The byte positions the mark check compares.
    static constexpr uint32_t kMarkAt[3] = {512, 517, 2048};

    uint32_t m_page_total;  // P: main and spare bytes
    uint32_t m_main_bytes;  // M
    std::vector<uint8_t> m_blank_page;
    std::vector<uint8_t> m_table_page[MAX_SOCKET_NUM];
    std::vector<uint16_t> m_mark_data, m_mark_mask;
    std::vector<uint8_t> m_mark_info;
};

constexpr uint32_t BBMgr_MPF_Uboot::kMarkAt[3];

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS),
      m_page_total((m_page_size + m_spare_sz_words) * (m_dev_word_bits / 8)),
      m_main_bytes(m_page_size * (m_dev_word_bits / 8)),
      m_blank_page(m_page_total, 0xFF),
      m_mark_info(m_dev_blocks, 0) {
    for (auto& p : m_table_page) p.assign(m_page_total, 0xFF);
    // One entry per bus word the engine compares: the expected value 0x00FF,
    // the low byte masked except at the three mark bytes. There an 8-bit bus
    // compares only its own eight bits: bits 8-15, which it does not carry,
    // read high and would make every block bad.
    const uint32_t words = m_page_size + m_spare_sz_words;
    m_mark_data.assign(words, 0x00FF);
    m_mark_mask.assign(words, 0x00FF);
    for (uint32_t at : kMarkAt)
        if (at < words) m_mark_mask[at] = m_dev_word_bits == 8 ? 0xFF00 : 0x0000;
}

int BBMgr_MPF_Uboot::Initialize() {
    BBMgr_GenericMPF::Initialize();
    const uint32_t n = m_dev_blocks;
    // The mark check reads byte 2048, the sectors need 16 spare bytes per
    // 512 main bytes.
    if (m_page_total <= kMarkAt[2] || m_main_bytes % kNfcSectorMain != 0 ||
        m_page_total < m_main_bytes + kNfcSectorSpare * (m_main_bytes / kNfcSectorMain))
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "Page too small for the bad block table layout.");
    // The table blocks are not translated: no partition may reach them.
    for (uint32_t j = 0; j < qmp::kMaxPartitions; ++j)
        if (IsPartitionUsed(j) && m_part_end[j] >= n - 2)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                     "Partition reaches the bad block table blocks (the last two blocks).");
    if (m_main_bytes < n / 4)
        m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__,
                                 "Bad block manager does not support creating tables larger than 1 page.", nullptr);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, n - 2, 1);
    m_flashapi_p->SectorEnableUpdate();
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, n - 1, 1);
    m_flashapi_p->SectorEnableUpdate();
    return 0;
}

int BBMgr_MPF_Uboot::BlockNumTranslate(uint32_t logical, uint32_t* phys) {
    const uint32_t n = m_dev_blocks;
    if (logical + 2 < n) return BBMgr_GenericMPF::BlockNumTranslate(logical, phys);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = logical < n ? logical : kNoBlock;
    return 0;
}

void BBMgr_MPF_Uboot::GenerateBBTable(uint32_t kind, uint8_t* page, const BadBlkTable* list, uint32_t count) const {
    std::memset(page, 0xFF, m_page_total);
    const uint32_t m = m_main_bytes;
    if (kind == 1 || kind == 2) {
        std::memcpy(page + m, kind == 1 ? FlashBBT::table1 : FlashBBT::table0, 7);
        page[m + 7] = 0x00;  // the parity overwrites it
    }
    for (uint32_t e = 0; list != nullptr && e < count; ++e) FlashBBT::MarkBad(page, m, list[e].bad_blk_num);
}

void BBMgr_MPF_Uboot::InsertECCInPage(uint8_t* page) const {
    const uint32_t m = m_main_bytes;
    uint8_t sub[kNfcSectorMain + 7];
    for (uint32_t i = 0; i < m / kNfcSectorMain; ++i) {
        std::memcpy(sub, page + kNfcSectorMain * i, kNfcSectorMain);
        std::memcpy(sub + kNfcSectorMain, page + m + kNfcSectorSpare * i, 7);
        uint8_t ecc[kNfcSectorSpare];
        std::memset(ecc, 0xFF, sizeof ecc);
        calc_ecc(sub, ecc);
        std::memcpy(page + m + kNfcSectorSpare * i + 7, ecc + 7, 9);
    }
    std::vector<uint8_t> flat(page, page + m_page_total);
    NfcPageToSectors(flat.data(), page, m, m_page_total);
}

void BBMgr_MPF_Uboot::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                  ImagePageInfo& ipi) {
    const uint32_t n = m_dev_blocks;
    if (blk + 2 < n || blk >= n) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        return;
    }
    if (page != 0) {
        mode = DATA_MODE_GANG;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = m_blank_page.data();
        return;
    }
    // The tables from the lists of the last power-up, afresh at every request.
    mode = DATA_MODE_SET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* p = m_table_page[s].data();
        GenerateBBTable(n - blk, p, m_bad_blk_list[s], m_bad_blk_list[s] != nullptr ? m_bad_blk_count[s] : 0);
        InsertECCInPage(p);
        data_pp[s] = p;
    }
}

int BBMgr_MPF_Uboot::BadBlocksReadNotify() {
    const int r = BBMgr_GenericMPF::BadBlocksReadNotify();
    const uint32_t n = m_dev_blocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const BadBlkTable* list = m_bad_blk_list[s];
        for (uint32_t e = 0; list != nullptr && e < m_bad_blk_count[s]; ++e) {
            const uint32_t b = list[e].bad_blk_num;
            if (b + 4 < n) continue;
            // The socket index itself, as the target's tools show it.
            SocketFailPost(
                m_flashapi_p, s,
                FormatText("Device failed due to bad block in table area: skt:%d blkNum:%d", s, static_cast<int>(b)),
                FailLine::EventLog, AlgorithmTypes::DEV_OP_BADBLOCK, 0, 0);
            break;
        }
    }
    return r;
}

int BBMgr_MPF_Uboot::BB_InitialHandleBBMark() {
    std::fill(m_mark_info.begin(), m_mark_info.end(), 0);
    return 1;
}

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int j, int blk, int& page, uint16_t* data, uint16_t* mask) {
    (void)blk;
    page = j;
    std::memcpy(data, m_mark_data.data(), m_mark_data.size() * sizeof(uint16_t));
    std::memcpy(mask, m_mark_mask.data(), m_mark_mask.size() * sizeof(uint16_t));
    return 1;
}

uint16_t BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int j, int blk, uint16_t* result) {
    (void)j;
    // The sockets on which all three mark bytes differ from 0xFF.
    uint16_t m = 0xFFFF;
    for (uint32_t at : kMarkAt) m = static_cast<uint16_t>(m & (at < m_mark_data.size() ? result[at] : 0));
    if (m != 0 && blk >= 0 && static_cast<uint32_t>(blk) < m_dev_blocks)
        m_mark_info[static_cast<uint32_t>(blk)] = static_cast<uint8_t>(m);
    return 0;
}

bool BBMgr_MPF_Uboot::BB_GetBadBlockInfo(uint8_t* info) {
    if (info == nullptr) return false;
    std::memcpy(info, m_mark_info.data(), m_mark_info.size());
    return true;
}

BB_REGISTER_SCHEME("Multiple Partition Uboot", 184, BBMgr_MPF_Uboot);
