// The registry as the static initialisers left it, the choice of the job's
// scheme by unique id, and the schemes' place in the aligned-buffer stack.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/BBMgr_Skip.h"
#include "bbm/BBSchemeRegistration.h"
#include "bbm/raises.h"
#include "bbm/scheme_kit.h"
#include "bbm/scheme_manifest.h"
#include "core/LM_Phapi.h"
#include "platform/ose.h"

namespace {

using bbmtest::RaisesError;
using bbmtest::SchemeKit;

struct Row {
    int row;  // row of the registry table
    const char* name;
    uint32_t id;
    const char* file;
};

// Every scheme built so far, in registration (link) order: the manifest's
// rows that name a source.
std::vector<Row> BuiltRows() {
    std::vector<Row> rows;
    for (const bbmtest::ManifestRow& m : bbmtest::kManifest)
        if (m.source[0] != '\0') rows.push_back({m.row, m.name, m.id, m.source});
    return rows;
}
const std::vector<Row> kRegistry = BuiltRows();

TEST(Registry, ManifestHoldsTheWholeTable) {
    // Rows 1 to 112 in order, each id once; a few rows checked by hand.
    const size_t n = sizeof bbmtest::kManifest / sizeof bbmtest::kManifest[0];
    ASSERT_EQ(n, 112u);
    std::set<uint32_t> ids;
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(bbmtest::kManifest[i].row, static_cast<int>(i + 1));
        EXPECT_TRUE(ids.insert(bbmtest::kManifest[i].id).second) << "id " << bbmtest::kManifest[i].id;
    }
    EXPECT_STREQ(bbmtest::kManifest[9].name, "Skip with Specail Bad Block Mark");
    EXPECT_EQ(bbmtest::kManifest[9].id, 60u);
    EXPECT_STREQ(bbmtest::kManifest[61].className, "BBMgr_Skip");
    EXPECT_EQ(bbmtest::kManifest[61].id, 181u);
    EXPECT_STREQ(bbmtest::kManifest[111].name, "MPF IECC");
    EXPECT_EQ(bbmtest::kManifest[111].id, 257u);
}

TEST(Registry, HoldsEverySchemeInTableOrder) {
    const int n = static_cast<int>(kRegistry.size());
    ASSERT_EQ(BadBlockMgr::RegisteredCount(), n);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(kRegistry[i].name);
        if (i > 0) {
            EXPECT_LT(kRegistry[i - 1].row, kRegistry[i].row) << "expected table out of order";
        }
        BadBlockMgr::BBQueryFunc q = BadBlockMgr::RegisteredQuery(i);
        ASSERT_NE(q, nullptr);
        void* slot = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME, &slot));
        EXPECT_STREQ(static_cast<const char*>(slot), kRegistry[i].name);
        slot = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID, &slot));
        EXPECT_EQ(BBSchemeIdFromSlot(slot), kRegistry[i].id);
        slot = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_QUERY_FILE_NAME, &slot));
        EXPECT_STREQ(static_cast<const char*>(slot), kRegistry[i].file);
        slot = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_CTR, &slot));
        EXPECT_NE(slot, nullptr);
        // Any other question: false, and the slot untouched.
        void* untouched = &slot;
        EXPECT_FALSE(q(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &untouched));
        EXPECT_EQ(untouched, &slot);
        // The lookup services agree.
        BadBlockMgr::BBQueryFunc found = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(kRegistry[i].id), &found));
        EXPECT_EQ(found, q);
        const char* name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
        EXPECT_STREQ(name, kRegistry[i].name);
    }
    BadBlockMgr::BBQueryFunc out = BadBlockMgr::RegisteredQuery(0);
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(4711, &out));
    EXPECT_EQ(out, nullptr);
}

TEST(Registry, ListingShowsEveryEntry) {
    bbmtest::TestHost host;
    bbmtest::BbmBoard board(host);
    ose::DebugConsoleTake();
    const int n = static_cast<int>(kRegistry.size());
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), n);
    const std::string text = ose::DebugConsoleTake();
    std::string expected = "Registered Bad Blocking schemes are:\n";
    for (const Row& r : kRegistry) {
        char line[200];
        std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n", r.name, r.id, r.file);
        expected += line;
    }
    EXPECT_EQ(text, expected);
    // One line worked out by hand.
    EXPECT_NE(text.find("    None                          \tID=0x 0  FileName=bbm/BBMgr_None.cpp  \n"),
              std::string::npos);
    EXPECT_NE(text.find("\tID=0xB5  FileName=bbm/skip/BBMgr_Skip_Atmel_Largepage.cpp\n"), std::string::npos);
}

struct ChosenCase {
    uint32_t id;
    const char* name;
    const std::type_info* type;
    const char* dtorText;
};

const ChosenCase kChosen[] = {
    {0, "None", &typeid(BBMgr_None), "BBMgr_None: dtor\nBadBlockMgr: dtor\n"},
    {1, "Skip Bad Blocks", &typeid(BBMgr_Skip), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    {181, "Skip with Atmel BBM Largepage", &typeid(BBMgr_Skip), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    {6, "Qualcomm MSM6100 style", &typeid(BBMgr_Qualcomm),
     "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
};

TEST(Registry, ConstructChoosesBySchemeId) {
    for (const ChosenCase& c : kChosen) {
        SCOPED_TRACE(c.name);
        SchemeKit kit;
        const uint32_t depth = bbmtest::BbmBoard::StackDepth();
        BadBlockMgr& s = kit.Build(c.id);
        EXPECT_EQ(typeid(s), *c.type);
        ASSERT_FALSE(kit.Host().evtlog.empty());
        EXPECT_EQ(kit.Host().evtlog.front(), std::string("Bad blocking scheme = ") + c.name);
        // The scheme sits in the aligned-buffer stack, at its top.
        EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), depth + 1);
        EXPECT_EQ(static_cast<void*>(&s), static_cast<void*>(LM_Phapi::pPsElements[depth]));
        ose::DebugConsoleTake();
        kit.Destroy();
        EXPECT_EQ(ose::DebugConsoleTake(), c.dtorText);
        EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), depth);
    }
}

TEST(Registry, ConstructErrorsEndTheInitialisation) {
    struct Case {
        const char* what;
        const char* paramName;  // nullptr: the default name
        bool setId;
        uint32_t id;
        int line;
        const char* text;
    };
    const Case cases[] = {
        {"missing default parameter", nullptr, false, 0, 395, "Missing parameter: Bad block handling type"},
        {"missing named parameter", "BBM select", false, 0, 395, "Missing parameter: BBM select"},
        {"unknown id", nullptr, true, 0x1234, 404, "Unsupported Bad block handling type ID=0x1234"},
        {"unknown small id", nullptr, true, 5, 404, "Unsupported Bad block handling type ID=0x 5"},
        {"unknown id, named parameter", "BBM select", true, 0xAB, 404, "Unsupported BBM select ID=0xAB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit;
        if (c.setId) kit.Host().values[c.paramName ? c.paramName : "Bad block handling type"] = c.id;
        const uint32_t depth = bbmtest::BbmBoard::StackDepth();
        EXPECT_TRUE(RaisesError([&] { kit.BuildFromParams(c.paramName); }, ALGERR_GENERAL, c.line,
                                "bbm/BadBlockMgr.cpp", c.text));
        EXPECT_EQ(kit.Scheme(), nullptr);
        EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), depth);
        EXPECT_TRUE(kit.Host().evtlog.empty());
    }
}

TEST(Registry, NamedParameterSelectsTheScheme) {
    SchemeKit kit;
    kit.Host().values["BBM select"] = 6;
    kit.Host().values["Bad block handling type"] = 0;  // not asked
    BadBlockMgr& s = kit.BuildFromParams("BBM select");
    EXPECT_EQ(typeid(s), typeid(BBMgr_Qualcomm));
}

TEST(Registry, FailedConstructionLeavesTheStackAsItWas) {
    // "Bad Block Marker Offset" 1 needs 2048-word pages: the constructor
    // raises after the object's buffer was taken.
    bbmtest::Geometry g;
    g.page_size = 1024;
    SchemeKit kit(g);
    kit.Host().values["Bad Block Marker Offset"] = 1;
    const uint32_t depth = bbmtest::BbmBoard::StackDepth();
    ose::DebugConsoleTake();
    EXPECT_TRUE(RaisesError([&] { kit.Build(0); }, ALGERR_GENERAL, 108, "bbm/BBMgr_None.cpp",
                            "Invalid setting for \"BB Marker Offset\""));
    EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), depth);
    // The base part was built, so it was taken down again; the None part was not.
    const std::string console = ose::DebugConsoleTake();
    const std::string dtor = "BadBlockMgr: dtor\n";
    ASSERT_GE(console.size(), dtor.size());
    EXPECT_EQ(console.substr(console.size() - dtor.size()), dtor);
    EXPECT_EQ(console.find("BBMgr_None: dtor"), std::string::npos);
    // The next scheme takes the same place.
    BadBlockMgr& s = kit.Build(1);
    EXPECT_EQ(static_cast<void*>(&s), static_cast<void*>(LM_Phapi::pPsElements[depth]));
}

TEST(Registry, FullStackRefusesTheScheme) {
    SchemeKit kit;
    const uint32_t depth = bbmtest::BbmBoard::StackDepth();
    for (uint32_t i = depth; i < LM_Phapi::kAlignedBufMaxElements; ++i) LM_Phapi::AlignedBufGet(8);
    EXPECT_TRUE(RaisesError([&] { kit.Build(1); }, ALGERR_ALIGNED_BUF, 136, "core/LM_Phapi.cpp",
                            "too many elements allocated"));
    EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), LM_Phapi::kAlignedBufMaxElements);
    for (uint32_t i = depth; i < LM_Phapi::kAlignedBufMaxElements; ++i) LM_Phapi::AlignedBufFree(nullptr);
}

TEST(Registry, DeleteObjPopsInReverseOrderOfCreation) {
    bbmtest::TestHost host;
    bbmtest::BbmBoard board(host);
    bbmtest::Geometry g;
    BadBlockMgr::BB_SCHEME_PARAMS p = g.Params(&host);
    void* before = LM_Phapi::AlignedBufGet(16);  // something placed before the schemes
    BadBlockMgr* a = BBMgr_Skip::Construct(&p);
    BadBlockMgr* b = BBMgr_None::Construct(&p);
    EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), 3u);
    EXPECT_LT(static_cast<void*>(a), static_cast<void*>(b));
    b->DeleteObj();
    a->DeleteObj();
    EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), 1u);
    // The stack hands out the schemes' space again right after `before`.
    void* again = LM_Phapi::AlignedBufGet(4);
    EXPECT_EQ(again, static_cast<void*>(a));
    LM_Phapi::AlignedBufFree(again);
    LM_Phapi::AlignedBufFree(before);
    EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), 0u);
}

TEST(Registry, ConstructServiceForInnerSchemes) {
    bbmtest::TestHost host;
    bbmtest::BbmBoard board(host);
    bbmtest::Geometry g;
    BadBlockMgr::BB_SCHEME_PARAMS p = g.Params(&host);
    BadBlockMgr::BBQueryFunc q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(6, &q));
    BadBlockMgr* inner = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &inner));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(typeid(*inner), typeid(BBMgr_Qualcomm));
    inner->DeleteObj();
    EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), 0u);
}

}  // namespace
