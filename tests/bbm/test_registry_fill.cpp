// The registry with test schemes of its own: broken query functions, a
// display name used twice, and a registry filled to its last slot. These
// registrations stay for the process, so they live in their own test program.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "bbm/BBMgr_Skip.h"
#include "bbm/BBSchemeRegistration.h"
#include "bbm/raises.h"
#include "bbm/scheme_kit.h"
#include "platform/ose.h"

namespace {

using bbmtest::RaisesError;
using bbmtest::SchemeKit;

const char kBase[] = "bbm/BadBlockMgr.cpp";

// Answers its id and nothing else.
bool IdOnly(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    if (q != BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID) return false;
    *out = reinterpret_cast<void*>(static_cast<uintptr_t>(9001));
    return true;
}

// Answers a name and an id, but a null constructor.
bool NoConstructor(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BBSchemeQueryAnswer(q, out, "No constructor", 9002, "tests/bbm/test_registry_fill.cpp", nullptr);
}

// A name answered as NULL.
bool NullName(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BBSchemeQueryAnswer(q, out, nullptr, 9003, "tests/bbm/test_registry_fill.cpp", &BBMgr_Skip::Construct);
}

// The display name of "Skip Bad Blocks" under another id.
bool SameNameOtherId(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BBSchemeQueryAnswer(q, out, "Skip Bad Blocks", 9004, "tests/bbm/test_registry_fill.cpp",
                               &BBMgr_Skip::Construct);
}

// Another scheme with id 1, registered after the real one: never chosen.
bool SecondWithId1(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BBSchemeQueryAnswer(q, out, "Second id 1", 1, "tests/bbm/test_registry_fill.cpp", nullptr);
}

class RegistryFill : public testing::Test {
protected:
    static void SetUpTestSuite() {
        base = BadBlockMgr::RegisteredCount();
        EXPECT_EQ(BadBlockMgr::AddBBScheme(&IdOnly), base + 1);
        EXPECT_EQ(BadBlockMgr::AddBBScheme(&NoConstructor), base + 2);
        EXPECT_EQ(BadBlockMgr::AddBBScheme(&NullName), base + 3);
        EXPECT_EQ(BadBlockMgr::AddBBScheme(&SameNameOtherId), base + 4);
        EXPECT_EQ(BadBlockMgr::AddBBScheme(&SecondWithId1), base + 5);
    }
    static int base;
};
int RegistryFill::base = 0;

TEST_F(RegistryFill, BrokenEntriesEndConstruct) {
    struct Case {
        uint32_t id;
        int line;
        const char* text;
    };
    const Case cases[] = {
        {9001, 409, "Error querying BadBlocking Scheme"},
        {9003, 409, "Error querying BadBlocking Scheme"},
        {9002, 417, "Error constructing BadBlocking Scheme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeKit kit;
        EXPECT_TRUE(RaisesError([&] { kit.Build(c.id); }, ALGERR_GENERAL, c.line, kBase, c.text));
        EXPECT_EQ(bbmtest::BbmBoard::StackDepth(), 0u);
    }
    // The constructor error comes after the choice was logged.
    SchemeKit kit;
    EXPECT_THROW(kit.Build(9002), FlashProgError);
    EXPECT_EQ(kit.Host().evtlog, std::vector<std::string>{"Bad blocking scheme = No constructor"});
}

TEST_F(RegistryFill, OnlyTheIdSelects) {
    {
        SchemeKit kit;
        BadBlockMgr& s = kit.Build(9004);
        EXPECT_EQ(typeid(s), typeid(BBMgr_Skip));
        EXPECT_EQ(kit.Host().evtlog.front(), "Bad blocking scheme = Skip Bad Blocks");
    }
    {
        // Of two entries with one id the first registered is chosen.
        SchemeKit kit;
        kit.Build(1);
        EXPECT_EQ(kit.Host().evtlog.front(), "Bad blocking scheme = Skip Bad Blocks");
    }
    BadBlockMgr::BBQueryFunc q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(1, &q));
    EXPECT_NE(q, &SecondWithId1);
}

TEST_F(RegistryFill, ServicesOnBrokenEntries) {
    bbmtest::TestHost host;
    bbmtest::BbmBoard board(host);
    bbmtest::Geometry g;
    BadBlockMgr::BB_SCHEME_PARAMS p = g.Params(&host);
    BadBlockMgr* keep = reinterpret_cast<BadBlockMgr*>(&host);  // any marker value
    BadBlockMgr* out = keep;
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&NoConstructor, &p, &out));
    EXPECT_EQ(out, keep);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&IdOnly, &p, &out));
    EXPECT_EQ(out, keep);
    const char* name = "unchanged";
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&IdOnly, &name));
    EXPECT_EQ(name, nullptr);
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&NullName, &name));
    EXPECT_TRUE(BadBlockMgr::BBSchemeGetName(&SameNameOtherId, &name));
    EXPECT_STREQ(name, "Skip Bad Blocks");
}

TEST_F(RegistryFill, ListingMarksEntriesThatDoNotAnswer) {
    bbmtest::TestHost host;
    bbmtest::BbmBoard board(host);
    ose::DebugConsoleTake();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), base + 5);
    const std::string text = ose::DebugConsoleTake();
    // IdOnly stops at its first question.
    const std::string tail =
        "Error querying BadBlocking Scheme\n"
        "    No constructor                \tID=0x232A  FileName=tests/bbm/test_registry_fill.cpp\n";
    EXPECT_NE(text.find(tail), std::string::npos) << text;
}

// Runs last: it fills the registry.
TEST_F(RegistryFill, ZLastFullRegistryAndEmptyEntry) {
    bbmtest::TestHost host;
    bbmtest::BbmBoard board(host);
    // An empty entry: the listing stops with an assertion; selection passes it by.
    const int withNull = BadBlockMgr::AddBBScheme(nullptr);
    EXPECT_EQ(withNull, base + 6);
    EXPECT_TRUE(
        RaisesError([] { BadBlockMgr::GetAllBBSchemes(); }, ALGERR_ASSERT, 180, kBase, "assert failed: fpQuery!=NULL"));
    bbmtest::Geometry g;
    BadBlockMgr::BB_SCHEME_PARAMS p = g.Params(&host);
    host.values["Bad block handling type"] = 9004;
    BadBlockMgr* s = BadBlockMgr::Construct(&p);
    ASSERT_NE(s, nullptr);
    s->DeleteObj();
    host.values["Bad block handling type"] = 4711;
    EXPECT_TRUE(RaisesError([&] { BadBlockMgr::Construct(&p); }, ALGERR_GENERAL, 404, kBase,
                            "Unsupported Bad block handling type ID=0x1267"));
    int n = withNull;
    while (n < BadBlockMgr::kMaxSchemes) {
        const int r = BadBlockMgr::AddBBScheme(&SameNameOtherId);
        ASSERT_EQ(r, n + 1);
        n = r;
    }
    EXPECT_EQ(n, 256);
    ose::DebugConsoleTake();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(&IdOnly), -1);
    EXPECT_EQ(ose::DebugConsoleTake(), "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
    EXPECT_EQ(BadBlockMgr::RegisteredCount(), 256);
    EXPECT_EQ(BadBlockMgr::RegisteredQuery(255), &SameNameOtherId);
    EXPECT_EQ(BadBlockMgr::RegisteredQuery(256), nullptr);
}

}  // namespace
