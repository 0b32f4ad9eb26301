// The main-area mark of "QMP with Special BB Mark" found by the kit's scan
// as the engine runs it.
#include <gtest/gtest.h>

#include "qmp_test_support.h"

namespace {

using namespace qmptest;

TEST(QmpSpecialMark, TheScanFindsTheMainAreaMarkPerSocket) {
    // A byte 0x00 at the mark on socket index 2 only, in page 1 of block 7:
    // the block is bad on that socket alone.
    Geometry g = Device2048();
    g.dev_blocks = 64;
    SchemeKit kit(g);
    kit.Host().values["bad block detection"] = 1;
    SetParts(kit.Host(), {{0, 31, 28}, {32, 63, 28}});
    BadBlockMgr& s = kit.Build(219);
    kit.Chips().Program(2, 7, 1, {0x00});
    // A mark byte elsewhere in the main area does not count.
    kit.Chips().Program(1, 9, 0, {0xFF, 0x00});
    EXPECT_EQ(kit.ScanPowerUp(), bbmtest::PowerUpResult::Passed);
    EXPECT_EQ(kit.Info()[7], 0x04);
    EXPECT_EQ(kit.Info()[9], 0x00);
    EXPECT_EQ(Translate(s, 7), (std::vector<uint32_t>{7, 7, 8, 7}));
}

TEST(QmpSpecialMark, WithoutDetectionTheSpareMarkTableServesTheScan) {
    Geometry g = Device2048();
    g.dev_blocks = 64;
    SchemeKit kit(g);
    SetParts(kit.Host(), {{0, 31, 28}, {32, 63, 28}});
    kit.Build(219);
    kit.Chips().Program(2, 7, 1, {0x00});  // main-area mark: not looked at
    kit.Chips().MarkBad(1, 9);             // spare byte 0 of pages 0 and 1
    kit.ScanPowerUp();
    EXPECT_EQ(kit.Info()[7], 0x00);
    EXPECT_EQ(kit.Info()[9], 0x02);
}

}  // namespace
