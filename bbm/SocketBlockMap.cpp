#include "bbm/SocketBlockMap.h"
#include "bbm/SchemeHelpers.h"

void SocketBlockMap::Allocate(FlashProgAPI* api, uint32_t blocks, int line, const char* file, const char* text) {
    if (Allocated()) return;
    // Four bytes per entry; a block count whose map would not fit 32 bits is
    // refused like a refused buffer.
    if (blocks > 0x3FFFFFFFu) api->ErrorRaise(ALGERR_GENERAL, line, file, text);
    m_bufs.Alloc(api, blocks * 4u, line, file, text, HostBuffer::Fill::FF);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_maps[s] = m_bufs.As<uint32_t>(s);
    m_blocks = blocks;
}

void SocketBlockMap::Clear() {
    for (uint32_t* m : m_maps)
        if (m != nullptr)
            for (uint32_t l = 0; l < m_blocks; ++l) m[l] = kNone;
}

uint32_t SocketBlockMap::Get(int s, uint32_t l) const {
    return (m_maps[s] != nullptr && l < m_blocks) ? m_maps[s][l] : kNone;
}

void SocketBlockMap::Set(int s, uint32_t l, uint32_t phys) {
    if (m_maps[s] != nullptr && l < m_blocks) m_maps[s][l] = phys;
}

void SocketBlockMap::Lookup(uint32_t l, uint32_t* phys) const {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = Get(s, l);
}

void SocketBlockMap::FillSkip(BBMgr_Skip& scheme, uint32_t count) {
    if (count > m_blocks) count = m_blocks;
    uint32_t phys[MAX_SOCKET_NUM];
    for (uint32_t l = 0; l < count; ++l) {
        scheme.BBMgr_Skip::BlockNumTranslate(l, phys, 0);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) Set(s, l, phys[s]);
    }
}

void SocketBlockMap::PlaceTopDown(const BadBlockMgr& scheme, uint32_t first, uint32_t last) {
    for (uint32_t l = first; l <= last && l < m_blocks; ++l)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) Set(s, l, scheme.GoodBlockDown(s, m_blocks - 1, m_blocks - 1 - l));
}

bool GuardMapCollisions(const BadBlockMgr& scheme, uint32_t* const maps[MAX_SOCKET_NUM], uint32_t blocks,
                        uint32_t lowCount, uint32_t topFirst, uint32_t topLast) {
    bool stop = false;
    if (lowCount > blocks) lowCount = blocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = maps[s];
        if (map == nullptr) continue;
        bool reported = false;
        for (uint32_t t = topFirst; t <= topLast && t < blocks; ++t) {
            const uint32_t top = map[t];
            if (top == SocketBlockMap::kNone) continue;
            for (uint32_t l = 0; l < lowCount; ++l) {
                if (map[l] != top) continue;
                map[l] = SocketBlockMap::kNone;
                if (reported || scheme.m_flashapi_p->SectorEnableGet(SECTOR_OP_PROGRAM, l) == 0) continue;
                reported = true;
                const std::string text =
                    FormatText("Skt%u: no good block left for logical block %u",
                               static_cast<unsigned>(BadBlockMgr::SocketNumChange(static_cast<uint32_t>(s) + 1)),
                               static_cast<unsigned>(l));
                if (SocketFailPost(scheme.m_flashapi_p, s, text) != 0) stop = true;
            }
        }
    }
    return stop;
}

bool SocketBlockMap::GuardCollisions(const BadBlockMgr& scheme, uint32_t lowCount, uint32_t topFirst,
                                     uint32_t topLast) {
    return GuardMapCollisions(scheme, m_maps, m_blocks, lowCount, topFirst, topLast);
}
