/*
 * Turns short partition and bad-block lists into the job values and power-up bytes a scheme test
 * feeds to its kit, then reads back what the scheme makes of them. Parameters and image go into
 * the kit first. The page and block queries call the kit's scheme directly, so it has to be built
 * before them.
 */
#include "bbm/mtk/mtk_support.h"

#include <cstdio>

namespace mtktest {

// Writes 16 partitions however many are given, so leftovers of an earlier call are overwritten;
// parts[0] becomes "MTK Partition 1" and entries past the 16th are ignored.
void SetFdmParts(bbmtest::TestHost& h, const std::vector<FdmPart>& parts, bool fdm45) {
    for (uint32_t i = 0; i < 16; ++i) {
        const FdmPart p = i < parts.size() ? parts[i] : FdmPart{};
        const std::string n = "MTK Partition " + std::to_string(i + 1);
        h.values[n + " Start"] = p.start;
        h.values[n + " Size"] = p.size;
        h.values[n + " CodeFlag"] = p.code;
        if (fdm45) {
            h.values[n + " MRFlag"] = p.mflag;
            h.values[n + " Max blocks"] = p.maxBlocks;
        } else {
            h.values[n + " MFlag"] = p.mflag;
        }
    }
}

// Numbers from 0 and writes just the given partitions; values of an earlier, longer list stay in
// the host.
void SetWctParts(bbmtest::TestHost& h, const std::vector<WctPart>& parts) {
    h.values["Max Partitions"] = static_cast<uint32_t>(parts.size());
    for (uint32_t i = 0; i < parts.size(); ++i) {
        const std::string n = "MTK Partition " + std::to_string(i);
        h.values[n + " Start"] = parts[i].start;
        h.values[n + " Size"] = parts[i].size;
        h.values[n + " Attribute"] = parts[i].attr;
        h.values[n + " Max Blks"] = parts[i].maxBlks;
    }
}

// Bit s of a block's byte marks it bad on socket s: {{5}, {5, 7}} gives info[5] = 3 and info[7] =
// 2. Block numbers must be below `blocks`.
std::vector<uint8_t> Info(uint32_t blocks, const std::vector<std::vector<uint32_t>>& bad) {
    std::vector<uint8_t> info(blocks, 0);
    for (size_t s = 0; s < bad.size(); ++s)
        for (uint32_t b : bad[s]) info[b] |= static_cast<uint8_t>(1u << s);
    return info;
}

void UseImage(bbmtest::SchemeKit& kit, const std::vector<uint8_t>& img) {
    kit.Image() = img;
    kit.Host().imageSizeText = std::to_string(img.size());
}

namespace {
ImagePageInfo Window(bbmtest::SchemeKit& kit) {
    ImagePageInfo ipi{};
    ipi.beg_data_p = kit.Image().data();
    // The end pointer is inclusive, so the image must not be empty.
    ipi.end_data_p = kit.Image().data() + kit.Image().size() - 1;
    ipi.first_blk = 0;
    ipi.num_blks = kit.Geo().image_blocks;
    ipi.stream_pos = ~static_cast<uint64_t>(0);
    return ipi;
}
}  // namespace

std::vector<uint8_t> PageOf(bbmtest::SchemeKit& kit, uint32_t blk, uint32_t page, int s,
                            BadBlockMgr::DATA_MODE_E* mode) {
    ImagePageInfo ipi = Window(kit);
    BadBlockMgr::DATA_MODE_E m = BadBlockMgr::DATA_MODE_GANG;
    uint8_t* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    kit.Scheme()->PageDataGet(blk, page, m, data, ipi);
    if (mode != nullptr) *mode = m;
    // In gang mode one buffer, data[0], serves all sockets; otherwise each socket has its own.
    const uint8_t* p = m == BadBlockMgr::DATA_MODE_GANG ? data[0] : data[s];
    if (p == nullptr) return {};
    return std::vector<uint8_t>(p, p + kit.Geo().PageBytes());
}

std::vector<uint8_t> ImagePage(bbmtest::SchemeKit& kit, uint32_t blk, uint32_t page) {
    // With 4 pages per block, block 2 page 1 is page 9 of the image. The page must lie inside the
    // image, as nothing checks it.
    const size_t at = (static_cast<size_t>(blk) * kit.Geo().pages_per_blk + page) * kit.Geo().PageBytes();
    return std::vector<uint8_t>(kit.Image().begin() + static_cast<std::ptrdiff_t>(at),
                                kit.Image().begin() + static_cast<std::ptrdiff_t>(at + kit.Geo().PageBytes()));
}

uint32_t Phys(bbmtest::SchemeKit& kit, uint32_t logical, int s) {
    uint32_t phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    kit.Scheme()->BlockNumTranslate(logical, phys);
    return phys[s];
}

uint32_t LE32(const std::vector<uint8_t>& v, size_t at) {
    // The cast keeps a top byte of 0x80 or more out of the int sign bit.
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}
uint32_t LE16(const std::vector<uint8_t>& v, size_t at) { return v[at] | v[at + 1] << 8; }

std::string Hex(const std::vector<uint8_t>& v, size_t at, size_t n) {
    std::string out;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", v[at + i]);
        if (i) out += ' ';
        out += b;
    }
    return out;
}

// Matches a whole log entry, including any trailing space and newline.
bool Logged(bbmtest::SchemeKit& kit, const std::string& line) {
    for (const std::string& l : kit.Host().evtlog)
        if (l == line) return true;
    return false;
}

bool ProgramSelected(bbmtest::SchemeKit& kit, uint32_t blk) {
    return kit.Host().SectorEnableGet(SECTOR_OP_PROGRAM, blk) != 0;
}

}  // namespace mtktest
