// The module's start-up with the device's own factory: the link process is
// created as the static process table gives it, meets the host on signal 3
// and destroys the object on signal 4.
#include <gtest/gtest.h>

#include "core/LM_Phapi.h"
#include "include/FlashAlg64"
#include "lm/LmAlgInit.h"
#include "lm/LoadModule.h"
#include "platform/board.h"
#include "platform/hw.h"
#include "platform/ose.h"
#include "programmer/host/Host.h"

namespace {

TEST(LoadModule, StartsTheLinkProcessAndLinksWithTheHost) {
    LM_Phapi::ResetForTest();
    LmResetForTest();
    board::ControllerBoard board(1, 3);
    hw::SetBus(&board);
    host::Host host;
    ose::AttachCurrentThread("host");

    const ose::PROCESS module = LoadModuleStart();
    EXPECT_STREQ(ose::process_name(module), "lm_alg_main");
    EXPECT_EQ(ose::process_priority(module), 13);
    EXPECT_EQ(ose::process_stack_size(module), 4000u);

    host::ModuleLink link(module);
    TolvAlgorithm* alg = link.Connect(&host);
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(alg->AlgoTypeGet(), 5u);
    EXPECT_EQ(static_cast<void*>(PagingViewOf(alg)), static_cast<void*>(LM_Phapi::PsHeapBuff));
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
    EXPECT_TRUE(link.Destruct());
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
    ose::Unload(module);
    EXPECT_EQ(ose::LiveSignalBuffers(), 0);
    hw::SetBus(nullptr);
    LM_Phapi::ResetForTest();
}

}  // namespace
