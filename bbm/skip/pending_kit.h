// Stand-in for the shared scheme helpers while they are being written
// elsewhere (same names and forms); every use moves to them and this file
// goes.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bbm/BadBlockMgr.h"

// Reads and writes integers byte by byte at fixed byte order, holds host memory that gives itself
// back, posts socket failures and answers questions on a BadBlockMgr's block lists. A HostBuffer
// keeps the api that allocated its memory, because the release has to go through the same one;
// SocketBuffers repeats that for each socket. The functions in `pending` read the manager's counts
// and lists and change none of them.
inline uint32_t GetLE32(const uint8_t* p, size_t off) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more never reaches a sign
    // bit. Bytes 78 56 34 12 give 0x12345678.
    return uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
}
inline void PutLE16(uint8_t* p, size_t off, uint32_t v) { p[off] = uint8_t(v); p[off + 1] = uint8_t(v >> 8); }
inline void PutLE32(uint8_t* p, size_t off, uint32_t v) {
    p[off] = uint8_t(v); p[off + 1] = uint8_t(v >> 8); p[off + 2] = uint8_t(v >> 16); p[off + 3] = uint8_t(v >> 24);
}
inline void PutBE16(uint8_t* p, size_t off, uint32_t v) { p[off] = uint8_t(v >> 8); p[off + 1] = uint8_t(v); }
inline void PutBE32(uint8_t* p, size_t off, uint32_t v) {
    p[off] = uint8_t(v >> 24); p[off + 1] = uint8_t(v >> 16); p[off + 2] = uint8_t(v >> 8); p[off + 3] = uint8_t(v);
}

class HostBuffer {
public:
    enum class Fill { None, Zero, FF };
    HostBuffer() = default;
    ~HostBuffer() { Free(); }
    // A copy would release the same memory twice, so the buffer has one owner.
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    uint8_t* Alloc(FlashProgAPI* api, uint32_t bytes, int line, const char* file, const char* text,
                   Fill fill = Fill::None) {
        // Must come before m_api is replaced: the old memory goes back through the api it came
        // from.
        Free();
        m_api = api;
        m_data = static_cast<uint8_t*>(api->MemAlloc(bytes));
        if (m_data == nullptr) api->ErrorRaise(ALGERR_GENERAL, line, file, text);
        m_size = bytes;
        if (fill != Fill::None) std::memset(m_data, fill == Fill::FF ? 0xFF : 0x00, bytes);
        return m_data;
    }
    void Free() {
        if (m_data != nullptr) m_api->MemFree(m_data);
        m_data = nullptr;
        m_size = 0;
    }
    uint8_t* Data() const { return m_data; }
    template <class T>
    T* As() const { return reinterpret_cast<T*>(m_data); }
    uint32_t Size() const { return m_size; }
    bool Empty() const { return m_data == nullptr; }

private:
    FlashProgAPI* m_api = nullptr;
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

class SocketBuffers {
public:
    void Alloc(FlashProgAPI* api, uint32_t bytes, int line, const char* file, const char* text,
               HostBuffer::Fill fill = HostBuffer::Fill::None) {
        for (auto& b : m_buf) b.Alloc(api, bytes, line, file, text, fill);
    }
    void Free() { for (auto& b : m_buf) b.Free(); }
    // Socket 0 answers for all, since Alloc and Free treat every socket alike.
    bool Held() const { return !m_buf[0].Empty(); }
    uint8_t* operator[](int s) const { return m_buf[s].Data(); }
    template <class T>
    T* As(int s) const { return m_buf[s].As<T>(); }
    uint32_t Size() const { return m_buf[0].Size(); }

private:
    HostBuffer m_buf[MAX_SOCKET_NUM];
};

inline std::string FormatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string FormatText(const char* fmt, ...) {
    // Longer text is cut to 255 characters plus the terminating zero.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

inline int SocketFailPost(FlashProgAPI* api, int socket, const std::string& text) {
    api->EvtLogPost(text.c_str());
    // The answer is turned round: 0 from SocketFailReport becomes 1, anything else 0. Socket 2 is
    // reported as mask 4.
    return api->SocketFailReport(AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << socket), 0, 1) == 0 ? 1 : 0;
}

constexpr uint32_t kNfcSectorBytes = 528;

namespace pending {
// BadBlockMgr::GoodBlockDown of the shared helpers.
inline uint32_t GoodBlockDown(const BadBlockMgr& m, int s, uint32_t start, uint32_t index, uint32_t lowest = 0) {
    const uint32_t n = m.m_bad_blk_count[s] < m.m_blk_bad_max + 1 ? m.m_bad_blk_count[s] : m.m_blk_bad_max + 1;
    // Signed 64-bit, so that with lowest = 0 the count can pass below 0 and end the loop.
    for (int64_t b = start; b >= int64_t(lowest); --b) {
        bool bad = false;
        for (uint32_t i = 0; i < n && !bad; ++i) bad = m.m_bad_blk_list[s][i].bad_blk_num == uint32_t(b);
        // Only good blocks use up the index. With start 1023, index 1 and block 1022 bad, 1023
        // lowers the index to 0, 1022 is passed over and 1021 is the answer.
        if (!bad && index-- == 0) return uint32_t(b);
    }
    return 0xFFFFFFFFu;
}
constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
inline uint32_t SFValueGetRequired(BadBlockMgr& m, const char* name, uint32_t lo, uint32_t hi, uint16_t line,
                                   const char* file) {
    uint32_t v = 0;
    m.SFValueGetPrivate(name, &v, line, file);
    // Both bounds are allowed values.
    if (v < lo || v > hi) {
        const std::string t = std::string("Invalid setting for \"") + name + "\"";
        m.m_flashapi_p->ErrorRaise(ALGERR_GENERAL, line, file, t.c_str());
    }
    return v;
}
inline uint32_t SkipBlockCount(const BadBlockMgr& m) {
    // With 2,048 device blocks and m_blk_bad_max 40, 2,008 are usable: an image of 2,048 blocks is
    // cut to 2,008, one of 100 stays 100.
    const uint32_t usable = m.m_dev_blocks - m.m_blk_bad_max;
    return m.m_image_blocks < usable ? m.m_image_blocks : usable;
}
}  // namespace pending
