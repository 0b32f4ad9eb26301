// "Generic MPF NFC_IMX_ECC & BBT": the earlier i.MX controller's form of the
// table scheme. The image carries a placeholder page ("Bbt0" 01 FF at bytes
// 0..5) at page 0 of logical block N - 1, which each socket gets rewritten
// with its two-bit map over the first M = m_page_size / 4 bytes, the record
// "Bbt0" 01 FF at M, and two Hamming codes:
//   M+6 .. M+8    make_ecc_512byte of bytes 0..511, low byte first
//   M+9 .. M+10   make_ecc_3byte of bytes M .. M+2, low byte first
// the rest of the image page unchanged. There is no mirror and no "BBT
// Enabled"; the debug level ("Debug Messages in Eventlog", 0 until read) is
// read again at each mapping and each table page read back, and decides
// what a table that lists its own block does to that block's selection.
#include <cstring>
#include <vector>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/FlashBBT.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/partition_bbt/ImxBbtScheme.h"
#include "core/LM_Phapi.h"
#include "ecc/hamming.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public ImxBbtScheme {
public:
    explicit BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_PARAMS) : ImxBbtScheme(BB_SCHEME_CTOR_ARGS, kTexts) {
        m_debug_level = 0;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_GMPF_NFC_IMX_ECC_BBT>(p); }

    int Initialize() override;
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override;
    int BB_TableAnalyzeResult(int i, uint16_t** bufs) override;

    static const Texts kTexts;

protected:
    bool HasMirror() const override { return false; }
    int MapBlocks() override {
        ReadDebugLevel();
        return MapPartitions(true, false);
    }
    bool ListAfterMapping() override {
        ReadDebugLevel();
        return m_debug_level != 0;
    }
    bool TableCodeMatches(const uint8_t* page, uint32_t bytes) const override;
    void OwnBlockListed(int socket, uint32_t blk, int i) override;

private:
    // M: where the record starts (the map's bytes before it).
    uint32_t RecordAt() const { return m_page_size / 4; }
    // An absent parameter leaves the level as it was.
    void ReadDebugLevel() { m_flashapi_p->SFValueGet("Debug Messages in Eventlog", &m_debug_level); }
    // The two codes of a page as programmed, at M+6 .. M+10.
    void StoreCodes(uint8_t* page) const;
};

const ImxBbtScheme::Texts BBMgr_GMPF_NFC_IMX_ECC_BBT::kTexts = {
    "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s",
    "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x",
    nullptr,
    "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
};

int BBMgr_GMPF_NFC_IMX_ECC_BBT::Initialize() {
    Post(FormatText(m_texts.built, __DATE__, __TIME__));
    BBMgr_Qualcomm::Initialize();
    // The codes read bytes 0..511 and the record ends at M + 10.
    AllocTableBuffers(RecordAt() + 11 > 512 ? RecordAt() + 11 : 512);
    ReadPartitions();
    CountUsedPartitions();
    FlashProgAPI* api = m_flashapi_p;
    for (uint32_t b = 0; b < m_dev_blocks; ++b) api->SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    for (uint32_t j = 0; j < m_used_partitions; ++j)
        for (uint32_t k = 0; k < m_part_length[j]; ++k) api->SectorEnableSet(SECTOR_OP_PROGRAM, m_part_start[j] + k, 1);
    api->SectorEnableUpdate();
    AllocMaps();
    BuildMarkTable();
    return 0;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::StoreCodes(uint8_t* page) const {
    const uint32_t m = RecordAt();
    const uint32_t e = make_ecc_512byte(page);
    const uint32_t c = make_ecc_3byte(page + m);
    page[m + 6] = static_cast<uint8_t>(e);
    page[m + 7] = static_cast<uint8_t>(e >> 8);
    page[m + 8] = static_cast<uint8_t>(e >> 16);
    page[m + 9] = static_cast<uint8_t>(c);
    page[m + 10] = static_cast<uint8_t>(c >> 8);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp,
                                             ImagePageInfo& ipi) {
    BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
    mode = DATA_MODE_GANG;
    if (blk + 1 < m_dev_blocks || page != 0) return;
    mode = DATA_MODE_SET;
    const uint8_t* image = data_pp[0];
    const uint32_t bytes = m_page_sz_bytes;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(m_table_page[s], image, bytes);
    if (std::memcmp(image, FlashBBT::table1, 6) != 0) {
        Post(FormatText("BB-TABLE not found in image.bin - %d", static_cast<int>(page)));
        m_flashapi_p->ErrorRaise(ALGERR_INCOMPATIBLE, __LINE__, __FILE__, "Bbt0 Signature not found in image.bin");
    }
    const uint32_t m = RecordAt();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* p = m_table_page[s];
        FlashBBT::MapBuild(p, m, m_bad_blk_list[s], m_bad_blk_list[s] != nullptr ? m_bad_blk_count[s] : 0);
        std::memcpy(p + m, FlashBBT::table1, 6);  // "Bbt0" 01 FF
        if (m_dev_word_bits == 16) SwapEndianBuff(p, bytes);
        StoreCodes(p);
        data_pp[s] = p;
    }
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::TableCodeMatches(const uint8_t* page, uint32_t bytes) const {
    const uint32_t m = RecordAt();
    if (bytes < 512 || bytes < m + 11) return false;
    std::vector<uint8_t> form(page, page + bytes);
    if (m_dev_word_bits == 16) SwapEndianBuff(form.data(), bytes);
    std::vector<uint8_t> coded(form);
    StoreCodes(coded.data());
    return std::memcmp(coded.data() + m + 6, form.data() + m + 6, 5) == 0;
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_TableAnalyzeResult(int i, uint16_t** bufs) {
    if (i == 0) Post(FormatText(m_texts.search, i, static_cast<unsigned>(m_page_size)));
    ReadDebugLevel();
    if (i < 0 || i >= 4 || m_dev_blocks < 4 || bufs == nullptr) return 0;
    const uint16_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) != 0) TakeTable(s, i, bufs[s], RecordAt(), false, 1);
    return 1;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::OwnBlockListed(int s, uint32_t blk, int i) {
    if (m_debug_level == 0) return;
    const bool on = m_debug_level > 1;
    Post(FormatText(on ? "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block."
                       : "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
                    4 - s, static_cast<int>(blk), i));
    m_flashapi_p->SectorEnableSet(SECTOR_OP_ERASE, m_dev_blocks - 1, on ? 1 : 0);
    m_flashapi_p->SectorEnableSet(SECTOR_OP_PROGRAM, m_dev_blocks - 1, on ? 1 : 0);
    m_flashapi_p->SectorEnableUpdate();
}

BB_REGISTER_SCHEME("Generic MPF NFC_IMX_ECC & BBT", 173, BBMgr_GMPF_NFC_IMX_ECC_BBT);
