// The job's image: raw pages with their spare areas (2,112 bytes a page), in
// device order. A file shorter than the device stands for the whole device
// with the rest 0xFF, as a programmer's data buffer does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace nandprog {

// Bytes read from a file into a buffer that is not cleared first (the read
// fills it; clearing up to 276 MB would only cost time).
class ImageBytes {
public:
    const uint8_t* data() const { return m_bytes.get(); }
    uint8_t* data() { return m_bytes.get(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void Allocate(size_t n) {
        m_bytes.reset(n ? new uint8_t[n] : nullptr);
        m_size = n;
    }

private:
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_size = 0;
};

struct Image {
    std::string path;  // empty: no image (all 0xFF)
    ImageBytes data;   // the file's bytes

    // Checks and reads the file: a whole number of pages, at most the device.
    bool Load(const std::string& path, std::string* error);
    // Copies image bytes [offset, offset + n) to dst, 0xFF beyond the file.
    void Copy(uint64_t offset, uint8_t* dst, uint64_t n) const;
};

}  // namespace nandprog
