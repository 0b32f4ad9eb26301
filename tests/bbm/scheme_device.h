// One scheme on the test host, built through the registry from its id and
// job parameters and driven as the engine does at initialisation and
// power-up, without an image of the device's size: pages are served over a
// window of one page. For tests on devices of full size (2,048 blocks of 64
// pages), where the scheme kit's whole-image walk would be too large.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/scheme_kit.h"
#include "bbm/test_host.h"
#include "platform/ose.h"

namespace bbmtest {

class SchemeDevice {
public:
    // Builds scheme `id` with `params` and runs its Initialize and
    // NewImageDataNotify. An error they raise propagates, the scheme
    // destroyed first.
    SchemeDevice(uint32_t id, const Geometry& g, const std::vector<std::pair<std::string, uint32_t>>& params = {})
        : m_geo(g), m_board(m_host) {
        for (const auto& p : params) m_host.values[p.first] = p.second;
        m_host.values["Bad block handling type"] = id;
        BadBlockMgr::GetAllBBSchemes();
        BadBlockMgr::BB_SCHEME_PARAMS bp = g.Params(&m_host);
        m_scheme = BadBlockMgr::Construct(&bp);
        try {
            m_scheme->Initialize();
            m_scheme->NewImageDataNotify();
        } catch (...) {
            m_scheme->DeleteObj();
            ose::DebugConsoleTake();
            throw;
        }
    }
    ~SchemeDevice() {
        if (m_scheme != nullptr) m_scheme->DeleteObj();
        ose::DebugConsoleTake();
    }
    SchemeDevice(const SchemeDevice&) = delete;
    SchemeDevice& operator=(const SchemeDevice&) = delete;

    // The power-up report with bad[s] bad on socket s; answers
    // BadBlocksReadNotify's result.
    int PowerUp(const std::vector<uint32_t> (&bad)[4]) {
        std::vector<uint8_t> info(m_geo.dev_blocks, 0);
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : bad[s]) info[b] |= static_cast<uint8_t>(1u << s);
        m_scheme->NewDevicesNotify();
        for (uint32_t b = 0; b < m_geo.dev_blocks; ++b)
            if (info[b] != 0) {
                EXPECT_EQ(m_scheme->ReportBadBlock(info[b], b), 0);
            }
        m_scheme->ReportBackBadBlock(info.data());
        return m_scheme->BadBlocksReadNotify();
    }
    int PowerUp0(const std::vector<uint32_t>& bad0) {
        const std::vector<uint32_t> bad[4] = {bad0, {}, {}, {}};
        return PowerUp(bad);
    }
    uint32_t Phys(uint32_t logical, int s) {
        uint32_t phys[4] = {0, 0, 0, 0};
        m_scheme->BlockNumTranslate(logical, phys);
        return phys[s];
    }
    // The bytes PageDataGet serves socket s for (blk, page), over a window of
    // that one image page filled with `fill`.
    std::vector<uint8_t> Page(uint32_t blk, uint32_t page, int s, BadBlockMgr::DATA_MODE_E* mode = nullptr,
                              uint8_t fill = 0xFF) {
        return PageOver(blk, page, s, std::vector<uint8_t>(m_geo.PageBytes(), fill), mode);
    }
    // The same over a window holding `image` (one page's bytes); empty when
    // the page is left unprogrammed on socket s.
    std::vector<uint8_t> PageOver(uint32_t blk, uint32_t page, int s, const std::vector<uint8_t>& image,
                                  BadBlockMgr::DATA_MODE_E* mode = nullptr) {
        const uint32_t bytes = m_geo.PageBytes();
        m_window = image;
        m_window.resize(bytes, 0xFF);
        ImagePageInfo ipi{};
        ipi.beg_data_p = m_window.data();
        ipi.end_data_p = m_window.data() + bytes - 1;
        ipi.data_offset = static_cast<uint32_t>((static_cast<uint64_t>(blk) * m_geo.pages_per_blk + page) * bytes);
        ipi.num_blks = 1;
        ipi.stream_pos = ~0ull;
        BadBlockMgr::DATA_MODE_E m = BadBlockMgr::DATA_MODE_GANG;
        uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
        m_scheme->PageDataGet(blk, page, m, data, ipi);
        if (mode != nullptr) *mode = m;
        const uint8_t* p = data[m == BadBlockMgr::DATA_MODE_SET ? s : 0];
        return p == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(p, p + bytes);
    }
    BadBlockMgr& Scheme() { return *m_scheme; }
    bbmtest::TestHost& Host() { return m_host; }
    bbmtest::BbmBoard& Board() { return m_board; }
    bool Logged(const std::string& text) const {
        // A line longer than the host's 85 characters is kept whole aside.
        for (const auto* log : {&m_host.evtlog, &m_host.evtlogOverlong})
            if (std::find(log->begin(), log->end(), text) != log->end()) return true;
        return false;
    }

private:
    Geometry m_geo;
    bbmtest::TestHost m_host;
    bbmtest::BbmBoard m_board;
    BadBlockMgr* m_scheme = nullptr;
    std::vector<uint8_t> m_window;
};

}  // namespace bbmtest
