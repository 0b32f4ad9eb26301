// What every fuzz harness shares: a scratch file for loaders that read a
// path. The harness's entry point is LLVMFuzzerTestOneInput; the fuzzing
// build links libFuzzer's driver, the test builds a driver that replays the
// harness's corpus.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

// Writes the bytes to a file of this process's own and answers its path.
inline std::string ScratchFile(const char* what, const uint8_t* data, size_t size) {
    const std::string path = "/tmp/nandfuzz-" + std::to_string(static_cast<long>(::getpid())) + "-" + what;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

}  // namespace fuzz
