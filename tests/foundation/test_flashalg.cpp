// The algorithm interface classes: default bodies, the host's view of an
// algorithm object, construction and destruction by type.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "core/LM_Phapi.h"
#include "include/FlashAlg64"
#include "platform/board.h"
#include "platform/hw.h"
#include "platform/ose.h"
#include "programmer/host/Host.h"
#include "vtable_index.h"

namespace {

// The device parameters the tests need: supplies 330, 800, 300 and 2,048
// sectors, as big-endian bytes.
DEVPARMS MakeParms() {
    // The braces zero the whole block first, so fields not written below read as 0.
    DEVPARMS p{};
    p.bytes[0x14] = 0x00;
    p.bytes[0x15] = 0x00;
    // The four bytes at 0x14 to 0x17 read 0x00000800, the 2048 that GetNumSectors must return.
    p.bytes[0x16] = 0x08;
    p.bytes[0x17] = 0x00;
    // High byte first: 0x01 * 256 + 0x4A is 256 + 74 = 330. In the other byte order it would be
    // 18945.
    p.bytes[0x1A] = 0x01;  // 330
    p.bytes[0x1B] = 0x4A;
    p.bytes[0x1C] = 0x03;  // 800
    p.bytes[0x1D] = 0x20;
    p.bytes[0x1E] = 0x01;  // 300
    p.bytes[0x1F] = 0x2C;
    return p;
}

DEVPARMS g_parms = MakeParms();
// Plain storage that gives the pin and sector tables distinct addresses. The tests compare these
// pointers and do not look inside the tables.
unsigned char g_pins_bytes[8];
unsigned char g_sects_bytes[8];
DEVPINS* const g_pins = reinterpret_cast<DEVPINS*>(g_pins_bytes);
DEVSECTORS* const g_sects = reinterpret_cast<DEVSECTORS*>(g_sects_bytes);

// Destructor runs and heap deletes are counted apart, because an object in the buffer stack must
// be destroyed but not deleted. SetUp clears both counters.
int g_destroyed = 0;
int g_deleted = 0;

// An engine-like algorithm: derived from FlashAlg64 with nothing of its own
// built, its type word answered as the engine does (bits 0-15).
class TestAlg : public FlashAlg64 {
public:
    explicit TestAlg(ALGO_TYPE_E type = ALGO_TYPE_STDNAND, bool in_stack = false)
        : FlashAlg64(&g_parms, g_pins, g_sects, type, PROG_API_TYPE_FLASH) {
        // Sets the stack bit by hand, as the base constructor is given just the plain type.
        // AlgorithmDestruct later uses it to choose between popping and deleting.
        if (in_stack) m_AlgoType |= ALGO_TYPE_ALIGNED_BUF;
    }
    ~TestAlg() override { ++g_destroyed; }
    // Cuts the stack bit off: 0x80000005 & 0xFFFF is 5. TypeWord below gives the uncut word.
    uint32_t AlgoTypeGet() override { return m_AlgoType & 0xFFFFu; }
    uint32_t TypeWord() const { return m_AlgoType; }
    // This and the next two accessors show what Initialize copied from the host's address table
    // into members that a test cannot reach directly.
    uint32_t CompValue() const { return m_CompValueAddr; }
    uint32_t DevBase(int i) const { return m_Addr[i].dev_base; }
    uint32_t Gang(int i) const { return m_Addr[i].gang_port; }

    static void* operator new(size_t n) { return ::operator new(n); }
    // A class that declares its own operator new hides the global placement form, so this one is
    // needed to construct the object in a buffer from LM_Phapi.
    static void* operator new(size_t, void* where) { return where; }
    // The destructor is virtual, so a delete through a base pointer also ends up here and is
    // counted.
    static void operator delete(void* p) {
        ++g_deleted;
        ::operator delete(p);
    }
};

// Gives each test its own board and host, and puts the static LM_Phapi state back before and
// after. That state would otherwise carry a registered host from one test to the next.
class Algorithms : public ::testing::Test {
protected:
    void SetUp() override {
        LM_Phapi::ResetForTest();
        hw::SetBus(&board);
        g_destroyed = g_deleted = 0;
        // Empties the console, so that tests comparing its whole text do not see output from
        // earlier ones.
        ose::DebugConsoleTake();
    }
    void TearDown() override {
        LM_Phapi::ResetForTest();
        // The bus points at the board member, so it is detached while the board still exists.
        hw::SetBus(nullptr);
    }
    board::ControllerBoard board{1, 3};
    host::Host host;
};

struct DefaultCase {
    const char* op;
    std::function<void(TolvAlgorithm*)> call;  // through the host's view
    const char* file;
    // Compared exactly with the line the default body reports, so these numbers must follow any
    // change to what the headers report.
    int line;
};

// Every operation the object does not build answers error 33 from its
// class's header, at the line of that header.
TEST_F(Algorithms, DefaultBodiesRaise33ThroughTheHostsView) {
    auto fa = [](TolvAlgorithm* t) { return static_cast<FlashAlg*>(t); };
    // The paging interface is not a base of TolvAlgorithm, so a static_cast cannot reach it from
    // the host's pointer and the helper has to find it.
    auto pg = [](TolvAlgorithm* t) { return PagingViewOf(t); };
    ImagePageInfo info{};
    // The forms of Program, Verify and Read without a page are expected from this header, since
    // FlashAlg64 leaves them to FlashAlg. The other operations in the table are answered by
    // FlashAlg64.
    const char* F = "include/FlashAlg";
    const char* F64 = "include/FlashAlg64";
    const DefaultCase cases[] = {
        {"PowerUp", [&](TolvAlgorithm* t) { t->PowerUp(); }, F64, 27},
        {"PowerDown", [&](TolvAlgorithm* t) { t->PowerDown(); }, F64, 33},
        {"IDCheck", [&](TolvAlgorithm* t) { fa(t)->IDCheck(); }, F64, 39},
        {"BlankCheck", [&](TolvAlgorithm* t) { fa(t)->BlankCheck(); }, F64, 46},
        {"Erase", [&](TolvAlgorithm* t) { fa(t)->Erase(); }, F64, 53},
        {"Program()", [&](TolvAlgorithm* t) { fa(t)->Program(); }, F, 61},
        {"Protect", [&](TolvAlgorithm* t) { fa(t)->Protect(); }, F64, 67},
        {"Verify()", [&](TolvAlgorithm* t) { fa(t)->Verify(); }, F, 75},
        {"Read()", [&](TolvAlgorithm* t) { fa(t)->Read(); }, F, 82},
        {"Function1", [&](TolvAlgorithm* t) { fa(t)->Function1(nullptr, 0); }, F64, 133},
        {"Function2", [&](TolvAlgorithm* t) { fa(t)->Function2(nullptr, 0); }, F64, 142},
        {"Function3", [&](TolvAlgorithm* t) { fa(t)->Function3(nullptr, 0); }, F64, 151},
        {"Op1", [&](TolvAlgorithm* t) { fa(t)->Op1(nullptr, 0); }, F64, 160},
        {"Op2", [&](TolvAlgorithm* t) { fa(t)->Op2(nullptr, 0); }, F64, 169},
        {"Op3", [&](TolvAlgorithm* t) { fa(t)->Op3(nullptr, 0); }, F64, 178},
        {"EraseBlock", [&](TolvAlgorithm* t) { fa(t)->EraseBlock(1); }, F64, 108},
        {"ProgramBlock", [&](TolvAlgorithm* t) { fa(t)->ProgramBlock(1); }, F64, 116},
        {"ProtectBlock", [&](TolvAlgorithm* t) { fa(t)->ProtectBlock(1); }, F64, 124},
        {"Program(page)", [&](TolvAlgorithm* t) { pg(t)->Program(info); }, F64, 60},
        {"Verify(page)", [&](TolvAlgorithm* t) { pg(t)->Verify(info); }, F64, 74},
        {"VerifySecProt", [&](TolvAlgorithm* t) { pg(t)->VerifySecProt(); }, F64, 90},
        {"Read(page)", [&](TolvAlgorithm* t) { pg(t)->Read(info); }, F64, 81},
        {"ReadSecProt", [&](TolvAlgorithm* t) { static_cast<FlashAlg64*>(pg(t))->ReadSecProt(); }, F64, 96},
    };
    TestAlg alg;
    TolvAlgorithm* view = &alg;  // what the handshake hands the host
    // With a host linked, a default body raises. Without one it prints and returns a value, as a
    // later test shows.
    view->ProgApiPtrSet(&host);
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.op);
        // The host keeps its records, so without this the count of one error would fail from the
        // second case on.
        host.ClearRecords();
        try {
            c.call(view);
            // A default body that returns normally would skip the catch block, so that path is
            // made a failure here.
            ADD_FAILURE() << "returned";
        } catch (const FlashProgError& e) {
            EXPECT_EQ(e.Code(), 33);
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.File(), c.file);
        }
        // The same error must reach the host as a record as well as the caller as an exception.
        ASSERT_EQ(host.Errors().size(), 1u);
        EXPECT_EQ(host.Errors()[0].text, "");
    }
}

TEST_F(Algorithms, FlashAlgDefaultBodies) {
    const char* F = "include/FlashAlg";
    const DefaultCase cases[] = {
        {"PowerUp", [](TolvAlgorithm* t) { t->PowerUp(); }, F, 28},
        {"PowerDown", [](TolvAlgorithm* t) { t->PowerDown(); }, F, 34},
        {"IDCheck", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->IDCheck(); }, F, 40},
        {"BlankCheck", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->BlankCheck(); }, F, 47},
        {"Erase", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->Erase(); }, F, 54},
        {"Program", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->Program(); }, F, 61},
        {"Protect", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->Protect(); }, F, 68},
        {"Verify", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->Verify(); }, F, 75},
        {"Read", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->Read(); }, F, 82},
        {"EraseBlock", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->EraseBlock(0); }, F, 90},
        {"ProgramBlock", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->ProgramBlock(0); }, F, 98},
        {"ProtectBlock", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->ProtectBlock(0); }, F, 106},
        {"Function1", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->Function1(nullptr, 1); }, F, 115},
        {"Function2", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->Function2(nullptr, 1); }, F, 124},
        {"Function3", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->Function3(nullptr, 1); }, F, 133},
        {"Op1", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->Op1(nullptr, 1); }, F, 142},
        {"Op2", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->Op2(nullptr, 1); }, F, 151},
        {"Op3", [](TolvAlgorithm* t) { static_cast<FlashAlg*>(t)->Op3(nullptr, 1); }, F, 160},
    };
    FlashAlg alg(&g_parms, g_pins, g_sects);
    EXPECT_EQ(alg.AlgoTypeGet(), 2u);
    EXPECT_EQ(alg.APITypeGet(), AlgorithmTypes::PROG_API_TYPE_FLASH);
    alg.ProgApiPtrSet(&host);
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.op);
        host.ClearRecords();
        // The exception is checked by type alone, and its code, line and file are read from the
        // host's record.
        EXPECT_THROW(c.call(&alg), FlashProgError);
        ASSERT_EQ(host.Errors().size(), 1u);
        EXPECT_EQ(host.Errors()[0].code, 33);
        EXPECT_EQ(host.Errors()[0].line, c.line);
        EXPECT_EQ(host.Errors()[0].file, c.file);
    }
}

TEST_F(Algorithms, DefaultBodyWithoutAHostPrintsAndReturnsItsResult) {
    TestAlg alg;
    // With no host there is nothing to raise through, so the caller gets the operation's default
    // result. It differs between operations: 2 for BlankCheck, 0 for IDCheck.
    EXPECT_EQ(alg.BlankCheck(), 2);
    EXPECT_EQ(alg.IDCheck(), 0);
    const std::string console = ose::DebugConsoleTake();
    EXPECT_NE(console.find("Error at include/FlashAlg64 line 46\n"), std::string::npos);
}

TEST_F(Algorithms, HostsViewAnswersTheTypeWithoutTheStackBit) {
    TestAlg alg(AlgorithmTypes::ALGO_TYPE_STDNAND, true);
    TolvAlgorithm* view = &alg;
    // The stack bit 0x80000000 and type 5 share one word. The host's view must show just the 5, or
    // a comparison with the type would fail.
    EXPECT_EQ(alg.TypeWord(), 0x80000005u);
    EXPECT_EQ(view->AlgoTypeGet(), 5u);
    // The two views are different parts of the one object.
    AlgImagePaging* paging = PagingViewOf(view);
    EXPECT_EQ(paging, static_cast<AlgImagePaging*>(&alg));
    // Both pointers are compared as void* because the typed ones would be adjusted by the
    // conversion. The addresses differ, so a raw cast between the views would point at the wrong
    // part of the object.
    EXPECT_NE(static_cast<void*>(paging), static_cast<void*>(view));
    EXPECT_EQ(static_cast<void*>(paging), static_cast<void*>(&alg));  // the paging part begins the object
    // Going to the paging view and back must end at the same host pointer.
    EXPECT_EQ(HostViewOf(paging), view);
    EXPECT_EQ(PagingViewOf(nullptr), nullptr);
    FlashAlg plain(&g_parms, g_pins, g_sects);
    // A FlashAlg object has no paging part, so the helper must answer null and callers have to
    // test for it.
    EXPECT_EQ(PagingViewOf(&plain), nullptr);
}

TEST_F(Algorithms, TablesAndSectors) {
    TestAlg alg;
    EXPECT_EQ(alg.GetDevParms(), &g_parms);
    EXPECT_EQ(alg.GetDevPins(), g_pins);
    EXPECT_EQ(alg.GetDevSectors(), g_sects);
    // Decoded from the four bytes that MakeParms writes at 0x14.
    EXPECT_EQ(alg.GetNumSectors(), 2048u);
    EXPECT_EQ(alg.GetDevSectorGroups(), nullptr);
    EXPECT_EQ(alg.GetDevParms64(), nullptr);
    EXPECT_EQ(alg.APITypeGet(), AlgorithmTypes::PROG_API_TYPE_FLASH);
}

TEST_F(Algorithms, IsSupportedClearsOutAndAnswersPagingOnly) {
    TestAlg alg;
    AlgImagePaging* p = &alg;
    int dummy = 0;
    for (int q : {0, 1, 2, 7}) {
        // Pointed at a real variable again on every pass, so that clearing is proved for the
        // refused queries too and not just for the first.
        void* out = &dummy;
        EXPECT_EQ(p->IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(q), &out), q == 0) << q;
        EXPECT_EQ(out, nullptr) << q;
    }
    // The out pointer is optional: a null one must be accepted and must not change the answer.
    EXPECT_TRUE(p->IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_PAGING, nullptr));
}

TEST_F(Algorithms, ConstructionAndHostLink) {
    TolvAlgorithm plain(&g_parms, g_pins);
    EXPECT_EQ(ose::DebugConsoleTake(), "TolvAlgorithm Constructed\n");
    EXPECT_EQ(plain.AlgoTypeGet(), 1u);
    EXPECT_EQ(plain.APITypeGet(), AlgorithmTypes::PROG_API_TYPE_DEFAULT);
    // Interface type 1: the pointer is kept, nothing is registered.
    plain.ProgApiPtrSet(&host);
    // The pointer is stored in the object, while the static LM_Phapi members below stay untouched.
    EXPECT_EQ(plain.ProgApiPtrGet(), &host);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    EXPECT_FALSE(LM_Phapi::m_initialized);

    // Interface type 2: registered, and the first registration sets the board up.
    TestAlg alg;
    alg.Initialize();  // no host yet: nothing
    // The call count shows that Initialize without a host did not ask for addresses.
    EXPECT_EQ(host.CallCount("DevBaseAddrGet"), 0u);
    alg.ProgApiPtrSet(&host);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
    EXPECT_TRUE(LM_Phapi::m_initialized);
    // Drops the text printed so far, because the comparison below is with the exact console
    // content.
    ose::DebugConsoleTake();
    alg.Initialize();
    EXPECT_EQ(ose::DebugConsoleTake(), "TolvAlgorithm Initialized\n");
    for (int i = 0; i < 3; ++i) {
        // The three entries receive the same two addresses from the host.
        EXPECT_EQ(alg.DevBase(i), host.Addresses().dev_base);
        EXPECT_EQ(alg.Gang(i), host.Addresses().gang_port);
    }
    EXPECT_EQ(alg.CompValue(), host.Addresses().comp_value);
}

TEST_F(Algorithms, TolvPowerSequence) {
    TolvAlgorithm plain(&g_parms, g_pins);
    plain.ProgApiPtrSet(&host);
    plain.PowerUp();
    plain.PowerDown();
    ASSERT_EQ(host.Supplies().size(), 6u);
    // Power-down uses the same order as power-up, 1, 2, 3, with the value 0. The voltages come
    // from MakeParms.
    const int supply[6] = {1, 2, 3, 1, 2, 3};
    const uint16_t value[6] = {330, 800, 300, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(host.Supplies()[i].supply, supply[i]);
        EXPECT_EQ(host.Supplies()[i].value, value[i]);
        // Here every supply change asks the host to wait, on the way up and on the way down.
        EXPECT_EQ(host.Supplies()[i].wait, 1);
    }
}

// ---------------------------------------------------------------- slot order

// A class that only adds one operation after everything it inherits: its
// index tells how many entries the base's table has.
struct AfterTolv : TolvAlgorithm {
    using TolvAlgorithm::TolvAlgorithm;
    // A new virtual function takes the first free entry after the inherited ones, so its index
    // equals the number of entries in the base's table.
    virtual int Next() { return 0; }
};
struct AfterFlashAlg : FlashAlg {
    using FlashAlg::FlashAlg;
    virtual int Next() { return 0; }
};

TEST_F(Algorithms, OperationsSitInTheirSlots) {
    // The index is negative when the layout of member pointers is not the one the helper can read.
    // The expected numbers hold for one ABI, so the test is skipped elsewhere.
    if (VtableIndex(&TolvAlgorithm::Initialize) < 0) GTEST_SKIP() << "another C++ ABI";
    // The host's view: eight operations, no destructor among them.
    EXPECT_EQ(VtableIndex(&TolvAlgorithm::ProgApiPtrSet), 0);
    EXPECT_EQ(VtableIndex(&TolvAlgorithm::Initialize), 1);
    EXPECT_EQ(VtableIndex(&TolvAlgorithm::GetDevParms), 2);
    EXPECT_EQ(VtableIndex(&TolvAlgorithm::GetDevPins), 3);
    EXPECT_EQ(VtableIndex(&TolvAlgorithm::AlgoTypeGet), 4);
    EXPECT_EQ(VtableIndex(&TolvAlgorithm::APITypeGet), 5);
    EXPECT_EQ(VtableIndex(&TolvAlgorithm::PowerUp), 6);
    EXPECT_EQ(VtableIndex(&TolvAlgorithm::PowerDown), 7);
    // Index 8 means exactly eight entries before it, so an operation or a virtual destructor added
    // to TolvAlgorithm makes this fail.
    EXPECT_EQ(VtableIndex(&AfterTolv::Next), 8);
    // FlashAlg: slots 8 to 25, then its destructor (slot 26).
    EXPECT_EQ(VtableIndex(&FlashAlg::ProgApiPtrSet), 0);
    EXPECT_EQ(VtableIndex(&FlashAlg::IDCheck), 8);
    EXPECT_EQ(VtableIndex(&FlashAlg::BlankCheck), 9);
    EXPECT_EQ(VtableIndex(&FlashAlg::Erase), 10);
    // Program is overloaded, and the cast selects the form without arguments. Verify and Read
    // below need the same.
    EXPECT_EQ(VtableIndex(static_cast<int (FlashAlg::*)()>(&FlashAlg::Program)), 11);
    EXPECT_EQ(VtableIndex(&FlashAlg::Protect), 12);
    EXPECT_EQ(VtableIndex(static_cast<int (FlashAlg::*)()>(&FlashAlg::Verify)), 13);
    EXPECT_EQ(VtableIndex(&FlashAlg::GetDevSectors), 14);
    EXPECT_EQ(VtableIndex(&FlashAlg::GetNumSectors), 15);
    EXPECT_EQ(VtableIndex(static_cast<int (FlashAlg::*)()>(&FlashAlg::Read)), 16);
    EXPECT_EQ(VtableIndex(&FlashAlg::Function1), 17);
    EXPECT_EQ(VtableIndex(&FlashAlg::Function2), 18);
    EXPECT_EQ(VtableIndex(&FlashAlg::Function3), 19);
    EXPECT_EQ(VtableIndex(&FlashAlg::Op1), 20);
    EXPECT_EQ(VtableIndex(&FlashAlg::Op2), 21);
    EXPECT_EQ(VtableIndex(&FlashAlg::Op3), 22);
    EXPECT_EQ(VtableIndex(&FlashAlg::EraseBlock), 23);
    EXPECT_EQ(VtableIndex(&FlashAlg::ProgramBlock), 24);
    EXPECT_EQ(VtableIndex(&FlashAlg::ProtectBlock), 25);
    // Under this ABI a virtual destructor fills two entries, one that destroys and one that also
    // deletes. The slots end at 25, so the next free index is 28 and not 27.
    EXPECT_EQ(VtableIndex(&AfterFlashAlg::Next), 28);  // the destructor's two entries at 26 and 27
    // The paging view: destructor (slot 0), then slots 1 to 5, and
    // FlashAlg64's ReadSecProt in slot 6.
    EXPECT_EQ(VtableIndex(&AlgImagePaging::Program), 2);
    EXPECT_EQ(VtableIndex(&AlgImagePaging::Verify), 3);
    EXPECT_EQ(VtableIndex(&AlgImagePaging::VerifySecProt), 4);
    EXPECT_EQ(VtableIndex(&AlgImagePaging::Read), 5);
    EXPECT_EQ(VtableIndex(&AlgImagePaging::IsSupported), 6);
    EXPECT_EQ(VtableIndex(&FlashAlg64::ReadSecProt), 7);
    // Alg64: its two accessors, then its destructor.
    EXPECT_EQ(VtableIndex(&Alg64::GetDevSectorGroups), 0);
    EXPECT_EQ(VtableIndex(&Alg64::GetDevParms64), 1);
}

// ---------------------------------------------------------------- destruction by type

TEST_F(Algorithms, DestructOfAnObjectInTheStackPopsItAndNeverDeletes) {
    // Takes an entry on the buffer stack, which AlgorithmDestruct has to give back.
    void* where = LM_Phapi::AlignedBufGet(sizeof(TestAlg));
    ASSERT_NE(where, nullptr);
    // The second argument must be true to match the placement. Without the bit this type would be
    // deleted, and the memory did not come from the heap.
    TestAlg* alg = new (where) TestAlg(AlgorithmTypes::ALGO_TYPE_STDNAND, true);
    ose::DebugConsoleTake();
    TolvAlgorithm::AlgorithmDestruct(alg);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(g_deleted, 0);
    // SetUp left the stack empty and the test took one entry, so 0 means that it was popped.
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
    EXPECT_EQ(ose::DebugConsoleTake(), "TolvAlg Destruct: manual delete from LM_Phapi buffer\n");
}

struct DestructCase {
    AlgorithmTypes::ALGO_TYPE_E type;
    // False means that AlgorithmDestruct does nothing to an object of this type, so the caller
    // still owns it.
    bool destroyed;  // destroyed and deleted from the heap
};

TEST_F(Algorithms, DestructByType) {
    // clang-format off
    const DestructCase cases[] = {
        {AlgorithmTypes::ALGO_TYPE_3, true},     {AlgorithmTypes::ALGO_TYPE_4, true},
        {AlgorithmTypes::ALGO_TYPE_STDNAND, true}, {AlgorithmTypes::ALGO_TYPE_6, true},
        {AlgorithmTypes::ALGO_TYPE_8, true},     {AlgorithmTypes::ALGO_TYPE_9, true},
        {AlgorithmTypes::ALGO_TYPE_DEFAULT, false}, {AlgorithmTypes::ALGO_TYPE_FLASH, false},
        {AlgorithmTypes::ALGO_TYPE_7, false},
    };
    // clang-format on
    for (const DestructCase& c : cases) {
        SCOPED_TRACE(c.type);
        g_destroyed = g_deleted = 0;
        // Created on the heap without the stack bit, so the type alone decides what happens.
        TestAlg* alg = new TestAlg(c.type, false);
        TolvAlgorithm::AlgorithmDestruct(alg);
        EXPECT_EQ(g_destroyed, c.destroyed ? 1 : 0);
        EXPECT_EQ(g_deleted, c.destroyed ? 1 : 0);
        // For the types left alone the test frees the object itself, after the counters have been
        // checked. Deleting earlier would count as a destruction.
        if (!c.destroyed) delete alg;  // left alone: still whole
    }
    // A null pointer must be accepted without a crash.
    TolvAlgorithm::AlgorithmDestruct(nullptr);
}

}  // namespace
