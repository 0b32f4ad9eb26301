// The reservoir schemes' area check at Initialize.
#include "bbm/UBARBAAreaCheck.h"

#include "core/AlgorithmTypes.h"

namespace uba_rba {
const char kImageExceedsDevice[] = "Image blks exceed device blks";
const char kUbaExceedsDevice[] = "UBA area exceeds device size.";
const char kRbaExceedsDevice[] = "RBA area exceeds device size.";
const char kRbaNotAtEnd[] = "RBA area is not at the end of the device";
const char kUbaInRba[] = "UBA start block is in RBA area.";
const char kSecondBelowUba[] = "Start of second partition is below UBA start";
const char kSecondOverlapsRba[] = "Start of second partition overlaps with RBA area";
}  // namespace uba_rba

void UBARBAAreaCheck(FlashProgAPI* api, uint32_t imageBlocks, uint32_t devBlocks, uint32_t ubaStart, uint32_t rbaStart,
                     uint32_t rbaSize, int line, const char* file, const UbaRbaGbbmOption* gbbm) {
    using namespace uba_rba;
    const uint64_t rbaEnd = static_cast<uint64_t>(rbaStart) + rbaSize;
    if (imageBlocks > devBlocks) api->ErrorRaise(ALGERR_GENERAL, line, file, kImageExceedsDevice);
    if (ubaStart >= devBlocks) api->ErrorRaise(ALGERR_GENERAL, line, file, kUbaExceedsDevice);
    if (rbaEnd > devBlocks) api->ErrorRaise(ALGERR_GENERAL, line, file, kRbaExceedsDevice);
    if (gbbm != nullptr && rbaEnd != devBlocks) api->ErrorRaise(ALGERR_GENERAL, line, file, kRbaNotAtEnd);
    if (rbaStart <= ubaStart && ubaStart <= rbaEnd) api->ErrorRaise(ALGERR_GENERAL, line, file, kUbaInRba);
    if (gbbm == nullptr) return;
    if (gbbm->unlockedStart < ubaStart) api->ErrorRaise(ALGERR_GENERAL, line, file, kSecondBelowUba);
    if (gbbm->unlockedStart >= rbaStart) api->ErrorRaise(ALGERR_GENERAL, line, file, kSecondOverlapsRba);
}
