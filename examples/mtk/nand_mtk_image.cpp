// Writes the image of the V310 example job (examples/mtk/mtk_wct_v310.job):
// BLOCKS blocks (default 26, at least 26) of pages of 2,048 + 64 bytes, 64
// a block, main areas that differ page by page, the IM file in block 0 and
// the FS region's header and mapping table in blocks 20 and 21.
//
//   nand_mtk_image FILE [BLOCKS]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mtk_image.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: nand_mtk_image FILE [BLOCKS]\n");
        return 2;
    }
    unsigned long blocks = 26;
    if (argc == 3) {
        char* end = nullptr;
        blocks = std::strtoul(argv[2], &end, 10);
        if (!end || *end || blocks < 26 || blocks > 2048) {
            std::fprintf(stderr, "nand_mtk_image: BLOCKS \"%s\" is not 26 to 2048\n", argv[2]);
            return 2;
        }
    }
    const mtkimage::Geometry g{2048, 64, 64};
    const std::vector<uint8_t> img = mtkimage::V310Image(g, static_cast<uint32_t>(blocks));
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "nand_mtk_image: cannot create %s\n", argv[1]);
        return 2;
    }
    const bool ok = std::fwrite(img.data(), 1, img.size(), f) == img.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "nand_mtk_image: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
