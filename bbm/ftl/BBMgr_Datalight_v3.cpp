// "Datalight FlashFX Pro 3.0".
#include "bbm/ftl/BBMgrDatalight_v3.h"

#include <algorithm>

#include "bbm/BBSchemeRegistration.h"
#include "bbm/SchemeHelpers.h"
#include "ecc/flashfx_ecc.h"
#include "platform/ose.h"

using namespace flashfx;

BBMgrDatalight_v3::BBMgrDatalight_v3(BB_SCHEME_CTOR_PARAMS, const char* file)
    : FlashFxCore(BB_SCHEME_CTOR_ARGS, file) {}

BBMgrDatalight_v3::~BBMgrDatalight_v3() { dbgprintf("BBMgrDatalight_v3: dtor\n"); }

uint32_t BBMgrDatalight_v3::DclEccGenerate(const unsigned char* data, unsigned int count) {
    return ::DclEccGenerate(data, count);
}

int BBMgrDatalight_v3::Initialize() { return V3Initialize(__LINE__); }

uint32_t BBMgrDatalight_v3::BlockMapGenerate(int s, uint32_t* map, bool from_top) {
    (void)from_top;
    const uint32_t N = m_dev_blocks, R = m_RBA_size;
    std::fill(map, map + MapEntries(), kMapFree);
    BadBlkTable* L = m_bad_blk_list[s];
    const uint32_t c = m_bad_blk_count[s];
    for (uint32_t i = c; i-- > 0;) {
        const uint32_t b = L[i].bad_blk_num;
        if (b < m_RBA_start) break;
        map[N - 1 - b] = kMapBad;
        m_flashapi_p->EvtLogPost(FormatText("RBA area bad blocks - Skt:%X Index:%X", static_cast<unsigned>(s),
                                            static_cast<unsigned>(N - 1 - b))
                                     .c_str());
    }
    uint32_t top = kNoBlock;
    for (uint32_t i = 0; i + 2 < R; ++i)
        if (map[i] == kMapFree && map[i + 1] == kMapFree) {
            map[i] = map[i + 1] = kMapBmp;
            top = N - 1 - i;
            break;
        }
    // The replacements never leave the RBA.
    uint32_t t = N - 1;
    for (uint32_t i = 0; i < c; ++i) {
        const uint32_t b = L[i].bad_blk_num;
        if (b >= m_RBA_start) continue;
        while (t >= m_RBA_start && map[N - 1 - t] != kMapFree) --t;
        if (t < m_RBA_start) {
            L[i].rep_blk_num = kNoBlock;
            continue;
        }
        L[i].rep_blk_num = t;
        map[N - 1 - t] = kMapReplaces | b;
        --t;
    }
    return top;
}

bool BBMgrDatalight_v3::BMPBufferGenerate() {
    HostBuffer mapBuf;
    mapBuf.Alloc(m_flashapi_p, (m_mainarea_sz_bytes - 32) & ~3u, __LINE__, m_src, "Malloc is not successful.");
    uint32_t* map = mapBuf.As<uint32_t>();
    const BmpHeader h = V3Header();
    int stop = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t top = BlockMapGenerate(s, map, true);
        m_bmp_blk[s] = top == kNoBlock ? kNoBlock : top - 1;
        stop |= CountChecks(s, m_bad_blk_count[s], top == kNoBlock || Unreplaced(s));
        BmpPagesFill(s, h, map);
    }
    return stop != 0;
}

BB_REGISTER_SCHEME("Datalight FlashFX Pro 3.0", 76, BBMgrDatalight_v3);
