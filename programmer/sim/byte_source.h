// Where the FPGA's mass-storage stream takes its bytes from: the job's image.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace sim {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies n bytes from offset to dst; bytes beyond the source's end read
    // as 0xFF (the image is padded to the device size with erased bytes).
    virtual void Read(uint64_t offset, uint8_t* dst, uint32_t n) = 0;
};

// A source over bytes in memory (not owned).
class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const uint8_t* data, uint64_t size) : m_data(data), m_size(size) {}
    explicit MemoryByteSource(const std::vector<uint8_t>& v) : m_data(v.data()), m_size(v.size()) {}
    void Read(uint64_t offset, uint8_t* dst, uint32_t n) override {
        uint32_t have = 0;
        if (offset < m_size) {
            const uint64_t left = m_size - offset;
            have = left < n ? static_cast<uint32_t>(left) : n;
            std::memcpy(dst, m_data + offset, have);
        }
        std::memset(dst + have, 0xFF, n - have);
    }

private:
    const uint8_t* m_data;
    uint64_t m_size;
};

}  // namespace sim
