// What the MTK scheme tests share: job parameters of the FDM and WCT
// layouts, a power-up info from per-socket bad-block lists, one page as a
// socket receives it, and the error a call raises.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bbm/scheme_kit.h"

namespace mtktest {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// One FDM partition (partition numbers from 1). mflag is MFlag for "MTK File
// Trans format" and MRFlag for "MTK NAND FDM 4.5".
struct FdmPart {
    uint32_t start = kNone, size = 0, code = 1, mflag = 0, maxBlocks = 0;
};
// All 64 (or 80) partition parameters: the given partitions, then unused ones.
void SetFdmParts(bbmtest::TestHost& h, const std::vector<FdmPart>& parts, bool fdm45);

// One WCT partition (partition numbers from 0).
struct WctPart {
    uint32_t start = 0, size = 0, attr = 0, maxBlks = 0;
};
void SetWctParts(bbmtest::TestHost& h, const std::vector<WctPart>& parts);

// The power-up info of a device of `blocks` blocks: bad[s] lists socket s's bad blocks.
std::vector<uint8_t> Info(uint32_t blocks, const std::vector<std::vector<uint32_t>>& bad);

// The kit's image (the program window and what ImageBufGet reads) becomes img.
void UseImage(bbmtest::SchemeKit& kit, const std::vector<uint8_t>& img);

// Page `page` of logical block `blk` as socket s receives it (empty when
// not programmed); *mode gets the data mode.
std::vector<uint8_t> PageOf(bbmtest::SchemeKit& kit, uint32_t blk, uint32_t page, int s,
                            BadBlockMgr::DATA_MODE_E* mode = nullptr);
// The image page the window holds for (blk, page).
std::vector<uint8_t> ImagePage(bbmtest::SchemeKit& kit, uint32_t blk, uint32_t page);

// The physical block of a logical block on socket s.
uint32_t Phys(bbmtest::SchemeKit& kit, uint32_t logical, int s);

uint32_t LE32(const std::vector<uint8_t>& v, size_t at);
uint32_t LE16(const std::vector<uint8_t>& v, size_t at);
// The bytes [at, at + n) as hex, "0D 00 00 00".
std::string Hex(const std::vector<uint8_t>& v, size_t at, size_t n);

// Whether the event log holds the line.
bool Logged(bbmtest::SchemeKit& kit, const std::string& line);

// Whether the job's program selection holds block blk.
bool ProgramSelected(bbmtest::SchemeKit& kit, uint32_t blk);

}  // namespace mtktest
