// Multi-byte fields of records laid out by byte offset: 16-, 24- and 32-bit
// values read and written byte by byte in little- or big-endian order, the
// same on every controller whatever its own byte order.
//
// Every function takes the record's first byte and the field's byte offset.
// The caller checks that offset + width lies inside the record (these do not
// know its length). A put stores only the low 16, 24 or 32 bits of the value.
#pragma once
#include <cstddef>
#include <cstdint>

inline uint32_t GetLE16(const uint8_t* p, size_t off) {
    return static_cast<uint32_t>(p[off]) | static_cast<uint32_t>(p[off + 1]) << 8;
}
inline uint32_t GetLE24(const uint8_t* p, size_t off) {
    return GetLE16(p, off) | static_cast<uint32_t>(p[off + 2]) << 16;
}
inline uint32_t GetLE32(const uint8_t* p, size_t off) {
    return GetLE24(p, off) | static_cast<uint32_t>(p[off + 3]) << 24;
}
inline uint32_t GetBE16(const uint8_t* p, size_t off) {
    return static_cast<uint32_t>(p[off]) << 8 | static_cast<uint32_t>(p[off + 1]);
}
inline uint32_t GetBE24(const uint8_t* p, size_t off) {
    return static_cast<uint32_t>(p[off]) << 16 | GetBE16(p, off + 1);
}
inline uint32_t GetBE32(const uint8_t* p, size_t off) {
    return static_cast<uint32_t>(p[off]) << 24 | GetBE24(p, off + 1);
}

inline void PutLE16(uint8_t* p, size_t off, uint32_t v) {
    p[off] = static_cast<uint8_t>(v);
    p[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE24(uint8_t* p, size_t off, uint32_t v) {
    PutLE16(p, off, v);
    p[off + 2] = static_cast<uint8_t>(v >> 16);
}
inline void PutLE32(uint8_t* p, size_t off, uint32_t v) {
    PutLE24(p, off, v);
    p[off + 3] = static_cast<uint8_t>(v >> 24);
}
inline void PutBE16(uint8_t* p, size_t off, uint32_t v) {
    p[off] = static_cast<uint8_t>(v >> 8);
    p[off + 1] = static_cast<uint8_t>(v);
}
inline void PutBE24(uint8_t* p, size_t off, uint32_t v) {
    p[off] = static_cast<uint8_t>(v >> 16);
    PutBE16(p, off + 1, v);
}
inline void PutBE32(uint8_t* p, size_t off, uint32_t v) {
    p[off] = static_cast<uint8_t>(v >> 24);
    PutBE24(p, off + 1, v);
}
