// Per-socket block maps: for each of the four sockets one host buffer of
// `blocks` 32-bit entries, entry l the physical block of logical block l on
// that socket, all ones (kNone) meaning none. Shared by the schemes that
// place their blocks at power-up and translate by lookup.
//
//     m_map.Allocate(m_flashapi_p, m_dev_blocks, __LINE__, __FILE__, "text");  // Initialize
//     m_map.Clear();                                      // BadBlocksReadNotify
//     m_map.FillSkip(*this, m_dev_blocks - m_blk_bad_max);
//     m_map.PlaceTopDown(*this, m_dev_blocks - 2, m_dev_blocks - 1);
//     if (m_map.GuardCollisions(*this, m_dev_blocks - m_blk_bad_max, m_dev_blocks - 2, m_dev_blocks - 1)) return 1;
//     m_map.Lookup(logical, phys);                        // BlockNumTranslate
#pragma once
#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostBuffer.h"

class SocketBlockMap {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Takes the four maps from host memory (those not yet held), all entries
    // none; a refused buffer raises 553 with `text` from `line` of `file`.
    void Allocate(FlashProgAPI* api, uint32_t blocks, int line, const char* file, const char* text);
    bool Allocated() const { return m_maps[0] != nullptr; }
    uint32_t Blocks() const { return m_blocks; }

    // Every entry of the four maps none.
    void Clear();
    // The entry of logical block l on socket s (none beyond the map).
    uint32_t Get(int s, uint32_t l) const;
    void Set(int s, uint32_t l, uint32_t phys);
    // The four sockets' entries of logical block l.
    void Lookup(uint32_t l, uint32_t* phys) const;

    // Logical blocks 0 .. count - 1 by the scheme's skip walk from block 0
    // (BBMgr_Skip's translation, with its range error).
    void FillSkip(BBMgr_Skip& scheme, uint32_t count);
    // Logical blocks first .. last, per socket top-down: logical block
    // Blocks() - 1 - k lands on the (k + 1)-th highest good block of the
    // device, none when the socket has no such block.
    void PlaceTopDown(const BadBlockMgr& scheme, uint32_t first, uint32_t last);
    // The collision guard: a logical block below lowCount whose entry is also
    // the entry of one of the logical blocks topFirst .. topLast gets none on
    // that socket; when the host selects that block for programming, the
    // socket fails (event-log line and socket-failure report). Answers true
    // when a report was answered 0 (the power-up stops).
    bool GuardCollisions(const BadBlockMgr& scheme, uint32_t lowCount, uint32_t topFirst, uint32_t topLast);

private:
    SocketBuffers m_bufs;
    uint32_t* m_maps[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_blocks = 0;
};

// The collision guard of SocketBlockMap::GuardCollisions over any four maps
// of `blocks` entries (a null map is passed over): the rule for schemes that
// keep their maps elsewhere.
bool GuardMapCollisions(const BadBlockMgr& scheme, uint32_t* const maps[MAX_SOCKET_NUM], uint32_t blocks,
                        uint32_t lowCount, uint32_t topFirst, uint32_t topLast);
