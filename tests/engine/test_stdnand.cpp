// The NAND engine's job cycle on the simulated programmer: construction,
// the job parameters of Initialize, power-up and power-down sequences, and
// the command sequencer (address cycles per socket, ready waits, socket
// selection, failure reports).
#include <gtest/gtest.h>

#include <functional>

#include "bbm/BadBlockMgr.h"
#include "tests/engine/stdnand_rig.h"

using rig::Rig;

namespace {

// ---------------------------------------------------------------- construction

TEST(StdNandObject, ConstructsIntoTheAlignedBufferStack) {
    Rig r;
    StdNand* e = r.Create();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->AlgoTypeGet(), 5u);
    // The qualified call bypasses virtual dispatch and reaches the base body, which returns the
    // raw type word. Bit 31 in it marks an object placed in the aligned buffer stack, and the
    // engine's own override answers the bare 5.
    EXPECT_EQ(e->TolvAlgorithm::AlgoTypeGet() & 0x80000000u, 0x80000000u);
    EXPECT_EQ(e->m_PageWords, 2112u);
    EXPECT_EQ(e->m_PageBytes, 2112u);
    EXPECT_EQ(e->m_BadBlkmarkOffset, 0u);  // bit 15 of the mark position: offset 0
    // The same mask is written to the compare registers in the page read test further down, where
    // it leaves the low data byte as the one that is compared.
    EXPECT_EQ(e->m_DefaultCompMask, 0xFF00);
    EXPECT_TRUE(e->m_bLegacyAdapter);
    EXPECT_EQ(e->m_read_timeout, 30);
    EXPECT_EQ(e->m_reset_timeout, 500);
    // Taking the console text also empties it, so a later take sees just what was printed in
    // between.
    EXPECT_NE(ose::DebugConsoleTake().find("StdNand CtorInit\n"), std::string::npos);
}

TEST(StdNandObject, SparePinOtherThanA9RefusedOnTheCheckedAdapter) {
    Rig r;
    // The change must come before Create, because the constructor reads this table. The value 0xAA
    // differs by one from the 0xA9 that the check demands.
    devtable::Put32(r.tables.ap.bytes, 0x38, 0xAA);
    EXPECT_EQ(r.Create(), nullptr);
    // The error is read from a static record because a refused construction hands back no object
    // that could hold it.
    EXPECT_EQ(StdNand::LastCtorError().code, 552);
    EXPECT_EQ(std::string(StdNand::LastCtorError().text),
              std::string("m_pinSE must be A9 on adapter ") + stdnand_adapter::kSEPinCheckedName);
    // The failed construction left the stack as it was.
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
}

TEST(StdNandObject, ObsoleteConstructorOnlyForLegacyAdapters) {
    Rig r;
    StdNandParams shortForm;
    // The copy is bounded by the size of the short form, so just the leading bytes of the full
    // parameter block reach the older constructor.
    memcpy(shortForm.bytes, r.tables.ap.bytes, sizeof shortForm.bytes);
    StdNand* e = StdNand::CreateObj(&r.tables.parms, r.tables.Pins(), r.tables.Sects(), &shortForm, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_pinWE, 0xA6);
    EXPECT_EQ(e->m_pinSE, 0xA9);
    // This engine came straight from CreateObj and not from the rig's Create, so the test destroys
    // it itself. The cast picks the base view that AlgorithmDestruct takes.
    TolvAlgorithm::AlgorithmDestruct(static_cast<TolvAlgorithm*>(e));
    // Nothing but the adapter changes between the two calls, so the refusal below can come from
    // nothing else.
    devtable::Put32(r.tables.parms.bytes, DEVPARMS::kAdapter, 0x1234);  // not a legacy adapter
    EXPECT_EQ(StdNand::CreateObj(&r.tables.parms, r.tables.Pins(), r.tables.Sects(), &shortForm, false), nullptr);
    EXPECT_EQ(std::string(StdNand::LastCtorError().text), "Obsolete ctor used; please use Parameterset with Pins");
}

// A host whose MemFree raises: the engine's teardown must not let it out.
class RaisingFreeHost : public rig::SimHost {
public:
    using rig::SimHost::SimHost;
    // Stays false through construction and Initialize, so that frees made there behave normally.
    // The test raises it just before the teardown.
    bool raise = false;
    void MemFree(void* b) override {
        // The base call comes first, so the block is really released before the error leaves. In
        // the other order each raising free would also leak its block.
        Host::MemFree(b);
        if (raise) ErrorRaise(553, 1, "host", "free failed");
    }
};

TEST(StdNandObject, TeardownNeverLetsAnErrorOut) {
    rig::Options o;
    // The rig is not used here because the test needs its own host class. The pieces are therefore
    // put together by hand: simulator, host, tables, reset of the shared LM_Phapi state, bus,
    // engine, host link, and Initialize last.
    sim::SimProgrammer sim(rig::SimConfig(o));
    RaisingFreeHost host(sim);
    host.SetParam("Bad block handling type", 0);
    rig::Tables t(o.blocks);
    LM_Phapi::ResetForTest();
    hw::SetBus(&sim);
    StdNand* e = StdNand::CreateObj(&t.parms, t.Pins(), t.Sects(), &t.ap, 0, 0, 0, 0, 0, false);
    ASSERT_NE(e, nullptr);
    e->ProgApiPtrSet(&host);
    e->Initialize();
    (void)ose::DebugConsoleTake();
    // From here on a free made through this host raises, so the teardown in the next statement
    // meets the error.
    host.raise = true;
    EXPECT_NO_THROW(TolvAlgorithm::AlgorithmDestruct(static_cast<TolvAlgorithm*>(e)));
    const std::string dbg = ose::DebugConsoleTake();
    // The swallowed error must still leave a trace: its code, 553, is the one the host raised, and
    // it is printed on the debug console.
    EXPECT_NE(dbg.find("StdNand dtor: error 553"), std::string::npos) << dbg;
    // The buffer stack must be empty again although a free failed halfway through the teardown. An
    // entry left behind would remain in shared static state.
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
    LM_Phapi::ResetForTest();
    // The bus holds the address of the local simulator, so it is detached before that object goes
    // out of scope.
    hw::SetBus(nullptr);
}

// ---------------------------------------------------------------- Initialize: job parameters

struct ParamCase {
    const char* what;
    // Host parameters by name, set before Initialize runs. An empty list tests what the engine
    // does when the parameter is absent.
    std::vector<std::pair<const char*, uint32_t>> params;
    int jobType;
    // An empty function marks a refused case. The loop then expects an error and compares the
    // three fields below instead.
    std::function<void(StdNand&, host::Host&)> check;  // accepted: what the engine took
    int code;                                          // refused: the error
    // Compared exactly with the line the engine reports, so a change to the reported number must
    // be made in this table as well.
    int line;
    const char* text;
};

// Out-of-range input is handled in two ways. Some values fall back silently: a bad block maximum
// of 16 on this 16-block device becomes 4, mark position 64 becomes 0, and an extra ID count of 11
// becomes 0. Others raise 553, such as error bits 17, verify level 75 or verify after programming
// 2. The verify level is also translated: 10 stays 10, 25 gives 4, 50 gives 2, and an absent
// parameter gives 1.
TEST(StdNandInitialize, JobParametersAcceptedAndRefused) {
    // clang-format off
    const std::vector<ParamCase> cases = {
        {"error bits 16", {{"Error bits allowed in one page", 16}}, 1,
         [](StdNand& e, host::Host& h) {
             // 16 is the largest accepted value, and the next case shows 17 refused. The one
             // parameter sets both the page limit and the job limit.
             EXPECT_EQ(e.m_ErrBitsPage, 16u);
             EXPECT_EQ(e.m_ErrBitsJob, 16u);
             // The accepted limit must also appear in the host's event log as name=value. The
             // whole log is searched, so its position among the other entries does not matter.
             bool posted = false;
             for (auto& l : h.EventLog()) posted = posted || l == "Error bits allowed in one page=16";
             EXPECT_TRUE(posted);
         }, 0, 0, nullptr},
        {"error bits 17", {{"Error bits allowed in one page", 17}}, 1, nullptr, 553, 1647,
         "Error bits allowed in one page exceeds maximum of 16"},
        {"max bad below the device", {{"BB: max allowed", 3}}, 1,
         [](StdNand& e, host::Host&) { EXPECT_EQ(e.m_BlkBadMax, 3u); }, 0, 0, nullptr},
        {"max bad equal to the device", {{"BB: max allowed", 16}}, 1,
         [](StdNand& e, host::Host&) { EXPECT_EQ(e.m_BlkBadMax, 4u); }, 0, 0, nullptr},
        {"mark position inside the spare", {{"BB: mark position", 5}}, 1,
         [](StdNand& e, host::Host&) { EXPECT_EQ(e.m_BadBlkmarkOffset, 5u); }, 0, 0, nullptr},
        {"mark position past the spare", {{"BB: mark position", 64}}, 1,
         [](StdNand& e, host::Host&) { EXPECT_EQ(e.m_BadBlkmarkOffset, 0u); }, 0, 0, nullptr},
        {"verify level absent", {}, 1, [](StdNand& e, host::Host&) { EXPECT_EQ(e.m_VerifyLevel, 1); }, 0, 0,
         nullptr},
        {"verify level 10", {{"Verify Level", 10}}, 1,
         [](StdNand& e, host::Host&) { EXPECT_EQ(e.m_VerifyLevel, 10); }, 0, 0, nullptr},
        {"verify level 25", {{"Verify Level", 25}}, 1,
         [](StdNand& e, host::Host&) { EXPECT_EQ(e.m_VerifyLevel, 4); }, 0, 0, nullptr},
        {"verify level 50", {{"Verify Level", 50}}, 1,
         [](StdNand& e, host::Host&) { EXPECT_EQ(e.m_VerifyLevel, 2); }, 0, 0, nullptr},
        {"verify level 75", {{"Verify Level", 75}}, 1, nullptr, 553, 1735, "Unexpected setting for Verify Level"},
        {"verify after programming 1", {{"Verify After Programming", 1}}, 1,
         [](StdNand& e, host::Host&) { EXPECT_TRUE(e.m_bVerifyAfterProg); }, 0, 0, nullptr},
        {"verify after programming 2", {{"Verify After Programming", 2}}, 1, nullptr, 553, 1718,
         "Unexpected setting for Verify After Programming"},
        {"fill00 in a program job", {{"Fill00 to Initial BB", 1}}, 1,
         [](StdNand& e, host::Host&) { EXPECT_TRUE(e.m_bFill00InitialBB); }, 0, 0, nullptr},
        {"fill00 in another job", {{"Fill00 to Initial BB", 1}}, 2, nullptr, 553, 1676,
         "\"Fill00 to Initial BB\" can only be used in Program Job"},
        {"extra IDs 11", {{"extra ID: check extra IDs", 11}}, 1,
         [](StdNand& e, host::Host&) { EXPECT_EQ(e.m_ExtraIDCount, 0u); }, 0, 0, nullptr},
        {"extra IDs 2, one value", {{"extra ID: check extra IDs", 2}, {"extra ID: 1th ID value", 0x10}}, 1,
         [](StdNand& e, host::Host&) {
             EXPECT_EQ(e.m_ExtraIDCount, 2u);
             // Parameter names count from 1 and the array from 0, so "1th ID value" lands in
             // element 0. The second value was not supplied, and its element reads 0xFFFF.
             EXPECT_EQ(e.m_ExtraIDs[0], 0x10);
             EXPECT_EQ(e.m_ExtraIDs[1], 0xFFFF);
         }, 0, 0, nullptr},
        {"skip free pages", {{"Skip Free Pages", 1}}, 1,
         [](StdNand& e, host::Host&) {
             EXPECT_TRUE(e.m_bSkipFreePages);
             // Skipping free pages needs a status table, so Initialize must have allocated one by
             // now.
             EXPECT_NE(e.m_pPageFreeStatus, nullptr);
             // The flag is a static member, so it is shared by engine objects and is not private
             // to this one.
             EXPECT_TRUE(StdNand::bDisable_ZX);
         }, 0, 0, nullptr},
        {"check marks in the data file 0", {{"Check BB Marker In DataFile", 0}}, 1,
         [](StdNand& e, host::Host&) { EXPECT_FALSE(e.m_bCheckBBMarkInDataFile); }, 0, 0, nullptr},
        {"scheme None", {{"Bad block handling type", 0}}, 1,
         [](StdNand& e, host::Host&) {
             // Type 0 selects no scheme, yet Initialize must still run through to its end, which
             // the done flag shows.
             EXPECT_EQ(e.m_BBHandlingType, 0u);
             EXPECT_TRUE(e.m_bInitDone);
         }, 0, 0, nullptr},
    };
    // clang-format on
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig for each case keeps one case's parameters and engine state from leaking into
        // the next.
        Rig r;
        for (auto& p : c.params) r.host.SetParam(p.first, p.second);
        r.host.SetJobType(c.jobType);
        // Create leaves Initialize uncalled, so that the call can be made below where its error,
        // or the lack of one, is observed.
        r.Create();
        if (c.check) {
            ASSERT_NO_THROW(r.e->Initialize());
            c.check(*r.e, r.host);
            // Not throwing is not enough for an accepted case: the host must also have received no
            // error record.
            EXPECT_TRUE(r.host.Errors().empty());
        } else {
            const host::ErrorRecord err = rig::Raised(r, [&] { r.e->Initialize(); });
            EXPECT_EQ(err.code, c.code);
            EXPECT_EQ(err.line, c.line);
            EXPECT_EQ(err.text, c.text);
            EXPECT_EQ(err.file, "core/stdnand.cpp");
        }
    }
}

TEST(StdNandInitialize, DeviceFlagsTakenAtSetUp) {
    struct Case {
        uint32_t resetFlags, cmdFlags;
        uint32_t delayUs;
        // In the third case the value 5 is stored from bit 20 with bit 23 set, and the expected
        // mask is 0x20, which is 1 << 5. The first two cases leave bit 23 clear and expect 0x40.
        uint16_t readyBit;
    };
    for (const Case& c :
         {Case{0, 1, 0, 0x40}, Case{0x300, 1, 350, 0x40}, Case{0x100, 1 | 1u << 23 | 5u << 20, 50, 0x20}}) {
        Rig r;
        // The flags are patched before Init because the engine derives both the poll delay and the
        // ready mask while it is set up.
        devtable::Put32(r.tables.parms.bytes, DEVPARMS::kResetFlags, c.resetFlags);
        devtable::Put32(r.tables.parms.bytes, DEVPARMS::kCmdFlags, c.cmdFlags);
        r.Init();
        EXPECT_EQ(r.e->m_uSdelayBusyPoll, c.delayUs);
        EXPECT_EQ(r.e->m_ReadyBitMask, c.readyBit);
    }
}

TEST(StdNandInitialize, SecondJobStartsFromTheDefaults) {
    Rig r;
    r.host.SetParam("Skip Free Pages", 1);
    r.host.SetParam("forcely close safety ID check", 1);
    r.host.SetParam("Verify After Programming", 1);
    r.Init();
    EXPECT_TRUE(r.e->m_bSkipFreePages);
    EXPECT_TRUE(r.e->m_bVerifyAfterProg);
    // The parameters are removed and not set to 0, so the second job has to find the defaults by
    // itself. Any value left over from the first job would show in the checks below.
    r.host.ClearParam("Skip Free Pages");
    r.host.ClearParam("forcely close safety ID check");
    r.host.ClearParam("Verify After Programming");
    // Initialize runs again on the same object, without a new Create, so the members still hold
    // the first job's settings when it starts.
    r.e->Initialize();
    EXPECT_FALSE(r.e->m_bSkipFreePages);
    EXPECT_FALSE(r.e->m_bNoSafetyIDCheck);
    EXPECT_FALSE(r.e->m_bVerifyAfterProg);
}

// A scheme that imposes a mark offset beyond the spare area of 64 words.
class FarMarkScheme : public BadBlockMgr {
public:
    explicit FarMarkScheme(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    // The low byte of 0x148 is 0x48, or 72, the offset that the refusal message names. It lies
    // past the last spare word, 63.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<FarMarkScheme>(p, 0x148); }
    int BlockNumTranslate(uint32_t logical, uint32_t* phys) override {
        // Logical and physical block numbers are the same for the four sockets, so this scheme
        // moves no block, and the 0 returned goes with success.
        for (int s = 0; s < 4; ++s) phys[s] = logical;
        return 0;
    }
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return m_dev_blocks; }
};
// The manager learns about a scheme through this one function. The answer travels through the
// untyped out pointer, and the caller must read it as the type that belongs to the query.
bool QueryFarMark(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    switch (q) {
    case BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME: *out = const_cast<char*>("far mark"); return true;
    // The number itself is stored in the pointer, which must not be dereferenced. It is the value
    // a job gives as "Bad block handling type" to select this scheme.
    case BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID: *out = reinterpret_cast<void*>(uintptr_t{9101}); return true;
    case BadBlockMgr::BB_SUPPORT_QUERY_FILE_NAME: *out = const_cast<char*>("tests/engine"); return true;
    case BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_CTR:
        *out = reinterpret_cast<void*>(&FarMarkScheme::Construct);
        return true;
    }
    // An unknown query is answered false and leaves the out pointer untouched.
    return false;
}
// The registration runs as the initializer of a namespace-scope constant, so the scheme is known
// before a test asks for it. The constant itself is not read, hence the attribute.
[[maybe_unused]] const int kFarMarkRegistered = BadBlockMgr::AddBBScheme(&QueryFarMark);

TEST(StdNandInitialize, SchemeMarkOffsetOutsideTheSpareAreaRefused) {
    Rig r;
    r.host.SetParam("Bad block handling type", 9101);
    r.Create();
    const host::ErrorRecord err = rig::Raised(r, [&] { r.e->Initialize(); });
    EXPECT_EQ(err.code, 553);
    EXPECT_EQ(err.text, "BB: scheme mark offset 72 is outside the spare area of 64 words");
}

// A scheme that asks for a mark style the engine does not know.
class OddStyleScheme : public FarMarkScheme {
public:
    explicit OddStyleScheme(BB_SCHEME_CTOR_PARAMS) : FarMarkScheme(BB_SCHEME_CTOR_ARGS) {}
    // No mark position is passed here, unlike in the base scheme, so set-up gets past the spare
    // area check and can reach the question about the style.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<OddStyleScheme>(p); }
    // The cast yields a style value the engine has no case for. Initialize asks for it when bad
    // block detection is switched on.
    BBMARK_STYLE_E BB_QueryStyle() override { return static_cast<BBMARK_STYLE_E>(7); }
};
bool QueryOddStyle(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    switch (q) {
    case BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME: *out = const_cast<char*>("odd style"); return true;
    case BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID: *out = reinterpret_cast<void*>(uintptr_t{9102}); return true;
    case BadBlockMgr::BB_SUPPORT_QUERY_FILE_NAME: *out = const_cast<char*>("tests/engine"); return true;
    case BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_CTR:
        *out = reinterpret_cast<void*>(&OddStyleScheme::Construct);
        return true;
    }
    return false;
}
// Registered under its own id, 9102, so both test schemes can be known to the manager at the same
// time.
[[maybe_unused]] const int kOddStyleRegistered = BadBlockMgr::AddBBScheme(&QueryOddStyle);

// Set-ups the engine refuses: a mark style it does not know, several dies
// without a die table.
TEST(StdNandInitialize, RefusedSetUps) {
    {
        Rig r;
        r.host.SetParam("Bad block handling type", 9102);
        // Detection must be on for the engine to ask the scheme for its style. The next block
        // leaves it off and the same scheme is accepted.
        r.host.SetParam("bad block detection", 1);
        r.Create();
        const host::ErrorRecord err = rig::Raised(r, [&] { r.e->Initialize(); });
        EXPECT_EQ(err.code, 553);
        EXPECT_EQ(err.line, 1810);
        EXPECT_EQ(err.text, "Error: Unknown BB MARK STYLE");
    }
    {
        Rig r;
        r.host.SetParam("Bad block handling type", 9102);  // its style is not asked without detection
        r.Create();
        EXPECT_NO_THROW(r.e->Initialize());
    }
    {
        Rig r;
        devtable::Put32(r.tables.parms.bytes, DEVPARMS::kOrgFlags, 1u << 8);  // two dies
        r.Create();
        const host::ErrorRecord err = rig::Raised(r, [&] { r.e->Initialize(); });
        EXPECT_EQ(err.code, 553);
        EXPECT_EQ(err.line, 1857);
        EXPECT_EQ(err.text, "Error: No die info while die numbers > 1");
        EXPECT_EQ(err.file, "core/stdnand.cpp");
    }
}

TEST(StdNandInitialize, BuildsTheFpgaLayerAndTheScheme) {
    Rig r;
    r.host.SetParam("Bad block handling type", 1);
    StdNand* e = r.Init();
    ASSERT_NE(e->m_nand_api_p, nullptr);
    ASSERT_NE(e->m_bb_mgr_p, nullptr);
    EXPECT_FALSE(e->m_nand_api_p->SpeedUpInstalled());
    // The readback registers lie 4 bytes apart, one per socket, so socket 2 is at the base plus 8.
    EXPECT_EQ(e->m_DutReadback[2], fpga_map::kDutReadback0 + 8);
    // The last block is counted from 0, so 15 stands for the rig's 16 blocks.
    EXPECT_EQ(e->m_pDieInfo->last_blk, 15u);
    EXPECT_NE(e->m_MarkBadPage, nullptr);
    // The engine tells the host how failure addresses are built: block from bit 12 up, page in the
    // 12 bits below. DeviceAddrCompute follows the same rule.
    bool addrRule = false;
    for (auto& l : r.host.EventLog())
        addrRule = addrRule || l == "BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block";
    EXPECT_TRUE(addrRule);
}

// ---------------------------------------------------------------- power-up and power-down

std::vector<std::string> Filter(const std::vector<std::string>& calls, std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        for (const char* n : names)
            if (c.rfind(n, 0) == 0) out.push_back(c);
    return out;
}

TEST(StdNandPower, PowerUpAndPowerDownCallTraces) {
    struct Case {
        uint32_t orgFlags;
        // Supply numbers in the order they are switched on. With bit 31 of the flags set, supply 3
        // comes before supply 1, and supply 2 is last either way.
        std::vector<int> supplyOrder;
    };
    for (const Case& c : {Case{0, {1, 3, 2}}, Case{0x80000000u, {3, 1, 2}}}) {
        SCOPED_TRACE(c.orgFlags);
        Rig r;
        devtable::Put32(r.tables.parms.bytes, DEVPARMS::kOrgFlags, c.orgFlags);
        r.Init();
        // Drops what Init recorded, so that the supplies and calls counted below belong to PowerUp
        // alone.
        r.host.ClearRecords();
        r.e->PowerUp();
        ASSERT_EQ(r.host.Supplies().size(), 3u);
        // Indexed by supply number, so element 0 is just a filler. Supply 3, for example, must be
        // set to 300 wherever it stands in the order.
        const uint16_t values[4] = {0, 330, 800, 300};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(r.host.Supplies()[i].supply, c.supplyOrder[i]);
            EXPECT_EQ(r.host.Supplies()[i].value, values[c.supplyOrder[i]]);
            // The first two supplies are set without a wait and the last one with it, so a single
            // wait covers the three.
            EXPECT_EQ(r.host.Supplies()[i].wait, i == 2 ? 1 : 0);
        }
        // Pins before the supplies, then write protect off and drivers on.
        const std::vector<std::string> trace =
            Filter(r.host.Calls(), {"Supply", "PinLevelSet", "PinDriverEnableSet", "BBScanNotify"});
        // Pin 169 is 0xA9, the SE pin. Pin 12 is held low here and goes high after the supplies
        // have been set.
        std::vector<std::string> expect = {"PinLevelSet(169,0,0,0)", "PinLevelSet(12,0,0,0)", "PinLevelSet(179,0,0,0)"};
        // The expected supply text stops at the name, because value and wait were checked above.
        // For this reason the comparison below cuts each traced call to the length of the expected
        // text.
        for (int s : c.supplyOrder) expect.push_back("Supply" + std::to_string(s) + "Set");
        expect.insert(expect.end(), {"PinLevelSet(12,1,0,0)", "PinLevelSet(179,0,0,0)", "PinDriverEnableSet(1)",
                                     "BBScanNotify(0)", "BBScanNotify(1)"});
        // A fatal check, because the loop below indexes both lists with the same counter.
        ASSERT_EQ(trace.size(), expect.size()) << testing::PrintToString(trace);
        for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(trace[i].substr(0, expect[i].size()), expect[i]) << i;
        EXPECT_TRUE(r.host.Failures().empty());

        r.host.ClearRecords();
        r.e->PowerDown();
        const std::vector<std::string> down = Filter(r.host.Calls(), {"Supply", "PinLevelSet", "PinDriverEnableSet"});
        // The order is the same for both flag settings. Pin 12 goes low and the drivers go off
        // before the first supply drops, and the wait comes with the last supply. These texts are
        // compared whole, arguments included.
        const std::vector<std::string> expectDown = {"PinLevelSet(12,0,0,0)", "PinDriverEnableSet(0)",
                                                     "Supply1Set(0,0)", "Supply2Set(0,0)", "Supply3Set(0,1)"};
        ASSERT_EQ(down.size(), expectDown.size());
        for (size_t i = 0; i < down.size(); ++i) EXPECT_EQ(down[i], expectDown[i]);
    }
}

TEST(StdNandPower, PowerDownAfterAbortSkipsTheRescanAndSwitchesOff) {
    Rig r;
    r.Up();
    r.host.ClearRecords();
    // Armed after the records are cleared, so the abort strikes at the first host call that
    // PowerDown makes.
    r.host.SetAbortAtCall(1);
    r.e->PowerDown();
    EXPECT_EQ(r.host.CallCount("BBScanNotify"), 0u);
    // The abort may skip the rescan but not the supplies: the three of them must still be handled,
    // or the chips would stay powered.
    ASSERT_EQ(r.host.Supplies().size(), 3u);
    EXPECT_EQ(r.host.Supplies()[2].value, 0);
}

// ---------------------------------------------------------------- sequencer

TEST(StdNandSequencer, PageEngineParametersByStyle) {
    Rig r;
    r.Init();
    struct Case {
        uint32_t style;
        uint32_t addrBytes;
    };
    // The count is column cycles plus row cycles. Style 0 has 1 + 2 = 3, style 1 has 1 + 3, styles
    // 2 and 4 have 2 + 2, and styles 3, 5 and 7 have 2 + 3 = 5.
    for (const Case& c : {Case{0, 3}, Case{1, 4}, Case{2, 4}, Case{4, 4}, Case{3, 5}, Case{5, 5}, Case{7, 5}}) {
        r.e->m_AleStyle = c.style;
        NAND_API_PARMS p;
        r.e->InitAPIParams(&p);
        EXPECT_EQ(p.NumAddrBytes, c.addrBytes) << c.style;
        EXPECT_EQ(p.PageSize, 2112u);
        EXPECT_EQ(p.DataWidth, 8u);
        EXPECT_TRUE(p.TwoByteReadCmd);
    }
    // 8 is the first style past the known ones. InitAPIParams raises an error for it, while
    // AddressCycles answers with zero cycles.
    r.e->m_AleStyle = 8;
    NAND_API_PARMS p;
    const host::ErrorRecord err = rig::Raised(r, [&] { r.e->InitAPIParams(&p); });
    EXPECT_EQ(err.code, 552);
    EXPECT_EQ(err.line, 3947);
    EXPECT_EQ(err.text, "m_AleStyle invalid");
}

// The block goes above bit 12 and the page below it: 3 << 12 is 0x3000, plus 5 gives 0x3005.
TEST(StdNandSequencer, AddressWord) { EXPECT_EQ(StdNand::DeviceAddrCompute(3, 5), 0x3005u); }

TEST(StdNandSequencer, AddressCyclesByStyleWithARowPerSocket) {
    // Socket 0 row 0x012340 (block 0x48D, page 0), socket 1 row 0x40 (block 1).
    struct Case {
        uint32_t style;
        // Leaves out the column cycles. Style 3 then shrinks from five cycles to the three row
        // bytes, low byte first.
        bool rowOnly;
        std::vector<std::vector<uint8_t>> cycles;  // per cycle: socket 0, socket 1
    };
    const std::vector<Case> cases = {
        {0, false, {{0, 0}, {0x40, 0x40}, {0x23, 0x00}}},
        {1, false, {{0, 0}, {0x40, 0x40}, {0x23, 0x00}, {0x01, 0x00}}},
        {2, false, {{0, 0}, {0, 0}, {0x40, 0x40}, {0x23, 0x00}}},
        {3, false, {{0, 0}, {0, 0}, {0x40, 0x40}, {0x23, 0x00}, {0x01, 0x00}}},
        {3, true, {{0x40, 0x40}, {0x23, 0x00}, {0x01, 0x00}}},
        {4, true, {{0x40, 0x40}, {0x23, 0x00}}},
        {7, false, {{0, 0}, {0, 0}, {0x40, 0x40}, {0x23, 0x00}, {0x01, 0x00}}},
        {8, false, {}},
    };
    Rig r;
    r.Create();
    // These are block numbers, one per socket. With 64 pages in a block, 0x48D * 64 + 0 gives row
    // 0x012340, sent as 0x40, 0x23, 0x01.
    const uint32_t rows[4] = {0x48D, 1, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << (c.rowOnly ? " row only" : ""));
        r.e->m_AleStyle = c.style;
        uint8_t cyc[5][4] = {};
        const int n = r.e->AddressCycles(rows, 0, c.rowOnly, cyc);
        // Fatal on a mismatch, because the loop reads the expected list up to n. For style 8 both
        // are 0 and the loop does nothing.
        ASSERT_EQ(n, static_cast<int>(c.cycles.size()));
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(cyc[k][0], c.cycles[k][0]) << k;
            EXPECT_EQ(cyc[k][1], c.cycles[k][1]) << k;
        }
    }
}

TEST(StdNandSequencer, PageEngineAddressWordsCarryOneBytePerSocket) {
    Rig r;
    r.Create();
    const uint32_t rows[4] = {0x48D, 1, 2, 3};
    uint32_t w[5] = {};
    r.e->m_AleStyle = 3;
    // Each output word is one address cycle, with the byte for socket s at bit 8 * s. One write
    // can thus give the four chips different rows.
    r.e->GenerateDevAddr(rows, 0, w);
    EXPECT_EQ(w[0], 0u);
    EXPECT_EQ(w[1], 0u);
    EXPECT_EQ(w[2], 0xC0804040u);  // rows 0x012340, 0x40, 0x80, 0xC0
    EXPECT_EQ(w[3], 0x00000023u);
    EXPECT_EQ(w[4], 0x00000001u);
    r.e->m_AleStyle = 1;
    r.e->GenerateDevAddr(rows, 0, w);
    // Style 1 has a single column cycle, so the row begins one word earlier than in style 3.
    EXPECT_EQ(w[1], 0xC0804040u);
    EXPECT_EQ(w[3], 0x00000001u);
    // The previous call left 1 in this word. Style 1 has four cycles, so the 0 shows that words
    // past the last cycle are cleared.
    EXPECT_EQ(w[4], 0u);
}

TEST(StdNandSequencer, BlockAddressReachesEachSocketsOwnRow) {
    // Each socket reads a different page; the data cycles show which.
    Rig r;
    r.Up();
    uint8_t page[sim::kPageBytes];
    for (int s = 0; s < 4; ++s) {
        // Sockets 0 to 3 get pages filled with 0x10, 0x20, 0x30 and 0x40, so a data byte tells
        // which chip's page was read.
        memset(page, 0x10 * (s + 1), sizeof page);
        // Socket s gets its pattern in page 7 of block s + 1. For socket 0 that is page 1 * 64 + 7
        // = 71 of the device.
        r.sim.Chip(s).SetPage(static_cast<uint32_t>(s + 1) * 64 + 7, page);
    }
    const uint32_t rows[4] = {1, 2, 3, 4};
    r.e->CeSet(PIN_LEVEL_LOW);
    ASSERT_EQ(r.e->BlkAddSet(0x00, false, 9, rows, 7, 30, false), 0);
    // 0x30 completes the read command begun with 0x00 and starts the array access, so the chips
    // are busy until the wait below returns.
    r.e->Cle(0x30);
    ASSERT_EQ(r.e->BusyWait(30, AlgorithmTypes::DEV_OP_READ, 0, true), 0);
    // In the NAND command set 0x00 without an address brings a chip from status output back to
    // data output, which the readbacks below need.
    r.e->Cle(0x00);
    // Mask and value must be in place before the gang port is read, since its bits are the result
    // of that comparison.
    hw::Write16(fpga_map::kCompMask, 0xFF00);
    hw::Write16(fpga_map::kCompValue, 0x10);
    // A set bit means that the socket differs from the compare value. 0xE therefore has socket 0
    // matching and sockets 1 to 3 not.
    EXPECT_EQ(hw::Read16(fpga_map::kGangPort), 0xE);  // only socket 0 holds 0x10
    for (int s = 0; s < 4; ++s) EXPECT_EQ(hw::Read16(fpga_map::kDutReadback0 + 4 * s) & 0xFF, 0x10 * (s + 1));
    EXPECT_EQ(r.sim.Chip(0).ErrorCount(), 0u);
}

TEST(StdNandSequencer, BusyWaitAgainstSlowAndNeverReadyChips) {
    struct Case {
        const char* what;
        uint32_t resetPolls;  // polls chip 2 stays busy after a reset
        bool neverReady;
        int polls;
        bool hostGoesOn;
        // The result of BusyWait: 0 to carry on, 1 to stop. A time-out still gives 0 when the host
        // chooses to go on.
        int answer;
        size_t failures;
    };
    const Case cases[] = {
        {"slow chip within the time-out", 400, false, 500, true, 0, 0},
        {"slow chip beyond the time-out, host goes on", 600, false, 500, true, 0, 1},
        {"never ready, host goes on", 0, true, 500, true, 0, 1},
        {"never ready, host stops", 0, true, 500, false, 1, 1},
        {"no polls at all", 0, true, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.Up();
        // The timing must be set before the reset command, because that command starts the busy
        // period.
        r.sim.Chip(2).Timing().reset_polls = c.resetPolls;
        r.sim.Chip(2).SetNeverReady(c.neverReady);
        // Answering 0 to a socket failure tells the engine to stop. Without this handler the host
        // lets it go on.
        if (!c.hostGoesOn) r.host.SetFailAnswer([](const host::SocketFailure&) { return 0; });
        r.host.ClearRecords();
        r.e->CeSet(PIN_LEVEL_LOW);
        r.e->Cle(0xFF);
        EXPECT_EQ(r.e->BusyWait(c.polls, AlgorithmTypes::DEV_OP_READ, 0x1234, true), c.answer);
        ASSERT_EQ(r.host.Failures().size(), c.failures);
        if (c.failures) {
            EXPECT_EQ(r.host.Failures()[0].dev_op, AlgorithmTypes::DEV_OP_READ);
            // Bit 2 alone is set: the three ready chips must not be blamed for the slow one.
            EXPECT_EQ(r.host.Failures()[0].socket_mask, 0x4);
            EXPECT_EQ(r.host.Failures()[0].address, 0x1234u);
        }
        // Chip 2 is made ready again before the rig goes out of scope, so that nothing done on the
        // way down waits for it.
        r.sim.Chip(2).SetNeverReady(false);
    }
}

TEST(StdNandSequencer, MisCompareCutsTimeOutBitsToTheFourSockets) {
    Rig r;
    r.Up();
    r.host.ClearRecords();
    // 0x11 has bits 0 and 4 set. Bit 4 belongs to no socket, so 0x01 is what the host receives.
    EXPECT_TRUE(r.e->MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, 0x11, 0x2005, 0xC0));
    ASSERT_EQ(r.host.Failures().size(), 1u);
    EXPECT_EQ(r.host.Failures()[0].socket_mask, 0x01);
    AlgorithmTypes::DEV_OP_E op;
    uint64_t addr = 0;
    // The operation and address come back through reference arguments. They show that the failure
    // was also stored per socket in the shared LM_Phapi object, beside the report to the host.
    theLM_Phapi.SocketFailStatusGet(0, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(addr, 0x2005u);
    // A mask with no socket reports nothing.
    EXPECT_FALSE(r.e->MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, 0, 0, 0));
    EXPECT_EQ(r.host.Failures().size(), 1u);
}

TEST(StdNandSequencer, SocketSelectionBringsBackOnlyWhatTheEngineTookOut) {
    Rig r;
    r.Up();
    r.host.SetActive(0x7);  // the host took socket 3 out
    // Of the active sockets 0x7, the request 0x5 drops socket 1. The engine remembers that one as
    // 0x2 in its own mask, separate from socket 3, which the host took out.
    EXPECT_TRUE(r.e->SetDutsState(0x5));
    EXPECT_EQ(r.host.ActiveMask(), 0x5);
    EXPECT_EQ(r.e->m_DisabledDutMask, 0x2u);
    // Asking for every socket gives 0x7 and not 0xF: socket 1 returns because the engine removed
    // it, and socket 3 stays out.
    EXPECT_TRUE(r.e->SetDutsState(0xFF));
    EXPECT_EQ(r.host.ActiveMask(), 0x7);
    EXPECT_EQ(r.e->m_DisabledDutMask, 0u);
    EXPECT_FALSE(r.e->SetDutsState(0x8));  // only a socket the host disabled
    // The request above left no usable socket, so the selection is opened again before the test
    // ends.
    r.e->SetDutsState(0xFF);
}

TEST(StdNandSequencer, SocketsWithData) {
    Rig r;
    r.Up();
    uint8_t a = 0, b = 0;
    // A null entry means that the socket has no data. Entries 0 and 2 are filled, which gives the
    // mask 0x1 | 0x4 = 0x5.
    uint8_t* set02[4] = {&a, nullptr, &b, nullptr};
    uint8_t* all[4] = {&a, &a, &a, &a};
    uint8_t* none[4] = {};
    EXPECT_EQ(r.e->CheckDutlife(BadBlockMgr::DATA_MODE_SET, set02), 0x5u);
    // When no active socket lacks data the answer is 0xFF and not 0xF, so callers must not take
    // the result for a list of existing sockets.
    EXPECT_EQ(r.e->CheckDutlife(BadBlockMgr::DATA_MODE_SET, all), 0xFFu);
    EXPECT_EQ(r.e->CheckDutlife(BadBlockMgr::DATA_MODE_SET, none), 0u);
    // In gang mode one buffer is enough for all sockets, so two filled entries already give 0xFF.
    // With no buffer the answer is 0 as in set mode.
    EXPECT_EQ(r.e->CheckDutlife(BadBlockMgr::DATA_MODE_GANG, set02), 0xFFu);
    EXPECT_EQ(r.e->CheckDutlife(BadBlockMgr::DATA_MODE_GANG, none), 0u);
    r.host.SetActive(0x5);
    EXPECT_EQ(r.e->CheckDutlife(BadBlockMgr::DATA_MODE_SET, set02), 0xFFu);  // all active sockets have data
}

TEST(StdNandSequencer, OneDieSwitchChangesNothing) {
    Rig r;
    r.Up();
    r.host.ClearRecords();
    // With a single die the call answers 1 without using the host, and the null second argument is
    // accepted.
    EXPECT_EQ(r.e->SwitchToDie(0, nullptr), 1);
    EXPECT_TRUE(r.host.Calls().empty());
}

TEST(StdNandSequencer, IsSupportedStreamingAfterDisable) {
    Rig r;
    r.Init();
    // Starts as a non-null pointer, so the check below can tell that the query cleared it.
    void* out = &r;
    EXPECT_TRUE(r.e->IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    StdNand::bDisable_ZX = true;
    EXPECT_FALSE(r.e->IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_ZORBEX, nullptr));
    // The flag is static and would outlive this engine, so it is put back for the tests that
    // follow in the same process.
    StdNand::bDisable_ZX = false;
}

}  // namespace
