// "QMP with Special BB Mark": the QMP layout for targets that mark a bad
// block in the main area of chosen pages. With the host's "bad block
// detection" on, the scheme runs the power-up scan in the page-check style:
// it names the pages of each block and the main-area bytes to compare with
// 0xFF, collects the mismatches per socket into its own table and hands that
// table to the engine.
#include <new>
#include <vector>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "bbm/partition/BBMgr_QualcommMPF.h"
#include "platform/ose.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_QMP_spBBM(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS), m_BBMMainBytes(static_cast<uint16_t>(m_dev_word_size)) {
        dbgprintf("BBMgr_QMP_spBBM construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_QMP_spBBM>(p); }

    int Initialize() override;
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override {
        for (uint32_t b = 0; m_BBTable != nullptr && b < m_dev_blocks; ++b) m_BBTable[b] = 0;
        return 1;
    }
    int BB_MarkQueryPage(int j, int blk, int& page, uint16_t* data, uint16_t* masks) override;
    uint16_t BB_MarkAnalyzePageResult(int j, int blk, uint16_t* results) override;
    int BB_MarkGetNumPages(int blk) override {
        (void)blk;
        return m_BBMPages;
    }
    // The table found by the page checks; none without a table.
    bool BB_GetBadBlockInfo(uint8_t* info) override {
        if (m_BBTable == nullptr) return false;
        for (uint32_t b = 0; b < m_dev_blocks; ++b) info[b] = m_BBTable[b];
        return true;
    }
    ~BBMgr_QMP_spBBM() override {
        dbgprintf("BBMgr_QMP_spBBM Destruct()\n");
        delete[] m_BBTable;
        m_BBTable = nullptr;
    }

    uint8_t* m_BBTable = nullptr;
    uint16_t m_BBMPageInBlock = 0;
    uint16_t m_BBMPages = 2;
    uint16_t m_BBMMainLocation = 0;
    uint16_t m_BBMMainBytes;

private:
    // The page-check operations serve x8 and x16 devices only.
    void RaiseWidth() { m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__, "DEVICE WIDTH not supported!\n"); }
    // An optional parameter taken when present and accepted.
    template <class Accept>
    void Optional(const char* name, uint16_t& member, Accept accept) {
        uint32_t v = 0;
        if (m_flashapi_p->SFValueGet(name, &v) != 0 && accept(v)) member = static_cast<uint16_t>(v);
    }
};

int BBMgr_QMP_spBBM::Initialize() {
    dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
    if (m_BBTable == nullptr) {
        m_BBTable = new (std::nothrow) uint8_t[m_dev_blocks == 0 ? 1 : m_dev_blocks]();
        if (m_BBTable == nullptr)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, __LINE__, __FILE__,
                                     "Not Enough Available Memory., NULL == m_BBTable\n");
    }
    // A page count or byte count of 0 would check nothing: the default stays.
    Optional("BBM location Page within Block", m_BBMPageInBlock, [this](uint32_t v) { return v < m_pages_per_blk; });
    Optional("BBM location Pages", m_BBMPages,
             [this](uint32_t v) { return v != 0 && v <= m_pages_per_blk - m_BBMPageInBlock; });
    Optional("BBM location in Main Area", m_BBMMainLocation, [this](uint32_t v) { return v < m_mainarea_sz_words; });
    Optional("BBM bytes in Main Area", m_BBMMainBytes,
             [this](uint32_t v) { return v != 0 && v <= (m_mainarea_sz_words - m_BBMMainLocation) * m_dev_word_size; });
    // The checked pages end at the block's last page, also with the default
    // page count.
    if (m_BBMPages > m_pages_per_blk - m_BBMPageInBlock)
        m_BBMPages = static_cast<uint16_t>(m_pages_per_blk - m_BBMPageInBlock);

    m_flashapi_p->EvtLogPost("If use the BBM specified BBM detection, then:\n");
    // Longer than an event-log line: posted in lines cut at its commas.
    const std::string where =
        FormatText("BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
                   m_BBMMainLocation, m_BBMMainBytes);
    std::vector<char> text(where.begin(), where.end());
    text.push_back('\0');
    MgrLogMsg(text.data(), static_cast<int>(text.size()));
    m_flashapi_p->EvtLogPost(
        FormatText("In page #%d to #%d, (0 based) of each block\n", m_BBMPageInBlock, m_BBMPageInBlock + m_BBMPages - 1)
            .c_str());
    m_flashapi_p->EvtLogPost("----------------------------------------------\n");
    return 0;
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int j, int blk, int& page, uint16_t* data, uint16_t* masks) {
    (void)blk;
    page = m_BBMPageInBlock + j;
    for (uint32_t w = 0; w < m_page_size; ++w) {
        data[w] = 0xFFFF;
        masks[w] = 0xFFFF;
    }
    if (m_dev_word_size == 1) {
        for (uint32_t i = 0; i < m_BBMMainBytes; ++i) masks[m_BBMMainLocation + i] = 0xFF00;
    } else if (m_dev_word_size == 2) {
        for (uint32_t i = 0; i < m_BBMMainBytes; i += 2)
            masks[m_BBMMainLocation + i / 2] = (i + 1 == m_BBMMainBytes) ? 0xFF00 : 0x0000;
    } else {
        RaiseWidth();
    }
    return 1;
}

uint16_t BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int j, int blk, uint16_t* results) {
    (void)j;
    uint16_t r = 0;
    if (m_dev_word_size == 1) {
        for (uint32_t i = 0; i < m_BBMMainBytes; ++i) r |= results[m_BBMMainLocation + i];
    } else if (m_dev_word_size == 2) {
        for (uint32_t i = 0; i < m_BBMMainBytes; i += 2) r |= results[m_BBMMainLocation + i / 2];
    } else {
        RaiseWidth();
    }
    r &= 0x0F;
    if (m_BBTable != nullptr && blk >= 0 && static_cast<uint32_t>(blk) < m_dev_blocks)
        m_BBTable[blk] |= static_cast<uint8_t>(r);
    return r;
}

BB_REGISTER_SCHEME("QMP with Special BB Mark", 219, BBMgr_QMP_spBBM);
