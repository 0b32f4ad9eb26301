#include "bbm/SG_BBTPages.h"

#include <cstring>

#include "bbm/ByteFields.h"
#include "bbm/FlashBBT.h"
#include "ecc/hamming.h"

namespace {
constexpr uint32_t kHeaderZeroBytes = 31;
constexpr uint32_t kChunks = 8;
}  // namespace

void SG_BBTPages::Preset(uint8_t* pages, uint32_t pageBytes) {
    std::memset(pages, 0xFF, static_cast<size_t>(pageBytes) * SG_BBT_PAGES);
    std::memset(pages + SG_BBT0_HEADER * pageBytes, 0x00, kHeaderZeroBytes);
    std::memset(pages + SG_BBT1_HEADER * pageBytes, 0x00, kHeaderZeroBytes);
}

uint8_t* SG_BBTPages::WorkspaceTake(FlashProgAPI* api, uint32_t pageBytes, int line, const char* file) {
    void* ws = nullptr;
    const uint32_t size = api->WorkspaceGet(&ws);
    const uint64_t need = 16ull * pageBytes;
    if (ws == nullptr || size < 33792u || size < need)
        api->ErrorRaise(ALGERR_WORKSPACE, line, file, "Work Space not large enough, check Database !!!");
    return static_cast<uint8_t*>(ws);
}

void SG_BBTPages::PresetAll(uint8_t* pages, uint32_t pageBytes) {
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) Preset(pages + SG_BBT_PAGES * s * pageBytes, pageBytes);
}

bool SG_BBTPages::Serve(uint8_t* pages, uint32_t pageBytes, uint32_t devBlocks, uint32_t blk, uint32_t page,
                        BadBlockMgr::DATA_MODE_E& mode, uint8_t** data_pp) {
    if (devBlocks < 2 || blk < devBlocks - 2 || blk >= devBlocks || page >= 2) return false;
    mode = BadBlockMgr::DATA_MODE_SET;
    const uint32_t first = blk == devBlocks - 1 ? SG_BBT0_HEADER : SG_BBT1_HEADER;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = pages + (SG_BBT_PAGES * s + first + page) * pageBytes;
    return true;
}

void SG_BBTPages::CodesPut(uint8_t* page, uint32_t mainBytes) {
    const uint32_t chunk = mainBytes / kChunks;
    for (uint32_t m = 0; m < kChunks; ++m) {
        uint8_t v[2];  // high byte first from the codec; the page keeps the low byte first
        NAND_m_Ecc1Calculate(page + m * chunk, v, chunk);
        page[mainBytes + 2 * m] = v[1];
        page[mainBytes + 2 * m + 1] = v[0];
    }
}

void SG_BBTPages::Build(uint8_t* pages, uint32_t pageBytes, uint32_t mainBytes, const BadBlockMgr::BadBlkTable* list,
                        uint32_t count) {
    for (uint32_t copy = 0; copy < 2; ++copy) {
        uint8_t* h = pages + (copy == 0 ? SG_BBT0_HEADER : SG_BBT1_HEADER) * pageBytes;
        h[0] = 'B';
        h[1] = 'B';
        h[2] = 'T';
        h[3] = 0;
        PutLE32(h, 4, 0);
        PutLE32(h, 8, copy);
        PutLE32(h, 12, 0x200);
        PutLE32(h, 16, count);
    }
    uint8_t* map0 = pages + SG_BBT0_MAP * pageBytes;
    uint8_t* map1 = pages + SG_BBT1_MAP * pageBytes;
    for (uint32_t i = 0; i < count; ++i) FlashBBT::MarkBad(map0, mainBytes, list[i].bad_blk_num);
    std::memcpy(map1, map0, mainBytes);
    for (uint32_t p = 0; p < SG_BBT_PAGES; ++p) CodesPut(pages + p * pageBytes, mainBytes);
}
