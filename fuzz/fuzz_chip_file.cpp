// Chip-file loading over arbitrary files, on a chip of two blocks (a chip
// file is every page of the chip): the first input byte says whether the
// rest is padded with 0xFF to the chip's size, so that both the size check
// and the reading of pages and factory marks are reached.
#include <cstdlib>
#include <vector>

#include "fuzz/harness.h"
#include "programmer/sim/nand_chip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::NandChip chip(nullptr, 2);
    std::vector<uint8_t> file(data + (size ? 1 : 0), data + size);
    if (size && (data[0] & 1) && file.size() < chip.Bytes()) file.resize(chip.Bytes(), 0xFF);
    const std::string path = fuzz::ScratchFile("chip.bin", file.data(), file.size());
    std::string error;
    const bool loaded = chip.Load(path, &error);
    if (loaded != (file.size() == chip.Bytes())) std::abort();
    if (loaded) {
        // What was loaded is what the file holds, page by page.
        std::vector<uint8_t> page(2112);
        for (uint32_t row = 0; row < chip.Pages(); ++row) {
            chip.CopyPage(row, page.data());
            for (size_t i = 0; i < page.size(); ++i)
                if (page[i] != file[size_t{row} * 2112 + i]) std::abort();
        }
    }
    return 0;
}
