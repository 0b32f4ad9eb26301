// The recording host: scripted answers, tracked memory, socket and sector
// bookkeeping, errors and the address map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "programmer/host/Host.h"

namespace {

TEST(Host, ParametersByExactNameAbsentLeavesTheValue) {
    host::Host h;
    h.SetParam("Verify Level", 25);
    h.SetStringParam("Partition table", "0,100");
    uint32_t v = 7;
    EXPECT_NE(h.SFValueGet("Verify Level", &v), 0);
    EXPECT_EQ(v, 25u);
    v = 7;
    EXPECT_EQ(h.SFValueGet("verify level", &v), 0);  // names are exact
    EXPECT_EQ(h.SFValueGet("Verify Level ", &v), 0);
    EXPECT_EQ(v, 7u);
    char* text = nullptr;
    EXPECT_NE(h.SFStringGet("Partition table", &text), 0);
    EXPECT_STREQ(text, "0,100");
    text = nullptr;
    EXPECT_EQ(h.SFStringGet("Verify Level", &text), 0);  // a number is not a text
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(h.ParamsAsked(), (std::vector<std::string>{"Verify Level", "verify level", "Verify Level ",
                                                         "Partition table", "Verify Level"}));
}

TEST(Host, ErrorRaiseThrowsAndRecords) {
    host::Host h;
    try {
        h.ErrorRaise(553, 1444, "core/StdNand.cpp", "No enough memory m_PrimaryBadBlockInfo_p");
        FAIL();
    } catch (const FlashProgError& e) {
        EXPECT_EQ(e.Code(), 553);
        EXPECT_EQ(e.Line(), 1444);
        EXPECT_EQ(e.File(), "core/StdNand.cpp");
        EXPECT_EQ(e.Text(), "No enough memory m_PrimaryBadBlockInfo_p");
    }
    EXPECT_THROW(h.ErrorRaise(33, 61, "include/FlashAlg", nullptr), FlashProgError);
    ASSERT_EQ(h.Errors().size(), 2u);
    EXPECT_EQ(h.Errors()[1].text, "");
}

TEST(Host, MemoryIsTrackedGuardedAndCanFail) {
    host::Host h;
    uint8_t* a = static_cast<uint8_t*>(h.MemAlloc(10));
    uint8_t* b = static_cast<uint8_t*>(h.MemAlloc(0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    std::memset(a, 0, 10);
    EXPECT_EQ(h.CheckGuards(), 0u);
    EXPECT_EQ(h.Leaks().size(), 2u);
    EXPECT_NE(h.LeakReport().find("10 bytes at "), std::string::npos);
    a[10] = 0;  // one byte past the end
    EXPECT_EQ(h.CheckGuards(), 1u);
    h.MemFree(a);
    EXPECT_EQ(h.Leaks().size(), 1u);
    int not_ours = 0;
    const size_t faults = h.Faults().size();
    h.MemFree(&not_ours);
    EXPECT_EQ(h.Faults().size(), faults + 1);
    h.MemFree(b);
    EXPECT_TRUE(h.Leaks().empty());
    EXPECT_EQ(h.LeakReport(), "");

    h.FailAllocAt(2);
    void* first = h.MemAlloc(4);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(h.MemAlloc(4), nullptr);
    void* third = h.MemAlloc(4);
    EXPECT_NE(third, nullptr);
    h.FailAllocsFrom(1000);
    EXPECT_EQ(h.MemAlloc(1000), nullptr);
    void* small = h.MemAlloc(999);
    EXPECT_NE(small, nullptr);
    ASSERT_EQ(h.Leaks().size(), 3u);
    h.MemFree(first);
    h.MemFree(third);
    h.MemFree(small);
}

TEST(Host, SocketFailuresTakeSocketsOutAndStopWhenNoneRemains) {
    host::Host h;
    EXPECT_EQ(h.ActiveMask(), 0xF);
    EXPECT_EQ(h.SocketFailReport(3, 0x1, 0x5040, 0x1234), 1);
    EXPECT_EQ(h.SocketStateGet(4), SOCKET_STATE_DISABLED);  // socket index 0 is socket 4
    EXPECT_EQ(h.SocketStateGet(3), SOCKET_STATE_ACTIVE);
    EXPECT_EQ(h.ActiveMask(), 0xE);
    EXPECT_EQ(h.SocketFailReport(6, 0x6, 0, 1), 1);
    EXPECT_EQ(h.SocketFailReport(6, 0x8, 0, 1), 0);  // the last one
    ASSERT_EQ(h.Failures().size(), 3u);
    EXPECT_EQ(h.Failures()[0].dev_op, 3);
    EXPECT_EQ(h.Failures()[0].socket_mask, 0x1);
    EXPECT_EQ(h.Failures()[0].address, 0x5040u);
    EXPECT_EQ(h.Failures()[0].expected, 0x1234);

    host::Host scripted;
    scripted.SetFailAnswer([](const host::SocketFailure& f) { return f.dev_op == 3 ? 0 : 1; });
    EXPECT_EQ(scripted.SocketFailReport(3, 1, 0, 0), 0);
    EXPECT_EQ(scripted.SocketFailReport(5, 1, 0, 0), 1);
}

TEST(Host, SocketStatesByNumberOneToFour) {
    host::Host h;
    h.SocketStateSet(SOCKET_STATE_DISABLED, 1);  // socket 1 is index 3
    EXPECT_EQ(h.ActiveMask(), 0x7);
    h.SetActiveMask(0x2);
    EXPECT_EQ(h.SocketStateGet(3), SOCKET_STATE_ACTIVE);
    EXPECT_EQ(h.SocketStateGet(1), SOCKET_STATE_DISABLED);
    EXPECT_EQ(h.SocketStateGet(0), 0);
    EXPECT_EQ(h.SocketStateGet(5), 0);
    h.SocketStateSet(SOCKET_STATE_ACTIVE, 5);
    EXPECT_EQ(h.Faults().size(), 3u);
}

TEST(Host, SectorsAllSelectedPerOperation) {
    host::Host h;
    EXPECT_NE(h.SectorEnableGet(SECTOR_OP_ERASE, 0), 0);
    EXPECT_NE(h.SectorEnableGet(SECTOR_OP_PROGRAM, 2047), 0);
    h.SectorEnableSet(SECTOR_OP_PROGRAM, 5, 0);
    h.SectorEnableUpdate();
    EXPECT_EQ(h.SectorEnableGet(SECTOR_OP_PROGRAM, 5), 0);
    EXPECT_NE(h.SectorEnableGet(SECTOR_OP_ERASE, 5), 0);
    EXPECT_EQ(h.SectorEnableGet(SECTOR_OP_PROGRAM, 2048), 0);  // beyond the device
    EXPECT_EQ(h.SectorEnableGet(2, 0), 0);
    EXPECT_EQ(h.Faults().size(), 2u);
}

TEST(Host, ImageCopiesAndWorkspace) {
    host::Host h;
    std::vector<uint8_t> image(100);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    h.SetImage(image);
    uint8_t buf[16] = {};
    void* dst = buf;
    EXPECT_EQ(h.ImageBufGet(10, &dst, 8), 8u);
    EXPECT_EQ(buf[0], 10);
    EXPECT_EQ(buf[7], 17);
    EXPECT_EQ(h.ImageBufGet(96, &dst, 16), 4u);  // only what the image holds
    EXPECT_EQ(buf[3], 99);
    EXPECT_EQ(h.ImageBufGet(100, &dst, 16), 0u);
    EXPECT_EQ(h.ImageBufGet(~0ull, &dst, 16), 0u);
    EXPECT_STREQ(h.InfoStrGet(INFO_IMAGE_SIZE), "100");

    h.SetWorkspaceBytes(4096);
    void* ws = nullptr;
    EXPECT_EQ(h.WorkspaceGet(&ws), 4096u);
    ASSERT_NE(ws, nullptr);
    static_cast<uint8_t*>(ws)[4095] = 1;
    void* again = nullptr;
    h.WorkspaceGet(&again);
    EXPECT_EQ(again, ws);
    EXPECT_EQ(host::Host::kDefaultWorkspaceBytes, 32u << 20);
}

TEST(Host, AddressMapAvoidsTheFixedOffsets) {
    host::Host h;
    std::vector<uint32_t> addrs;
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 21, 26}) addrs.push_back(h.RegAddrGet(id));
    addrs.push_back(h.DevBaseAddrGet());
    addrs.push_back(h.GangBaseAddrGet());
    addrs.push_back(h.SingleBaseAddrGet());
    addrs.push_back(h.CompValueAddrGet());
    addrs.push_back(h.CompMaskAddrGet());
    for (uint32_t a : addrs) {
        EXPECT_EQ(a & 0xFFFF0000u, 0xFA400000u) << std::hex << a;
        const uint32_t off = a & 0xFFFFu;
        EXPECT_NE(off, 0x0Cu);
        EXPECT_FALSE(off >= 0x80 && off <= 0xB3) << std::hex << a;
        EXPECT_NE(off & ~3u, 0x250u);
    }
    EXPECT_EQ(h.RegAddrGet(HWREG_NAND_CTRL), 0xFA400000u);  // its block's base
    EXPECT_TRUE(h.Faults().empty());
    EXPECT_EQ(h.RegAddrGet(10), 0u);  // an id the host does not know
    EXPECT_EQ(h.Faults().size(), 1u);
}

TEST(Host, RecordsCallsInOrder) {
    host::Host h;
    h.Supply1Set(330, 0);
    h.PinLevelSet(PIN_WP, PIN_LEVEL_LOW, 0, 0);
    h.EvtLogPost("first");
    h.EvtLogPost("second");
    h.DelayUS(5);
    h.DelayMS(2);
    *h.CurDevOpGet() = DevOpTypes::DEV_OP_ERASE;
    EXPECT_EQ(*h.CurDevOpGet(), DevOpTypes::DEV_OP_ERASE);
    EXPECT_EQ(h.Calls()[0], "Supply1Set(330,0)");
    EXPECT_EQ(h.Calls()[1], "PinLevelSet(12,0,0,0)");
    EXPECT_EQ(h.EventLog(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(h.DelayedUs(), 2005u);
    EXPECT_EQ(h.CallCount("EvtLogPost"), 2u);
    h.SetAbortAtCall(2);
    EXPECT_EQ(h.SysEventGet(), 0);
    EXPECT_NE(h.SysEventGet(), 0);
}

}  // namespace
