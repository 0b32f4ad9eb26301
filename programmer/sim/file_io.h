// Writes of whole buffers and directory flushes for the chip files and their
// journal: a short write is retried until everything is written or it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

// Writes n bytes at offset at of fd; false with errno on a failure (ENOSPC
// when the disk takes nothing more).
bool WriteAll(int fd, const uint8_t* p, size_t n, uint64_t at);

// Flushes the directory's entries (a rename or a new file reaches the disk
// with them); a directory that cannot be opened is left as it is.
void SyncDir(const std::string& dir);

}  // namespace sim
