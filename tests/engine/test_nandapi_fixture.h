// A layer object in the aligned-buffer stack over the test bus and host.
#pragma once
#include <gtest/gtest.h>

#include "tests/engine/test_nandapi_support.h"

namespace nandapi_test {

class NandApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        LM_Phapi::ResetForTest();
        hw::SetBus(&bus);
        LM_Phapi::LMRegisterAPI(&host);
        api = NANDHardwareAPI::CreateObj();
        ASSERT_NE(api, nullptr);
        host.calls.clear();
        host.reg_queries.clear();
        (void)ose::DebugConsoleTake();
    }
    void TearDown() override {
        // Hooks may refer to the test's locals, which are gone now.
        bus.on_read = nullptr;
        bus.on_write = nullptr;
        if (api) api->DeleteObj();
        hw::SetBus(nullptr);
        LM_Phapi::ResetForTest();
        (void)ose::DebugConsoleTake();
    }

    // Initialize over an FPGA whose version register reads `version`.
    int Init(uint32_t version, bool legacy = true) {
        bus.Set(kFpgaVersion, version);
        return api->Initialize(&host, legacy);
    }
    // A standard FPGA with the page state machine switched on by hand (no
    // self test), for the operations that only need the flag.
    void InitWithSm(uint8_t revision, uint16_t code = 0xF110) {
        ASSERT_EQ(Init(0x10), 0);
        api->m_sm_available = true;
        api->m_fpga_version = code;
        api->m_fpga_revision = revision;
        host.calls.clear();
        host.log.clear();
        (void)ose::DebugConsoleTake();
    }

    FpgaBus bus;
    RecordingHost host;
    NANDHardwareAPI* api = nullptr;
};

}  // namespace nandapi_test
