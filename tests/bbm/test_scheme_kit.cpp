// The scheme test kit's drivers: the test host's records and limits, the
// kit's chips, its bad-block scan in the three styles, erase, program into
// the chips, read back, pre-programmed blocks and data modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/SpecialMarkTable.h"
#include "bbm/scheme_kit.h"

namespace {

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using bbmtest::TestHost;

constexpr uint32_t kSkip = 1;

Geometry Small() {
    Geometry g;
    g.dev_blocks = 12;
    g.image_blocks = 8;
    g.pages_per_blk = 4;
    g.blk_bad_max = 3;
    g.page_size = 32;
    g.spare_words = 8;
    return g;
}

// A scheme of the test's own: identity translation, with what the kit's
// drivers must handle switched on per test.
struct ProbeConfig {
    BBMARK_STYLE_E style = BBMARK_DEFAULT;
    std::vector<uint16_t> special;  // a special mark table (empty: none)
    bool bbmErase = false;
    uint32_t preProgLogical = BadBlockMgr::kNoBlock;  // one pre-programmed block when set
    uint32_t preProgPhys = 0;
    // Table style: the page read, and the blocks the table names bad.
    int tableBlk = 1, tablePage = 2;
    std::vector<uint16_t> tableSeen[MAX_SOCKET_NUM];
    // Page-check style: sockets whose page 3 of a block differs in spare word 1.
    std::vector<uint8_t> verdicts;
};
ProbeConfig& Cfg() {
    static ProbeConfig c;
    return c;
}

class KitProbe : public BadBlockMgr {
public:
    explicit KitProbe(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<KitProbe>(p); }

    int Initialize() override {
        BadBlockMgr::Initialize();
        if (!Cfg().special.empty())
            m_marks.Adopt(m_flashapi_p, Cfg().special.data(), static_cast<uint32_t>(Cfg().special.size()), __LINE__,
                          __FILE__);
        return 0;
    }
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = logical;
        return 0;
    }
    uint32_t NumBlocksProgGet() override { return m_image_blocks; }
    uint32_t NumBlocksReadGet() override { return m_image_blocks; }
    // Page 1 of every block: one page per socket, socket s's bytes all s.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo& ipi) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        if (page != 1) return;
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_own[s].assign(m_page_sz_bytes, static_cast<uint8_t>(s));
            data_pp[s] = m_own[s].data();
        }
    }
    int HasSpecialBBmark() override { return m_marks.Has(); }
    SpecialBBMarkTable GetSpecialBBmark() override { return m_marks.Get(); }
    uint32_t GetNumBlocksPreProg() override { return Cfg().preProgLogical == kNoBlock ? 0 : 1; }
    uint32_t GetPreProgBlock(uint32_t, uint32_t* phys) override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = Cfg().preProgPhys;
        return Cfg().preProgLogical;
    }
    int NeedBBMStyleErase() override { return Cfg().bbmErase ? 1 : 0; }
    BBMARK_STYLE_E BB_QueryStyle() override { return Cfg().style; }
    int BB_MarkGetNumPages(int) override { return 1; }
    int BB_MarkQueryPage(int, int, int& page, uint16_t* data, uint16_t* mask) override {
        page = 3;
        for (uint32_t w = 0; w < m_page_size + m_spare_sz_words; ++w) {
            data[w] = 0x00FF;
            mask[w] = w == m_page_size + 1 ? 0xFF00 : 0xFFFF;  // only spare word 1, low byte
        }
        return 1;
    }
    uint16_t BB_MarkAnalyzePageResult(int, int blk, uint16_t* result) override {
        if (Cfg().verdicts.size() < m_dev_blocks) Cfg().verdicts.assign(m_dev_blocks, 0);
        uint8_t bad = 0;
        for (uint32_t w = 0; w < m_page_size + m_spare_sz_words; ++w) bad |= static_cast<uint8_t>(result[w] & 0xF);
        Cfg().verdicts[static_cast<uint32_t>(blk)] = bad;
        return bad;  // low byte: counted; high byte 0: go on
    }
    int BB_TableGetNumPages() override { return 1; }
    int BB_TableQueryPage(int, int& blk, int& page) override {
        blk = Cfg().tableBlk;
        page = Cfg().tablePage;
        return 1;
    }
    int BB_TableAnalyzeResult(int, uint16_t** bufs) override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            Cfg().tableSeen[s].assign(bufs[s], bufs[s] + m_page_size + m_spare_sz_words);
        return 0;
    }
    // Table style: byte b of the table page's main area non-0xFF = block b bad.
    bool BB_GetBadBlockInfo(uint8_t* info) override {
        if (Cfg().style == BBMARK_PAGECHECK) {
            for (uint32_t b = 0; b < m_dev_blocks; ++b) info[b] = b < Cfg().verdicts.size() ? Cfg().verdicts[b] : 0;
            return true;
        }
        if (Cfg().style != BBMARK_TABLE) return false;
        for (uint32_t b = 0; b < m_dev_blocks; ++b) {
            info[b] = 0xF0;  // bits beyond the four sockets are dropped
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                if ((Cfg().tableSeen[s].at(b) & 0xFF) != 0xFF) info[b] |= static_cast<uint8_t>(1u << s);
        }
        return true;
    }

private:
    SpecialMarkTable m_marks;
    std::vector<uint8_t> m_own[MAX_SOCKET_NUM];
};

class Kit : public testing::Test {
protected:
    void SetUp() override { Cfg() = ProbeConfig(); }
    void TearDown() override { Cfg() = ProbeConfig(); }
};

TEST_F(Kit, HostRecordsAndLimits) {
    SchemeKit kit(Small());
    TestHost& h = kit.Host();
    h.SetWorkspaceSize(84 * 1024);
    void* ws = nullptr;
    EXPECT_EQ(h.WorkspaceGet(&ws), 84u * 1024u);
    EXPECT_EQ(ws, h.Workspace());

    h.SectorEnableSet(SECTOR_OP_PROGRAM, 3, 0);
    h.SectorEnableUpdate();
    h.SectorEnableSet(SECTOR_OP_ERASE, 5, 1);
    EXPECT_EQ(h.sectorLog, (std::vector<TestHost::SectorCall>{
                               {false, SECTOR_OP_PROGRAM, 3, 0}, {true, 0, 0, 0}, {false, SECTOR_OP_ERASE, 5, 1}}));

    // The n-th call refused, the others granted; or every one from n on.
    h.memAllocRefuseAt = h.MemAllocCalls() + 2;
    void* a = h.MemAlloc(4);
    void* b = h.MemAlloc(4);
    void* c = h.MemAlloc(4);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    h.refuseFromThenOn = true;
    EXPECT_EQ(h.MemAlloc(4), nullptr);
    h.MemFree(a);
    h.MemFree(c);

    // ImageBufGet reads the kit's image, bounded by its end.
    std::vector<uint8_t> out(8, 0);
    void* dst = out.data();
    const uint64_t end = kit.Image().size();
    EXPECT_EQ(h.ImageBufGet(end - 5, &dst, 8), 5u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5),
              std::vector<uint8_t>(kit.Image().end() - 5, kit.Image().end()));
}

// Factory marks found by the default scan, programmed around by the skip
// scheme, read back as the image.
TEST_F(Kit, DefaultScanProgramAndReadBack) {
    SchemeKit kit(Small());
    kit.Chips().MarkBad(0, 2);                // spare byte 0 of pages 0 and 1
    kit.Chips().MarkBad(2, 5, 0, 0x00, {1});  // page 1 only
    kit.Chips().MarkBad(3, 7, 3);             // spare byte 3: not where this scheme looks
    kit.Build(kSkip);
    std::vector<uint8_t> want(12, 0);
    want[2] = 0x1;
    want[5] = 0x4;
    EXPECT_EQ(kit.Scan(), want);
    kit.defaultMarkOffset = 3;
    want = std::vector<uint8_t>(12, 0);
    want[7] = 0x8;
    EXPECT_EQ(kit.Scan(), want);
    kit.defaultMarkOffset = 0;

    ASSERT_EQ(kit.ScanPowerUp(), bbmtest::PowerUpResult::Passed);
    const bbmtest::Layout prog = kit.ProgramChips();
    ASSERT_EQ(prog.blocks.size(), 8u);
    EXPECT_EQ(prog.blocks[2].phys[0], 3u);  // socket 0 skips block 2
    EXPECT_EQ(prog.blocks[5].phys[2], 6u);
    EXPECT_EQ(prog.blocks[4].modes[1], BadBlockMgr::DATA_MODE_GANG);
    const uint32_t pb = kit.Geo().PageBytes();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE(s);
        kit.readSocket = s;
        const bbmtest::Layout read = kit.Read();
        ASSERT_EQ(read.blocks.size(), 8u);
        std::vector<uint8_t> image = kit.Image();
        // Socket 3's mark at spare byte 3 of block 7 was missed: programmed
        // over, it reads back as 0 there.
        if (s == 3)
            for (uint32_t p : {0u, 1u}) image[(7 * 4 + p) * pb + 32 + 3] = 0x00;
        EXPECT_EQ(kit.ReadWindow(), image);
        EXPECT_EQ(read.blocks[3].pages[s][2],
                  std::vector<uint8_t>(kit.Image().begin() + (3 * 4 + 2) * pb, kit.Image().begin() + (3 * 4 + 3) * pb));
    }
}

TEST_F(Kit, SpecialTableDecidesTheScan) {
    // Spare byte 1 AND spare byte 4: bad only where both read bad.
    Cfg().special = {0, 3, 0, 0, 3, 15};
    SchemeKit kit(Small());
    kit.Chips().MarkBad(0, 1, 1);
    kit.Chips().MarkBad(0, 1, 4);  // socket 0 block 1: both
    kit.Chips().MarkBad(1, 3, 1);  // socket 1 block 3: only one
    kit.Chips().MarkBad(2, 4, 0);  // socket 2 block 4: the default position only
    kit.BuildWith(&KitProbe::Construct);
    std::vector<uint8_t> want(12, 0);
    want[1] = 0x1;
    EXPECT_EQ(kit.Scan(), want);
    // An OR code: either word.
    Cfg().special = {0, 3, 0, 0, 4, 15};
    kit.BuildWith(&KitProbe::Construct);
    want[3] = 0x2;
    EXPECT_EQ(kit.Scan(), want);
}

TEST_F(Kit, SchemeStylesOfTheScan) {
    // Page check: spare word 1 of page 3 compared with 0xFF.
    Cfg().style = BBMARK_PAGECHECK;
    {
        SchemeKit kit(Small(), 0xB);  // socket 2 inactive
        kit.Chips().MarkBad(1, 6, 1, 0x12, {3});
        kit.Chips().MarkBad(2, 6, 1, 0x12, {3});  // inactive: not read
        kit.Chips().MarkBad(0, 8, 0);             // the default mark: not looked at
        kit.Host().values["bad block detection"] = 1;
        kit.BuildWith(&KitProbe::Construct);
        std::vector<uint8_t> want(12, 0);
        want[6] = 0x2;
        EXPECT_EQ(kit.Scan(), want);
        // Without "bad block detection" the engine's own scan runs.
        kit.Host().values.erase("bad block detection");
        want = std::vector<uint8_t>(12, 0);
        want[8] = 0x1;
        EXPECT_EQ(kit.Scan(), want);
    }  // one kit at a time

    // Table: the page named by the scheme, read per socket as bus words.
    Cfg() = ProbeConfig();
    Cfg().style = BBMARK_TABLE;
    SchemeKit tk(Small());
    tk.Host().values["bad block detection"] = 1;
    tk.Chips().Page(3, 1, 2)[9] = 0x00;  // socket 3's table names block 9
    tk.BuildWith(&KitProbe::Construct);
    std::vector<uint8_t> want(12, 0);
    want[9] = 0x8;
    EXPECT_EQ(tk.Scan(), want);
    EXPECT_EQ(Cfg().tableSeen[3].at(9), 0xFF00u);  // x8: bus bits 8-15 high
    EXPECT_EQ(Cfg().tableSeen[0].at(9), 0xFFFFu);
}

TEST_F(Kit, EraseThroughTheSchemeOrTheWholeDevice) {
    for (bool bbm : {false, true}) {
        SCOPED_TRACE(bbm ? "through the scheme" : "whole device");
        Cfg().bbmErase = bbm;
        SchemeKit kit(Small(), 0x3);
        kit.BuildWith(&KitProbe::Construct);
        std::vector<uint8_t> info(12, 0);
        info[4] = 0x2;
        kit.PowerUp(info);
        kit.Host().SectorEnableSet(SECTOR_OP_ERASE, 1, 0);
        const SchemeKit::Erased e = kit.Erase();
        const std::vector<uint32_t> s0 =
            bbm ? std::vector<uint32_t>{0, 2, 3, 4, 5, 6, 7} : std::vector<uint32_t>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        std::vector<uint32_t> s1 = s0;
        if (!bbm) s1.erase(s1.begin() + 3);  // the bad block 4 is left alone
        EXPECT_EQ(e.blocks[0], s0);
        EXPECT_EQ(e.blocks[1], s1);
        EXPECT_TRUE(e.blocks[2].empty());  // inactive
    }
}

TEST_F(Kit, PreProgrammedBlocksAndDataModes) {
    Cfg().preProgLogical = 2;
    Cfg().preProgPhys = 10;
    SchemeKit kit(Small(), 0x5);
    kit.BuildWith(&KitProbe::Construct);
    kit.PowerUp(std::vector<uint8_t>(12, 0));
    ASSERT_EQ(kit.PreProgBlocks().size(), 1u);
    EXPECT_EQ(kit.PreProgBlocks()[0].logical, 2u);
    const bbmtest::Layout l = kit.ProgramChips();
    EXPECT_EQ(l.blocks[0].modes,
              (std::vector<BadBlockMgr::DATA_MODE_E>{BadBlockMgr::DATA_MODE_GANG, BadBlockMgr::DATA_MODE_SET,
                                                     BadBlockMgr::DATA_MODE_GANG, BadBlockMgr::DATA_MODE_GANG}));
    const uint32_t pb = kit.Geo().PageBytes();
    // Page 1 is each socket's own page; block 10 holds logical block 2's image bytes.
    EXPECT_EQ(kit.Chips().Page(2, 0, 1), std::vector<uint8_t>(pb, 2));
    EXPECT_EQ(kit.Chips().Page(0, 10, 3),
              std::vector<uint8_t>(kit.Image().begin() + (2 * 4 + 3) * pb, kit.Image().begin() + (2 * 4 + 4) * pb));
    EXPECT_FALSE(kit.Chips().Programmed(1, 10));  // inactive socket
}

}  // namespace
