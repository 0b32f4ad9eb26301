// What the GBBM scheme tests share: the job parameters of each scheme, the
// kit's scheme as the family's core, bad-block patterns, byte helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bbm/gbbm/GbbmCore.h"
#include "bbm/scheme_kit.h"
#include "raised.h"

namespace gbbmtest {

using bbmtest::Geometry;
using bbmtest::SchemeKit;

constexpr uint32_t kGbbm2 = 33, kGbbm2Upcb = 28, kSmd = 95, kAmax = 112, kPia = 77, kXsr = 172;

struct Areas {
    uint32_t U, L, R, S;
};

// Every mandatory parameter of scheme `id` with the given areas (XSR: no
// U; B = 2). Version 2.2 gets no partitions; PIA/XSR read none either.
inline void SetJob(SchemeKit& kit, uint32_t id, const Areas& a) {
    auto& v = kit.Host().values;
    v["Unlocked area: Start block"] = a.L;
    v["RBA area: Start block"] = a.R;
    v["RBA area: Number of blocks"] = a.S;
    if (id != kXsr) v["UBA area: Start block"] = a.U;
    if (id == kGbbm2 || id == kGbbm2Upcb) {
        v["OS: Start block"] = 0;
        v["OS: Number of blocks"] = 0;
    }
    if (id == kGbbm2Upcb) v["LPCB location in image file"] = 0;
    if (id == kSmd || id == kAmax) {
        v["NumOfPartEntry"] = 0;
        v["EPIAID"] = 0x11223344;
        v["EPIASize"] = 0x55667788;
    }
    if (id == kPia || id == kXsr) v["Partition Table Format start size"] = 0;
    if (id == kXsr) v["BootCode SizeBlock"] = 2;
}

inline GbbmCore& Core(SchemeKit& kit) { return *dynamic_cast<GbbmCore*>(kit.Scheme()); }

// A power-up info of `blocks` blocks: each (block, socket mask) marked bad.
inline std::vector<uint8_t> Bad(uint32_t blocks, const std::vector<std::pair<uint32_t, uint8_t>>& bad) {
    std::vector<uint8_t> info(blocks, 0);
    for (const auto& b : bad) info[b.first] |= b.second;
    return info;
}

// n consecutive bad blocks from `first` on the sockets of `mask`.
inline std::vector<std::pair<uint32_t, uint8_t>> BadRun(uint32_t first, uint32_t n, uint8_t mask) {
    std::vector<std::pair<uint32_t, uint8_t>> out;
    for (uint32_t i = 0; i < n; ++i) out.emplace_back(first + i, mask);
    return out;
}

inline std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }
inline std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int x : v) out.push_back(static_cast<uint8_t>(x));
    return out;
}
inline std::vector<uint8_t> Filled(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }
inline std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline std::vector<uint8_t> Text(const char* s) {
    return std::vector<uint8_t>(s, s + std::char_traits<char>::length(s));
}
// The little-endian 16-bit map entry (block, block - R).
inline std::vector<uint8_t> Entry(uint32_t b, uint32_t rep, uint32_t R) {
    return Bytes({static_cast<int>(b & 0xFF), static_cast<int>((b >> 8) & 0xFF), static_cast<int>((rep - R) & 0xFF),
                  static_cast<int>(((rep - R) >> 8) & 0xFF)});
}
// A window holding the kit's whole image.
inline ImagePageInfo WholeImage(SchemeKit& kit) {
    ImagePageInfo ipi{};
    ipi.beg_data_p = kit.Image().data();
    ipi.end_data_p = kit.Image().data() + kit.Image().size() - 1;
    return ipi;
}

// The event log joined into one text (a long line comes in pieces).
inline std::string Log(const bbmtest::TestHost& h) {
    std::string out;
    for (const std::string& l : h.evtlog) out += l;
    return out;
}

}  // namespace gbbmtest
