// Writes a sample image for nandprog: BLOCKS blocks of raw pages with their
// spare areas (64 pages of 2,048 + 64 bytes a block). The main area of every
// page holds a pattern that differs from page to page (so a page placed in
// the wrong block or socket shows up in a compare); the spare area is left
// 0xFF, as an image without bad-block marks or ECC has it.
//
//   nand_make_image FILE [BLOCKS]      (default 32 blocks, 4,325,376 bytes)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned kPages = 64, kMain = 2048, kSpare = 64, kBlocks = 2048;

uint32_t Next(uint32_t& x) {  // xorshift32
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: nand_make_image FILE [BLOCKS]\n");
        return 2;
    }
    unsigned long blocks = 32;
    if (argc == 3) {
        char* end = nullptr;
        blocks = std::strtoul(argv[2], &end, 10);
        if (!end || *end || blocks == 0 || blocks > kBlocks) {
            std::fprintf(stderr, "nand_make_image: BLOCKS \"%s\" is not 1 to 2048\n", argv[2]);
            return 2;
        }
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "nand_make_image: cannot create %s\n", argv[1]);
        return 2;
    }
    std::vector<uint8_t> page(kMain + kSpare, 0xFF);
    bool ok = true;
    for (unsigned long p = 0; p < blocks * kPages && ok; ++p) {
        uint32_t x = 0x9E3779B9u ^ static_cast<uint32_t>(p * 2654435761u);
        if (x == 0) x = 1;
        for (unsigned i = 0; i < kMain; i += 4) {
            uint32_t v = Next(x);
            page[i] = static_cast<uint8_t>(v >> 24);
            page[i + 1] = static_cast<uint8_t>(v >> 16);
            page[i + 2] = static_cast<uint8_t>(v >> 8);
            page[i + 3] = static_cast<uint8_t>(v);
        }
        // The page's own number in its first bytes, readable in a dump.
        page[0] = static_cast<uint8_t>(p >> 24);
        page[1] = static_cast<uint8_t>(p >> 16);
        page[2] = static_cast<uint8_t>(p >> 8);
        page[3] = static_cast<uint8_t>(p);
        ok = std::fwrite(page.data(), 1, page.size(), f) == page.size();
    }
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "nand_make_image: cannot write %s\n", argv[1]);
        return 2;
    }
    std::printf("image %s: %lu blocks, %lu bytes\n", argv[1], blocks, blocks * kPages * (kMain + kSpare));
    return 0;
}
