// The job's image: raw pages with their spare areas (2,112 bytes a page), in
// device order. A file shorter than the device stands for the whole device
// with the rest 0xFF, as a programmer's data buffer does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nandprog {

struct Image {
    std::string path;           // empty: no image (all 0xFF)
    std::vector<uint8_t> data;  // the file's bytes

    // Checks and reads the file: a whole number of pages, at most the device.
    bool Load(const std::string& path, std::string* error);
    // Copies image bytes [offset, offset + n) to dst, 0xFF beyond the file.
    void Copy(uint64_t offset, uint8_t* dst, uint64_t n) const;
};

}  // namespace nandprog
