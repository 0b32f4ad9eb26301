// Every built scheme's readers of on-chip and image data (bad-block tables,
// partition and boot tables, headers) over arbitrary bytes, driven through
// the scheme kit as the engine drives a scheme: build, the bad-block scan in
// the scheme's style, power-up, program and read back.
//
// The input: byte 0 picks the scheme (by registry position); then one 32-bit
// value for each job parameter the scheme asks for, in the order it asks;
// the rest is the content of the chips (socket 0, the others shifted by a
// byte each) and of the image, page after page. Errors the system raises are
// the normal way to refuse bad data; anything else is a finding.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/scheme_kit.h"
#include "platform/FlashProgAPI.h"
#include "platform/ose.h"

namespace {

// The scheme id of registry position i, or false for an empty slot.
bool RegisteredId(int i, uint32_t* id) {
    void* slot = nullptr;
    BadBlockMgr::BBQueryFunc q = BadBlockMgr::RegisteredQuery(i);
    if (q == nullptr || !q(BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID, &slot)) return false;
    *id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot));
    return true;
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint32_t Next32() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = v << 8 | (pos < size ? data[pos++] : 0xFFu);
        return v;
    }
};

// The parameters the scheme asks for while it is built (an error ends the
// asking early: a later pass gives the asked ones values and asks again).
std::vector<std::string> AskedNames(uint32_t id, const std::vector<std::pair<std::string, uint32_t>>& given) {
    bbmtest::SchemeKit kit;
    for (const auto& kv : given) kit.Host().values[kv.first] = kv.second;
    try {
        kit.Build(id);
    } catch (const FlashProgError&) {
    }
    return kit.Host().numberNamesAsked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)ose::DebugConsoleTake();
    const int n = BadBlockMgr::RegisteredCount();
    if (size == 0 || n == 0) return 0;
    uint32_t id = 0;
    if (!RegisteredId(data[0] % n, &id)) return 0;
    Input in{data, size, 1};

    // Values for the parameters the scheme asks for, found in a few passes
    // (a scheme asks for some only once others are there).
    std::vector<std::pair<std::string, uint32_t>> params = {{"Bad block handling type", id}};
    for (int pass = 0; pass < 4; ++pass) {
        bool added = false;
        for (const std::string& name : AskedNames(id, params)) {
            if (std::any_of(params.begin(), params.end(), [&](const auto& kv) { return kv.first == name; })) continue;
            params.push_back({name, in.Next32()});
            added = true;
        }
        if (!added) break;
    }

    bbmtest::SchemeKit kit;
    for (const auto& kv : params) kit.Host().values[kv.first] = kv.second;
    const bbmtest::Geometry& g = kit.Geo();
    const uint32_t pageBytes = g.PageBytes();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        size_t at = in.pos + static_cast<size_t>(s);
        for (uint32_t b = 0; b < g.dev_blocks && at < size; ++b)
            for (uint32_t p = 0; p < g.pages_per_blk && at < size; ++p) {
                std::vector<uint8_t>& page = kit.Chips().Page(s, b, p);
                for (uint32_t i = 0; i < pageBytes && at < size; ++i) page[i] = data[at++];
            }
    }
    std::vector<uint8_t>& image = kit.Image();
    for (size_t i = 0; i < image.size() && in.pos + i < size; ++i) image[i] = data[in.pos + i];
    try {
        kit.Build(id);
        if (kit.ScanPowerUp() == bbmtest::PowerUpResult::Passed) {
            kit.ProgramChips();
            kit.Read();
        }
    } catch (const FlashProgError&) {
    }
    (void)ose::DebugConsoleTake();
    return 0;
}
