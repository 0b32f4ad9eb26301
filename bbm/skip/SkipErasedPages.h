// The unprogrammed-page skip schemes for multi-level-cell targets that must
// find certain pages of logical block 0 erased after programming: the skip
// layout, with those pages answered as null pages (left unprogrammed on
// every socket). Reading still maps every page of the image window, so a read
// fills the pages left out with what the device holds there.
//
// `Pages` is the scheme's page list; pages a device does not have (126 and
// 127 on a device of fewer than 128 pages per block) never match.
#pragma once
#include <cstdint>

#include "bbm/skip/SkipStyle.h"

// Pages 2 ... 5, 126 and 127 ("Skip Bad Blocks for MLC").
inline constexpr uint32_t kSkipMlcPages[] = {2, 3, 4, 5, 126, 127};
// Pages 4 ... 9, 126 and 127 ("Skip bad blocks MLC2", "MLC4" and "MLC5").
inline constexpr uint32_t kSkipMlc2Pages[] = {4, 5, 6, 7, 8, 9, 126, 127};

template <const char* File, const auto& Pages>
class SkipErasedPages : public SkipFromStart<File> {
public:
    explicit SkipErasedPages(BB_SCHEME_CTOR_PARAMS) : SkipFromStart<File>(BB_SCHEME_CTOR_ARGS) {}

    void PageDataGet(uint32_t blk, uint32_t page, BadBlockMgr::DATA_MODE_E& mode, uint8_t** data_pp,
                     ImagePageInfo& ipi) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data_pp, ipi);
        mode = BadBlockMgr::DATA_MODE_GANG;
        if (blk != 0) return;
        for (uint32_t p : Pages) {
            if (p != page) continue;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data_pp[s] = nullptr;
            return;
        }
    }
};
