// The chip directory: one raw page-plus-spare file per socket,
// socket0.bin to socket3.bin by socket index, each the whole device.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/Options.h"

namespace nandprog {

std::string ChipFilePath(const std::string& dir, int socket);

// An advisory lock on a chip directory, held while the object lives: one
// nandprog at a time works on a directory's chips. Acquire fails at once,
// with a message naming the directory, when another process holds it.
class ChipDirLock {
public:
    ChipDirLock() = default;
    ~ChipDirLock();
    ChipDirLock(const ChipDirLock&) = delete;
    ChipDirLock& operator=(const ChipDirLock&) = delete;
    bool Acquire(const std::string& dir, std::string* error);

private:
    int m_fd = -1;
};

// Whether new files can be made in the directory (a save writes a journal
// or a new chip file beside the chip files): tried by making and removing
// one.
bool DirWritable(const std::string& dir, std::string* error);

// Removes the temporaries a save interrupted before its rename left behind
// (socketN.bin.tmp); the chip files themselves are whole. Call with the
// directory's lock held.
void RemoveStaleTemporaries(const std::string& dir);

// Which sockets hold a chip: socket0.bin and the files after it without a
// gap. Fails with a clear message when the directory or socket0.bin is
// missing, when a file follows a missing one, or when a file is not exactly
// the device size.
bool ScanChipDir(const std::string& dir, int* sockets, std::string* error);

// The factory-bad blocks chips new gives each socket: the --bad list plus
// --random-bad distinct blocks (never block 0, which the data sheet
// guarantees good) drawn from a generator seeded by --seed and the socket.
std::vector<std::vector<uint32_t>> FactoryBadBlocks(const ChipsNewOptions& o);

// Writes blank chips (all 0xFF) with their factory-bad marks: "full" puts
// 0x00 over the whole spare area of pages 0 and 1, "byte0" only column 2048
// of page 0, "bytes:LIST" the listed spare bytes of pages 0 and 1. Refuses to overwrite existing chip files; on failure
// leaves no new file behind.
bool CreateChips(const ChipsNewOptions& o, const std::vector<std::vector<uint32_t>>& bad, std::string* error);

}  // namespace nandprog
