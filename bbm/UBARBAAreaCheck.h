// The Initialize-time check of the reservoir schemes: the areas a job gives
// for an unlocked-block area (UBA) from U on and a reserved block area (RBA)
// [R, R + S) must fit the image and the device.
//
//     UBARBAAreaCheck(m_flashapi_p, m_image_blocks, m_dev_blocks, U, R, S, __LINE__, kFile);
//
// The shared rule makes four checks, in this order, each raising
// ALGERR_GENERAL (553) through the host at the caller's line and file (the
// call does not return):
//   1. image blocks > device blocks      "Image blks exceed device blks"
//   2. U >= device blocks                "UBA area exceeds device size."
//   3. R + S > device blocks             "RBA area exceeds device size."
//   4. R <= U <= R + S                   "UBA start block is in RBA area."
// With the GBBM option (the unlocked-area start L given), the rule of the
// GBBM family: 1, 2, 3, then R + S != device blocks "RBA area is not at the
// end of the device", then 4, then L < U "Start of second partition is below
// UBA start" and L >= R "Start of second partition overlaps with RBA area".
// Sums are taken without wrapping. Schemes whose checks differ (other texts,
// other order, a check left out) build their own from the texts below.
#pragma once
#include <cstdint>

#include "platform/FlashProgAPI.h"

namespace uba_rba {
extern const char kImageExceedsDevice[];  // "Image blks exceed device blks"
extern const char kUbaExceedsDevice[];    // "UBA area exceeds device size."
extern const char kRbaExceedsDevice[];    // "RBA area exceeds device size."
extern const char kRbaNotAtEnd[];         // "RBA area is not at the end of the device"
extern const char kUbaInRba[];            // "UBA start block is in RBA area."
extern const char kSecondBelowUba[];      // "Start of second partition is below UBA start"
extern const char kSecondOverlapsRba[];   // "Start of second partition overlaps with RBA area"
}  // namespace uba_rba

// The GBBM additions: the unlocked-area start L (the start of the second
// partition), and the RBA ending at the device end.
struct UbaRbaGbbmOption {
    uint32_t unlockedStart;
};

void UBARBAAreaCheck(FlashProgAPI* api, uint32_t imageBlocks, uint32_t devBlocks, uint32_t ubaStart, uint32_t rbaStart,
                     uint32_t rbaSize, int line, const char* file, const UbaRbaGbbmOption* gbbm = nullptr);
