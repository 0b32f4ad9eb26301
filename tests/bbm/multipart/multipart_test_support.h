// What the tests of the multiple-partition schemes share: a kit built from
// job parameters and per-socket bad-block lists, powered up, and the
// translation and the recorded reports compared with hand-worked
// expectations.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bbm/scheme_kit.h"
#include "raised.h"

namespace mptest {

using bbmtest::Geometry;
using bbmtest::SchemeKit;
using bbmtest::TestHost;

constexpr uint32_t kNone = 0xFFFFFFFFu;

using Params = std::vector<std::pair<std::string, uint32_t>>;

// A bad block on one socket.
struct Bad {
    int socket;
    uint32_t block;
};

// Where a logical block lands: on `socket` (or on every socket, -1).
struct Lands {
    uint32_t logical;
    int socket;
    uint32_t phys;
};

inline Params Plus(Params a, const Params& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Geometry SmallDevice(uint32_t blocks = 64, uint32_t badMax = 8, uint32_t image = 0) {
    Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = image == 0 ? blocks : image;
    g.blk_bad_max = badMax;
    return g;
}

// The device of the examples: 2048 blocks (small pages: nothing here
// programs a full device).
inline Geometry Device2048(uint32_t image = 2048) { return SmallDevice(2048, 40, image); }

inline std::vector<uint8_t> Info(const Geometry& g, const std::vector<Bad>& bad) {
    std::vector<uint8_t> info(g.dev_blocks, 0);
    for (const Bad& b : bad) info.at(b.block) |= static_cast<uint8_t>(1u << b.socket);
    return info;
}

inline void SetParams(SchemeKit& kit, const Params& p) {
    for (const auto& kv : p) kit.Host().values[kv.first] = kv.second;
}

// Each expectation against the scheme's translation.
inline void ExpectLands(BadBlockMgr& s, const std::vector<Lands>& lands) {
    for (const Lands& e : lands) {
        uint32_t phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        s.BlockNumTranslate(e.logical, phys);
        for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
            if (e.socket >= 0 && e.socket != k) continue;
            EXPECT_EQ(phys[k], e.phys) << "logical " << e.logical << " on socket " << k;
        }
    }
}

// The reports of the sockets in `mask`: one DEV_OP_READ report each, socket
// 0 first.
inline std::vector<TestHost::FailReport> FailedReports(uint8_t mask) {
    std::vector<TestHost::FailReport> r;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (mask & (1u << s)) r.push_back({AlgorithmTypes::DEV_OP_READ, static_cast<uint8_t>(1u << s), 0, 1});
    return r;
}

// The line was posted (lines longer than the host's 85 characters are
// looked for whole).
inline bool Logged(const TestHost& h, const std::string& line) {
    for (const std::string& l : h.evtlog)
        if (l == line) return true;
    for (const std::string& l : h.evtlogOverlong)
        if (l == line) return true;
    return false;
}

// fn raised `code` with `text` (the line is the source's business).
template <class F>
::testing::AssertionResult RaisesText(F&& f, int code, const std::string& text) {
    const FlashProgError e = testsupport::Raised(std::forward<F>(f));
    if (e.Code() == code && e.Text() == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised (" << e.Code() << ", \"" << e.Text() << "\"), expected (" << code
                                         << ", \"" << text << "\")";
}

// One power-up of a scheme: its parameters and bad blocks, where blocks
// land afterwards, the failure reports and the line of the first failure.
// A case with reports runs again with the host answering stop.
struct MapCase {
    const char* what;
    uint32_t id;
    Geometry geo;
    Params params;
    std::vector<Bad> bad;
    std::vector<Lands> lands;
    std::vector<TestHost::FailReport> reports;
    const char* line;  // posted (null: nothing to look for)
};

inline void RunMapCase(const MapCase& c) {
    SCOPED_TRACE(c.what);
    {
        SchemeKit kit(c.geo);  // one kit at a time
        SetParams(kit, c.params);
        kit.Build(c.id);
        EXPECT_EQ(kit.PowerUp(Info(c.geo, c.bad)), bbmtest::PowerUpResult::Passed);
        EXPECT_EQ(kit.Host().failReports, c.reports);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(kit.Host(), c.line)) << c.line;
        }
        ExpectLands(*kit.Scheme(), c.lands);
    }
    if (c.reports.empty()) return;
    // The host answers stop: the power-up ends with 553.
    SchemeKit stopped(c.geo);
    SetParams(stopped, c.params);
    stopped.Host().failAnswer = 0;
    stopped.Build(c.id);
    EXPECT_EQ(stopped.PowerUp(Info(c.geo, c.bad)), bbmtest::PowerUpResult::BadBlocksReadFailed) << "stop answer";
}

// The program-flag calls of a run, without the updates.
inline std::vector<uint32_t> Cleared(const TestHost& h, int op = SECTOR_OP_PROGRAM) {
    std::vector<uint32_t> r;
    for (const TestHost::SectorCall& c : h.sectorLog)
        if (!c.update && c.op == op && c.on == 0) r.push_back(c.sector);
    return r;
}

}  // namespace mptest
