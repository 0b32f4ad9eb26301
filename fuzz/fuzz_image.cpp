// The image loader over arbitrary files: it loads a whole number of pages or
// refuses with a message, and Copy never reads outside what it loaded.
#include <cstdlib>
#include <vector>

#include "app/Image.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::ScratchFile("image.bin", data, size);
    nandprog::Image image;
    std::string error;
    if (image.Load(path, &error)) {
        if (image.data.size() != size || size == 0 || size % 2112 != 0) std::abort();
        std::vector<uint8_t> page(4096);
        image.Copy(size > 100 ? size - 100 : 0, page.data(), page.size());
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
