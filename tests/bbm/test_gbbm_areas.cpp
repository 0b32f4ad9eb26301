// The GBBM family's areas: control and replacement blocks, the translation,
// the Initialize checks and their refusals, XSR's boot area, the partition
// lists of the PIA and XSR layouts and the AMAX rebuild.
#include <gtest/gtest.h>

#include <map>

#include "bbm/UBARBAAreaCheck.h"
#include "bbm/gbbm/GbbmPia.h"
#include "gbbm_support.h"
#include "platform/ose.h"

namespace {

using namespace gbbmtest;
using testsupport::Raised;

// A 2,048-block device of one-page blocks: the examples' block numbers
// without the examples' image size.
Geometry BigDevice(uint32_t imageBlocks = 2048) { return Geometry{2048, imageBlocks, 1, 40, 512, 16, 8}; }

// ---------------------------------------------------------------- allocation

TEST(GbbmAllocation, ControlBlocksReplacementsAndTranslation) {
    struct Case {
        const char* what;
        uint32_t id;
        Areas a;
        std::vector<std::pair<uint32_t, uint8_t>> bad;  // all on socket 1
        uint32_t badMax, dataBlocks;
        std::vector<uint32_t> ctrl1, ctrl0;     // control blocks of socket 1 and of socket 0
        std::map<uint32_t, uint32_t> reps1;     // bad block -> replacement on socket 1
        std::map<uint32_t, uint32_t> tr1, tr0;  // logical -> physical
    };
    // clang-format off
    const Case cases[] = {
        {"no bad blocks", kGbbm2, {0, 100, 2000, 48}, {}, 45, 2000,
         {2000, 2001, 2047}, {2000, 2001, 2047}, {},
         {{0, 0}, {1999, 1999}, {2000, 2000}, {2001, 2001}, {2002, 2047}}, {{2002, 2047}}},
        {"a locked and an unlocked bad block", kGbbm2, {0, 100, 2000, 48}, {{50, 2}, {150, 2}}, 45, 2000,
         {2000, 2001, 2047}, {2000, 2001, 2047}, {{50, 2046}, {150, 2002}},
         {{50, 2046}, {150, 2002}, {51, 51}}, {{50, 50}, {150, 150}}},
        {"a bad block inside the RBA", kGbbm2, {0, 100, 2000, 48}, {{2001, 2}}, 45, 2000,
         {2000, 2002, 2047}, {2000, 2001, 2047}, {{2001, 2001}}, {{2001, 2002}}, {{2001, 2001}}},
        {"bad blocks at R and at D - 1", kGbbm2, {0, 100, 2000, 48}, {{2000, 2}, {2047, 2}}, 45, 2000,
         {2001, 2002, 2046}, {2000, 2001, 2047}, {{2000, 2000}, {2047, 2047}}, {{2002, 2046}}, {{2002, 2047}}},
        {"the worst case the limit allows", kGbbm2, {0, 100, 2040, 8},
         {{50, 2}, {60, 2}, {200, 2}, {201, 2}, {202, 2}}, 5, 2040,
         {2040, 2041, 2047}, {2040, 2041, 2047}, {{50, 2046}, {60, 2045}, {200, 2042}, {201, 2043}, {202, 2044}},
         {{50, 2046}, {60, 2045}, {200, 2042}, {201, 2043}, {202, 2044}}, {{202, 202}}},
        {"five bad blocks inside that RBA", kGbbm2, {0, 100, 2040, 8}, BadRun(2040, 5, 2), 5, 2040,
         {2045, 2046, 2047}, {2040, 2041, 2047},
         {{2040, 2040}, {2041, 2041}, {2042, 2042}, {2043, 2043}, {2044, 2044}}, {{2040, 2045}}, {{2040, 2040}}},
        {"UBA start 10, a bad block below it", kGbbm2, {10, 100, 2000, 48}, {{5, 2}, {10, 2}}, 45, 1990,
         {2000, 2001, 2047}, {2000, 2001, 2047}, {{5, 2046}, {10, 2045}},
         {{0, 2045}, {1, 11}, {1989, 1999}, {1990, 2000}}, {{0, 10}, {1989, 1999}}},
        {"version 2.2", kSmd, {0, 100, 2000, 48}, {}, 42, 2000,
         {2000, 2001, 2002, 2003, 2047, 2046}, {2000, 2001, 2002, 2003, 2047, 2046}, {},
         {{2000, 2000}, {2003, 2003}, {2004, 2047}, {2005, 2046}}, {{2005, 2046}}},
        {"version 2.2 with bad blocks at R, at D - 1 and in both areas", kSmd, {0, 100, 2000, 48},
         {{50, 2}, {150, 2}, {2000, 2}, {2047, 2}}, 42, 2000,
         {2001, 2002, 2003, 2004, 2046, 2045}, {2000, 2001, 2002, 2003, 2047, 2046},
         {{50, 2044}, {150, 2005}, {2000, 2000}, {2047, 2047}}, {{50, 2044}, {150, 2005}, {2000, 2001}},
         {{50, 50}, {2000, 2000}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(BigDevice());
        SetJob(kit, c.id, c.a);
        kit.Build(c.id);
        GbbmCore& s = Core(kit);
        EXPECT_EQ(s.m_blk_bad_max, c.badMax);
        EXPECT_EQ(s.DataBlocks(), c.dataBlocks);
        EXPECT_EQ(s.NumBlocksProgGet(), c.dataBlocks + c.ctrl0.size());
        ASSERT_EQ(kit.PowerUp(Bad(2048, c.bad)), bbmtest::PowerUpResult::Passed);
        for (size_t k = 0; k < c.ctrl0.size(); ++k) {
            EXPECT_EQ(s.ControlBlock(1, static_cast<int>(k)), c.ctrl1[k]) << "control block " << k;
            EXPECT_EQ(s.ControlBlock(0, static_cast<int>(k)), c.ctrl0[k]) << "control block " << k;
        }
        for (uint32_t i = 0; i < s.m_bad_blk_count[1]; ++i) {
            const BadBlockMgr::BadBlkTable& e = s.m_bad_blk_list[1][i];
            ASSERT_EQ(c.reps1.count(e.bad_blk_num), 1u) << e.bad_blk_num;
            EXPECT_EQ(e.rep_blk_num, c.reps1.at(e.bad_blk_num)) << "replacement of " << e.bad_blk_num;
        }
        for (const auto& t : c.tr1) {
            uint32_t phys[4];
            s.BlockNumTranslate(t.first, phys);
            EXPECT_EQ(phys[1], t.second) << "logical " << t.first << " on socket 1";
            const auto other = c.tr0.find(t.first);
            if (other != c.tr0.end()) {
                EXPECT_EQ(phys[0], other->second) << "logical " << t.first << " on socket 0";
                EXPECT_EQ(phys[2], other->second);
                EXPECT_EQ(phys[3], other->second);
            }
        }
        // Beyond the control blocks.
        uint32_t phys[4];
        EXPECT_EQ(Raised([&] { s.BlockNumTranslate(s.NumBlocksProgGet(), phys); }).Code(), ALGERR_BLOCK_RANGE);
        EXPECT_EQ(Raised([&] { s.BlockNumTranslate(s.NumBlocksProgGet() + 1, phys); }).Code(), ALGERR_BLOCK_RANGE);
    }
}

TEST(GbbmAllocation, SelectionOfTheControlBlocks) {
    // Version 2.0: logical N .. N + 2 for program and erase; version 2.2: the
    // control blocks' logical numbers for program, R .. R + 5 for erase. With
    // a UBA start of 4 the two differ by 4.
    using Call = bbmtest::TestHost::SectorCall;
    const uint32_t N = 64 - 16 - 4;
    {
        SchemeKit kit(Geometry{64, 64, 1, 13, 512, 16, 8});
        SetJob(kit, kGbbm2, {4, 16, 48, 16});
        kit.Build(kGbbm2);
        std::vector<Call> want;
        for (uint32_t b = N; b < N + 3; ++b) {
            want.push_back({false, SECTOR_OP_PROGRAM, b, 1});
            want.push_back({false, SECTOR_OP_ERASE, b, 1});
        }
        want.push_back({true, 0, 0, 0});
        EXPECT_EQ(kit.Host().sectorLog, want);
    }
    for (uint32_t id : {kSmd, kAmax, kPia}) {
        SchemeKit kit(Geometry{64, 64, 1, 10, 512, 16, 8});
        SetJob(kit, id, {4, 16, 48, 16});
        kit.Build(id);
        std::vector<Call> want;
        for (uint32_t k = 0; k < 6; ++k) {
            want.push_back({false, SECTOR_OP_PROGRAM, N + k, 1});
            want.push_back({false, SECTOR_OP_ERASE, 48 + k, 1});
        }
        want.push_back({true, 0, 0, 0});
        EXPECT_EQ(kit.Host().sectorLog, want) << "id " << id;
    }
    {
        // The read range of GBBM2_UPCB holds its control blocks: nothing to select.
        SchemeKit kit(Geometry{64, 64, 1, 13, 512, 16, 8});
        SetJob(kit, kGbbm2Upcb, {4, 16, 48, 16});
        kit.Build(kGbbm2Upcb);
        const std::vector<Call> want = {Call{true, 0, 0, 0}};
        EXPECT_EQ(kit.Host().sectorLog, want);
    }
}

// ---------------------------------------------------------------- Initialize checks

TEST(GbbmInitialize, AreaChecksInOrderWithNothingSelected) {
    struct Case {
        uint32_t id;
        uint32_t image;
        Areas a;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {kGbbm2, 70, {0, 16, 48, 16}, 553, "Image blks exceed device blks"},
        {kGbbm2, 64, {64, 70, 48, 16}, 553, "UBA area exceeds device size."},
        {kGbbm2, 64, {0, 16, 50, 16}, 553, "RBA area exceeds device size."},
        {kGbbm2, 64, {0, 16, 47, 16}, 553, "RBA area is not at the end of the device"},
        {kGbbm2, 64, {48, 50, 48, 16}, 553, "UBA start block is in RBA area."},
        {kGbbm2, 64, {20, 16, 48, 16}, 553, "Start of second partition is below UBA start"},
        {kGbbm2, 64, {0, 48, 48, 16}, 553, "Start of second partition overlaps with RBA area"},
        {kSmd, 64, {0, 48, 48, 16}, 553, "Start of second partition overlaps with RBA area"},
        {kPia, 64, {0, 16, 47, 16}, 553, "RBA area is not at the end of the device"},
        // Refused before the bad-block lists are sized; an image too short
        // for the areas after the area checks, before the data blocks.
        {kGbbm2, 64, {0, 16, 62, 2}, 553, "RBA area too small: 2 blocks, the control blocks need 3"},
        {kSmd, 64, {0, 16, 59, 5}, 553, "RBA area too small: 5 blocks, the control blocks need 6"},
        {kPia, 64, {0, 16, 59, 5}, 553, "RBA area too small: 5 blocks, the control blocks need 6"},
        {kGbbm2, 20, {8, 16, 48, 16}, 553, "Image blks fewer than UBA start plus RBA blocks"},
        {kSmd, 20, {8, 16, 48, 16}, 553, "Image blks fewer than UBA start plus RBA blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << ": " << c.text);
        SchemeKit kit(Geometry{64, c.image, 1, 8, 512, 16, 8});
        SetJob(kit, c.id, c.a);
        const FlashProgError e = Raised([&] { kit.Build(c.id); });
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_TRUE(kit.Host().sectorLog.empty());
        if (std::string(c.text).find("too small") != std::string::npos) {
            EXPECT_EQ(kit.Scheme()->m_bad_blk_list[0], nullptr) << "lists sized before the refusal";
        }
    }
}

TEST(UbaRbaAreaCheck, TheSharedRuleAndTheGbbmAdditions) {
    // (image, device, U, R, S, L or -1 for the shared rule) -> text ("" passes).
    struct Case {
        uint32_t image, dev, U, R, S;
        int64_t L;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {101, 100, 0, 90, 10, -1, "Image blks exceed device blks"},
        {100, 100, 100, 90, 10, -1, "UBA area exceeds device size."},
        {100, 100, 0, 91, 10, -1, "RBA area exceeds device size."},
        {100, 100, 0, 0xFFFFFFF0u, 0x20, -1, "RBA area exceeds device size."},  // no wrap of R + S
        {100, 100, 0, 80, 10, -1, ""},                                          // the shared rule allows it
        {100, 100, 0, 80, 10, 50, "RBA area is not at the end of the device"},
        {100, 100, 90, 90, 10, -1, "UBA start block is in RBA area."},
        {100, 100, 85, 80, 10, -1, "UBA start block is in RBA area."},
        {100, 100, 91, 80, 10, -1, ""},  // above R + S
        {100, 100, 20, 0, 10, -1, ""},  // the UBA above the RBA
        {100, 100, 20, 0, 10, 30, "RBA area is not at the end of the device"},
        {100, 100, 20, 90, 10, 19, "Start of second partition is below UBA start"},
        {100, 100, 20, 90, 10, 90, "Start of second partition overlaps with RBA area"},
        {100, 100, 20, 90, 10, 20, ""},
        {100, 100, 20, 90, 10, 89, ""},
    };
    // clang-format on
    bbmtest::TestHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U " << c.U << " R " << c.R << " S " << c.S << " L " << c.L);
        const UbaRbaGbbmOption gbbm{static_cast<uint32_t>(c.L)};
        const FlashProgError e = Raised([&] {
            UBARBAAreaCheck(&host, c.image, c.dev, c.U, c.R, c.S, 77, "caller.cpp", c.L < 0 ? nullptr : &gbbm);
        });
        EXPECT_EQ(e.Text(), c.text);
        if (*c.text != '\0') {
            EXPECT_EQ(e.Code(), ALGERR_GENERAL);
            EXPECT_EQ(e.Line(), 77);
            EXPECT_EQ(e.File(), "caller.cpp");
        }
    }
}

TEST(GbbmInitialize, MissingParameters) {
    struct Case {
        uint32_t id;
        const char* absent;
    };
    // clang-format off
    const Case cases[] = {
        {kGbbm2, "OS: Number of blocks"},   {kGbbm2Upcb, "LPCB location in image file"},
        {kSmd, "EPIASize"},                 {kSmd, "UBA area: Start block"},
        {kPia, "Unlocked area: Start block"}, {kXsr, "BootCode SizeBlock"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SchemeKit kit(Geometry{64, 64, 1, 8, 512, 16, 8});
        SetJob(kit, c.id, {0, 16, 48, 16});
        kit.Host().values.erase(c.absent);
        const FlashProgError e = Raised([&] { kit.Build(c.id); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), std::string("Missing parameter: ") + c.absent);
    }
    // "Partition Table Format start size" is asked for at every power-up.
    SchemeKit kit(Geometry{64, 64, 1, 10, 512, 16, 8});
    SetJob(kit, kPia, {0, 16, 48, 16});
    kit.Host().values.erase("Partition Table Format start size");
    kit.Build(kPia);
    EXPECT_EQ(Raised([&] { kit.PowerUp(Bad(64, {})); }).Text(), "Missing parameter: Partition Table Format start size");
}

TEST(GbbmInitialize, PartitionEntriesAndWorkSpaceOfVersion22) {
    for (uint32_t id : {kSmd, kAmax}) {
        SCOPED_TRACE(id);
        {
            SchemeKit kit(Geometry{64, 64, 1, 10, 512, 16, 8});
            SetJob(kit, id, {0, 16, 48, 16});
            kit.Host().values["NumOfPartEntry"] = 32;
            const FlashProgError e = Raised([&] { kit.Build(id); });
            EXPECT_EQ(e.Code(), ALGERR_GENERAL);
            EXPECT_EQ(e.Text(), "NumOfPartEntry above 31 partition entries");
        }
        {
            // "NumOfPartEntry" 2: the eight parameters of entries 1 and 2 are
            // mandatory, entry 3 is not asked for.
            SchemeKit kit(Geometry{64, 64, 1, 10, 512, 16, 8});
            SetJob(kit, id, {0, 16, 48, 16});
            kit.Host().values["NumOfPartEntry"] = 2;
            for (const char* f : {"ID", "Attribute", "Start", "Length"})
                for (int p = 1; p <= 2; ++p) kit.Host().values["Partition " + std::to_string(p) + " " + f] = p;
            kit.Build(id);
            kit.Host().values.erase("Partition 2 Length");
            EXPECT_EQ(Raised([&] { kit.Build(id); }).Text(), "Missing parameter: Partition 2 Length");
        }
        {
            // 28 pages of 528 bytes: 14,784 bytes.
            SchemeKit kit(Geometry{64, 64, 1, 10, 512, 16, 8});
            SetJob(kit, id, {0, 16, 48, 16});
            kit.Host().SetWorkspaceSize(28 * 528 - 1);
            const FlashProgError e = Raised([&] { kit.Build(id); });
            EXPECT_EQ(e.Code(), ALGERR_WORKSPACE);
            EXPECT_EQ(e.Text(), "Work Space not large enough, check Database !!!");
            kit.Host().SetWorkspaceSize(28 * 528);
            kit.Build(id);
        }
    }
}

// ---------------------------------------------------------------- XSR

Geometry XsrDevice(uint32_t image = 64) { return Geometry{64, image, 1, 10, 512, 16, 8}; }

TEST(XsrInitialize, ChecksInOrderWithNothingSelected) {
    struct Case {
        uint32_t image, L, R, S, B;
        const char* text;
    };
    const Case cases[] = {
        {70, 16, 48, 16, 2, "Image blks exceed device blks"},
        {64, 16, 50, 16, 2, "RBA area exceeds device size."},
        {64, 7, 48, 16, 2, "Start of second partition is below UBA start"},
        {64, 48, 48, 16, 2, "Start of second partition overlaps with RBA area"},
        {64, 16, 48, 16, 8, "bootloader block size overlaps with XSR area"},
        // Served control blocks and translated ones must be the same blocks.
        {64, 16, 40, 16, 2, "RBA area is not at the end of the device"},
        {60, 16, 48, 16, 2, "Image blks smaller than device blks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeKit kit(XsrDevice(c.image));
        SetJob(kit, kXsr, {0, c.L, c.R, c.S});
        kit.Host().values["BootCode SizeBlock"] = c.B;
        const FlashProgError e = Raised([&] { kit.Build(kXsr); });
        EXPECT_EQ(e.Code(), ALGERR_GENERAL);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_TRUE(kit.Host().sectorLog.empty());
    }
    // L = 8 and B = 7 are accepted; N = R.
    SchemeKit kit(XsrDevice());
    SetJob(kit, kXsr, {0, 8, 48, 16});
    kit.Host().values["BootCode SizeBlock"] = 7;
    kit.Build(kXsr);
    EXPECT_EQ(Core(kit).DataBlocks(), 48u);
    EXPECT_EQ(kit.Host().evtlog[kit.Host().evtlog.size() - 2],
              "m_usRBAStartNo=48, m_usRBABlkAmount=16 m_dwBootLoaderBlks = 7");
    EXPECT_EQ(kit.Host().evtlog.back(), "m_UnlockedAreaStartBlk=8");
}

TEST(XsrBootArea, SkipWalkSelectionAndTooManyBadBlocks) {
    {
        // B = 2, block 1 bad on socket 1: boot blocks 0 and 1 on 0 and 2 there.
        SchemeKit kit(XsrDevice());
        SetJob(kit, kXsr, {0, 16, 48, 16});
        kit.Build(kXsr);
        for (uint32_t b = 0; b < 64; ++b) {
            const bool off = (b >= 2 && b < 8) || b >= 54;
            EXPECT_EQ(kit.Host().SectorEnableGet(SECTOR_OP_PROGRAM, b), off ? 0 : 1) << "block " << b;
        }
        ASSERT_EQ(kit.PowerUp(Bad(64, {{1, 2}, {5, 4}, {12, 4}})), bbmtest::PowerUpResult::Passed);
        uint32_t phys[4];
        kit.Scheme()->BlockNumTranslate(0, phys);
        EXPECT_EQ(phys[1], 0u);
        kit.Scheme()->BlockNumTranslate(1, phys);
        EXPECT_EQ(phys[1], 2u);
        EXPECT_EQ(phys[0], 1u);
        // A bad block of the boot area is in neither map and has no replacement.
        GbbmCore& s = Core(kit);
        EXPECT_EQ(s.m_bad_blk_list[2][0].bad_blk_num, 5u);
        EXPECT_EQ(s.m_bad_blk_list[2][0].rep_blk_num, 0u);
        EXPECT_EQ(s.m_bad_blk_list[2][1].rep_blk_num, 61u);  // 12 (locked) below LPCB#1 63 and LPCB#2 62
        EXPECT_EQ(Bytes(s.KindBuffer(gbbm::kLbmp, 2), 12),
                  Cat(Bytes({0xFE, 0xFC, 0x01, 0x00}), Cat(Entry(12, 61, 48), Filled(4, 0xFF))));
        kit.Scheme()->BlockNumTranslate(12, phys);
        EXPECT_EQ(phys[2], 61u);
        EXPECT_EQ(phys[0], 12u);
    }
    {
        // B = 7, two bad blocks among 1 .. 7 on socket 2: 2 > 8 - 7.
        SchemeKit kit(XsrDevice());
        SetJob(kit, kXsr, {0, 16, 48, 16});
        kit.Host().values["BootCode SizeBlock"] = 7;
        kit.Build(kXsr);
        kit.PowerUp(Bad(64, {{3, 4}, {6, 4}, {4, 1}}));
        EXPECT_NE(Log(kit.Host())
                      .find("There are too many bad blocks in BootLoader Area on the device need:2 blocks "
                            "of padding on DUT2 \n"),
                  std::string::npos)
            << Log(kit.Host());
        const bbmtest::TestHost::FailReport want{AlgorithmTypes::DEV_OP_READ, 0x4, 0, 1};
        ASSERT_EQ(kit.Host().failReports.size(), 1u);
        EXPECT_EQ(kit.Host().failReports[0], want);
        // A stop answer ends the power-up.
        kit.Host().failAnswer = 0;
        EXPECT_EQ(kit.PowerUp(Bad(64, {{3, 4}, {6, 4}})), bbmtest::PowerUpResult::BadBlocksReadFailed);
    }
}

// ---------------------------------------------------------------- partition lists

TEST(PartitionList, CountLinesAndEntries) {
    struct Part {
        uint32_t id, attr, start, length;
    };
    struct Case {
        const char* what;
        uint32_t scheme;
        std::vector<Part> parts;
        uint32_t format;
        std::vector<std::string> lines;  // event-log text before the area lines
        std::vector<Part> entries;       // the partition page's entries
    };
    std::vector<Part> all31;
    for (uint32_t i = 0; i < 31; ++i) all31.push_back({i + 1, 0x10 + i, i == 0 ? 0 : 100 * i, 50});
    // clang-format off
    const Case cases[] = {
        {"none", kPia, {}, 0,
         {"Partition info number is 0 \n",
          "Last partition info = 0, ID =    0, Attribute =    0, Start =    0, m_Length =    0, \n"},
         {}},
        {"one", kPia, {{1, 2, 0, 100}}, 0,
         {"Partition info number is 1 \n",
          "Last partition info = 1, ID =    1, Attribute =    2, Start =    0, m_Length =   64, \n"},
         {{1, 2, 0, 100}}},
        {"three", kPia, {{1, 2, 0, 100}, {3, 4, 100, 300}, {5, 6, 400, 0x1234}}, 0,
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID =    5, Attribute =    6, Start =  190, m_Length = 1234, \n"},
         {{1, 2, 0, 100}, {3, 4, 100, 300}, {5, 6, 400, 0x1234}}},
        {"a zero-length partition in the middle", kPia, {{1, 2, 0, 100}, {3, 4, 200, 0}, {5, 6, 400, 10}}, 0,
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID =    5, Attribute =    6, Start =  190, m_Length =    A, \n"},
         {{1, 2, 0, 100}, {5, 6, 400, 10}}},
        {"all 31", kPia, all31, 0, {}, all31},
        {"XSR: every partition read", kXsr, {{1, 2, 0, 100}, {3, 4, 200, 0}}, 0,
         {"Partition info number is 2 \n",
          "Last partition info = 2, ID =    3, Attribute =    4, Start =   C8, m_Length =    0, \n"},
         {{1, 2, 0, 100}, {3, 4, 200, 0}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeKit kit(XsrDevice());
        SetJob(kit, c.scheme, {0, 16, 48, 16});
        for (size_t i = 0; i < c.parts.size(); ++i) {
            const std::string p = "Partition " + std::to_string(i + 1) + " ";
            kit.Host().values[p + "ID"] = c.parts[i].id;
            kit.Host().values[p + "Attribute"] = c.parts[i].attr;
            kit.Host().values[p + "Start"] = c.parts[i].start;
            kit.Host().values[p + "Length"] = c.parts[i].length;
        }
        // A partition given in part ends the list as well.
        kit.Host().values["Partition " + std::to_string(c.parts.size() + 1) + " ID"] = 99;
        kit.Build(c.scheme);
        std::string want;
        for (const std::string& l : c.lines) want += l;
        std::string got;
        for (const std::string& l : kit.Host().evtlog) {
            if (l.rfind("m_usRBAStartNo", 0) == 0) break;
            if (l.rfind("Bad blocking scheme = ", 0) != 0) got += l;
        }
        EXPECT_EQ(got, want);
        for (const std::string& l : kit.Host().evtlogOverlong) ADD_FAILURE() << "line over 85 characters: " << l;
        kit.PowerUp(Bad(64, {}));
        const uint8_t* page = Core(kit).KindBuffer(gbbm::kPart, 0);
        std::vector<uint8_t> expect = Cat(Text("XSRPARTI"), Bytes({0x00, c.scheme == kXsr ? 0x00 : 0x10, 0x01, 0x00}));
        expect = Cat(expect, Bytes({static_cast<int>(c.entries.size()), 0, 0, 0}));
        for (const Part& p : c.entries)
            for (uint32_t w : {p.id, p.attr, p.start, p.length})
                expect = Cat(expect, Bytes({static_cast<int>(w & 0xFF), static_cast<int>((w >> 8) & 0xFF),
                                            static_cast<int>((w >> 16) & 0xFF), static_cast<int>(w >> 24)}));
        if (expect.size() < 512) expect = Cat(expect, Filled(512 - expect.size(), 0xFF));
        EXPECT_EQ(Bytes(page, 512), expect);
    }
}

TEST(PartitionList, ByteCountsBecomeBlocks) {
    // 64 pages of 2,048 bytes: 131,072 bytes a block.
    for (uint32_t scheme : {kPia, kXsr}) {
        SchemeKit kit(Geometry{16, 16, 64, 4, 2048, 64, 8});
        SetJob(kit, scheme, {0, 8, 9, 7});
        kit.Host().values["Partition Table Format start size"] = 1;
        const uint32_t start[2] = {0, 262144}, length[2] = {262143, 131071};
        for (int i = 0; i < 2; ++i) {
            const std::string p = "Partition " + std::to_string(i + 1) + " ";
            kit.Host().values[p + "ID"] = 1;
            kit.Host().values[p + "Attribute"] = 0;
            kit.Host().values[p + "Start"] = start[i];
            kit.Host().values[p + "Length"] = length[i];
        }
        kit.Build(scheme);
        kit.PowerUp(Bad(16, {}));
        const uint8_t* page = Core(kit).KindBuffer(gbbm::kPart, 0);
        EXPECT_EQ(Bytes(page + 12, 36), Bytes({2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                               0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}))
            << "scheme " << scheme;
    }
}

// ---------------------------------------------------------------- AMAX rebuild

// The rebuild's trace: one line per socket each time the blocks are chosen.
int Rebuilds(const std::string& console) {
    int n = 0;
    for (size_t at = console.find(" m_first_UPCB_blk[0]"); at != std::string::npos;
         at = console.find(" m_first_UPCB_blk[0]", at + 1))
        ++n;
    return n;
}

TEST(AmaxRebuild, OnlyAtLogicalBlockZeroPageZero) {
    struct Case {
        uint32_t id, blk, page;
        int rebuilds;
    };
    const Case cases[] = {{kAmax, 0, 0, 1}, {kAmax, 0, 1, 0}, {kAmax, 1, 0, 0}, {kSmd, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << ": " << c.blk << ", " << c.page);
        SchemeKit kit(Geometry{64, 64, 2, 10, 512, 16, 8});
        SetJob(kit, c.id, {0, 16, 48, 16});
        kit.Build(c.id);
        kit.PowerUp(Bad(64, {{20, 1}}));
        ose::DebugConsoleTake();
        ImagePageInfo ipi = WholeImage(kit);
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4];
        kit.Scheme()->PageDataGet(c.blk, c.page, mode, data, ipi);
        EXPECT_EQ(Rebuilds(ose::DebugConsoleTake()), c.rebuilds);
    }
}

TEST(AmaxRebuild, FailedSocketsAreNotReportedAgainAndAStopEndsThePass) {
    // 512-word pages: one map sector, 127 entries.
    SchemeKit kit(Geometry{256, 256, 2, 150, 512, 16, 8});
    SetJob(kit, kAmax, {0, 50, 100, 156});
    kit.Build(kAmax);
    std::vector<std::pair<uint32_t, uint8_t>> bad = BadRun(1, 128, 0x2);  // socket 1: 128 bad blocks
    for (const auto& b : BadRun(1, 127, 0x4)) bad.push_back(b);           // socket 2: 127
    kit.PowerUp(Bad(256, bad));
    ASSERT_EQ(kit.Host().failReports.size(), 1u);
    EXPECT_EQ(kit.Host().failReports[0].mask, 0x2);
    EXPECT_NE(Log(kit.Host()).find("Map table is too small for 128 blocks on DUT2 \n"), std::string::npos);
    ImagePageInfo ipi = WholeImage(kit);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4];
    kit.Scheme()->PageDataGet(0, 0, mode, data, ipi);
    EXPECT_EQ(kit.Host().failReports.size(), 1u);
    // A socket that newly fails in the rebuild is reported; a stop answer
    // ends the pass as it ends a power-up.
    GbbmCore& s = Core(kit);
    s.m_bad_blk_list[2][127].bad_blk_num = 200;
    s.m_bad_blk_count[2] = 128;
    kit.Host().failAnswer = 0;
    const FlashProgError e = Raised([&] { kit.Scheme()->PageDataGet(0, 0, mode, data, ipi); });
    EXPECT_EQ(e.Code(), ALGERR_GENERAL);
    EXPECT_EQ(e.Text(), "unexpected number or position of bad blocks see eventlog");
    EXPECT_EQ(kit.Host().failReports.size(), 2u);
}

}  // namespace
