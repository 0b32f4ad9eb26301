#include "mtk_image.h"

#include <cstddef>

namespace mtkimage {

namespace {
void Reach(std::vector<uint8_t>& img, uint64_t end) {
    if (img.size() < end) img.resize(static_cast<size_t>(end), 0xFF);
}
}  // namespace

void PutLE32(std::vector<uint8_t>& img, uint64_t offset, uint32_t v) {
    Reach(img, offset + 4);
    for (int k = 0; k < 4; ++k) img[static_cast<size_t>(offset) + k] = static_cast<uint8_t>(v >> (8 * k));
}

uint32_t GetLE32(const std::vector<uint8_t>& img, uint64_t offset) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        if (offset + k < img.size()) v |= static_cast<uint32_t>(img[static_cast<size_t>(offset) + k]) << (8 * k);
    return v;
}

void PutMainLE32(std::vector<uint8_t>& img, const Geometry& g, uint64_t q, uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        const uint64_t at = g.MainDataOffset(q + k);
        Reach(img, at + 1);
        img[static_cast<size_t>(at)] = static_cast<uint8_t>(v >> (8 * k));
    }
}

void PutFsMap(std::vector<uint8_t>& img, const Geometry& g, uint32_t block, const std::vector<uint32_t>& values) {
    for (size_t l = 0; l < values.size(); ++l) PutLE32(img, block * g.BlockBytes() + 4 * l, values[l]);
}

void PutFmd4MapTable(std::vector<uint8_t>& img, uint64_t offset, const std::vector<uint32_t>& values,
                     int64_t count) {
    PutLE32(img, offset, count < 0 ? static_cast<uint32_t>(values.size()) : static_cast<uint32_t>(count));
    for (size_t l = 0; l < values.size(); ++l) PutLE32(img, offset + 4 + 4 * l, values[l]);
}

void PutFmd5MapTable(std::vector<uint8_t>& img, const Geometry& g, uint64_t offset, uint32_t diskLength,
                     const std::vector<uint32_t>& entries) {
    PutLE32(img, offset, diskLength);
    for (size_t i = 0; i < entries.size(); ++i) PutMainLE32(img, g, offset + 4 + 4 * i, entries[i]);
}

void PutFmd5Region(std::vector<uint8_t>& img, const Geometry& g, uint32_t block, const Fmd5Header& h,
                   const std::vector<uint32_t>& entries) {
    const uint64_t at = block * g.BlockBytes();
    const uint32_t f[8] = {h.mapBlkOffset,    h.groupNum,         h.physicalBlkNum,   h.dataBlkNum,
                           h.field4,          h.rvdBlkStartAddr,  h.rvdBlkStartLogAddr, h.mappingTableSize};
    for (int k = 0; k < 8; ++k) PutLE32(img, at + 4 * k, f[k]);
    for (size_t x = 0; x < entries.size(); ++x) PutLE32(img, at + 48 + 4 * x, entries[x]);
}

void PutImHeader(std::vector<uint8_t>& img, const ImHeader& h) {
    if (img.size() < 48) img.resize(48, 0xFF);
    const auto put = [&img](uint64_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) img[at + static_cast<uint64_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, h.pageSize, 2);
    put(2, h.blockSize, 2);
    put(4, 0, 4);
    put(8, h.ioWidth, 1);
    put(9, h.featureSet, 3);
    put(12, h.fdmVer, 2);
    put(14, h.eccVer, 2);
    put(16, h.imexVer, 4);
    put(32, h.bootOffset, 4);
    put(36, h.imageOffset, 4);
    put(40, h.ctrlOffset, 4);
    put(44, h.bootCount, 2);
    put(46, h.imageCount, 2);
}

}  // namespace mtkimage
