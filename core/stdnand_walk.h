// The block walk of the engine's operations: StdNand::WalkBlocks and the
// narrowing of an operation to some of the sockets. Included by the sources
// that walk blocks; the per-block and per-die work is passed in, so the
// compiler builds one loop per operation with its work inlined.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "core/ImagePageInfo.h"
#include "core/NANDAPI.h"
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

// The opening of each page of a program or verify: the page's data as the
// scheme hands it over (its words, how they go out, the buffers) and the
// sockets that take data from it.
struct PageData {
    uint32_t n;
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data_pp[MAX_SOCKET_NUM];
    // Fetches the page; answers the sockets with data for it (0: none).
    uint32_t Fetch(StdNand& e, ImagePageInfo& ipi, uint32_t blk, uint32_t page) {
        n = PageDataFetch(e, ipi, blk, page, mode, data_pp);
        return e.CheckDutlife(mode, data_pp) & 0xF;
    }
    // Hands the page to the page engine's bank: its address and, when one
    // buffer serves every socket, its data.
    void Stage(StdNand& e, const uint32_t* rows, uint32_t page, bool bank) const {
        uint32_t addr[5] = {};
        e.GenerateDevAddr(rows, page, addr);
        e.m_nand_api_p->SM_SetNandAddr(addr, bank);
        if (mode == BadBlockMgr::DATA_MODE_GANG) e.m_nand_api_p->CopyData2BRAM(data_pp[0], bank, n * e.m_DataWidth / 8);
    }
};

// The end of the window's blocks, at most the scheme's number of blocks.
inline uint64_t WindowEnd(const ImagePageInfo& ipi, uint32_t blocks) {
    const uint64_t end = static_cast<uint64_t>(ipi.first_blk) + ipi.num_blks;
    return end < blocks ? end : blocks;
}

// Whether program or verify of the window goes through the streaming run
// (an image from mass storage on a board that streams it) rather than the
// page engine.
inline bool StreamsWindow(StdNand& e, const ImagePageInfo& ipi) {
    return e.IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_ZORBEX, nullptr) &&
           ipi.data_source == IMAGE_SOURCE_MASS_STORAGE;
}
