#include "app/ChipDir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace nandprog {

std::string ChipFilePath(const std::string& dir, int socket) {
    return (fs::path(dir) / ("socket" + std::to_string(socket) + ".bin")).string();
}

bool ScanChipDir(const std::string& dir, int* sockets, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        *error = "chip directory " + dir + " does not exist (make one with: nandprog chips new " + dir + ")";
        return false;
    }
    int n = 0;
    for (int s = 0; s < kSockets; ++s) {
        std::string p = ChipFilePath(dir, s);
        bool present = fs::exists(p, ec);
        if (!present) {
            if (s == 0) {
                *error = "missing chip file " + p + " (make chips with: nandprog chips new " + dir + ")";
                return false;
            }
            for (int t = s + 1; t < kSockets; ++t)
                if (fs::exists(ChipFilePath(dir, t), ec)) {
                    *error = "missing chip file " + p + " (sockets are filled from socket0 without gaps)";
                    return false;
                }
            break;
        }
        if (!fs::is_regular_file(p, ec)) {
            *error = "chip file " + p + " is not a regular file";
            return false;
        }
        uint64_t size = fs::file_size(p, ec);
        if (ec || size != kDeviceBytes) {
            *error = "chip file " + p + " has " + std::to_string(ec ? 0 : size) + " bytes, not " +
                     std::to_string(kDeviceBytes) + " (2048 blocks x 64 pages x 2112 bytes)";
            return false;
        }
        ++n;
    }
    *sockets = n;
    return true;
}

std::vector<std::vector<uint32_t>> FactoryBadBlocks(const ChipsNewOptions& o) {
    std::vector<std::vector<uint32_t>> bad(static_cast<size_t>(o.sockets));
    for (const auto& b : o.bad) bad[static_cast<size_t>(b.first)].push_back(b.second);
    for (int s = 0; s < o.sockets; ++s) {
        auto& list = bad[static_cast<size_t>(s)];
        if (o.have_random) {
            // mt19937_64 is fixed by the standard, so a seed gives the same
            // chips on every platform; the modulo keeps it free of the
            // library's distribution code.
            std::mt19937_64 gen(o.seed * 4 + static_cast<uint64_t>(s));
            uint32_t added = 0;
            while (added < o.random_bad) {
                uint32_t blk = 1 + static_cast<uint32_t>(gen() % (kBlocks - 1));
                if (std::find(list.begin(), list.end(), blk) != list.end()) continue;
                list.push_back(blk);
                ++added;
            }
        }
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return bad;
}

namespace {

bool WriteChip(const std::string& path, const std::vector<uint32_t>& bad, const ChipsNewOptions& o,
               std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot create chip file " + path;
        return false;
    }
    std::vector<uint8_t> blank(kBlockBytes, 0xFF);
    std::vector<uint8_t> marked(blank);
    if (o.mark_full) {
        std::fill(marked.begin() + 2048, marked.begin() + kPageBytes, 0x00);
        std::fill(marked.begin() + kPageBytes + 2048, marked.begin() + 2 * kPageBytes, 0x00);
    } else if (!o.mark_bytes.empty()) {
        for (uint32_t b : o.mark_bytes) {
            marked[2048 + b] = 0x00;
            marked[kPageBytes + 2048 + b] = 0x00;
        }
    } else {
        marked[2048] = 0x00;
    }
    bool ok = true;
    for (uint32_t b = 0; b < kBlocks && ok; ++b) {
        const std::vector<uint8_t>& blk = std::binary_search(bad.begin(), bad.end(), b) ? marked : blank;
        ok = std::fwrite(blk.data(), 1, blk.size(), f) == blk.size();
    }
    if (std::fclose(f) != 0) ok = false;
    if (!ok) *error = "cannot write chip file " + path + " (disk full?)";
    return ok;
}

}  // namespace

bool CreateChips(const ChipsNewOptions& o, const std::vector<std::vector<uint32_t>>& bad, std::string* error) {
    std::error_code ec;
    for (int s = 0; s < kSockets; ++s) {
        std::string p = ChipFilePath(o.dir, s);
        if (fs::exists(p, ec)) {
            *error = "chip file " + p + " exists already (remove it to make new chips)";
            return false;
        }
    }
    bool made_dir = false;
    if (!fs::is_directory(o.dir, ec)) {
        if (!fs::create_directories(o.dir, ec)) {
            *error = "cannot create directory " + o.dir;
            return false;
        }
        made_dir = true;
    }
    std::vector<std::string> tmp;
    bool ok = true;
    for (int s = 0; s < o.sockets && ok; ++s) {
        tmp.push_back(ChipFilePath(o.dir, s) + ".tmp");
        ok = WriteChip(tmp.back(), bad[static_cast<size_t>(s)], o, error);
    }
    for (int s = 0; s < o.sockets && ok; ++s) {
        fs::rename(tmp[static_cast<size_t>(s)], ChipFilePath(o.dir, s), ec);
        if (ec) {
            *error = "cannot rename " + tmp[static_cast<size_t>(s)];
            ok = false;
        }
    }
    if (!ok) {
        for (const std::string& t : tmp) fs::remove(t, ec);
        for (int s = 0; s < o.sockets; ++s) fs::remove(ChipFilePath(o.dir, s), ec);
        if (made_dir) fs::remove(o.dir, ec);
    }
    return ok;
}

}  // namespace nandprog
