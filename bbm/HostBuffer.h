// Host memory that frees itself: a buffer taken with FlashProgAPI::MemAlloc
// and handed back with FlashProgAPI::MemFree when its owner goes away, also
// when an error report (FlashProgError) unwinds through the owner. Schemes
// keep their per-socket pages, maps and tables in these; the engine uses
// them for its scan, blank-check and read buffers.
//
//     HostBuffer page;
//     page.Alloc(m_flashapi_p, m_page_sz_bytes, __LINE__, __FILE__, "No Enough memory allocated\n",
//                HostBuffer::Fill::FF);
//     SocketBuffers maps;                         // one buffer per socket
//     maps.Alloc(m_flashapi_p, 4 * m_dev_blocks, __LINE__, __FILE__, "Unable to allocate map memory");
//     uint32_t* map0 = maps.As<uint32_t>(0);
//
// A buffer is owned by one object at a time: it moves, it is never copied.
// Memory from MemAlloc is aligned for any 32-bit type.
#pragma once
#include <cstdint>

#include "core/AlgorithmTypes.h"
#include "platform/FlashProgAPI.h"

class HostBuffer {
public:
    // What a new buffer is filled with.
    enum class Fill {
        None,  // left as the host hands it over
        Zero,  // 0x00
        FF,    // 0xFF, the erased state of a page
    };

    HostBuffer() = default;
    ~HostBuffer() { Free(); }
    HostBuffer(HostBuffer&& o) noexcept;
    HostBuffer& operator=(HostBuffer&& o) noexcept;
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    // Takes `bytes` bytes from api->MemAlloc, freeing any buffer held first.
    // Refused (or api null): raises ALGERR_GENERAL (553) through the host
    // with `text` at (`line`, `file`); the object is then empty. Answers the
    // buffer. A request of 0 bytes still takes a (1-byte) buffer.
    uint8_t* Alloc(FlashProgAPI* api, uint32_t bytes, int line, const char* file, const char* text,
                   Fill fill = Fill::None);
    // The form for code that goes on without the buffer: answers nullptr and
    // stays empty when the host refuses; raises nothing.
    uint8_t* TryAlloc(FlashProgAPI* api, uint32_t bytes, Fill fill = Fill::None);
    // Hands the buffer back to the host now (nothing when empty).
    void Free();
    // Gives up ownership without freeing: the caller (or the host, at the
    // end of the job) now owns the memory. Answers it.
    uint8_t* Detach();

    uint8_t* Data() const { return m_data; }
    template <class T>
    T* As() const {
        return reinterpret_cast<T*>(m_data);
    }
    uint32_t Size() const { return m_size; }
    bool Empty() const { return m_data == nullptr; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    FlashProgAPI* m_api = nullptr;
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

// One host buffer per socket (MAX_SOCKET_NUM), all of one size.
class SocketBuffers {
public:
    // All four buffers of `bytes` bytes (held ones are freed first). A refusal
    // frees the buffers taken so far and raises 553 with `text` at (`line`,
    // `file`), as HostBuffer::Alloc.
    void Alloc(FlashProgAPI* api, uint32_t bytes, int line, const char* file, const char* text,
               HostBuffer::Fill fill = HostBuffer::Fill::None);
    // All four, or none: false (and all empty) when the host refuses one.
    bool TryAlloc(FlashProgAPI* api, uint32_t bytes, HostBuffer::Fill fill = HostBuffer::Fill::None);
    // Frees the four buffers.
    void Free();
    // All four buffers held.
    bool Held() const;

    // Socket s's buffer (s in 0 .. MAX_SOCKET_NUM - 1; nullptr when empty).
    uint8_t* operator[](int s) const { return m_buf[s].Data(); }
    template <class T>
    T* As(int s) const {
        return m_buf[s].As<T>();
    }
    HostBuffer& At(int s) { return m_buf[s]; }
    const HostBuffer& At(int s) const { return m_buf[s]; }
    uint32_t Size() const { return m_buf[0].Size(); }

private:
    HostBuffer m_buf[MAX_SOCKET_NUM];
};
