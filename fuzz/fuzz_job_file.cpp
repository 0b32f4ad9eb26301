// The job-file parser over arbitrary bytes: it answers a parameter list or
// one error naming a line, and every parameter it keeps is well formed.
#include <cstdlib>

#include "app/JobFile.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    nandprog::JobFile job;
    std::string error;
    if (job.Parse(content, &error)) {
        for (const nandprog::JobParam& p : job.params)
            if (p.name.empty() || p.line < 1) std::abort();
    } else if (error.rfind("line ", 0) != 0 || !job.params.empty()) {
        std::abort();
    }
    return 0;
}
