// The block walk of the engine's operations: StdNand::WalkBlocks and the
// narrowing of an operation to some of the sockets. Included by the sources
// that walk blocks; the per-block and per-die work is passed in, so the
// compiler builds one loop per operation with its work inlined.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "core/ImagePageInfo.h"
#include "core/stdnand.h"
#include "platform/FlashProgAPI.h"

// Narrows the operation to the sockets in mask (0xF: all) for as long as it
// lives.
struct SocketNarrow {
    StdNand& e;
    bool on = false;
    SocketNarrow(StdNand& engine, uint32_t mask) : e(engine) {
        if ((mask & 0xF) != 0xF) {
            on = true;
            e.SetDutsState(mask);
        }
    }
    ~SocketNarrow() {
        if (on) e.SetDutsState(0xFF);
    }
    SocketNarrow(const SocketNarrow&) = delete;
    SocketNarrow& operator=(const SocketNarrow&) = delete;
};

template <class Sockets, class Work>
int StdNand::WalkBlocks(uint32_t first, uint64_t end, int sectorOp, uint64_t sectorBase, Sockets&& sockets,
                        Work&& work) {
    FlashProgAPI* api = Api();
    int result = DEV_RESULT_PASSED;
    for (uint32_t blk = first; blk < end && result == DEV_RESULT_PASSED; ++blk) {
        if (sectorOp != kNoSectorSelect && !api->SectorEnableGet(sectorOp, static_cast<uint32_t>(blk + sectorBase)))
            continue;
        if (api->SysEventGet()) return DEV_RESULT_ABORTED;
        uint32_t phys[MAX_SOCKET_NUM] = {blk, blk, blk, blk}, rows[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
        BlockNumTranslate(blk, phys, rows, dies);
        const uint32_t m = sockets(blk, static_cast<const uint32_t*>(phys));
        if (m == 0) continue;
        SocketNarrow narrow(*this, m);
        for (uint32_t d = 0; d < NumDies() && result == DEV_RESULT_PASSED; ++d)
            if (CheckDieExist(d, dies) && SwitchToDie(d, dies)) result = work(blk, rows, phys);
    }
    return result;
}

// An operation's result for a step that failed with any result: its own
// failure code, or passed.
inline int FailsAs(int stepResult, DEV_RESULT_E failure) {
    return stepResult != DEV_RESULT_PASSED ? failure : DEV_RESULT_PASSED;
}

// One page's data as the scheme hands it over for programming or verify:
// how it goes out (one buffer for every socket, or one per socket) and the
// buffers; answers its words (at most a page).
inline uint32_t PageDataFetch(StdNand& e, ImagePageInfo& ipi, uint32_t blk, uint32_t page,
                              BadBlockMgr::DATA_MODE_E& mode, unsigned char** data_pp) {
    uint32_t n = static_cast<uint32_t>(e.m_bb_mgr_p->NumWordsProgPerPageGet(blk, page));
    if (n > e.m_PageWords) n = e.m_PageWords;
    mode = BadBlockMgr::DATA_MODE_GANG;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = nullptr;
    e.m_bb_mgr_p->PageDataGet(blk, page, mode, data_pp, ipi);
    return n;
}

// Whether program or verify of the window goes through the streaming run
// (an image from mass storage on a board that streams it) rather than the
// page engine.
inline bool StreamsWindow(StdNand& e, const ImagePageInfo& ipi) {
    return e.IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_ZORBEX, nullptr) && ipi.data_source == IMAGE_SOURCE_MASS_STORAGE;
}
