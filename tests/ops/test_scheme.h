// A configurable scheme for engine tests (unique id 9201): identity
// translation with per-block overrides (blocks the scheme has no physical
// block for), optional one-buffer-per-socket pages with pages missing on
// some sockets, blocks to mark, a pre-programmed block and the table-style
// scan.
#pragma once
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"

namespace testscheme {

constexpr uint32_t kId = 9201;

struct Config {
    uint32_t nprog = 4;
    // Logical block -> physical block per socket (identity otherwise).
    std::map<uint32_t, std::array<uint32_t, 4>> translate;
    bool setMode = false;
    std::set<std::pair<int, uint32_t>> noData;  // (socket, page) without data in set mode
    int marksType = BLOCKS_TO_MARK_NONE;
    std::array<std::vector<uint32_t>, 4> marks;
    int markPages = 1;
    uint32_t preProgCount = 0;  // GetNumBlocksPreProg
    uint32_t preProgBlock = 0xFFFFFFFFu;
    std::array<uint32_t, 4> preProgPhys{{0, 0, 0, 0}};
    // Table style: one table page at (tableBlk, tablePage).
    bool tableStyle = false;
    int tableBlk = 0, tablePage = 0;
    std::array<std::vector<uint16_t>, 4> tableRead;  // what the engine handed over
    // Page-check style: page 0 of every block, the mark word compared with
    // 0xFF in its low byte; the scheme keeps the verdicts.
    bool pageCheckStyle = false;
    bool fillInfo = true;               // BB_GetBadBlockInfo answers true with the verdicts
    std::vector<uint8_t> pageCheckBad;  // per block: sockets whose mark word differed
    std::vector<uint16_t> special;      // a special mark table (empty: none)
    // Where the scheme raises (553 "raised by the test scheme"): "translate"
    // and "pagedata" for logical block raiseBlock, "markquery" and
    // "tableanalyze" at once; empty: nowhere.
    std::string raiseIn;
    uint32_t raiseBlock = 1;
    bool disturbBlankCheck = false;  // BBMDisturbBlankCheck
};

Config& Cfg();  // the configuration the next scheme object uses
void Reset();

class TestScheme : public BadBlockMgr {
public:
    explicit TestScheme(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<TestScheme>(p); }

    void RaiseIf(const char* where, uint32_t blk) {
        if (Cfg().raiseIn == where && blk == Cfg().raiseBlock)
            m_flashapi_p->ErrorRaise(ALGERR_GENERAL, 1, "tests/ops/test_scheme.h", "raised by the test scheme");
    }
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override {
        RaiseIf("translate", logical);
        auto it = Cfg().translate.find(logical);
        for (int s = 0; s < 4; ++s) phys[s] = it == Cfg().translate.end() ? logical : it->second[s];
        return 0;
    }
    uint32_t NumBlocksProgGet() override { return Cfg().nprog; }
    uint32_t NumBlocksReadGet() override { return Cfg().nprog; }
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override {
        RaiseIf("pagedata", blk);
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        if (!Cfg().setMode) return;
        mode = DATA_MODE_SET;
        for (int s = 0; s < 4; ++s)
            if (Cfg().noData.count({s, page})) data_pp[s] = nullptr;
    }
    int BadBlocksReadNotify() override { return 0; }
    int GetBlocksToMarkBad(int* counts, uint32_t** lists, uint8_t* markPage, int* markPages) override {
        if (Cfg().marksType == BLOCKS_TO_MARK_NONE) return BLOCKS_TO_MARK_NONE;
        for (int s = 0; s < 4; ++s) {
            counts[s] = static_cast<int>(Cfg().marks[s].size());
            lists[s] = Cfg().marks[s].empty() ? nullptr : Cfg().marks[s].data();
        }
        markPage[2048] = 0x00;  // the mark byte
        *markPages = Cfg().markPages;
        return Cfg().marksType;
    }
    int HasSpecialBBmark() override { return Cfg().special.empty() ? 0 : 1; }
    SpecialBBMarkTable GetSpecialBBmark() override { return Cfg().special.empty() ? nullptr : Cfg().special.data(); }
    uint32_t GetNumBlocksPreProg() override { return Cfg().preProgCount; }
    uint32_t GetPreProgBlock(uint32_t, uint32_t* phys) override {
        for (int s = 0; s < 4; ++s) phys[s] = Cfg().preProgPhys[s];
        return Cfg().preProgBlock;
    }
    int BBMDisturbBlankCheck() override { return Cfg().disturbBlankCheck ? 1 : 0; }
    BBMARK_STYLE_E BB_QueryStyle() override {
        return Cfg().tableStyle ? BBMARK_TABLE : Cfg().pageCheckStyle ? BBMARK_PAGECHECK : BBMARK_DEFAULT;
    }
    int BB_MarkGetNumPages(int) override { return Cfg().pageCheckStyle ? 1 : 0; }
    int BB_MarkQueryPage(int, int, int& page, uint16_t* data, uint16_t* mask) override {
        RaiseIf("markquery", Cfg().raiseBlock);
        page = 0;
        for (uint32_t w = 0; w < m_page_size + m_spare_sz_words; ++w) {
            data[w] = 0xFFFF;
            mask[w] = w == m_page_size ? 0xFF00 : 0xFFFF;  // only the mark byte is compared
        }
        return 1;
    }
    uint16_t BB_MarkAnalyzePageResult(int, int blk, uint16_t* result) override {
        if (Cfg().pageCheckBad.size() < m_dev_blocks) Cfg().pageCheckBad.assign(m_dev_blocks, 0);
        uint8_t bad = 0;
        for (uint32_t w = 0; w < m_page_size + m_spare_sz_words; ++w) bad |= static_cast<uint8_t>(result[w] & 0xF);
        Cfg().pageCheckBad[static_cast<uint32_t>(blk)] = bad;
        return bad;
    }
    int BB_TableGetNumPages() override { return Cfg().tableStyle ? 1 : 0; }
    int BB_TableQueryPage(int, int& blk, int& page) override {
        blk = Cfg().tableBlk;
        page = Cfg().tablePage;
        return 1;
    }
    int BB_TableAnalyzeResult(int, uint16_t** bufs) override {
        RaiseIf("tableanalyze", Cfg().raiseBlock);
        for (int s = 0; s < 4; ++s) Cfg().tableRead[s].assign(bufs[s], bufs[s] + m_page_size + m_spare_sz_words);
        return 0;
    }
    bool BB_GetBadBlockInfo(uint8_t* info) override {
        if (Cfg().pageCheckStyle) {
            if (!Cfg().fillInfo) return false;
            for (uint32_t b = 0; b < m_dev_blocks; ++b)
                info[b] = b < Cfg().pageCheckBad.size() ? Cfg().pageCheckBad[b] : 0;
            return true;
        }
        for (uint32_t b = 0; b < m_dev_blocks; ++b) info[b] = 0xF0;  // bits beyond the four sockets
        return Cfg().tableStyle;
    }
};

}  // namespace testscheme
