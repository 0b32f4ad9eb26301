#include "app/ChipDir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "app/ChipJournal.h"

namespace fs = std::filesystem;

namespace nandprog {

std::string ChipFilePath(const std::string& dir, int socket) {
    return (fs::path(dir) / ("socket" + std::to_string(socket) + ".bin")).string();
}

ChipDirLock::~ChipDirLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing the descriptor releases the lock
}

bool ChipDirLock::Acquire(const std::string& dir, std::string* error) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open chip directory " + dir + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        *error = e == EWOULDBLOCK ? "chip directory " + dir + " is in use by another nandprog (try again when it ends)"
                                  : "cannot lock chip directory " + dir + ": " + std::strerror(e);
        return false;
    }
    m_fd = fd;
    return true;
}

bool DirWritable(const std::string& dir, std::string* error) {
    const std::string probe = (fs::path(dir) / ".nandprog-write-test").string();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "chip directory " + dir + " cannot be written (" + std::strerror(errno) +
                 "): the job's changes could not be saved";
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

void RemoveStaleTemporaries(const std::string& dir) {
    std::error_code ec;
    for (int s = 0; s < kSockets; ++s) {
        const std::string tmp = ChipFilePath(dir, s) + ".tmp";
        if (fs::is_regular_file(fs::symlink_status(tmp, ec))) fs::remove(tmp, ec);
    }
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
        if (!present && fs::is_symlink(fs::symlink_status(p, ec))) {
            // Not "no chip in this socket": the chip's file has gone missing.
            *error = "chip file " + p + " is a symbolic link to a missing file";
            return false;
        }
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
    // On the disk before it is renamed into place: a run's later in-place
    // writes then flush only their own pages.
    if (ok && (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0)) ok = false;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) *error = "cannot write chip file " + path + " (disk full?)";
    return ok;
}

}  // namespace

bool CreateChips(const ChipsNewOptions& o, const std::vector<std::vector<uint32_t>>& bad, std::string* error) {
    std::error_code ec;
    bool made_dir = false;
    if (!fs::is_directory(o.dir, ec)) {
        if (!fs::create_directories(o.dir, ec)) {
            *error = "cannot create directory " + o.dir;
            return false;
        }
        made_dir = true;
    }
    // With the lock held no run can be using chips that are being replaced.
    ChipDirLock lock;
    bool ok = lock.Acquire(o.dir, error);
    for (int s = 0; s < kSockets && ok; ++s) {
        std::string p = ChipFilePath(o.dir, s);
        if (fs::exists(fs::symlink_status(p, ec))) {
            *error = "chip file " + p + " exists already (remove it to make new chips)";
            ok = false;
        }
    }
    if (!ok) {
        if (made_dir) fs::remove(o.dir, ec);
        return false;
    }
    // A journal left beside chips that are gone belongs to none of the new ones.
    ::unlink(JournalPath(o.dir).c_str());
    std::vector<std::string> tmp;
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
