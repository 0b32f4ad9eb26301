// A window of the image handed to the paging operations.
#pragma once
#include <cstdint>

struct ImagePageInfo {
    uint8_t* beg_data_p;      // first byte of the window in memory
    uint8_t* end_data_p;      // last valid byte (inclusive)
    uint32_t data_offset;     // image byte offset of beg_data_p (low 32 bits)
    uint32_t data_offset_hi;  // high 32 bits of that offset
    uint32_t first_blk;       // first logical block requested
    uint32_t num_blks;        // number of logical blocks requested
    uint8_t reserved_b0;      // fields the system does not read
    uint8_t reserved_b1;
    uint16_t reserved_w0;
    uint16_t reserved_w1;
    uint8_t reserved_b2;
    uint8_t data_source;  // 4: the data come from the mass-storage stream
    uint64_t stream_pos;  // stream position of the window; all ones: use the image offset
};

constexpr uint8_t IMAGE_SOURCE_MASS_STORAGE = 4;
