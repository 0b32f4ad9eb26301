// The base bookkeeping every scheme inherits: initialisation, the per-socket
// lists and their checks, the bad-block report, the event-log cutting, the
// skip walk, the linear page mapping and the small services.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/raises.h"
#include "bbm/scheme_kit.h"
#include "core/ImagePageInfo.h"
#include "platform/ose.h"
#include "vtable_index.h"

namespace {

using bbmtest::Geometry;
using bbmtest::RaisesError;
using bbmtest::SchemeKit;
using Lines = std::vector<std::string>;

const char kBase[] = "bbm/BadBlockMgr.cpp";
const uint32_t kSkip = 1;

// The event-log lines after the scheme's selection line.
Lines LogAfterSelection(bbmtest::TestHost& h) {
    Lines out;
    for (const std::string& l : h.evtlog)
        if (l.rfind("Bad blocking scheme = ", 0) != 0) out.push_back(l);
    return out;
}

// ---------------------------------------------------------------- Initialize

TEST(BaseInitialize, RequiredGoodAreaMustLieInTheDevice) {
    struct Case {
        uint32_t start, size;
        bool raises;
    };
    const Case cases[] = {
        {60, 4, false}, {60, 5, true}, {0, 64, false}, {0, 65, true}, {0xFFFFFFFFu, 2, true}, {2, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.size);
        SchemeKit kit;  // 64 blocks
        kit.Host().values["Required good block area: Start block"] = c.start;
        kit.Host().values["Required good block area: Number of blocks"] = c.size;
        if (c.raises) {
            EXPECT_TRUE(RaisesError([&] { kit.Build(kSkip); }, ALGERR_GENERAL, 545, kBase,
                                    "NeededGoodBlock area exceeds device size."));
        } else {
            BadBlockMgr& s = kit.Build(kSkip);
            EXPECT_EQ(s.m_needed_good_blk_start, c.start);
            EXPECT_EQ(s.m_needed_good_blk_size, c.size);
        }
    }
}

TEST(BaseInitialize, SpareAreaSettingIsEchoedByName) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "unused"},           {1, "enabled"},   {2, "ecc"},           {3, "ecc linux"},
        {4, "update ecc field"}, {5, "ecc imx31"}, {9, "unkonw option"},
    };
    for (const auto& c : cases) {
        SchemeKit kit;
        kit.Host().values["Spare area"] = c.first;
        ose::DebugConsoleTake();
        kit.Build(kSkip);
        EXPECT_EQ(LogAfterSelection(kit.Host()), Lines{std::string("Spare Area settings = ") + c.second});
        EXPECT_NE(ose::DebugConsoleTake().find("Please note spare area will normally programmed even set as DISABLED "
                                               "unless BBM has other handling\n"),
                  std::string::npos);
    }
    SchemeKit kit;
    kit.Build(kSkip);
    EXPECT_TRUE(LogAfterSelection(kit.Host()).empty());
}

TEST(BaseInitialize, SpareAreaIsProgrammedOnceInitialised) {
    Geometry g;  // 32 + 4 words
    bbmtest::TestHost host;
    bbmtest::BbmBoard board(host);
    BadBlockMgr::BB_SCHEME_PARAMS p = g.Params(&host);
    BadBlockMgr* s = BBMgr_Skip::Construct(&p);
    EXPECT_EQ(s->m_prog_spare_area, 0u);
    EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 32u);
    EXPECT_FALSE(s->m_initialized);
    // Before Initialize the lists do not exist.
    EXPECT_TRUE(RaisesError([&] { s->NewDevicesNotify(); }, ALGERR_ASSERT, 684, kBase, "not intialized"));
    EXPECT_TRUE(RaisesError([&] { s->ReportBadBlock(1, 5); }, ALGERR_ASSERT, 1243, kBase, "not intialized"));
    s->Initialize();
    EXPECT_EQ(s->m_prog_spare_area, 1u);
    EXPECT_TRUE(s->m_initialized);
    EXPECT_EQ(s->NumWordsProgPerPageGet(3, 1), 36u);
    EXPECT_EQ(s->NumWordsReadPerPageGet(3, 1), 36u);
    s->DeleteObj();
}

TEST(BaseInitialize, SizesFollowTheBusWidth) {
    struct Case {
        uint8_t bits;
        uint32_t page, spare;
        uint32_t mainBytes, spareBytes, pageBytes, wordSize;
    };
    const Case cases[] = {
        {8, 2048, 64, 2048, 64, 2112, 1},
        {16, 1024, 32, 2048, 64, 2112, 2},
    };
    for (const Case& c : cases) {
        bbmtest::TestHost host;
        BadBlockMgr::BB_SCHEME_PARAMS p{2048, 2048, 64, 40, c.page, c.spare, &host, c.bits, 1, 2, 3, 4, 5};
        bbmtest::BbmBoard board(host);
        BadBlockMgr* s = BBMgr_Skip::Construct(&p);
        EXPECT_EQ(s->m_mainarea_sz_words, c.page);
        EXPECT_EQ(s->m_mainarea_sz_bytes, c.mainBytes);
        EXPECT_EQ(s->m_spare_sz_bytes, c.spareBytes);
        EXPECT_EQ(s->m_page_bytes, c.pageBytes);
        EXPECT_EQ(s->m_page_sz_bytes, c.pageBytes);
        EXPECT_EQ(s->m_dev_word_size, c.wordSize);
        EXPECT_EQ(s->m_dev_word_bits, c.bits);
        EXPECT_EQ(s->m_die_avail_start, 1u);
        EXPECT_EQ(s->m_die_data_start, 2u);
        EXPECT_EQ(s->m_die_avail_end, 3u);
        EXPECT_EQ(s->m_die_data_end, 4u);
        EXPECT_EQ(s->m_whole_avail_size, 5u);
        EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);
        s->DeleteObj();
    }
}

// ---------------------------------------------------------------- lists and checks

struct ListCase {
    const char* what;
    std::vector<uint32_t> bad[MAX_SOCKET_NUM];
    uint32_t areaStart, areaSize;
    int failAnswer;
    Lines log;
    std::vector<bbmtest::TestHost::FailReport> reports;
    int result;
    uint32_t count[MAX_SOCKET_NUM];
    uint32_t found[MAX_SOCKET_NUM];
};

TEST(BaseLists, CappingAndPositionChecks) {
    using R = bbmtest::TestHost::FailReport;
    const int kRead = AlgorithmTypes::DEV_OP_READ;
    // blk_bad_max is 3 throughout.
    // clang-format off
    const ListCase cases[] = {
        {"exactly the maximum passes", {{5, 9, 12}, {}, {}, {}}, 0, 0, 1, {}, {}, 0, {3, 0, 0, 0}, {3, 0, 0, 0}},
        {"one more fails",
         {{}, {5, 9, 12, 20}, {}, {}},
         0, 0, 1,
         {"To many bad blocks on Skt3, need:4 blocks"},
         {R{kRead, 0x02, 0, 1}}, 0, {0, 3, 0, 0}, {0, 4, 0, 0}},
        {"far more: the list stops, the count does not",
         {{}, {}, {1, 2, 3, 4, 5, 6}, {}},
         0, 0, 1,
         {"To many bad blocks on Skt2, need:6 blocks"},
         {R{kRead, 0x04, 0, 1}}, 0, {0, 0, 3, 0}, {0, 0, 6, 0}},
        {"block 0", {{}, {}, {}, {0, 7}}, 0, 0, 1, {"Block 0 is bad on Skt1"}, {R{kRead, 0x08, 0, 1}}, 0,
         {0, 0, 0, 2}, {0, 0, 0, 2}},
        {"block 0 outside the area", {{0}, {}, {}, {}}, 10, 5, 1, {"Block 0 is bad on Skt4"},
         {R{kRead, 0x01, 0, 1}}, 0, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"inside the required-good area", {{3, 14}, {}, {}, {}}, 10, 5, 1,
         {"Bad block in Required good block area on Skt4"}, {R{kRead, 0x01, 0, 1}}, 0, {2, 0, 0, 0}, {2, 0, 0, 0}},
        {"just outside the area", {{9, 15}, {}, {}, {}}, 10, 5, 1, {}, {}, 0, {2, 0, 0, 0}, {2, 0, 0, 0}},
        {"an area of size 0 never fails", {{10}, {}, {}, {}}, 10, 0, 1, {}, {}, 0, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"block 0 is tested before the area", {{0}, {}, {}, {}}, 0, 4, 1, {"Block 0 is bad on Skt4"},
         {R{kRead, 0x01, 0, 1}}, 0, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"too many is told instead of block 0", {{0, 1, 2, 3}, {}, {}, {}}, 0, 0, 1,
         {"To many bad blocks on Skt4, need:4 blocks"}, {R{kRead, 0x01, 0, 1}}, 0, {3, 0, 0, 0}, {4, 0, 0, 0}},
        {"every socket is examined; the host stops",
         {{0}, {}, {0, 5}, {}},
         0, 0, 0,
         {"Block 0 is bad on Skt4", "Block 0 is bad on Skt2"},
         {R{kRead, 0x01, 0, 1}, R{kRead, 0x04, 0, 1}}, 1, {1, 0, 2, 0}, {1, 0, 2, 0}},
        {"the host goes on",
         {{0}, {}, {0, 5}, {}},
         0, 0, 1,
         {"Block 0 is bad on Skt4", "Block 0 is bad on Skt2"},
         {R{kRead, 0x01, 0, 1}, R{kRead, 0x04, 0, 1}}, 0, {1, 0, 2, 0}, {1, 0, 2, 0}},
    };
    // clang-format on
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry g;
        g.blk_bad_max = 3;
        SchemeKit kit(g);
        kit.Host().values["Required good block area: Start block"] = c.areaStart;
        kit.Host().values["Required good block area: Number of blocks"] = c.areaSize;
        kit.Host().failAnswer = c.failAnswer;
        BadBlockMgr& s = kit.Build(kSkip);
        s.NewDevicesNotify();
        for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk)
            for (uint32_t b : c.bad[sk]) EXPECT_EQ(s.ReportBadBlock(static_cast<uint16_t>(1u << sk), b), 0);
        kit.Host().evtlog.clear();
        EXPECT_EQ(s.BadBlocksReadNotify(), c.result);
        EXPECT_EQ(kit.Host().evtlog, c.log);
        EXPECT_EQ(kit.Host().failReports, c.reports);
        for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
            EXPECT_EQ(s.m_bad_blk_count[sk], c.count[sk]) << "socket " << sk;
            EXPECT_EQ(s.m_bad_blk_found[sk], c.found[sk]) << "socket " << sk;
            for (uint32_t i = 0; i < c.count[sk]; ++i) {
                EXPECT_EQ(s.m_bad_blk_list[sk][i].bad_blk_num, c.bad[sk][i]);
                EXPECT_EQ(s.m_bad_blk_list[sk][i].rep_blk_num, 0u);
            }
        }
    }
}

TEST(BaseLists, OneReportReachesEverySocketOfItsMaskAndANewPowerUpEmptiesThem) {
    Geometry g;
    g.blk_bad_max = 3;
    SchemeKit kit(g);
    BadBlockMgr& s = kit.Build(kSkip);
    s.NewDevicesNotify();
    s.ReportBadBlock(0x05, 7);
    s.ReportBadBlock(0xF0, 8);  // bits beyond the four sockets name no socket
    s.ReportBadBlock(0x04, 9);
    EXPECT_EQ(s.m_bad_blk_count[0], 1u);
    EXPECT_EQ(s.m_bad_blk_count[1], 0u);
    EXPECT_EQ(s.m_bad_blk_count[2], 2u);
    EXPECT_EQ(s.m_bad_blk_count[3], 0u);
    EXPECT_EQ(s.m_bad_blk_list[2][1].bad_blk_num, 9u);
    s.m_bad_blk_list[2][1].rep_blk_num = 33;
    s.NewDevicesNotify();
    for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) {
        EXPECT_EQ(s.m_bad_blk_count[sk], 0u);
        EXPECT_EQ(s.m_bad_blk_found[sk], 0u);
        for (uint32_t i = 0; i <= 3; ++i) {
            EXPECT_EQ(s.m_bad_blk_list[sk][i].bad_blk_num, 0u);
            EXPECT_EQ(s.m_bad_blk_list[sk][i].rep_blk_num, 0u);
        }
    }
}

TEST(BaseLists, HugeMaximumDoesNotWrapTheListSize) {
    Geometry g;
    g.blk_bad_max = 0xFFFFFFFFu;  // "BB: max allowed" as the host gave it
    SchemeKit kit(g);
    BadBlockMgr& s = kit.Build(0);  // None: no block counts depend on the maximum
    s.NewDevicesNotify();
    for (uint32_t b = 0; b < 64; ++b) s.ReportBadBlock(0x1, b);
    s.ReportBadBlock(0x1, 3);  // a repeated report finds the list full
    EXPECT_EQ(s.m_bad_blk_count[0], 65u);
    EXPECT_EQ(s.m_bad_blk_found[0], 65u);
    EXPECT_EQ(s.m_bad_blk_list[0][63].bad_blk_num, 63u);
    EXPECT_EQ(s.m_bad_blk_list[0][64].bad_blk_num, 3u);
}

TEST(BaseLists, MaximumRaisedAfterInitializeStaysInsideTheLists) {
    // The lists were sized for a maximum of 3; a scheme that raises it later
    // still gets only what the lists hold.
    Geometry g;
    g.blk_bad_max = 3;
    SchemeKit kit(g, 0x1);
    BadBlockMgr& s = kit.Build(kSkip);
    s.m_blk_bad_max = 40;
    s.NewDevicesNotify();
    for (uint32_t b = 1; b <= 10; ++b) s.ReportBadBlock(0x1, b);
    EXPECT_EQ(s.m_bad_blk_count[0], 4u);
    EXPECT_EQ(s.m_bad_blk_found[0], 10u);
    uint32_t* t = nullptr;
    EXPECT_EQ(s.GetBadBlockTable(0, &t), 4u);
    EXPECT_EQ(t[3], 4u);
}

// ---------------------------------------------------------------- the report

TEST(BadBlockReport, PerSocketLines) {
    Geometry g;
    g.blk_bad_max = 3;
    SchemeKit kit(g, 0x5);  // sockets 0 and 2 active
    kit.Build(kSkip);
    std::vector<uint8_t> info(64, 0);
    info[1] = 0x4;
    info[2] = 0x4;
    info[3] = 0x5;
    info[4] = 0x4;
    info[5] = 0x6;
    info[17] = 0x1;
    kit.PowerUp(info);
    const Lines expected = {
        "Skt4 bad blocks= < 2> 3, 17,",
        "Skt3 bad blocks= <disabled>  5,",
        "Skt2 bad blocks= < 5> found(only  4 listed) 1, 2, 3, 4,",
        "Skt1 bad blocks= <disabled> ",
        "To many bad blocks on Skt2, need:5 blocks",
    };
    EXPECT_EQ(LogAfterSelection(kit.Host()), expected);
}

TEST(BadBlockReport, NoBadBlocks) {
    SchemeKit kit;
    kit.Build(kSkip);
    kit.PowerUp({});
    const Lines expected = {"Skt4 bad blocks= < 0>", "Skt3 bad blocks= < 0>", "Skt2 bad blocks= < 0>",
                            "Skt1 bad blocks= < 0>"};
    EXPECT_EQ(LogAfterSelection(kit.Host()), expected);
}

TEST(BadBlockReport, LongListIsCutAtCommas) {
    Geometry g;
    g.blk_bad_max = 30;
    SchemeKit kit(g, 0x1);
    kit.Build(kSkip);
    std::vector<uint8_t> info(64, 0);
    for (int b = 10; b < 40; ++b) info[b] = 0x1;
    kit.PowerUp(info);
    const Lines expected = {
        "Skt4 bad blocks= <30> 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,",
        " 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,",
        "Skt3 bad blocks= <disabled> ",
        "Skt2 bad blocks= <disabled> ",
        "Skt1 bad blocks= <disabled> ",
    };
    EXPECT_EQ(LogAfterSelection(kit.Host()), expected);
    EXPECT_EQ(expected[0].size(), 85u);
}

TEST(BadBlockReport, BlockNumbersLongerThanBudgetedCannotOverflowTheText) {
    // Five listed entries budget 8 characters each; ten-digit block numbers
    // need 12. The text must stop with the assertion rather than run past
    // its buffer.
    Geometry g;
    g.blk_bad_max = 4;
    SchemeKit kit(g, 0x1);
    BadBlockMgr& s = kit.Build(kSkip);
    s.NewDevicesNotify();
    for (uint32_t i = 0; i < 9; ++i) s.ReportBadBlock(0x1, 4000000000u + i);
    EXPECT_TRUE(RaisesError([&] { s.PostBadBlockInfo(); }, ALGERR_ASSERT, 742, kBase,
                            "assert failed: strlen(msg)+6 < buf_len"));
}

// ---------------------------------------------------------------- MgrLogMsg

struct CutCase {
    const char* what;
    std::string text;
    int maxlen;
    Lines lines;
    // Texts posted past the host's 85-character line limit (the host cuts them).
    Lines overlong = {};
};

TEST(MgrLogMsg, CutsAtCommasAndLosesNothing) {
    const std::string a40(40, 'a'), b45(45, 'b'), b60(60, 'b'), x200(200, 'x'), a100(100, 'a');
    // clang-format off
    const CutCase cases[] = {
        {"short", "abc", 10, {"abc"}},
        {"empty", "", 10, {""}},
        {"no length: unchanged, the host cuts it", a100, 0, {std::string(85, 'a')}, {a100}},
        {"exactly 85", std::string(85, 'q'), 200, {std::string(85, 'q')}},
        {"86 with one comma", a40 + "," + b45, 200, {a40 + ",", b45}},
        {"the last comma in the window wins", "aa,bb," + std::string(80, 'c') + "," + "dd", 200,
         {"aa,bb,", std::string(80, 'c') + ",dd"}},
        {"no comma: 85 at a time", x200, 300, {std::string(85, 'x'), std::string(85, 'x'), std::string(30, 'x')}},
        {"a comma at a line's first position does not cut", "," + a100, 200,
         {"," + std::string(84, 'a'), std::string(16, 'a')}},
        {"counted up to maxlen", a40 + "," + b60, 90, {a40 + ",", std::string(49, 'b')}},
    };
    // clang-format on
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit;
        BadBlockMgr& s = kit.Build(kSkip);
        kit.Host().evtlog.clear();
        std::vector<char> buf(c.text.begin(), c.text.end());
        buf.push_back('\0');
        s.MgrLogMsg(buf.data(), c.maxlen);
        EXPECT_EQ(kit.Host().evtlog, c.lines);
        EXPECT_EQ(kit.Host().evtlogOverlong, c.overlong);
    }
}

TEST(MgrLogMsg, TwoHundredCharacterReport) {
    std::string text = "Skt4 bad blocks= <40>";
    for (int b = 1000; b < 1030; ++b) text += " " + std::to_string(b) + ",";
    ASSERT_GE(text.size(), 200u);
    SchemeKit kit;
    BadBlockMgr& s = kit.Build(kSkip);
    kit.Host().evtlog.clear();
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    s.MgrLogMsg(buf.data(), static_cast<int>(buf.size()));
    const Lines& lines = kit.Host().evtlog;
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 85u);
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i].back(), ',');
        }
        joined += lines[i];
    }
    EXPECT_EQ(joined, text);
    // "Skt4 bad blocks= <40>" is 21 characters, each entry 6: the last comma
    // within the first 85 characters ends the 10th entry (21 + 60 = 81).
    EXPECT_EQ(lines[0].size(), 81u);
}

// ---------------------------------------------------------------- the skip walk

struct WalkCase {
    const char* what;
    std::vector<uint32_t> bad[MAX_SOCKET_NUM];  // in report order
    uint32_t logical, lowest;
    uint32_t phys[MAX_SOCKET_NUM];
};

std::vector<uint32_t> All4(std::initializer_list<uint32_t> l) { return std::vector<uint32_t>(l); }

TEST(SkipWalk, Table) {
    const auto b26 = All4({2, 6});
    const WalkCase cases[] = {
        {"bad 2 and 6: logical 5 -> 7", {b26, b26, b26, b26}, 5, 0, {7, 7, 7, 7}},
        {"bad 2 and 6: logical 1 stays", {b26, b26, b26, b26}, 1, 0, {1, 1, 1, 1}},
        {"bad 2 and 6: logical 2 -> 3", {b26, b26, b26, b26}, 2, 0, {3, 3, 3, 3}},
        {"lowest 10, block 10 bad, 9 not counted", {{9, 10}, {9, 10}, {9, 10}, {9, 10}}, 10, 10, {11, 11, 11, 11}},
        {"bad 0 and 3 on socket 2 only", {{}, {}, {0, 3}, {}}, 2, 0, {2, 2, 4, 2}},
        {"a run of bad blocks", {{3, 4, 5}, {}, {}, {}}, 3, 0, {6, 3, 3, 3}},
        {"before a run", {{3, 4, 5}, {}, {}, {}}, 2, 0, {2, 2, 2, 2}},
        {"the list need not be sorted", {{6, 2}, {}, {}, {}}, 5, 0, {7, 5, 5, 5}},
        {"lowest 20: good start block", {{5, 21, 22}, {}, {}, {}}, 20, 20, {20, 20, 20, 20}},
        {"lowest 20: two passes", {{5, 21, 22}, {}, {}, {}}, 21, 20, {23, 21, 21, 21}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit;
        BadBlockMgr& s = kit.Build(kSkip);
        s.NewDevicesNotify();
        for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk)
            for (uint32_t b : c.bad[sk]) s.ReportBadBlock(static_cast<uint16_t>(1u << sk), b);
        uint32_t phys[MAX_SOCKET_NUM] = {0xAA, 0xAA, 0xAA, 0xAA};
        s.BlockNumTranslate_Skip(c.logical, phys, c.lowest);
        for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) EXPECT_EQ(phys[sk], c.phys[sk]) << "socket " << sk;
        if (c.lowest == 0) {
            uint32_t viaSkip[MAX_SOCKET_NUM] = {};
            s.BlockNumTranslate(c.logical, viaSkip);
            for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) EXPECT_EQ(viaSkip[sk], c.phys[sk]) << "socket " << sk;
        }
    }
}

TEST(SkipWalk, PastTheDeviceEnd) {
    struct Case {
        const char* what;
        uint8_t active;
        int form;  // 0: base walk, 1: BBMgr_Skip with start block, 2: BBMgr_Skip from block 0
        bool raises;
        int line;
        const char* file;
    };
    const Case cases[] = {
        {"base walk, active socket", 0xF, 0, true, 1164, kBase},
        {"base walk, inactive socket is silent", 0xD, 0, false, 0, ""},
        {"Skip with start block, inactive socket", 0xD, 1, true, 209, "bbm/BBMgr_Skip.cpp"},
        {"Skip from block 0, inactive socket", 0xD, 2, true, 209, "bbm/BBMgr_Skip.cpp"},
        {"Skip from block 0, active socket", 0xF, 2, true, 209, "bbm/BBMgr_Skip.cpp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(Geometry(), c.active);
        BBMgr_Skip& s = dynamic_cast<BBMgr_Skip&>(kit.Build(kSkip));
        s.NewDevicesNotify();
        for (uint32_t b = 60; b < 64; ++b) s.ReportBadBlock(0x2, b);  // socket 1
        uint32_t phys[MAX_SOCKET_NUM] = {};
        auto call = [&] {
            if (c.form == 0) s.BlockNumTranslate_Skip(60, phys, 0);
            if (c.form == 1) s.BlockNumTranslate(60, phys, 0);
            if (c.form == 2) s.BlockNumTranslate(60, phys);
        };
        if (c.raises) {
            EXPECT_TRUE(RaisesError(call, ALGERR_BLOCK_RANGE, c.line, c.file, ""));
        } else {
            call();
            const uint32_t expected[MAX_SOCKET_NUM] = {60, 64, 60, 60};
            for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) EXPECT_EQ(phys[sk], expected[sk]) << "socket " << sk;
        }
    }
}

TEST(SkipWalk, TopOfTheRangeDoesNotWrap) {
    // A walk past the 32-bit range must stay out of range, not come back on
    // a low block (no socket active, so nothing raises).
    SchemeKit kit(Geometry(), 0x0);
    BadBlockMgr& s = kit.Build(kSkip);
    s.NewDevicesNotify();
    s.ReportBadBlock(0x2, 3);
    s.ReportBadBlock(0x2, 0xFFFFFFFFu);
    uint32_t phys[MAX_SOCKET_NUM] = {};
    s.BlockNumTranslate_Skip(0xFFFFFFFFu, phys, 0);
    EXPECT_EQ(phys[1], 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- page mapping

struct PageCase {
    uint32_t blk, page;
    long offset;  // into the window; -1: error
    int line;
};

TEST(PageMapping, LinearIntoTheWindow) {
    Geometry g;
    g.image_blocks = 8;  // page 36 bytes, 4 pages a block, 144 bytes a block
    SchemeKit kit(g);
    BadBlockMgr& s = kit.Build(kSkip);
    std::vector<uint8_t> win(288);  // blocks 2 and 3
    ImagePageInfo ipi{};
    ipi.beg_data_p = win.data();
    ipi.end_data_p = win.data() + win.size() - 1;
    ipi.data_offset = 288;
    const PageCase cases[] = {
        {2, 0, 0, 0},
        {2, 1, 36, 0},
        {3, 3, 252, 0},
        {1, 3, -1, 1003},
        {4, 0, -1, 1003},
        {2, 4, -1, 993},
        {8, 0, -1, 993},
        {0xFFFFFFFFu, 0, -1, 993},
        {2, 0xFFFFFFFFu, -1, 993},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.blk << " page " << c.page);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SET;
        uint8_t* data[MAX_SOCKET_NUM] = {};
        if (c.offset < 0) {
            EXPECT_TRUE(RaisesError([&] { s.PageDataGet(c.blk, c.page, mode, data, ipi); }, ALGERR_BLOCK_RANGE, c.line,
                                    kBase, ""));
            continue;
        }
        s.PageDataGet(c.blk, c.page, mode, data, ipi);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        for (int sk = 0; sk < MAX_SOCKET_NUM; ++sk) EXPECT_EQ(data[sk], win.data() + c.offset);
        uint8_t* readTo = nullptr;
        s.PageDataGetRead(c.blk, c.page, readTo, ipi);
        EXPECT_EQ(readTo, win.data() + c.offset);
    }
    // The last page must end inside the window.
    ipi.end_data_p = win.data() + win.size() - 2;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[MAX_SOCKET_NUM] = {};
    EXPECT_TRUE(RaisesError([&] { s.PageDataGet(3, 3, mode, data, ipi); }, ALGERR_BLOCK_RANGE, 1003, kBase, ""));
    s.PageDataGet(3, 2, mode, data, ipi);
    // No window at all.
    ImagePageInfo empty{};
    EXPECT_TRUE(RaisesError([&] { s.PageDataGet(0, 0, mode, data, empty); }, ALGERR_BLOCK_RANGE, 1003, kBase, ""));
}

TEST(PageMapping, BlocksBeyondWhatProgramAndReadWalk) {
    // Skip with 64 image blocks and 8 spare walks 56 blocks.
    SchemeKit kit;
    BadBlockMgr& s = kit.Build(kSkip);
    ASSERT_EQ(s.NumBlocksProgGet(), 56u);
    std::vector<uint8_t>& img = kit.Image();
    ImagePageInfo ipi{};
    ipi.beg_data_p = img.data();
    ipi.end_data_p = img.data() + img.size() - 1;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[MAX_SOCKET_NUM] = {};
    s.PageDataGet(55, 3, mode, data, ipi);
    EXPECT_EQ(data[0], img.data() + (55 * 4 + 3) * 36);
    EXPECT_TRUE(RaisesError([&] { s.PageDataGet(56, 0, mode, data, ipi); }, ALGERR_BLOCK_RANGE, 993, kBase, ""));
}

TEST(PageMapping, SixteenBitBus) {
    Geometry g;
    g.word_bits = 16;
    g.page_size = 16;
    g.spare_words = 2;  // 36 bytes a page
    SchemeKit kit(g);
    BadBlockMgr& s = kit.Build(kSkip);
    EXPECT_EQ(s.NumWordsProgPerPageGet(0, 0), 18u);
    ImagePageInfo ipi{};
    ipi.beg_data_p = kit.Image().data();
    ipi.end_data_p = kit.Image().data() + kit.Image().size() - 1;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[MAX_SOCKET_NUM] = {};
    s.PageDataGet(1, 2, mode, data, ipi);
    EXPECT_EQ(data[0], kit.Image().data() + 216);
}

// A scheme with pages of its own: read still lands in the image window.
class OwnPages : public BBMgr_Skip {
public:
    explicit OwnPages(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    void PageDataGet(uint32_t, uint32_t, DATA_MODE_E& mode, uint8_t** data_pp, ImagePageInfo&) override {
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = own[s];
    }
    uint8_t own[MAX_SOCKET_NUM][36] = {};
};

TEST(PageMapping, ReadUsesTheBaseMappingNotTheSchemesPages) {
    bbmtest::TestHost host;
    bbmtest::BbmBoard board(host);
    Geometry g;
    BadBlockMgr::BB_SCHEME_PARAMS p = g.Params(&host);
    BadBlockMgr* s = BadBlockMgr::ConstructScheme<OwnPages>(&p);
    s->Initialize();
    std::vector<uint8_t> img(64 * 4 * 36);
    ImagePageInfo ipi{};
    ipi.beg_data_p = img.data();
    ipi.end_data_p = img.data() + img.size() - 1;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[MAX_SOCKET_NUM] = {};
    s->PageDataGet(1, 1, mode, data, ipi);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SET);
    EXPECT_EQ(data[2], static_cast<OwnPages*>(s)->own[2]);
    uint8_t* readTo = nullptr;
    s->PageDataGetRead(1, 1, readTo, ipi);
    EXPECT_EQ(readTo, img.data() + 5 * 36);
    s->DeleteObj();
}

// ---------------------------------------------------------------- byte order

struct SwapCase {
    const char* what;
    std::vector<uint8_t> src;
    uint32_t len;
    uint8_t width;
    bool inPlace;
    std::vector<uint8_t> dst;  // expected
    int line;                  // error line, 0 none
    const char* text;
};

TEST(ByteOrder, SwapEndian) {
    const std::vector<uint8_t> s8 = {1, 2, 3, 4, 5, 6, 7, 8};
    const SwapCase cases[] = {
        {"16-bit units", s8, 8, 16, false, {2, 1, 4, 3, 6, 5, 8, 7}, 0, ""},
        {"32-bit units", s8, 8, 32, false, {4, 3, 2, 1, 8, 7, 6, 5}, 0, ""},
        {"8-bit copy", s8, 8, 8, false, s8, 0, ""},
        {"8-bit in place does nothing", s8, 8, 8, true, s8, 0, ""},
        {"16-bit in place", s8, 4, 16, true, {2, 1, 4, 3, 5, 6, 7, 8}, 0, ""},
        {"32-bit in place", s8, 8, 32, true, {4, 3, 2, 1, 8, 7, 6, 5}, 0, ""},
        {"width 0 is the bus width (8)", s8, 8, 0, false, s8, 0, ""},
        {"16-bit, odd length", s8, 3, 16, false, {}, 1076, "wrong parameters A\n"},
        {"32-bit, length 6", s8, 6, 32, false, {}, 1089, "wrong parameters A\n"},
        {"width 24", s8, 8, 24, false, {}, 1104, "wrong parameters 2\n"},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit;
        BadBlockMgr& s = kit.Build(kSkip);
        std::vector<uint8_t> src = c.src;
        std::vector<uint8_t> dst(src.size(), 0xEE);
        auto call = [&] { s.BBMgr_SwapEndian(src.data(), c.len, c.inPlace ? nullptr : dst.data(), c.width); };
        if (c.line != 0) {
            EXPECT_TRUE(RaisesError(call, ALGERR_GENERAL, c.line, kBase, c.text));
            continue;
        }
        call();
        if (c.inPlace) {
            EXPECT_EQ(src, c.dst);
        } else {
            std::vector<uint8_t> expected = c.dst;
            expected.resize(dst.size(), 0xEE);
            EXPECT_EQ(dst, expected);
            EXPECT_EQ(src, c.src);
        }
    }
}

TEST(ByteOrder, SwapEndianDefaultsAndNullBuffers) {
    Geometry g;
    g.word_bits = 16;
    g.page_size = 4;
    g.spare_words = 1;  // 10 bytes a page
    SchemeKit kit(g);
    BadBlockMgr& s = kit.Build(kSkip);
    std::vector<uint8_t> buf = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    s.BBMgr_SwapEndian(buf.data(), 0, nullptr, 0);  // a page, in 16-bit units
    EXPECT_EQ(buf, (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 11, 12}));
    EXPECT_TRUE(RaisesError([&] { s.BBMgr_SwapEndian(nullptr, 4, nullptr, 16); }, ALGERR_GENERAL, 1055, kBase,
                            "wrong parameters 1\n"));
}

TEST(ByteOrder, TableCopyTakesBusWordsByValue) {
    // Words as the engine stores them: 16-bit values, whatever the byte order
    // of the machine.
    const uint16_t words[4] = {0x12AB, 0x34CD, 0x56EF, 0x7801};
    struct Case {
        const char* what;
        uint8_t busBits;
        uint32_t nWords;
        uint8_t width;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"x8 words keep their low byte", 8, 3, 8, {0xAB, 0xCD, 0xEF}},
        {"x16 words high byte first", 8, 2, 16, {0x12, 0xAB, 0x34, 0xCD}},
        {"width 0 on an x8 bus", 8, 4, 0, {0xAB, 0xCD, 0xEF, 0x01}},
        {"width 0 on an x16 bus", 16, 1, 0, {0x12, 0xAB}},
        {"no count: a page with spare (3 + 1 words)", 8, 0, 8, {0xAB, 0xCD, 0xEF, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry g;
        g.word_bits = c.busBits;
        g.page_size = 3;
        g.spare_words = 1;
        SchemeKit kit(g);
        BadBlockMgr& s = kit.Build(kSkip);
        uint16_t src[4];
        std::memcpy(src, words, sizeof src);
        std::vector<uint8_t> dst(c.expected.size() + 2, 0xEE);
        s.BBTable_Flexmemcpy(dst.data(), reinterpret_cast<uint8_t*>(src), c.nWords, c.width);
        std::vector<uint8_t> expected = c.expected;
        expected.resize(dst.size(), 0xEE);
        EXPECT_EQ(dst, expected);
    }
    SchemeKit kit;
    BadBlockMgr& s = kit.Build(kSkip);
    uint16_t src[2] = {};
    uint8_t dst[4] = {};
    EXPECT_TRUE(RaisesError([&] { s.BBTable_Flexmemcpy(dst, reinterpret_cast<uint8_t*>(src), 2, 32); }, ALGERR_GENERAL,
                            1217, kBase, "BBTable_Flexmemcpy Error\n"));
}

// ---------------------------------------------------------------- services

TEST(Services, UserDataSizeCheck) {
    struct Case {
        const char* what;
        uint32_t whole, dataStart, dataEnd, availStart, availEnd;
        const char* size;
        uint32_t limit;
        int line;  // 0: passes
        const char* text;
    };
    const Case cases[] = {
        {"within the limit", 0, 0, 0, 0, 0, "1000", 1000, 0, ""},
        {"beyond the limit", 0, 0, 0, 0, 0, "1000", 999, 617,
         "User data image size exceeds maximum available size (1000 bytes provided, 999 bytes max)"},
        {"beyond the whole device", 900, 0, 0, 0, 0, "1000", 5000, 627,
         "Whole user data image size exceeds whole maximum available size on the devic (1000 bytes provided, 900 "
         "bytes max)"},
        {"die data beyond the die", 2000, 0, 600, 100, 600, "1000", 5000, 637,
         "User data image size for the Die exceeds maximum available size on the Die (600 bytes provided, 500 bytes "
         "max)"},
        {"die area beyond the limit", 2000, 0, 500, 100, 600, "1000", 400, 647,
         "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme "
         "(500 bytes provided, 400 bytes max)"},
        {"die fits", 2000, 0, 500, 100, 600, "1000", 500, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry g;
        g.whole_avail_size = c.whole;
        g.die_data_start = c.dataStart;
        g.die_data_end = c.dataEnd;
        g.die_avail_start = c.availStart;
        g.die_avail_end = c.availEnd;
        SchemeKit kit(g);
        BadBlockMgr& s = kit.Build(kSkip);
        kit.Host().imageSizeText = c.size;
        if (c.line == 0) EXPECT_EQ(s.UserDataSizeCheck(c.limit), 1000u);
        else EXPECT_TRUE(RaisesError([&] { s.UserDataSizeCheck(c.limit); }, ALGERR_IMAGE_SIZE, c.line, kBase, c.text));
    }
}

TEST(Services, MandatoryParameter) {
    SchemeKit kit;
    BadBlockMgr& s = kit.Build(kSkip);
    uint32_t v = 7;
    EXPECT_TRUE(RaisesError([&] { s.SFValueGetPrivate("QMP Partition 1 Start", &v, 321, "bbm/partition/X.cpp"); },
                            ALGERR_GENERAL, 321, "bbm/partition/X.cpp", "Missing parameter: QMP Partition 1 Start"));
    EXPECT_EQ(v, 7u);
    kit.Host().values["QMP Partition 1 Start"] = 12;
    EXPECT_NE(s.SFValueGetPrivate("QMP Partition 1 Start", &v, 321, "bbm/partition/X.cpp"), 0);
    EXPECT_EQ(v, 12u);
}

TEST(Services, SocketNumbersInTexts) {
    EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(2), 3u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(3), 2u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1u);
}

TEST(Services, BadBlockTable) {
    SchemeKit kit;
    BadBlockMgr& s = kit.Build(kSkip);
    s.NewDevicesNotify();
    for (uint32_t b : {1u, 2u, 3u}) s.ReportBadBlock(0x1, b);
    for (uint32_t b : {4u, 9u}) s.ReportBadBlock(0x2, b);
    uint32_t* t = nullptr;
    EXPECT_EQ(s.GetBadBlockTable(0, &t), 3u);
    EXPECT_EQ(t[0], 1u);
    EXPECT_EQ(t[2], 3u);
    EXPECT_EQ(s.GetBadBlockTable(1, &t), 2u);
    EXPECT_EQ(t[0], 4u);
    EXPECT_EQ(t[1], 9u);
    EXPECT_EQ(t[2], 0u);  // the earlier answer is gone
    EXPECT_EQ(s.GetBadBlockTable(3, &t), 0u);
    EXPECT_EQ(t[0], 0u);
    EXPECT_TRUE(RaisesError([&] { s.GetBadBlockTable(0, nullptr); }, ALGERR_ASSERT, 1304, kBase,
                            "assert failed: pBBTable != NULL"));
    EXPECT_TRUE(RaisesError([&] { s.GetBadBlockTable(4, &t); }, ALGERR_ASSERT, 1305, kBase,
                            "assert failed: nDUT < MAX_SOCKET_NUM"));
}

TEST(Services, ContractDefaults) {
    SchemeKit kit;
    BadBlockMgr& s = kit.Build(kSkip);
    int counts[4] = {};
    uint32_t* lists[4] = {};
    uint8_t page[4] = {};
    int pages = 0;
    EXPECT_EQ(s.GetBlocksToMarkBad(counts, lists, page, &pages), BLOCKS_TO_MARK_NONE);
    EXPECT_EQ(s.ReportBackBadBlock(page), 0);
    EXPECT_EQ(s.FillBadBlocksWithZeros(), 0);
    EXPECT_EQ(s.EraseBadBlockBeforeFillWithZeros(), 0);
    EXPECT_EQ(s.HasSpecialBBmark(), 0);
    EXPECT_EQ(s.GetSpecialBBmark(), nullptr);
    EXPECT_EQ(s.GetNumBlocksPreProg(), 0u);
    uint32_t phys[4] = {};
    EXPECT_EQ(s.GetPreProgBlock(0, phys), 0xFFFFFFFFu);
    EXPECT_EQ(s.BBMDisturbBlankCheck(), 0);
    EXPECT_EQ(s.BB_QueryStyle(), BBMARK_DEFAULT);
    EXPECT_EQ(s.BB_InitialHandleBBMark(), 1);
    int pg = 0;
    uint16_t w[2] = {};
    uint16_t* bufs[4] = {};
    EXPECT_EQ(s.BB_MarkQueryPage(0, 0, pg, w, w), 0);
    EXPECT_EQ(s.BB_MarkAnalyzePageResult(0, 0, w), 0xFF00);
    EXPECT_EQ(s.BB_MarkGetNumPages(0), 0);
    int blk = 0;
    EXPECT_EQ(s.BB_TableQueryPage(0, blk, pg), 0);
    EXPECT_EQ(s.BB_TableAnalyzeResult(0, bufs), 0);
    EXPECT_EQ(s.BB_TableGetNumPages(), 0);
    EXPECT_FALSE(s.BB_GetBadBlockInfo(page));
    uint32_t v = 0;
    EXPECT_EQ(s.GetPIValue(&v, 0), 0);
    EXPECT_EQ(s.QueryExpOnChipECCState(0), 0);
    EXPECT_EQ(s.NeedBBMStyleErase(), 0);
    EXPECT_EQ(s.ErrorBitsAllowedPerSector(0), 0xFFFFFFFFu);
    EXPECT_EQ(s.TotallyErrorBitsAllowedInBlock(0), 0xFFFFFFFFu);
}

TEST(Services, ContractSlotOrder) {
    using B = BadBlockMgr;
    if (VtableIndex(&B::Initialize) < 0) GTEST_SKIP() << "another C++ ABI";
    const int slots[] = {
        VtableIndex(&B::Initialize),
        VtableIndex(static_cast<int (B::*)(uint32_t, uint32_t*)>(&B::BlockNumTranslate)),
        VtableIndex(&B::NumBlocksProgGet),
        VtableIndex(&B::NumBlocksReadGet),
        VtableIndex(&B::NumWordsProgPerPageGet),
        VtableIndex(&B::NumWordsReadPerPageGet),
        VtableIndex(&B::PageDataGet),
        VtableIndex(&B::PageDataGetRead),
        VtableIndex(&B::ReportBadBlock),
        VtableIndex(&B::ReportBackBadBlock),
        VtableIndex(&B::NewDevicesNotify),
        VtableIndex(&B::BadBlocksReadNotify),
        VtableIndex(&B::NewImageDataNotify),
        VtableIndex(&B::GetBadBlockMarkOffset),
        VtableIndex(&B::PostBadBlockInfo),
        VtableIndex(&B::GetBlocksToMarkBad),
        VtableIndex(&B::CleanUpGetBlocksToMarkBad),
        VtableIndex(&B::FillBadBlocksWithZeros),
        VtableIndex(&B::EraseBadBlockBeforeFillWithZeros),
        VtableIndex(&B::HasSpecialBBmark),
        VtableIndex(&B::GetSpecialBBmark),
        VtableIndex(&B::GetNumBlocksPreProg),
        VtableIndex(&B::GetPreProgBlock),
        VtableIndex(&B::BlockNumTranslate_Skip),
        VtableIndex(&B::BBMgr_SwapEndian),
        VtableIndex(&B::BBMDisturbBlankCheck),
        VtableIndex(&B::BBTable_Flexmemcpy),
        VtableIndex(&B::BB_QueryStyle),
        VtableIndex(&B::BB_InitialHandleBBMark),
        VtableIndex(&B::BB_MarkQueryPage),
        VtableIndex(&B::BB_MarkAnalyzePageResult),
        VtableIndex(&B::BB_MarkGetNumPages),
        VtableIndex(&B::BB_TableQueryPage),
        VtableIndex(&B::BB_TableAnalyzeResult),
        VtableIndex(&B::BB_TableGetNumPages),
        VtableIndex(&B::BB_GetBadBlockInfo),
        VtableIndex(&B::GetPIValue),
        VtableIndex(&B::QueryExpOnChipECCState),
        VtableIndex(&B::NeedBBMStyleErase),
        VtableIndex(&B::ErrorBitsAllowedPerSector),
        VtableIndex(&B::TotallyErrorBitsAllowedInBlock),
    };
    for (int i = 0; i < static_cast<int>(sizeof slots / sizeof slots[0]); ++i) EXPECT_EQ(slots[i], i) << "slot " << i;
    // The destructor is the 42nd operation (two entries in this ABI), and
    // BBMgr_Skip's range translation follows it.
    EXPECT_EQ(
        VtableIndex(static_cast<int (BBMgr_Skip::*)(uint32_t, uint32_t*, uint32_t)>(&BBMgr_Skip::BlockNumTranslate)),
        43);
}

}  // namespace
