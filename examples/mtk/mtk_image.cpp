#include "mtk_image.h"

#include <algorithm>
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

void PutFmd4MapTable(std::vector<uint8_t>& img, uint64_t offset, const std::vector<uint32_t>& values, int64_t count) {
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
    const uint32_t f[8] = {h.mapBlkOffset, h.groupNum,        h.physicalBlkNum,     h.dataBlkNum,
                           h.field4,       h.rvdBlkStartAddr, h.rvdBlkStartLogAddr, h.mappingTableSize};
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

void PutMainBytes(std::vector<uint8_t>& img, const Geometry& g, uint64_t q, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint64_t at = g.MainDataOffset(q + i);
        Reach(img, at + 1);
        img[static_cast<size_t>(at)] = bytes[i];
    }
}

void PutImFile(std::vector<uint8_t>& img, const Geometry& g, ImFile& f) {
    std::vector<uint8_t> tables;
    const auto le32 = [&tables](uint32_t v) {
        for (int k = 0; k < 4; ++k) tables.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    const auto entries = [&](const std::vector<ImEntry>& t) {
        for (const ImEntry& e : t) {
            le32(e.startBlk);
            le32(e.numBlks);
            le32(e.attr);
            le32(e.reserveBlks);
        }
    };
    const uint64_t base = 48;
    entries(f.boot);
    const uint64_t images = base + tables.size();
    entries(f.images);
    const uint64_t ctrl = base + tables.size();
    le32(static_cast<uint32_t>(f.ctrl.size()));
    for (uint32_t b : f.ctrl) le32(b);
    if (!f.keepHeader) {
        f.header.bootOffset = static_cast<uint32_t>(g.MainDataOffset(base));
        f.header.imageOffset = static_cast<uint32_t>(g.MainDataOffset(images));
        f.header.ctrlOffset = static_cast<uint32_t>(g.MainDataOffset(ctrl));
        f.header.bootCount = static_cast<uint32_t>(f.boot.size());
        f.header.imageCount = static_cast<uint32_t>(f.images.size());
    }
    PutImHeader(img, f.header);
    PutMainBytes(img, g, base, tables);
}

ImFile V310File(const Geometry& g, const V310Layout& l) {
    ImFile f;
    f.boot = {{1, 2, 0, 0}, {3, 2, 0, 4}};
    f.images = {{7, 3, 0, 6}, {10, 2, 0x41, 0}, {12, 2, 0, 0}, {l.fsStart, 6, 0x04, 0}};
    for (uint32_t b = 0; b < l.listBlocks; ++b) f.ctrl.push_back(b);
    f.header.pageSize = g.mainBytes;
    f.header.blockSize = g.mainBytes * g.pagesPerBlock / 1024;
    return f;
}

void FillPattern(std::vector<uint8_t>& img, const Geometry& g) {
    const uint64_t pages = img.size() / g.PageBytes();
    for (uint64_t p = 0; p < pages; ++p)
        for (uint32_t i = 0; i < g.PageBytes(); ++i)
            img[static_cast<size_t>(p * g.PageBytes() + i)] =
                i < g.mainBytes ? static_cast<uint8_t>(p * 7 + i * 3 + (i >> 8)) : 0xFF;
}

std::vector<uint8_t> V310Image(const Geometry& g, uint32_t blocks, const V310Layout& l) {
    std::vector<uint8_t> img(static_cast<size_t>(blocks * g.BlockBytes()), 0xFF);
    FillPattern(img, g);
    // Block 0 holds only the IM file.
    std::fill(img.begin(), img.begin() + static_cast<std::ptrdiff_t>(g.BlockBytes()), 0xFF);
    ImFile f = V310File(g, l);
    PutImFile(img, g, f);
    Fmd5Header h;
    h.mapBlkOffset = 1;
    h.groupNum = 1;
    h.physicalBlkNum = 12;
    h.dataBlkNum = 4;
    h.rvdBlkStartAddr = 4;
    h.mappingTableSize = 64;
    std::vector<uint32_t> e;
    for (uint32_t k = 0; k < 12; ++k) e.push_back(Fmd5EntryOf(l.fsPhys + k, 0));
    // The region's header block carries only the header and its entries.
    std::fill(img.begin() + static_cast<std::ptrdiff_t>(l.fsStart * g.BlockBytes()),
              img.begin() + static_cast<std::ptrdiff_t>((l.fsStart + 1) * g.BlockBytes()), 0xFF);
    PutFmd5Region(img, g, l.fsStart, h, e);
    // The mapping table: data block u's value u, the group value 0.
    std::vector<uint8_t> table(64, 0xFF);
    for (uint32_t u = 0; u < 4; ++u) {
        table[2 * u] = static_cast<uint8_t>(u);
        table[2 * u + 1] = 0;
    }
    table[48] = 0;
    table[49] = 0;
    PutMainBytes(img, g, static_cast<uint64_t>(l.fsStart + 1) * g.mainBytes * g.pagesPerBlock, table);
    return img;
}

}  // namespace mtkimage
