// The boot table that the i.MX and DPS boot loaders find in the last blocks
// of the device, seen through its page layout: table offset t lies at byte t
// of the area for t up to 512 and at byte t + gap beyond (the controller's
// page layout puts the first sector's spare bytes, or its code, between).
// Fields are little-endian 32-bit; entry n (n = 0..15) starts at offset
// 96 + 48 n with its flag at + 4 and its block at + 8.
#pragma once
#include <cstdint>

#include "bbm/ByteFields.h"

class BootTable {
public:
    static constexpr uint32_t kEntries = 16;
    static constexpr uint32_t kSignatureOffset = 0;
    static constexpr uint32_t kBlockOffset = 52;
    static constexpr uint32_t kCountOffset = 68;
    static constexpr uint32_t kUnusedFlag = 255;
    // Bytes the view reaches: entry 15's block field and its gap.
    static uint32_t SpanBytes(uint32_t gap) { return EntryOffset(kEntries - 1) + 8 + 4 + gap; }

    BootTable(uint8_t* area, uint32_t gap) : m_area(area), m_gap(gap) {}

    uint32_t ByteOf(uint32_t t) const { return t <= 512 ? t : t + m_gap; }
    uint32_t Get(uint32_t t) const { return GetLE32(m_area, ByteOf(t)); }
    void Put(uint32_t t, uint32_t v) { PutLE32(m_area, ByteOf(t), v); }

    static uint32_t EntryOffset(uint32_t n) { return 96 + 48 * n; }
    uint32_t EntryFlag(uint32_t n) const { return Get(EntryOffset(n) + 4); }
    uint32_t EntryBlock(uint32_t n) const { return Get(EntryOffset(n) + 8); }
    void EntryBlockPut(uint32_t n, uint32_t block) { Put(EntryOffset(n) + 8, block); }

private:
    uint8_t* m_area;
    uint32_t m_gap;
};
