// What every scheme must keep, over random bad-block patterns: on each live
// socket no two data-carrying logical blocks share a physical block, none
// lands at or beyond the device end, and (for schemes that avoid bad blocks)
// none lands on a block that is bad on that socket.
//
// Each scheme takes part with one row of kSchemeCases: its unique id, whether
// it avoids bad blocks, the job parameters it needs and, when the default
// small device does not suit it, its geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bbm/multipart/multipart_scheme_cases.h"
#include "bbm/partition/qmp_scheme_cases.h"
#include "bbm/partition_bbt/partition_bbt2_support.h"
#include "bbm/partition_bbt/partition_bbt_cases.h"
#include "bbm/pocketmory_params.h"
#include "bbm/scheme_cases.h"
#include "bbm/scheme_kit.h"
#include "bbm/skip_test_util.h"
#include "mtk_image.h"
#include "platform/ose.h"

namespace {

using bbmtest::Geometry;
using bbmtest::PatternGen;
using bbmtest::SchemeKit;

// 32 blocks of pages of 2,048 + 64 bytes (or 4,096 + 224), 4 allowed: the
// table schemes' page layouts, windows to the device end.
Geometry K9Small(uint32_t pages, uint32_t pageWords = 2048, uint32_t spareWords = 64) {
    Geometry g;
    g.dev_blocks = 32;
    g.image_blocks = 32;
    g.pages_per_blk = pages;
    g.blk_bad_max = 4;
    g.page_size = pageWords;
    g.spare_words = spareWords;
    return g;
}

using bbmtest::SchemeCase;

// The GBBM family on 64 blocks of eight 528-byte pages: the RBA is the last
// 16 blocks, the unlocked area starts at block 16 (the locked one at U = 0,
// or at 8 above the XSR boot area); the limit is S - K bad blocks.
const Geometry kGbbm20Geo{64, 64, 8, 13, 512, 16, 8};
const Geometry kGbbm22Geo{64, 64, 8, 10, 512, 16, 8};
const std::vector<std::pair<std::string, uint32_t>> kGbbmAreas = {{"Unlocked area: Start block", 16},
                                                                  {"RBA area: Start block", 48},
                                                                  {"RBA area: Number of blocks", 16},
                                                                  {"UBA area: Start block", 0}};
std::vector<std::pair<std::string, uint32_t>> With(std::vector<std::pair<std::string, uint32_t>> a,
                                                   const std::vector<std::pair<std::string, uint32_t>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A large-page spare area (64 bus words), which some schemes require.
Geometry LargeSpare() {
    Geometry g;
    g.spare_words = 64;
    return g;
}

// The FlashFX layouts: 128 blocks keep an RBA of 128 * 24 / 1024 = 3 blocks
// (the Marvell-ECC one needs 40 + 6 spare bytes per 512); the TI layout
// has two boot images of 4 blocks with 2 padding blocks each and its FS
// region from block 12; the 3.3 layouts reserve "BB: max allowed" 4 blocks.
const Geometry kFfx30Geo{128, 128, 2, 3, 512, 16, 8};
const Geometry kFfxMvGeo{128, 128, 2, 3, 512, 64, 8};
const Geometry kFfxTiGeo{32, 32, 2, 4, 64, 8, 8};
const Geometry kFfx33Geo{64, 64, 4, 4, 64, 8, 8};
const Geometry kFfxBcmGeo{64, 64, 2, 4, 512, 16, 8};
// clang-format off
const std::vector<std::pair<std::string, uint32_t>> kFfxTiParams = {
    {"TI Parition: 1st Image Start Block", 0}, {"TI Partition: 2nd Image Start Block", 6},
    {"TI Partition: FS Image Start Block", 12}, {"TI Partition: 1st Image Code Size (blocks)", 4},
    {"TI Partition: 2nd Image Code Size (blocks)", 4}};
// The MediaTek layouts need pages of at least 512 bytes and FS regions of
// 256 blocks.
Geometry MtkGeometry() {
    Geometry g;
    g.dev_blocks = 300;
    g.image_blocks = 300;
    g.pages_per_blk = 2;
    g.page_size = 512;
    g.spare_words = 16;
    return g;
}
// clang-format on

// FDM: partitions 1 (blocks 0..2) and 2 (3..6, with map pages), the FS
// partition from block 20 (one region, 4 FS blocks); fdm45 adds the window
// sizes and the settings of feature set 1 with spare layout version 2.
std::vector<std::pair<std::string, uint32_t>> MtkFdmParams(bool fdm45) {
    struct P {
        uint32_t start, size, code, flag, extra;
    };
    const P parts[3] = {{0, 3, 1, 0, 0}, {3, 4, 1, 1, 0}, {20, 256, 0, 4, 4}};
    std::vector<std::pair<std::string, uint32_t>> v;
    for (uint32_t i = 0; i < 16; ++i) {
        const P p = i < 3 ? parts[i] : P{0xFFFFFFFFu, 0, 1, 0, 0};
        const std::string n = "MTK Partition " + std::to_string(i + 1);
        v.emplace_back(n + " Start", p.start);
        v.emplace_back(n + " Size", p.size);
        v.emplace_back(n + " CodeFlag", p.code);
        v.emplace_back(n + (fdm45 ? " MRFlag" : " MFlag"), fdm45 && i == 2 ? 0 : p.flag);
        if (fdm45) v.emplace_back(n + " Max blocks", p.extra);
    }
    if (fdm45) {
        v.emplace_back("Version", 2);
        v.emplace_back("Feature set", 1);
    }
    return v;
}

// The FDM FS map (FS blocks 0..3 into the one region) in block 25.
void BuildMtkFdmImage(std::vector<uint8_t>& image, const Geometry& g) {
    mtkimage::PutFsMap(image, mtkimage::Geometry{g.page_size, g.spare_words, g.pages_per_blk}, 25, {0, 1, 2, 3});
}

// The WCT FMD 4 map table (4 FS blocks) at image byte 1,056.
void BuildMtkWctImage(std::vector<uint8_t>& image, const Geometry& g) {
    (void)g;
    mtkimage::PutFmd4MapTable(image, 1056, {0, 1, 2, 3});
}

// "MTK WCT/SE2/CS5 Style V310": 64 blocks of four pages of 2,048 + 64
// bytes; the example IM file (two boot images, three code images over a
// control list of blocks 0..39, one FS region with data entries 44..47 and
// reserve entries 48..55).
Geometry MtkV310Geometry() {
    Geometry g;
    g.dev_blocks = 64;
    g.image_blocks = 64;
    g.pages_per_blk = 4;
    g.blk_bad_max = 8;
    g.page_size = 2048;
    g.spare_words = 64;
    return g;
}

void BuildMtkV310Image(std::vector<uint8_t>& image, const Geometry& g) {
    const mtkimage::Geometry mg{g.page_size, g.spare_words, g.pages_per_blk};
    image = mtkimage::V310Image(mg, g.image_blocks);
}

// WCT, feature set 3 with an FMD 4 FS area from logical block 20 (physical
// 30, one region) after code partitions 0..2.
std::vector<std::pair<std::string, uint32_t>> MtkWctParams() {
    return {{"FMD Version", 0},
            {"Feature set", 3},
            {"Map Table Offset", 1056},
            {"FielSystem Start Block", 20},
            {"FielSystem Start Physical Block", 30},
            {"FileSystem Physical number of Blocks", 256},
            {"Max Partitions", 3},
            {"MTK Partition 0 Start", 0},
            {"MTK Partition 0 Size", 4},
            {"MTK Partition 1 Start", 4},
            {"MTK Partition 1 Size", 4},
            {"MTK Partition 1 Attribute", 1},
            {"MTK Partition 2 Start", 12},
            {"MTK Partition 2 Size", 4}};
}

// The Monahans tables: a reserve of 6 blocks at the top of 32, the table page
// with its spare code.
const std::vector<std::pair<std::string, uint32_t>> kMonahans = {{"MON: Number of Reserved blocks", 6},
                                                                 {"Spare area", 1}};
// The Voicemate2 layouts on this device's 2,048 blocks (pages of 512 + 16
// bytes, two a block): the image leaves blank what its layout can leave
// without a block, the folded blocks and the last blocks of every skip
// region and data-region part (as many as a socket may have bad blocks), so
// that no data need a block the layout cannot give.
const Geometry kVoicemate2Geo{2048, 2048, 2, 40, 512, 16, 8};
constexpr uint32_t kVm2Reserve = 42;
void BlankBlocks(std::vector<uint8_t>& image, const Geometry& g, uint32_t first, uint32_t last) {
    const size_t bb = size_t{g.PageBytes()} * g.pages_per_blk;
    for (uint32_t b = first; b <= last; ++b) std::fill_n(image.begin() + bb * b, bb, 0xFF);
}
// A skip region first .. last keeps data in its first blocks only.
void BlankReserve(std::vector<uint8_t>& image, const Geometry& g, uint32_t first, uint32_t last) {
    const uint32_t size = last - first + 1;
    BlankBlocks(image, g, size > kVm2Reserve ? last + 1 - kVm2Reserve : first, last);
}
void BlankDataRegions(std::vector<uint8_t>& image, const Geometry& g, uint32_t base, uint32_t count) {
    for (uint32_t r = 0; r < count; ++r, base += 398) {
        BlankReserve(image, g, base + 4, base + 67);
        BlankReserve(image, g, base + 68, base + 397);
    }
}
void Voicemate2Image(std::vector<uint8_t>& image, const Geometry& g) {
    const uint32_t n = g.dev_blocks;
    BlankReserve(image, g, 1, 64);
    BlankBlocks(image, g, 82, 192);
    BlankReserve(image, g, 193, 448);
    BlankReserve(image, g, 449, 512);
    BlankReserve(image, g, 513, n - 1525);
    BlankDataRegions(image, g, n - 1524, 3);
    BlankReserve(image, g, n - 330, n - 1);
}
// Four languages.
void Voicemate2LanguageImage(std::vector<uint8_t>& image, const Geometry& g) {
    const uint32_t r = g.dev_blocks - 4 * 398;
    BlankReserve(image, g, 1, 64);
    BlankBlocks(image, g, 88, 128);
    BlankReserve(image, g, 129, 384);
    BlankReserve(image, g, 385, 448);
    BlankReserve(image, g, 449, r - 1);
    BlankDataRegions(image, g, r, 4);
}

// "Samsung PocketMory Filesystem" on 64 blocks of two 2,112-byte pages:
// partitions 1..7 from blocks 1, 4, 6, 10, 20, 24 and 30; the TOC takes one
// block of two, the context block is alone in partition 5. A logical block
// left on a bad block has no physical block.
std::vector<std::pair<std::string, uint32_t>> PocketMoryParams() {
    return bbmtest::PocketMoryParams({{1, 4, 6, 10, 20, 24, 30}, {3, 5, 9, 19, 23, 29, 63}, {2, 1, 2, 6, 0, 0, 20}, 0});
}
// The reserved partition (blocks 24..29) holds no image data: its pages are
// all 0xFF and not programmed, so replacements do not collide with them.
void PocketMoryImage(std::vector<uint8_t>& image, const Geometry& g) {
    const size_t block = size_t{g.pages_per_blk} * g.PageBytes();
    std::fill(image.begin() + 24 * block, image.begin() + 30 * block, 0xFF);
}

// clang-format off
const SchemeCase kSchemeCases[] = {
    {0, false, {}, {}},    // "None" writes through bad blocks
    {1, true, {}, {}},     // "Skip Bad Blocks"
    // "Techsonic Mode4 style" / "Mode5 style": an image that leaves room
    // for the table block on a socket with all its allowed bad blocks.
    {53, true, {}, Geometry{64, 40}},
    {72, true, {}, Geometry{64, 40}},
    // "File System style": the map page holds the reserve's 8 entries.
    {11, true, {}, Geometry{64, 56, 4, 8, 32, 16}},
    {33, true, With(kGbbmAreas, {{"OS: Start block", 0}, {"OS: Number of blocks", 0}}), kGbbm20Geo},
    {28, true, With(kGbbmAreas, {{"OS: Start block", 0}, {"OS: Number of blocks", 0},
                                 {"LPCB location in image file", 1}}), kGbbm20Geo},
    {39, true, {}, {}},    // "Skip PalmOne"
    {51, true, {}, kVoicemate2Geo, {}, Voicemate2Image, false, 0, 100 * 1056},  // "Voicemate2" (three regions)
    // "1000 Logical Block Skip" / "2.0": at most 24 listed bad blocks, the
    // spare blocks of a zone (more in the last zone walk past the device
    // end, which raises error 40 for every socket, failed or not).
    // "Samsung Windows CE style": the table of 33 entries in one 512-byte page;
    // an image that ends one page into the table block.
    {16, true, {}, Geometry{32, 27, 2, 4, 512, 16}},
    {21, true, {}, Geometry{2048, 2048, 1, 24}},
    {54, true, {}, Geometry{2048, 2048, 1, 24}},
    {65, true, {{"Voicemate2 - language cnt", 4}}, kVoicemate2Geo, {}, Voicemate2LanguageImage, false, 0,
     140 * 1056},  // "Voicemate2" (four languages)
    {66, true, mptest::SmpRow(), {}},          // "Skip with Partition style"
    {6, true, {}, {}},     // "Qualcomm MSM6100 style"
    {26, true, qmptest::ThreePartitions(), {}},   // "Qualcomm Multiple Partition style"
    {9, true, mptest::EfsRow(), {}},    // "Qualcomm MSM6100 EFS style"
    {93, true, mptest::PalmRow(), {}},  // "Palm MultiPartition"
    {116, true, qmptest::ThreePartitions(), {}},  // "Generic Multiple Partition"
    {114, true, qmptest::ThreePartitions(), {}},  // "X-Loader Skip"
    {115, true, qmptest::ThreeOffsetPartitions(Geometry(), false, 1), {}},  // "Qualcomm Multiple Partition v2.1"
    {95, true, With(kGbbmAreas, {{"NumOfPartEntry", 1}, {"Partition 1 ID", 1}, {"Partition 1 Attribute", 2},
                                 {"Partition 1 Start", 0}, {"Partition 1 Length", 40}, {"EPIAID", 7},
                                 {"EPIASize", 9}}), kGbbm22Geo, {{"EPIAInf1", "first"}}},
    {112, true, With(kGbbmAreas, {{"NumOfPartEntry", 0}, {"EPIAID", 7}, {"EPIASize", 9}}), kGbbm22Geo},
    {60, true, {{"Bad Block Marker Offset", 3}}, {}},  // "Skip with Specail Bad Block Mark"
    {88, true, {}, LargeSpare(), {}, nullptr, false, 10},  // "Skip_Inventec": blocks 0 to 9 protected
    {94, true, {{"Required good block area: Start block", 10}, {"Required good block area: Number of blocks", 3}},
     LargeSpare()},  // "Skip with Required Good Blocks"
    // The MLC schemes leave pages unprogrammed, which the streaming run
    // cannot: their jobs disable it.
    {98, true, {{"Disable Zorbex", 1}}, {}},   // "Skip Bad Blocks for MLC"
    {107, true, {{"Blocks of Private Area", 40}}, LargeSpare()},  // "Skip Bad Blocks within PrivateArea"
    {108, true, kMonahans, K9Small(2)},    // "Monahans BBM"
    {99, true, MtkFdmParams(false), MtkGeometry(), {}, BuildMtkFdmImage},   // "MTK File Trans format"
    {23, true, {}, {}},    // "Thales Navigation Skip"
    {138, true, {{"Disable Zorbex", 1}}, {}},  // "Skip bad blocks MLC2"
    {176, true, {{"Disable Zorbex", 1}}, {}},  // "Skip bad blocks MLC4"
    {186, true, {{"Disable Zorbex", 1}}, {}},  // "Skip bad blocks MLC5"
    {150, true, {}, {}},   // "Magellan Navigation large blocks"
    {139, true, {{"Disable Zorbex", 1}}, {}},  // "Skip bad blocks MLC3"
    {127, true, {}, Geometry{2048, 16, 64, 40, 2048, 64}},  // "PAN No Map style"
    // "BBM_ReadBack": listed bad blocks are neither read nor written; it fails
    // no socket, so its lists must hold every bad block.
    {140, true, {}, Geometry{64, 64, 4, 64}},
    {120, true, mptest::SmpOmapRow(), {}},     // "Skip with Partition style" (OMAP boot)
    {111, true, PocketMoryParams(), Geometry{64, 64, 2, 4, 2048, 64}, {}, PocketMoryImage},
    {105, true, qmptest::ThreePartitions(), {}},  // "Marvell File System"
    {129, true, qmptest::ThreePartitions(), {}},  // "NFC MPF"
    {56, true, mptest::EfsRow(), {}},   // "Qualcomm MSM6280 EFS style"
    {149, true, mptest::SmpNoOmapRow(), {}},   // "Skip with Partition style" (no OMAP boot)
    {43, true, mptest::EfsRow(), {}},   // "Qualcomm MSM EFS Skip"
    {152, true, {}, K9Small(2)},  // "BBM ICERA": header copies 0..3, boot 4..15, file system from 16
    {136, true, qmptest::ThreePartitions("IMP Partition %u"), {}},  // "Infinion Multiple Partitions style"
    {153, true, qmptest::ThreePartitions(), {}},  // "Multiple Parition Skip for MLC"
    {76, true, {}, kFfx30Geo},
    {141, true, kFfxTiParams, kFfxTiGeo},
    {142, true, {}, kFfxMvGeo},
    {156, true, bbt2test::MixedRow(), bbt2test::Small2112()},  // "Mixed style Multiple Partition" (156)
    {157, true, MtkFdmParams(true), MtkGeometry(), {}, BuildMtkFdmImage},   // "MTK NAND FDM 4.5"
    {77, true, With(kGbbmAreas, {{"Partition 1 ID", 1}, {"Partition 1 Attribute", 2}, {"Partition 1 Start", 0},
                                 {"Partition 1 Length", 40}, {"Partition Table Format start size", 0}}),
     kGbbm22Geo},
    {181, true, {}, {}},   // "Skip with Atmel BBM Largepage"
    {86, true, qmptest::ThreeViewPartitions(), qmptest::XorWindowDevice()},  // "BroadCom XOR Remapping"
    // "Skip in Partitions with Table": only on pages of 4,096 + 128 bytes.
    {183, true, bbt2test::PairRow(), bbt2test::PairGeometry()},
    {190, true, qmptest::ThreePartitions(), {}},  // "Harman Multiple Partition style"
    {172, true, {{"Unlocked area: Start block", 16}, {"RBA area: Start block", 48}, {"RBA area: Number of blocks", 16},
                 {"BootCode SizeBlock", 3}, {"Partition Table Format start size", 0}}, kGbbm22Geo},
    {146, true, {}, {}, {}, nullptr, false, 2},  // "EMP File System for SDKR2A": control blocks 0 and 1
    {209, true, {}, {}},   // "Block 0 Only"
    {84, true, {}, K9Small(2)},  // "Skip with DPS": the last four blocks top-down
    // "Skip_MX31": the boot table in the image; the area and four copies in the work space.
    {134, true, {}, K9Small(8), {}, skiptest::Mx31Image, false, 0, 5 * 0x4200},
    {166, true, {}, K9Small(2)},  // "Skip HCC EFFS"
    // "Motorola NAND": one BBM and one BBT page with codes over 512 bytes.
    {174, true, {}, Geometry{256, 256, 2, 4, 512, 64}},
    // "Skip_MX51": its own page size, the boot structure in the image.
    {177, true, {}, K9Small(4, 4096, 224), {}, skiptest::Mx51Image, false, 0, 5 * 17280},
    // "Skip_iMX51_2Kpage": one partition over the skip area; the tables at the device end.
    {197, true,
     {{"SMP Partition Number", 1}, {"SMP Partition 1 Start", 0}, {"SMP Partition 1 End", 0xFFFFFFFFu},
      {"SMP Partition 1 Length", 28 * 2 * 2048}},
     K9Small(2)},
    {192, true, {}, {}},   // "Skip With Monahans ECC"
    {201, true, kMonahans, K9Small(2)},    // "Monahans with AtmelECC"
    {178, true, MtkWctParams(), MtkGeometry(), {}, BuildMtkWctImage},       // "MTK WCT/SE2/CS5 Style"
    // "WSP NAND Training": a list of 4 entries and a mask of 32 blocks; the
    // list pages from page 4 of the two control blocks.
    {148, true, {{"Bad Block Table Size", 8}, {"Bit Mask Table Size", 4}}, K9Small(8)},
    {225, true, {{"RBA area: Number of blocks", 6}}, K9Small(2)},  // "Boot Rom"
    // "Skip_SG_BBT": the image erased where the layout has no place.
    {227, true, {}, K9Small(2), {}, skiptest::SgImage},
    {169, true, {}, Geometry{2048, 16, 64, 40, 2048, 64}},  // "PAN No Map Config style"
    {230, true, kMonahans, K9Small(2)},    // "Monahans with InternalECC"
    {233, true, kMonahans, K9Small(2)},    // "Monahans with InternalECC V2"
    // "Monahans_FX41_MIX": blocks 0..5 Monahans, the last 5 its reserve, a
    // FlashFX area of 256 blocks with a reserve of 6 between them.
    {236, true, {{"MON: Number of Reserved blocks", 5}}, Geometry{267, 267, 2, 4, 2048, 64, 8}},
    {248, true, kMonahans, K9Small(2)},    // "Monahans with BCH ECC"
    {185, true, MtkWctParams(), MtkGeometry(), {}, BuildMtkWctImage},       // "MTK WCT/SE2/CS5 Style V306"
    {232, true, {}, MtkV310Geometry(), {}, BuildMtkV310Image},              // "MTK WCT/SE2/CS5 Style V310"
    {118, true, {{"Pantech_Skip: Boot and DMSS Size (in blocks)", 10}, {"Pantech_Skip: Data 1 Size (in blocks)", 100},
                 {"Pantech_Skip: Data 2 Size (in blocks)", 500}},
     Geometry{2048, 2048, 8, 40, 32, 4, 8}, {}, nullptr, true},   // "Pantech Bad Block Management"
    // "HYUNDAI": 20 reserve blocks per 1,024, the map page in 512 bytes.
    {218, true, {}, Geometry{1024, 1024, 1, 20, 512, 16, 8}},
    {251, true, {}, {}},   // "Skip BCH24-EC"
    {249, true, bbt2test::Bch4Row(), bbt2test::Small2112()},  // "Multi bad block scheme ..." with the BCH-4 table
    // "Skip with Check image ECC" puts logical block 0 on block 0 even when
    // it is bad: its patterns keep block 0 good.
    {254, true, {}, {}, {}, nullptr, true},
    {237, true, bbt2test::BtssRow(), bbt2test::Small2112()},  // "Skip MPF BTSS"
    {238, true, {}, K9Small(8)},  // "MTK Android Nand Writer 6516": the mark block on the last block
    {240, true, {}, K9Small(2)},  // "BBM ICERA 4bit ECC"
    {242, true, {}, {}},          // "Skip With ReedSolomonECC"
    {247, true, {}, {}},          // "Skip BBT"
    {203, true, mptest::PhoenixRow(), {}},     // "Mixed style Multiple Partition"
    {213, true, mptest::MtdRow(), {}},  // "MTK_MTD_MP"
    {214, true, {}, Geometry{64, 64, 2, 8, 512, 16, 8}},  // "MTK_MTD_MP" (HIFFS): the map sector in 512 bytes
    {215, true, mptest::SmpV21Row(), {}},      // "Skip with Partition V21 style"
    {217, true, qmptest::ThreePartitions(), {}},  // "Qualcomm Multiple Partition style"
    {219, true, qmptest::ThreePartitions(), {}},  // "QMP with Special BB Mark"
    {182, true, qmptest::ThreeOffsetPartitions(Geometry(), true, 0), {}},  // "NComputing L300 0.4"
    // "Lexmark RBA style": the table in page 30 of 512-byte pages.
    {222, true, {{"Lex: Manufactory ID", 0xEC}, {"Lex: Device ID", 0xDA}, {"Lex: Number of Reserved blocks", 6}},
     Geometry{32, 32, 32, 4, 512, 16, 8}},
    {221, true, qmptest::ThreePartitions(), {}},  // "Harman Multiple Partition V2 style"
    {231, true, qmptest::ThreePartitions(), {}},  // "QMP with BRCM ECC"
    {243, true, mptest::MbbsRow(), {}},        // "Multi bad block scheme multi partition style"
    {244, true, bbt2test::SgBbtMpfRow(), bbt2test::Small2112()},  // "Skip_SG_BBT_MPF"
    {257, true, mptest::IeccRow(), {}},        // "MPF IECC"
    {206, true, {{"BB: max allowed", 4}}, kFfx33Geo},
    {208, true, {{"BB: max allowed", 4}}, kFfxBcmGeo},
    {210, true, {}, kFfx30Geo},
    {212, true, {}, kFfx30Geo},
    // The i.MX table schemes on 32 blocks of 2,048 + 64 bytes: two data
    // partitions with reserves of 3 and a last one for the tables.
    {160, true, bbttest::Partitions({{0, 11, 8}, {12, 23, 8}, {24, 31, 4}}), K9Small(2)},  // table pages from 24 on
    {173, true, bbttest::Partitions({{0, 11, 9}, {12, 27, 9}, {28, 31, 4}}), K9Small(2), {},
     bbttest::PlaceholderImage},  // the table with the last partition's data
    {184, true, bbttest::Partitions({{0, 11, 9}, {12, 23, 9}, {24, 29, 4}}), K9Small(2)},  // tables in 30 and 31
    {220, true, bbttest::Partitions({{0, 11, 9}, {12, 23, 9}, {24, 31, 2}}), K9Small(2)},
    {234, true, bbttest::With({{"BBT Enabled", 1}}, bbttest::Partitions({{0, 11, 9}, {12, 23, 9}, {24, 31, 2}})),
     K9Small(2)},
};
// clang-format on

const SchemeCase* CaseFor(uint32_t id) {
    for (const SchemeCase& c : kSchemeCases)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

const SchemeCase* bbmtest::SchemeCaseFor(uint32_t id) { return CaseFor(id); }

namespace {

// Registered schemes that take no part in the invariant test, each with the
// reason why. A registered scheme with neither a kSchemeCases row nor an
// entry here fails SchemeRules.EveryRegisteredSchemeTakesPart.
struct Exemption {
    uint32_t id;
    const char* reason;
};
const std::vector<Exemption> kExempt = {};

TEST(SchemeRules, EveryRegisteredSchemeTakesPart) {
    for (int i = 0; i < BadBlockMgr::RegisteredCount(); ++i) {
        BadBlockMgr::BBQueryFunc q = BadBlockMgr::RegisteredQuery(i);
        void* idSlot = nullptr;
        const char* name = nullptr;
        ASSERT_TRUE(q != nullptr && q(BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID, &idSlot) &&
                    BadBlockMgr::BBSchemeGetName(q, &name))
            << "registry entry " << i;
        const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(idSlot));
        const Exemption* ex = nullptr;
        for (const Exemption& e : kExempt)
            if (e.id == id) ex = &e;
        const bool hasRow = CaseFor(id) != nullptr;
        if (!hasRow && ex == nullptr)
            ADD_FAILURE() << "scheme id " << id << " \"" << name
                          << "\" has no kSchemeCases row and no exemption with a reason";
        if (hasRow && ex != nullptr) ADD_FAILURE() << "scheme id " << id << " has a kSchemeCases row and an exemption";
        if (ex != nullptr && (ex->reason == nullptr || ex->reason[0] == '\0'))
            ADD_FAILURE() << "scheme id " << id << ": exemption without a reason";
    }
    for (const Exemption& e : kExempt) {
        BadBlockMgr::BBQueryFunc q = nullptr;
        EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(e.id), &q)) << "exempt id " << e.id;
    }
}

// A random power-up: each socket gets up to two more bad blocks than the
// scheme allows, anywhere on the device (block 0 included); a random set of
// active sockets (at least one).
struct Pattern {
    std::vector<uint8_t> info;
    uint8_t active;
};

Pattern MakePattern(PatternGen& gen, const Geometry& g, bool block0Good) {
    Pattern p;
    p.info.assign(g.dev_blocks, 0);
    p.active = static_cast<uint8_t>(1 + gen.Below(15));
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t n = gen.Below(g.blk_bad_max + 3);
        for (uint32_t i = 0; i < n; ++i) p.info[gen.Below(g.dev_blocks)] |= static_cast<uint8_t>(1u << s);
    }
    if (block0Good && !p.info.empty()) p.info[0] = 0;
    return p;
}

TEST(SchemeRules, EveryKnownSchemeOverRandomPatterns) {
    const int kTrials = 24;
    int schemesRun = 0;
    for (int i = 0; i < BadBlockMgr::RegisteredCount(); ++i) {
        void* slot = nullptr;
        BadBlockMgr::BBQueryFunc q = BadBlockMgr::RegisteredQuery(i);
        if (q == nullptr || !q(BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID, &slot)) continue;
        const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot));
        const SchemeCase* c = CaseFor(id);
        if (c == nullptr) continue;
        ++schemesRun;
        for (int t = 0; t < kTrials; ++t) {
            SCOPED_TRACE(testing::Message() << "scheme id " << id << ", trial " << t);
            PatternGen gen(id * 1000u + static_cast<uint32_t>(t));
            const Pattern pat = MakePattern(gen, c->geometry, c->block0Good);
            SchemeKit kit(c->geometry, pat.active);
            for (const auto& kv : c->params) kit.Host().values[kv.first] = kv.second;
            for (const auto& kv : c->texts) kit.Host().strings[kv.first] = kv.second;
            if (c->buildImage != nullptr) c->buildImage(kit.Image(), c->geometry);
            if (c->workspaceBytes != 0) kit.Host().SetWorkspaceSize(c->workspaceBytes);
            kit.Build(id);
            kit.PowerUp(pat.info);
            const bbmtest::Layout layout = kit.Program();
            EXPECT_EQ(bbmtest::CheckLayout(layout, kit.Info(), c->geometry.dev_blocks, c->avoidsBadBlocks), "");
            // Some logical block carries data on every live socket.
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                if ((layout.liveSockets & (1u << s)) == 0) continue;
                bool any = false;
                for (const auto& bp : layout.blocks) any = any || bp.carries[s];
                EXPECT_TRUE(any) << "socket " << s << " gets nothing";
            }
            ose::DebugConsoleTake();
        }
    }
    // Every row names a registered scheme.
    for (const SchemeCase& c : kSchemeCases) {
        BadBlockMgr::BBQueryFunc q = nullptr;
        EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &q)) << "id " << c.id;
    }
    EXPECT_EQ(schemesRun, static_cast<int>(sizeof kSchemeCases / sizeof kSchemeCases[0]));
}

TEST(SchemeRules, TheCheckFindsEachViolation) {
    // The checker itself, on hand-made layouts.
    bbmtest::Layout layout;
    layout.liveSockets = 0x1;
    bbmtest::BlockPlacement a, b;
    a.logical = 0;
    a.phys[0] = 3;
    a.carries[0] = true;
    b.logical = 1;
    b.phys[0] = 3;
    b.carries[0] = true;
    layout.blocks = {a, b};
    std::vector<uint8_t> info(8, 0);
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, true), "socket 0, logical 1 -> physical 3: also holds logical 0");
    layout.blocks[1].carries[0] = false;  // no data: no conflict
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, true), "");
    info[3] = 0x1;
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, true), "socket 0, logical 0 -> physical 3: a bad block");
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, false), "");
    layout.blocks[0].phys[0] = 8;
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, false),
              "socket 0, logical 0 -> physical 8: at or beyond the device end");
    layout.blocks[0].phys[0] = BadBlockMgr::kNoBlock;  // no physical block: programmed nowhere
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, false), "");
    layout.blocks[0].phys[0] = 8;
    layout.liveSockets = 0x2;  // a dead socket is not checked
    EXPECT_EQ(bbmtest::CheckLayout(layout, info, 8, false), "");
}

}  // namespace
