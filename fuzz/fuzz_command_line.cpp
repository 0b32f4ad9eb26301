// The command-line parser over arbitrary arguments (the input split at NUL
// bytes): it answers a command or an error text, never both empty.
#include <cstdlib>

#include "app/Options.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) args.emplace_back();
        else args.back() += static_cast<char>(data[i]);
    }
    nandprog::Command cmd;
    std::string error;
    if (!nandprog::ParseCommandLine(args, &cmd, &error) && error.empty()) std::abort();
    return 0;
}
