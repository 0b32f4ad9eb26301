// The link between host and load module, on signals: a table of signal
// scripts, each run against a fresh link process.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "core/LM_Phapi.h"
#include "include/FlashAlg64"
#include "lm/LinkSignals.h"
#include "lm/LmAlgInit.h"
#include "platform/board.h"
#include "platform/hw.h"
#include "platform/ose.h"
#include "programmer/host/Host.h"

namespace {

DEVPARMS g_parms{};
int g_destroyed = 0;

class LinkAlg : public FlashAlg64 {
public:
    LinkAlg() : FlashAlg64(&g_parms, nullptr, nullptr, ALGO_TYPE_STDNAND, PROG_API_TYPE_FLASH) {
        m_AlgoType |= ALGO_TYPE_ALIGNED_BUF;
    }
    ~LinkAlg() override { ++g_destroyed; }
    uint32_t AlgoTypeGet() override { return m_AlgoType & 0xFFFFu; }
};

LinkAlg* g_created = nullptr;

// The factory the device's AlgoCreate stands for: the object in the
// aligned-buffer stack, its TolvAlgorithm part answered.
TolvAlgorithm* CreateInStack() {
    void* where = LM_Phapi::AlignedBufGet(sizeof(LinkAlg));
    if (where == nullptr) return nullptr;
    g_created = new (where) LinkAlg();
    return g_created;
}
TolvAlgorithm* CreateNothing() { return nullptr; }

void LinkWithObject() { LmAlgInit(CreateInStack); }
void LinkWithoutObject() { LmAlgInit(CreateNothing); }

// One step of a script: what the host sends, and what comes back.
struct Step {
    ose::SIGSELECT send;  // signal sent by the host (3 carries the host's interface); 0: none
    ose::OSBUFSIZE size;  // its size; 0: the record's size
    int reply;            // signal expected back; 0: none within the wait
};

struct Script {
    const char* name;
    void (*entry)();
    std::vector<Step> steps;
    int destroyed;                     // destructions at the end
    std::vector<std::string> console;  // texts expected on the debug console, in order
};

constexpr ose::OSTIME kNoReplyWaitMs = 20;

class Link : public ::testing::TestWithParam<Script> {
protected:
    void SetUp() override {
        LM_Phapi::ResetForTest();
        LmResetForTest();
        hw::SetBus(&board);
        g_destroyed = 0;
        g_created = nullptr;
        ose::AttachCurrentThread("host");
        ose::DebugConsoleTake();
    }
    void TearDown() override {
        LM_Phapi::ResetForTest();
        hw::SetBus(nullptr);
    }
    board::ControllerBoard board{1, 3};
    host::Host host;
};

const ose::SIGSELECT kAny[] = {0};

TEST_P(Link, Script) {
    const Script& s = GetParam();
    const ose::PROCESS module = ose::create_process(kLinkProcessName, s.entry, kLinkProcessPriority, kLinkProcessStack);
    ose::start(module);
    for (size_t i = 0; i < s.steps.size(); ++i) {
        const Step& st = s.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        ose::OSBUFSIZE size = st.size;
        if (size == 0) size = st.send == 3 ? sizeof(LinkProgApiSig) : sizeof(LinkDestructSig);
        if (st.send != 0) {
            union SIGNAL* sig = ose::alloc(size, st.send);
            if (st.send == 3 && size >= sizeof(LinkProgApiSig)) sig->prog_api.api = &host;
            ose::send(&sig, module);
        }
        union SIGNAL* reply = ose::receive_w_tmo(st.reply != 0 ? 5000 : kNoReplyWaitMs, kAny);
        if (st.reply == 0) {
            EXPECT_EQ(reply, nullptr);
            if (reply != nullptr) ose::free_buf(&reply);
            continue;
        }
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(static_cast<int>(reply->sig_no), st.reply);
        EXPECT_EQ(ose::sender(&reply), module);
        if (reply->sig_no == 3) {
            EXPECT_EQ(ose::sigsize(&reply), sizeof(LinkAlgorithmSig));
            // The TolvAlgorithm part, not the start of the whole object.
            ASSERT_NE(g_created, nullptr);
            EXPECT_EQ(reply->algorithm.algorithm, static_cast<TolvAlgorithm*>(g_created));
            EXPECT_NE(static_cast<void*>(reply->algorithm.algorithm), static_cast<void*>(g_created));
            EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
            EXPECT_TRUE(LM_Phapi::m_initialized);
        } else {
            EXPECT_EQ(ose::sigsize(&reply), 4u);
        }
        ose::free_buf(&reply);
    }
    ose::Unload(module);
    EXPECT_EQ(g_destroyed, s.destroyed);
    // Every buffer of either side was freed, answered or not.
    EXPECT_EQ(ose::LiveSignalBuffers(), 0);
    const std::string console = ose::DebugConsoleTake();
    size_t at = 0;
    for (const std::string& text : s.console) {
        const size_t found = console.find(text, at);
        EXPECT_NE(found, std::string::npos) << "missing in order: " << text << "\nconsole:\n" << console;
        if (found != std::string::npos) at = found + text.size();
    }
    if (s.destroyed > 0) {
        EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
    }
}

const char* const kReceived = "LmAlgInit():  Received ptr to ProgAPI\n";
const char* const kSent = "LmAlgInit():  Sent ptr to TolvAlgorithm.\n";
const char* const kUnknown = "LmAlgInit(): Received unknown signal\n";
const char* const kNoObject = "LmAlgInit():  Unable to create algorithm.\n";
const char* const kManual = "TolvAlg Destruct: manual delete from LM_Phapi buffer\n";

INSTANTIATE_TEST_SUITE_P(
    Scripts, Link,
    ::testing::Values(
        Script{"handshake_then_destruct", LinkWithObject, {{3, 0, 3}, {4, 0, 4}}, 1, {kReceived, kSent, kManual}},
        Script{"second_destruct_answers_again",
               LinkWithObject,
               {{3, 0, 3}, {4, 0, 4}, {4, 0, 4}},
               1,
               {kReceived, kSent, kManual}},
        Script{"signal_3_after_handshake_is_unknown",
               LinkWithObject,
               {{3, 0, 3}, {3, 0, 0}, {4, 0, 4}},
               1,
               {kSent, kUnknown, kManual}},
        Script{"other_signal_before_handshake_waits_its_turn",
               LinkWithObject,
               {{7, 4, 0}, {3, 0, 3}, {4, 0, 4}},
               1,
               {kReceived, kSent, kUnknown}},
        Script{"destruct_before_handshake_waits_too",
               LinkWithObject,
               {{4, 0, 0}, {3, 0, 3}, {0, 0, 4}},
               1,
               {kReceived, kSent, kManual}},
        Script{"short_signal_3_is_not_a_handshake",
               LinkWithObject,
               {{3, 4, 0}, {3, 0, 3}, {4, 0, 4}},
               1,
               {kUnknown, kReceived, kSent}},
        Script{
            "no_object_no_handshake", LinkWithoutObject, {{3, 0, 0}, {4, 0, 4}, {4, 0, 4}}, 0, {kNoObject, kUnknown}},
        Script{"destruct_without_handshake", LinkWithObject, {{4, 0, 0}}, 0, {}}),
    [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

// The handshake completes when registering the host raises (board not
// recognised): the host has the error and gets its object.
TEST(LinkErrors, BoardErrorDuringTheHandshakeStillAnswers) {
    LM_Phapi::ResetForTest();
    LmResetForTest();
    board::ControllerBoard board(0, 3);
    hw::SetBus(&board);
    host::Host host;
    ose::AttachCurrentThread("host");
    const ose::PROCESS module = ose::create_process(kLinkProcessName, LinkWithObject, 13, 4000);
    ose::start(module);
    host::ModuleLink link(module);
    TolvAlgorithm* alg = link.Connect(&host);
    EXPECT_NE(alg, nullptr);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0].code, 37);
    EXPECT_FALSE(LM_Phapi::m_initialized);
    EXPECT_TRUE(link.Destruct());
    ose::Unload(module);
    EXPECT_EQ(ose::LiveSignalBuffers(), 0);
    hw::SetBus(nullptr);
    LM_Phapi::ResetForTest();
}

// The host-side helper drives the same handshake.
TEST(LinkErrors, ModuleLinkHandshake) {
    LM_Phapi::ResetForTest();
    LmResetForTest();
    board::ControllerBoard board(1, 3);
    hw::SetBus(&board);
    host::Host host;
    const ose::PROCESS module = ose::create_process(kLinkProcessName, LinkWithObject, 13, 4000);
    ose::start(module);
    host::ModuleLink link(module);
    TolvAlgorithm* alg = link.Connect(&host);
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(alg->AlgoTypeGet(), 5u);
    EXPECT_EQ(LmAlgObject(), alg);
    link.SendRaw(9, 4);
    ose::SIGSELECT no = 0;
    EXPECT_FALSE(link.Receive(&no, nullptr, kNoReplyWaitMs));
    EXPECT_TRUE(link.Destruct());
    EXPECT_EQ(LmAlgObject(), nullptr);
    ose::Unload(module);
    EXPECT_EQ(ose::LiveSignalBuffers(), 0);
    hw::SetBus(nullptr);
    LM_Phapi::ResetForTest();
}

}  // namespace
