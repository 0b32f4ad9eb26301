#include "app/ChipJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/ChipDir.h"
#include "programmer/sim/file_io.h"

namespace fs = std::filesystem;

namespace nandprog {

namespace {

// The journal, by byte offset (numbers little-endian):
//   header   0: "NANDJRNL", 8: version (4 bytes, 1), 12: page bytes (4, 2,112)
//   records  each: socket index (4), row (4), the page's new content
//   commit   "COMMIT!!", the record count (8), the checksum (8): FNV-1a
//            (64 bits) over the header and every record
constexpr char kMagic[8] = {'N', 'A', 'N', 'D', 'J', 'R', 'N', 'L'};
constexpr char kCommitMagic[8] = {'C', 'O', 'M', 'M', 'I', 'T', '!', '!'};
constexpr uint32_t kVersion = 1;
constexpr uint64_t kHeaderBytes = 16;
constexpr uint64_t kRecordBytes = 8 + sim::kPageBytes;
constexpr uint64_t kCommitBytes = 24;
constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull, kFnvPrime = 0x100000001B3ull;

SaveStepHook g_hook = nullptr;
void Step(SaveStep s, uint64_t n) {
    if (g_hook) g_hook(s, n);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
uint64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
uint64_t Fnv(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
    return h;
}

std::string ErrnoText(int e) { return e == 0 ? "no space left or a short write" : std::strerror(e); }

bool ReadAll(int fd, uint8_t* p, size_t n, uint64_t at) {
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r == 0) errno = EIO;
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
        at += static_cast<uint64_t>(r);
    }
    return true;
}

using sim::SyncDir;
using sim::WriteAll;

// Appends to the journal through a buffer, keeping the checksum.
class JournalWriter {
public:
    explicit JournalWriter(int fd) : m_fd(fd), m_buf(new uint8_t[kBufBytes]) {}
    bool Add(const uint8_t* p, size_t n, bool checked = true) {
        if (checked) m_sum = Fnv(m_sum, p, n);
        while (n > 0) {
            const size_t take = std::min(n, kBufBytes - m_used);
            std::memcpy(m_buf.get() + m_used, p, take);
            m_used += take;
            p += take;
            n -= take;
            if (m_used == kBufBytes && !Flush()) return false;
        }
        return true;
    }
    bool Flush() {
        if (!WriteAll(m_fd, m_buf.get(), m_used, m_at)) return false;
        m_at += m_used;
        m_used = 0;
        return true;
    }
    uint64_t Sum() const { return m_sum; }

private:
    static constexpr size_t kBufBytes = size_t{1} << 20;
    int m_fd;
    std::unique_ptr<uint8_t[]> m_buf;
    size_t m_used = 0;
    uint64_t m_at = 0;
    uint64_t m_sum = kFnvBasis;
};

// One chip's pages that differ from its file, found by reading the file.
struct Pending {
    ChipToSave* c;
    std::string path;
    int fd = -1;  // the chip file, open for writing
    std::vector<uint32_t> rows;
    bool written = false;  // every row in place and flushed
};

}  // namespace

std::string JournalPath(const std::string& dir) { return (fs::path(dir) / "chips.journal").string(); }

void SetSaveStepHook(SaveStepHook hook) { g_hook = hook; }

namespace {

constexpr uint32_t kRun = 64;  // pages per read or write of a chip file

void SaveWhole(ChipToSave& c, const std::string& path) {
    c.saved = c.chip->Save(path, &c.error);
    if (c.saved) c.chip->MarkSaved();
}

// The rows of c whose new content differs from its file's, read in runs of
// consecutive rows into before; false (with c.error) when the file cannot
// be read.
bool FindChangedRows(int fd, const std::string& path, ChipToSave& c, std::vector<uint8_t>& before,
                     std::vector<uint8_t>& now, std::vector<uint32_t>* changed) {
    const std::vector<uint32_t> rows = c.chip->ChangedRows();
    for (size_t k = 0; k < rows.size();) {
        size_t n = 1;
        while (k + n < rows.size() && n < kRun && rows[k + n] == rows[k] + n) ++n;
        if (!ReadAll(fd, before.data(), n * sim::kPageBytes, uint64_t{rows[k]} * sim::kPageBytes)) {
            c.error = "read failed: " + path + ": " + ErrnoText(errno);
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            c.chip->CopyPage(rows[k + i], now.data());
            if (std::memcmp(now.data(), before.data() + i * sim::kPageBytes, sim::kPageBytes) != 0)
                changed->push_back(rows[k + i]);
        }
        k += n;
    }
    return true;
}

// Writes the journal of every pending page, with its commit record, and
// flushes it with its directory entry; false with errno on a failure (the
// journal then is removed by the caller).
bool WriteJournal(const std::string& dir, const std::string& jpath, std::vector<Pending>& pending,
                  std::vector<uint8_t>& now, int* jfd_out) {
    const int jfd = ::open(jpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    *jfd_out = jfd;
    if (jfd < 0) return false;
    JournalWriter w(jfd);
    uint8_t head[kHeaderBytes];
    std::memcpy(head, kMagic, 8);
    Put32(head + 8, kVersion);
    Put32(head + 12, sim::kPageBytes);
    uint64_t records = 0;
    errno = 0;
    bool ok = w.Add(head, sizeof head);
    for (Pending& p : pending) {
        for (uint32_t row : p.rows) {
            if (!ok) break;
            uint8_t rec[8];
            Put32(rec, static_cast<uint32_t>(p.c->socket));
            Put32(rec + 4, row);
            p.c->chip->CopyPage(row, now.data());
            ok = w.Add(rec, 8) && w.Add(now.data(), now.size());
            ++records;
            Step(SaveStep::kJournalRecord, records);
        }
    }
    uint8_t commit[kCommitBytes];
    std::memcpy(commit, kCommitMagic, 8);
    Put64(commit + 8, records);
    Put64(commit + 16, w.Sum());
    ok = ok && w.Add(commit, sizeof commit, false) && w.Flush() && ::fdatasync(jfd) == 0;
    if (!ok) return false;
    *jfd_out = -1;
    if (::close(jfd) != 0) return false;
    SyncDir(dir);
    Step(SaveStep::kJournalCommitted, records);
    return true;
}

// Writes p's pages into its chip file in runs of consecutive rows and
// flushes it; false with errno on a failure.
bool WritePagesInPlace(Pending& p, std::vector<uint8_t>& buf, uint64_t* written) {
    for (size_t k = 0; k < p.rows.size();) {
        size_t n = 0;
        do {
            p.c->chip->CopyPage(p.rows[k + n], buf.data() + n * sim::kPageBytes);
            ++n;
        } while (k + n < p.rows.size() && n < kRun && p.rows[k + n] == p.rows[k] + n);
        if (!WriteAll(p.fd, buf.data(), n * sim::kPageBytes, uint64_t{p.rows[k]} * sim::kPageBytes)) return false;
        for (size_t i = 0; i < n; ++i) Step(SaveStep::kPageInPlace, ++*written);
        k += n;
    }
    return ::fdatasync(p.fd) == 0;
}

}  // namespace

void SaveChipDir(const std::string& dir, std::vector<ChipToSave>* chips) {
    std::vector<Pending> pending;
    std::vector<uint8_t> now(sim::kPageBytes);
    std::vector<uint8_t> before(size_t{kRun} * sim::kPageBytes);
    for (ChipToSave& c : *chips) {
        const std::string path = ChipFilePath(dir, c.socket);
        if (!c.chip->FileError().empty()) {
            c.error = c.chip->FileError();
            continue;
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            // A file that cannot be written in place (read-only): saved
            // whole, by a rename.
            SaveWhole(c, path);
            continue;
        }
        Pending p{&c, path, fd, {}};
        const bool read = FindChangedRows(fd, path, c, before, now, &p.rows);
        if (!read || p.rows.empty() || p.rows.size() * 2 >= c.chip->Pages()) {
            ::close(fd);
            if (!read) continue;
            // Unchanged after all; or changed in half its pages or more,
            // where a journal would cost as much as the file: saved whole.
            if (p.rows.empty()) {
                c.saved = true;
                c.chip->MarkSaved();
            } else {
                SaveWhole(c, path);
            }
            continue;
        }
        pending.push_back(std::move(p));
    }
    if (pending.empty()) return;

    // 1. The journal, committed and on the disk.
    const std::string jpath = JournalPath(dir);
    int jfd = -1;
    if (!WriteJournal(dir, jpath, pending, now, &jfd)) {
        const int e = errno;
        if (jfd >= 0) ::close(jfd);
        ::unlink(jpath.c_str());
        for (Pending& p : pending) {
            p.c->error = "write failed: " + p.path + ": " + ErrnoText(e) + " (while writing the journal " + jpath +
                         "; the chip file is unchanged)";
            ::close(p.fd);
        }
        return;
    }

    // 2. The pages in place, flushed; then the journal goes.
    uint64_t written = 0;
    bool all = true;
    for (Pending& p : pending) {
        p.written = WritePagesInPlace(p, before, &written);
        if (!p.written) {
            p.c->error = "write failed: " + p.path + ": " + ErrnoText(errno) + " (its new content is kept in " + jpath +
                         "; the next run on " + dir + " completes it)";
            all = false;
        }
        ::close(p.fd);
    }
    Step(SaveStep::kChipsFlushed, written);
    // A chip whose pages are all in place is saved, even when another's
    // failed (the journal then stays; its pages are the ones in the file).
    for (Pending& p : pending) {
        if (!p.written) continue;
        p.c->saved = true;
        p.c->chip->MarkSaved();
    }
    if (!all) return;
    // Should the removal not reach the disk, the journal is written again
    // at the next start: the same bytes.
    ::unlink(jpath.c_str());
}

bool RecoverChipDir(const std::string& dir, std::string* error) {
    const std::string jpath = JournalPath(dir);
    const int jfd = ::open(jpath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (jfd < 0) {
        if (errno == ENOENT) return true;
        *error = "cannot read the journal " + jpath + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    const uint64_t size = ::fstat(jfd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    // Committed: a whole header, whole records and a commit record whose
    // count and checksum match them.
    bool committed = size >= kHeaderBytes + kCommitBytes && (size - kHeaderBytes - kCommitBytes) % kRecordBytes == 0;
    const uint64_t records = committed ? (size - kHeaderBytes - kCommitBytes) / kRecordBytes : 0;
    std::vector<uint8_t> rec(kRecordBytes);
    uint8_t head[kHeaderBytes], commit[kCommitBytes];
    if (committed && ReadAll(jfd, head, sizeof head, 0) && ReadAll(jfd, commit, sizeof commit, size - kCommitBytes)) {
        committed = std::memcmp(head, kMagic, 8) == 0 && Get32(head + 8) == kVersion &&
                    Get32(head + 12) == sim::kPageBytes && std::memcmp(commit, kCommitMagic, 8) == 0 &&
                    Get64(commit + 8) == records;
        uint64_t sum = Fnv(kFnvBasis, head, sizeof head);
        for (uint64_t i = 0; committed && i < records; ++i) {
            committed = ReadAll(jfd, rec.data(), rec.size(), kHeaderBytes + i * kRecordBytes);
            const uint32_t socket = Get32(rec.data()), row = Get32(rec.data() + 4);
            committed =
                committed && socket < static_cast<uint32_t>(kSockets) && row < sim::kDeviceBlocks * sim::kPagesPerBlock;
            sum = Fnv(sum, rec.data(), rec.size());
        }
        committed = committed && sum == Get64(commit + 16);
    } else {
        committed = false;
    }
    if (!committed) {
        // Stopped before its commit: no chip file was touched.
        ::close(jfd);
        ::unlink(jpath.c_str());
        return true;
    }
    // Write every record again (what the stopped run wrote already is
    // written once more with the same bytes), flush, then remove it.
    int fds[kSockets] = {-1, -1, -1, -1};
    bool ok = true;
    std::string why;
    for (uint64_t i = 0; ok && i < records; ++i) {
        ok = ReadAll(jfd, rec.data(), rec.size(), kHeaderBytes + i * kRecordBytes);
        if (!ok) {
            why = "cannot read the journal " + jpath + ": " + std::strerror(errno);
            break;
        }
        const int socket = static_cast<int>(Get32(rec.data()));
        const uint32_t row = Get32(rec.data() + 4);
        const std::string path = ChipFilePath(dir, socket);
        if (fds[socket] < 0) {
            fds[socket] = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            struct stat cs;
            if (fds[socket] < 0 || ::fstat(fds[socket], &cs) != 0 ||
                static_cast<uint64_t>(cs.st_size) != kDeviceBytes) {
                why = "cannot complete the interrupted save of " + path + " from " + jpath + ": " +
                      (fds[socket] < 0 ? std::strerror(errno) : "the chip file is not the device size");
                ok = false;
                break;
            }
        }
        ok = WriteAll(fds[socket], rec.data() + 8, sim::kPageBytes, uint64_t{row} * sim::kPageBytes);
        if (!ok)
            why = "cannot complete the interrupted save of " + path + " from " + jpath + ": " + std::strerror(errno);
    }
    for (int s = 0; s < kSockets; ++s) {
        if (fds[s] < 0) continue;
        if (ok && ::fdatasync(fds[s]) != 0) {
            why = "cannot complete the interrupted save of " + ChipFilePath(dir, s) + ": " + std::strerror(errno);
            ok = false;
        }
        ::close(fds[s]);
    }
    ::close(jfd);
    if (!ok) {
        *error = why;
        return false;
    }
    ::unlink(jpath.c_str());
    return true;
}

}  // namespace nandprog
