// The OTP area on the test device: two OTP sectors after the main blocks,
// reached by the chip model's OTP mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "otpzx/otpzx_rig.h"

namespace otpzx {
namespace {

constexpr uint32_t kBlocks = 4;
constexpr uint32_t kOtp0 = kBlocks;  // sector numbers of the two OTP sectors
constexpr uint32_t kOtp1 = kBlocks + 1;
constexpr uint32_t kRow0 = 0 * 64 + 2;  // block 0 page 2
constexpr uint32_t kRow1 = 2 * 64 + 3;  // block 2 page 3
constexpr uint32_t kOtpOffset = kBlocks * kBlockBytes;

Options OtpOptions() {
    Options o;
    o.fpga = kAcceleratedFpga;
    o.revision = 6;
    o.blocks = kBlocks;
    o.maxBad = 1;
    o.otp = true;
    return o;
}

// The image: the main blocks, then the two OTP sectors' bytes.
std::vector<uint8_t> OtpImage() {
    std::vector<uint8_t> img = MakeImage(kBlocks, 7);
    for (uint32_t k = 0; k < OtpDef::kSize0 + OtpDef::kSize1; ++k) img.push_back(static_cast<uint8_t>(0x31 * k + 5));
    return img;
}

struct OtpRig : Rig {
    OtpRig() : Rig(OtpOptions()) { SetImage(OtpImage()); }
    // A window of the OTP sectors only (no main block lies in it).
    ImagePageInfo OtpWindow(uint32_t first = kOtp0, uint32_t n = 2) {
        const uint64_t off = kOtpOffset + (first == kOtp1 ? OtpDef::kSize0 : 0);
        return Window(first, n, false, off, image.size() - off);
    }
    std::vector<uint8_t> OtpPage(int s, uint32_t row) {
        std::vector<uint8_t> v(kPageBytes);
        sim.Chip(s).CopyOtpPage(row, v.data());
        return v;
    }
    // Expected OTP page: the sector's bytes from column 0, the rest erased.
    std::vector<uint8_t> Expected(uint32_t sector) {
        std::vector<uint8_t> v(kPageBytes, 0xFF);
        const uint32_t off = kOtpOffset + (sector == kOtp1 ? OtpDef::kSize0 : 0);
        const uint32_t n = sector == kOtp1 ? OtpDef::kSize1 : OtpDef::kSize0;
        std::copy(image.begin() + off, image.begin() + off + n, v.begin());
        return v;
    }
    void ProgramOtpArea() {
        ImagePageInfo w = OtpWindow();
        ASSERT_EQ(e->Program(w), 0);
    }
    unsigned Calls(const std::string& call) {
        return static_cast<unsigned>(std::count(host.Calls().begin(), host.Calls().end(), call));
    }
};

TEST(Otp, ProgramVerifyReadRoundTrip) {
    OtpRig r;
    r.Up();
    r.ProgramOtpArea();
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(r.OtpPage(s, kRow0), r.Expected(kOtp0)) << "socket " << s;
        EXPECT_EQ(r.OtpPage(s, kRow1), r.Expected(kOtp1)) << "socket " << s;
        // The main array is untouched.
        EXPECT_EQ(r.sim.Chip(s).ProgrammedPages(), 0u);
    }
    ImagePageInfo w = r.OtpWindow();
    EXPECT_EQ(r.e->Verify(w), 0);
    EXPECT_TRUE(r.host.Failures().empty());

    // Read into a window of its own: each sector's words land at its place.
    std::vector<uint8_t> out(OtpDef::kSize0 + OtpDef::kSize1, 0x00);
    ImagePageInfo rw = w;
    rw.beg_data_p = out.data();
    rw.end_data_p = out.data() + out.size() - 1;
    EXPECT_EQ(r.e->Read(rw), 0);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), r.image.begin() + kOtpOffset));
    EXPECT_EQ(r.ProtocolErrors(), 0u);
    EXPECT_FALSE(r.sim.Chip(0).OtpMode());  // the operation's final reset leaves OTP mode
}

TEST(Otp, OneWindowOverMainBlocksAndOtpSectors) {
    OtpRig r;
    r.Up();
    ImagePageInfo w = r.Window(0, kBlocks + 2, false);
    ASSERT_EQ(r.e->Program(w), 0);
    ASSERT_EQ(r.e->Verify(w), 0);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(r.OtpPage(s, kRow1), r.Expected(kOtp1));
        EXPECT_EQ(r.ChipPage(s, 3, 63), std::vector<uint8_t>(r.image.begin() + (3 * 64 + 63) * kPageBytes,
                                                             r.image.begin() + (3 * 64 + 64) * kPageBytes));
    }
    EXPECT_EQ(r.ProtocolErrors(), 0u);
}

TEST(Otp, BlankCheckFailsOnProgrammedArea) {
    OtpRig r;
    r.Up();
    // Main blocks left out: only the OTP area is checked.
    for (uint32_t b = 0; b < kBlocks; ++b) r.host.SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
    EXPECT_EQ(r.e->BlankCheck(), 0);
    r.ProgramOtpArea();
    r.host.ClearRecords();
    r.host.SetFailAnswer([](const host::SocketFailure&) { return 0; });
    (void)ose::DebugConsoleTake();
    EXPECT_EQ(r.e->BlankCheck(), 3);
    // The walk stopped at the first of the two entries: it did not go
    // through the list, so no finished line.
    const std::string dbg = ose::DebugConsoleTake();
    EXPECT_NE(dbg.find("StdNand::BlankCheckOTP()\n"), std::string::npos);
    EXPECT_EQ(dbg.find("BlankCheck OTP pages finished"), std::string::npos);
    ASSERT_EQ(r.host.Failures().size(), 1u);
    const host::SocketFailure& f = r.host.Failures()[0];
    EXPECT_EQ(f.dev_op, AlgorithmTypes::DEV_OP_BLANKCHECK);
    EXPECT_EQ(f.socket_mask, 0x0F);
    // The first word of sector 0 differs from 0xFF (block 0 page 2 column 0).
    EXPECT_EQ(f.address, 0x0002u);
    EXPECT_EQ(f.expected, 0xFFFF);
}

TEST(Otp, ForceOtpBlankCheckChecksUnselectedSectors) {
    for (bool force : {false, true}) {
        OtpRig r;
        if (force) r.host.SetParam("Force OTP Blank Check", 1);
        r.Up();
        r.ProgramOtpArea();
        for (uint32_t b = 0; b < kBlocks + 2; ++b) r.host.SectorEnableSet(SECTOR_OP_PROGRAM, b, 0);
        r.host.SetFailAnswer([](const host::SocketFailure&) { return 0; });
        EXPECT_EQ(r.e->BlankCheck(), force ? 3 : 0) << "force " << force;
        const std::string dbg = ose::DebugConsoleTake();
        EXPECT_EQ(dbg.find("Force OTP Blank Check Enabled \n") != std::string::npos, force);
    }
}

TEST(Otp, VerifyMismatchReportsAddressOfTheWord) {
    OtpRig r;
    r.Up();
    r.ProgramOtpArea();
    // Word 5 of sector 1 (block 2, page 3, column 0) wrong on socket 1.
    std::vector<uint8_t> page = r.OtpPage(1, kRow1);
    page[5] ^= 0x10;
    r.sim.Chip(1).SetOtpPage(kRow1, page.data());
    r.host.SetFailAnswer([](const host::SocketFailure&) { return 0; });
    ImagePageInfo w = r.OtpWindow();
    EXPECT_EQ(r.e->Verify(w), 11);
    ASSERT_EQ(r.host.Failures().size(), 1u);
    const host::SocketFailure& f = r.host.Failures()[0];
    EXPECT_EQ(f.dev_op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(f.socket_mask, 0x02);
    EXPECT_EQ(f.address, 0x2003u + 5);
    EXPECT_EQ(f.expected, r.image[kOtpOffset + OtpDef::kSize0 + 5]);
    // The failing socket is recorded as the other engines record it.
    AlgorithmTypes::DEV_OP_E op;
    uint64_t addr = 0;
    theLM_Phapi.SocketFailStatusGet(1, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(addr, 0x2008u);
}

TEST(Otp, ProgramWorksOnlySelectedSectorsOfTheWindow) {
    OtpRig r;
    r.Up();
    const std::vector<uint8_t> erased(kPageBytes, 0xFF);
    // A window of sector 1 only: sector 0 lies outside it.
    ImagePageInfo w1 = r.OtpWindow(kOtp1, 1);
    ASSERT_EQ(r.e->Program(w1), 0);
    EXPECT_EQ(r.OtpPage(0, kRow0), erased);
    EXPECT_EQ(r.OtpPage(0, kRow1), r.Expected(kOtp1));
    // Sector 0 not selected for programming.
    r.host.SectorEnableSet(SECTOR_OP_PROGRAM, kOtp0, 0);
    ImagePageInfo w = r.OtpWindow();
    ASSERT_EQ(r.e->Program(w), 0);
    EXPECT_EQ(r.OtpPage(0, kRow0), erased);
}

TEST(Otp, LongWaitOnlyBeforeTheFirstEntry) {
    OtpRig r;
    r.Up();
    r.ProgramOtpArea();
    std::vector<uint8_t> out(OtpDef::kSize0 + OtpDef::kSize1);
    struct Case {
        uint32_t first, n;
        unsigned longWaits;
    } cases[] = {{kOtp0, 2, 1}, {kOtp1, 1, 0}};
    for (const Case& c : cases) {
        r.host.ClearRecords();
        ImagePageInfo w = r.OtpWindow(c.first, c.n);
        w.beg_data_p = out.data();
        w.end_data_p = out.data() + out.size() - 1;
        EXPECT_EQ(r.e->Read(w), 0);
        EXPECT_EQ(r.Calls("DelayUS(50000)"), c.longWaits) << "first " << c.first;
        // 5 ms after every access.
        EXPECT_EQ(r.Calls("DelayMS(5)"), c.n);
    }
}

TEST(Otp, EmptyListDoesNothing) {
    OtpRig r;
    r.otpDef.info.sector_count = 0;
    r.Up();
    ImagePageInfo w = r.OtpWindow();
    EXPECT_EQ(r.e->ProgramOTP(w), 0);
    EXPECT_EQ(r.e->VerifyOTP(w), 0);
    EXPECT_EQ(r.e->ReadOTP(w), 0);
    (void)ose::DebugConsoleTake();
    EXPECT_EQ(r.e->BlankCheckOTP(), 0);
    const std::string dbg = ose::DebugConsoleTake();
    EXPECT_NE(dbg.find("StdNand::BlankCheckOTP()\n"), std::string::npos);
    EXPECT_NE(dbg.find("StdNand::BlankCheck()  BlankCheck OTP pages finished\n"), std::string::npos);
    EXPECT_EQ(r.Calls("DelayMS(5)"), 0u);
}

TEST(Otp, StyleAbove7SendsNeitherCommandNorAddress) {
    OtpRig r;
    r.Up();
    r.e->m_AleStyle = 8;
    for (int s = 0; s < 4; ++s) r.sim.Chip(s).ClearErrors();
    ImagePageInfo w = r.OtpWindow(kOtp1, 1);
    EXPECT_EQ(r.e->ProgramOTP(w), 0);
    // The data and the confirm reach the chip without a program chain; no
    // address cycle is sent.
    const sim::NandChip& c = r.sim.Chip(0);
    EXPECT_EQ(c.ErrorCount(sim::ProtocolError::kUnexpectedAddress), 0u);
    EXPECT_EQ(c.ErrorCount(sim::ProtocolError::kUnexpectedDataIn), OtpDef::kSize1);
    EXPECT_EQ(c.ErrorCount(sim::ProtocolError::kUnexpectedCommand), 1u);  // 0x10
    EXPECT_EQ(r.OtpPage(0, kRow1), std::vector<uint8_t>(kPageBytes, 0xFF));
    r.e->m_AleStyle = 3;
}

TEST(Otp, DieResetFailureGivesEachOperationsCode) {
    OtpRig r;
    r.Up();
    ImagePageInfo w = r.OtpWindow();
    for (int s = 0; s < 4; ++s) r.sim.Chip(s).SetNeverReady(true);
    r.host.SetFailAnswer([](const host::SocketFailure&) { return 0; });
    EXPECT_EQ(r.e->ProgramOTP(w), 6);
    EXPECT_EQ(r.e->VerifyOTP(w), 11);
    EXPECT_EQ(r.e->ReadOTP(w), 12);
    EXPECT_EQ(r.e->BlankCheckOTP(), 3);
    for (int s = 0; s < 4; ++s) r.sim.Chip(s).SetNeverReady(false);
}

TEST(Otp, SectorOutsideTheWindowBufferIsRefused) {
    OtpRig r;
    r.Up();
    // The window claims both sectors but its bytes end inside sector 0.
    ImagePageInfo w = r.OtpWindow();
    w.end_data_p = w.beg_data_p + 0x100 - 1;
    const host::ErrorRecord err = Raised(r, [&] { r.e->ProgramOTP(w); });
    EXPECT_EQ(err.code, ALGERR_IMAGE_SIZE);
    EXPECT_EQ(err.file, "core/stdnand_otp.cpp");
    EXPECT_EQ(r.OtpPage(0, kRow0), std::vector<uint8_t>(kPageBytes, 0xFF));
}

}  // namespace
}  // namespace otpzx
