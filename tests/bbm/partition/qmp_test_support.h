// What the partition-scheme tests share: the device of the examples, a
// partition table written into the test host's job parameters, and the
// expected program-flag calls built from hand-written ranges.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "bbm/scheme_kit.h"
#include "raised.h"

namespace qmptest {

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using bbmtest::TestHost;

constexpr uint32_t kNone = 0xFFFFFFFFu;

// The K9F2G08U0A of the examples: 2048 blocks of 64 pages of 2048 + 64
// bytes; only one block of image (the tests of flags, maps and tables
// program nothing).
inline Geometry Device2048(uint32_t imageBlocks = 1) {
    Geometry g;
    g.dev_blocks = 2048;
    g.image_blocks = imageBlocks;
    g.pages_per_blk = 64;
    g.blk_bad_max = 40;
    g.page_size = 2048;
    g.spare_words = 64;
    g.word_bits = 8;
    return g;
}

struct Part {
    uint32_t start, end, length;
};
constexpr Part kUnusedPart{kNone, kNone, kNone};

// The table as job parameters: `count` entries named "<prefix> Start" ...
// with prefix `format` formatted with firstNumber + n; entries past `parts`
// not in use.
inline void SetParts(TestHost& h, const std::vector<Part>& parts, const char* format = "QMP Partition %u",
                     unsigned firstNumber = 1, unsigned count = 16) {
    for (unsigned n = 0; n < count; ++n) {
        const Part p = n < parts.size() ? parts[n] : kUnusedPart;
        char prefix[40];
        std::snprintf(prefix, sizeof prefix, format, firstNumber + n);
        h.values[std::string(prefix) + " Start"] = p.start;
        h.values[std::string(prefix) + " End"] = p.end;
        h.values[std::string(prefix) + " Length"] = p.length;
    }
}

// The table of the offset schemes: P entries numbered from 0, offset D blocks.
inline void SetOffsetParts(TestHost& h, const Geometry& g, const std::vector<Part>& parts, unsigned count,
                           uint32_t offsetBlocks) {
    h.values["QMP Max Partitions"] = count;
    h.values["QMP Data Offset"] = offsetBlocks * (g.page_size + g.spare_words) * g.pages_per_blk;
    SetParts(h, parts, "QMP Partition %u", 0, count);
}

// The table in the names scheme `id` reads: entries from 0 with D = 0 for
// the offset schemes (115, 182), "IMP Partition N" for 136, else "QMP
// Partition N" from 1.
inline void SetTableFor(SchemeKit& kit, uint32_t id, const std::vector<Part>& parts) {
    if (id == 115 || id == 182) SetOffsetParts(kit.Host(), kit.Geo(), parts, static_cast<unsigned>(parts.size()), 0);
    else SetParts(kit.Host(), parts, id == 136 ? "IMP Partition %u" : "QMP Partition %u");
}

// Expected SectorEnableSet / SectorEnableUpdate calls.
class Calls {
public:
    // Program flags cleared from `from` down to `downTo`, highest first.
    Calls& ClearDown(uint32_t from, uint32_t downTo) {
        for (uint32_t b = from + 1; b-- > downTo;) Add(b, 0);
        return *this;
    }
    // Program flags cleared (on = 0) or set (on = 1) from `from` up to `to`.
    Calls& Up(uint32_t from, uint32_t to, int on) {
        for (uint32_t b = from; b <= to; ++b) Add(b, on);
        return *this;
    }
    Calls& Update(unsigned times = 1) {
        for (unsigned i = 0; i < times; ++i) m_calls.push_back(TestHost::SectorCall{true, 0, 0, 0});
        return *this;
    }
    const std::vector<TestHost::SectorCall>& Get() const { return m_calls; }

private:
    void Add(uint32_t b, int on) { m_calls.push_back(TestHost::SectorCall{false, SECTOR_OP_PROGRAM, b, on}); }
    std::vector<TestHost::SectorCall> m_calls;
};

// Where two call logs first differ ("" when equal).
inline std::string FirstDifference(const std::vector<TestHost::SectorCall>& got,
                                   const std::vector<TestHost::SectorCall>& want) {
    auto show = [](const TestHost::SectorCall& c) {
        return c.update ? std::string("update")
                        : "set(" + std::to_string(c.op) + ", " + std::to_string(c.sector) + ", " +
                              std::to_string(c.on) + ")";
    };
    for (size_t i = 0; i < got.size() || i < want.size(); ++i) {
        if (i >= got.size()) return "call " + std::to_string(i) + " missing: " + show(want[i]);
        if (i >= want.size()) return "call " + std::to_string(i) + " extra: " + show(got[i]);
        if (!(got[i] == want[i]))
            return "call " + std::to_string(i) + ": " + show(got[i]) + " instead of " + show(want[i]);
    }
    return "";
}

// The physical block of `logical` on each socket.
inline std::vector<uint32_t> Translate(BadBlockMgr& s, uint32_t logical) {
    uint32_t phys[MAX_SOCKET_NUM] = {};
    s.BlockNumTranslate(logical, phys);
    return std::vector<uint32_t>(phys, phys + MAX_SOCKET_NUM);
}

// A power-up info with the given bad blocks on one socket.
inline std::vector<uint8_t> BadOn(const Geometry& g, int socket, const std::vector<uint32_t>& blocks,
                                  std::vector<uint8_t> info = {}) {
    info.resize(g.dev_blocks, 0);
    for (uint32_t b : blocks) info[b] |= static_cast<uint8_t>(1u << socket);
    return info;
}

}  // namespace qmptest
