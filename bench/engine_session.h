// A job on the null board for measuring the engine and a scheme: the null
// board on the bus, the lean host, the load module started and connected,
// Initialize and PowerUp done; then program and verify windows of the image
// as often as a measurement wants; PowerDown and unload at the end.
//
// The example job of a scheme: examples/*.job files whose
// "Bad block handling type" names the scheme's id; without one, the sample
// job (examples/sample.job) with the scheme's id. The image: main areas of
// pseudo-random bytes, spare areas erased (0xFF), so that every page is
// programmed and no image mark looks bad; a job whose scheme reads its
// layout out of the image gets that image (ExampleImage).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "core/ImagePageInfo.h"
#include "core/LM_Phapi.h"
#include "include/FlashAlg64"
#include "lm/LoadModule.h"
#include "mtk_image.h"
#include "platform/FlashProgAPI.h"
#include "platform/hw.h"
#include "platform/ose.h"
#include "programmer/nullboard/NullBoard.h"
#include "programmer/nullboard/NullHost.h"

#ifndef NAND_SOURCE_DIR
#define NAND_SOURCE_DIR "."
#endif

namespace perf {

constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kBlockBytes = kPagesPerBlock * kPageBytes;
constexpr uint32_t kDeviceBlocks = 2048;

struct Scheme {
    uint32_t id;
    std::string name;
};

// The registered schemes in registry order.
inline std::vector<Scheme> RegisteredSchemes() {
    std::vector<Scheme> out;
    for (int i = 0; i < BadBlockMgr::RegisteredCount(); ++i) {
        BadBlockMgr::BBQueryFunc q = BadBlockMgr::RegisteredQuery(i);
        const char* name = nullptr;
        void* slot = nullptr;
        if (!q || !BadBlockMgr::BBSchemeGetName(q, &name) || !q(BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID, &slot))
            continue;
        out.push_back(Scheme{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)), name ? name : "?"});
    }
    return out;
}

struct JobParam {
    std::string name;
    bool text = false;
    uint32_t value = 0;
    std::string str;
};

// "name = value" lines: decimal, 0x hex or a double-quoted text; '#'
// comments. A name may be double-quoted (for names holding '#' or '='); a
// backslash escapes the next character inside quotes.
inline std::vector<JobParam> ParseJob(std::istream& in) {
    std::vector<JobParam> out;
    std::string line;
    auto trim = [](const std::string& s) {
        const size_t a = s.find_first_not_of(" \t\r");
        const size_t b = s.find_last_not_of(" \t\r");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    auto unquote = [](const std::string& s) {
        std::string r;
        for (size_t i = 1; i + 1 < s.size(); ++i) r += (s[i] == '\\' && i + 2 < s.size()) ? s[++i] : s[i];
        return r;
    };
    while (std::getline(in, line)) {
        // The comment and the '=' outside quotes.
        size_t eq = std::string::npos;
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted && c == '\\') {
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && c == '#') {
                line.erase(i);
                break;
            } else if (!quoted && c == '=' && eq == std::string::npos) {
                eq = i;
            }
        }
        if (eq == std::string::npos) continue;
        JobParam p;
        p.name = trim(line.substr(0, eq));
        if (p.name.size() >= 2 && p.name.front() == '"' && p.name.back() == '"') p.name = unquote(p.name);
        const std::string v = trim(line.substr(eq + 1));
        if (p.name.empty() || v.empty()) continue;
        if (v.front() == '"') {
            p.text = true;
            p.str = unquote(v);
        } else {
            p.value = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
        }
        out.push_back(p);
    }
    return out;
}

inline std::vector<JobParam> ReadJobFile(const std::string& path) {
    std::ifstream f(path);
    return f ? ParseJob(f) : std::vector<JobParam>{};
}

// The example job of a scheme and the file it came from.
inline std::vector<JobParam> ExampleJob(uint32_t scheme_id, std::string* source) {
    const std::string dir = std::string(NAND_SOURCE_DIR) + "/examples/";
    // Scheme-specific examples are listed in jobs.list: a job file, then the
    // ids it serves (its own id when none are listed).
    std::ifstream list(dir + "jobs.list");
    std::string line;
    while (list && std::getline(list, line)) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name[0] == '#') continue;
        std::vector<uint32_t> ids;
        for (std::string w; words >> w;) ids.push_back(static_cast<uint32_t>(std::stoul(w, nullptr, 0)));
        std::vector<JobParam> job = ReadJobFile(dir + name);
        bool serves = std::find(ids.begin(), ids.end(), scheme_id) != ids.end();
        for (JobParam& p : job) {
            if (p.name != "Bad block handling type" || p.text) continue;
            if (ids.empty() && p.value == scheme_id) serves = true;
            if (serves) p.value = scheme_id;
        }
        if (serves) {
            if (source) *source = "examples/" + name;
            return job;
        }
    }
    std::vector<JobParam> job = ReadJobFile(dir + "sample.job");
    bool found = false;
    for (JobParam& p : job)
        if (p.name == "Bad block handling type") {
            p.value = scheme_id;
            found = true;
        }
    if (!found) job.push_back(JobParam{"Bad block handling type", false, scheme_id, {}});
    if (source) *source = "examples/sample.job";
    return job;
}

// The image of a job whose scheme reads its own layout out of the image
// (at least `blocks` blocks), or an empty one for every other job.
inline std::vector<uint8_t> ExampleImage(const std::string& job, uint32_t blocks) {
    if (job == "examples/mtk/mtk_wct_v310.job")
        return mtkimage::V310Image(mtkimage::Geometry{kMainBytes, kPageBytes - kMainBytes, kPagesPerBlock},
                                   std::max<uint32_t>(blocks, 26));
    return {};
}

// Pseudo-random main areas, erased spare areas.
inline void FillImage(uint8_t* dst, uint64_t offset, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t pos = offset + i;
        if (pos % kPageBytes >= kMainBytes) {
            dst[i] = 0xFF;
        } else {
            uint32_t x = static_cast<uint32_t>(pos * 2654435761u) ^ 0x9E3779B9u;
            x ^= x >> 15;
            x *= 0x2C1B3C6Du;
            x ^= x >> 12;
            dst[i] = static_cast<uint8_t>(x);
        }
    }
}

class EngineSession {
public:
    // page_engine: an accelerated FPGA with the page state machine (0xF111
    // revision 6); otherwise the standard FPGA (register-driven engine).
    EngineSession(uint32_t scheme_id, bool page_engine, uint32_t window_blocks)
        : m_board(Config(page_engine)), m_window_blocks(window_blocks) {
        hw::SetBus(&m_board);
        for (const JobParam& p : ExampleJob(scheme_id, &m_job_source)) {
            if (p.text) m_host.SetStringParam(p.name, p.str);
            else m_host.SetParam(p.name, p.value);
        }
        m_buf = ExampleImage(m_job_source, window_blocks);
        if (m_buf.empty()) {
            m_buf.resize(static_cast<size_t>(window_blocks) * kBlockBytes);
            FillImage(m_buf.data(), 0, m_buf.size());
        }
        // The host holds the image the window shows (schemes that copy image
        // blocks at Initialize read it from the host).
        m_host.SetImage(m_buf);
        // Past the window the image goes on with the same pattern, and page
        // 0 of the device's last block carries the placeholder table page
        // ("Bbt0" 01 FF) that the i.MX table schemes expect there.
        m_host.SetImageSource([](uint64_t offset, uint8_t* dst, uint32_t n) {
            FillImage(dst, offset, n);
            const uint64_t at = uint64_t{kDeviceBlocks - 1} * kBlockBytes;
            const uint8_t placeholder[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
            for (uint32_t i = 0; i < 6; ++i)
                if (at + i >= offset && at + i < offset + n) dst[at + i - offset] = placeholder[i];
        });
        m_link = LoadModuleStart();
        m_alg = host::ModuleLink(m_link).Connect(&m_host);
        if (!m_alg) throw std::runtime_error("the load module did not answer");
        m_paging = PagingViewOf(m_alg);
        try {
            m_host.SetCurDevOp(AlgorithmTypes::DEV_OP_PROGRAM);
            m_alg->Initialize();
            m_alg->PowerUp();
        } catch (const FlashProgError& e) {
            Close();
            throw std::runtime_error(std::string("set-up raised ") + std::to_string(e.Code()) + ": " + e.Text());
        }
    }
    ~EngineSession() { Close(); }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // Programs or verifies `blocks` blocks from logical block `first`, in
    // windows; answers the first non-zero result.
    int Program(uint32_t first, uint32_t blocks) { return Run(true, first, blocks); }
    int Verify(uint32_t first, uint32_t blocks) { return Run(false, first, blocks); }

    nullboard::NullBoard& Board() { return m_board; }
    nullboard::NullHost& Host() { return m_host; }
    const std::string& JobSource() const { return m_job_source; }

private:
    static nullboard::NullBoard::Config Config(bool page_engine) {
        nullboard::NullBoard::Config c;
        c.fpga_code = page_engine ? 0xF111 : 0x0008;
        c.fpga_revision = page_engine ? 6 : 0;
        return c;
    }

    int Run(bool program, uint32_t first, uint32_t blocks) {
        m_host.SetCurDevOp(program ? AlgorithmTypes::DEV_OP_PROGRAM : AlgorithmTypes::DEV_OP_VERIFY);
        for (uint32_t b = 0; b < blocks; b += m_window_blocks) {
            const uint32_t n = blocks - b < m_window_blocks ? blocks - b : m_window_blocks;
            const uint64_t offset = uint64_t{first + b} * kBlockBytes;
            ImagePageInfo ipi{};
            ipi.beg_data_p = m_buf.data();
            ipi.end_data_p = m_buf.data() + uint64_t{n} * kBlockBytes - 1;
            ipi.data_offset = static_cast<uint32_t>(offset);
            ipi.data_offset_hi = static_cast<uint32_t>(offset >> 32);
            ipi.first_blk = first + b;
            ipi.num_blks = n;
            ipi.data_source = 0;
            ipi.stream_pos = ~uint64_t{0};
            int r = 0;
            try {
                r = program ? m_paging->Program(ipi) : m_paging->Verify(ipi);
            } catch (const FlashProgError& e) {
                // The host reports a raised error and ends the job; here the
                // benchmark reports it.
                throw std::runtime_error(std::string(program ? "program" : "verify") + " raised " +
                                         std::to_string(e.Code()) + ": " + e.Text());
            }
            if (r != 0) return r;
        }
        return 0;
    }

    void Close() {
        if (m_alg) {
            try {
                m_alg->PowerDown();
            } catch (const FlashProgError&) {
            }
            m_alg = nullptr;
        }
        if (m_link) {
            host::ModuleLink(m_link).Destruct();
            ose::Unload(m_link);
            m_link = 0;
        }
        hw::SetBus(nullptr);
    }

    nullboard::NullBoard m_board;
    nullboard::NullHost m_host;
    uint32_t m_window_blocks;
    std::vector<uint8_t> m_buf;
    std::string m_job_source;
    ose::PROCESS m_link = 0;
    TolvAlgorithm* m_alg = nullptr;
    AlgImagePaging* m_paging = nullptr;
};

}  // namespace perf
