#include "bbm/HostBuffer.h"

#include <cstring>

namespace {

void Preset(uint8_t* p, uint32_t bytes, HostBuffer::Fill fill) {
    if (p == nullptr || fill == HostBuffer::Fill::None) return;
    std::memset(p, fill == HostBuffer::Fill::FF ? 0xFF : 0x00, bytes);
}

// The refusal report: through the host, or as the host's exception when
// there is no host to report through.
[[noreturn]] void RaiseRefused(FlashProgAPI* api, int line, const char* file, const char* text) {
    if (api != nullptr) api->ErrorRaise(ALGERR_GENERAL, line, file, text);
    throw FlashProgError(ALGERR_GENERAL, line, file != nullptr ? file : "", text != nullptr ? text : "");
}

}  // namespace

HostBuffer::HostBuffer(HostBuffer&& o) noexcept : m_api(o.m_api), m_data(o.m_data), m_size(o.m_size) {
    o.m_data = nullptr;
    o.m_size = 0;
}

HostBuffer& HostBuffer::operator=(HostBuffer&& o) noexcept {
    if (this != &o) {
        Free();
        m_api = o.m_api;
        m_data = o.m_data;
        m_size = o.m_size;
        o.m_data = nullptr;
        o.m_size = 0;
    }
    return *this;
}

uint8_t* HostBuffer::TryAlloc(FlashProgAPI* api, uint32_t bytes, Fill fill) {
    Free();
    if (api == nullptr) return nullptr;
    void* p = api->MemAlloc(bytes == 0 ? 1u : bytes);
    if (p == nullptr) return nullptr;
    m_api = api;
    m_data = static_cast<uint8_t*>(p);
    m_size = bytes;
    Preset(m_data, bytes, fill);
    return m_data;
}

uint8_t* HostBuffer::Alloc(FlashProgAPI* api, uint32_t bytes, int line, const char* file, const char* text, Fill fill) {
    if (TryAlloc(api, bytes, fill) != nullptr) return m_data;
    RaiseRefused(api, line, file, text);
}

void HostBuffer::Free() {
    if (m_data != nullptr && m_api != nullptr) m_api->MemFree(m_data);
    m_data = nullptr;
    m_size = 0;
}

uint8_t* HostBuffer::Detach() {
    uint8_t* p = m_data;
    m_data = nullptr;
    m_size = 0;
    return p;
}

void SocketBuffers::Alloc(FlashProgAPI* api, uint32_t bytes, int line, const char* file, const char* text,
                          HostBuffer::Fill fill) {
    // TryAlloc has handed back the buffers taken before a refusal.
    if (!TryAlloc(api, bytes, fill)) RaiseRefused(api, line, file, text);
}

bool SocketBuffers::TryAlloc(FlashProgAPI* api, uint32_t bytes, HostBuffer::Fill fill) {
    Free();
    for (HostBuffer& b : m_buf) {
        if (b.TryAlloc(api, bytes, fill) == nullptr) {
            Free();
            return false;
        }
    }
    return true;
}

void SocketBuffers::Free() {
    for (HostBuffer& b : m_buf) b.Free();
}

bool SocketBuffers::Held() const {
    for (const HostBuffer& b : m_buf)
        if (b.Empty()) return false;
    return true;
}
