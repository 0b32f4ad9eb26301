#include "app/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/Options.h"

namespace nandprog {

bool Image::Load(const std::string& p, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) {
        *error = "image " + p + " does not exist or is not a file";
        return false;
    }
    uint64_t size = std::filesystem::file_size(p, ec);
    if (ec) {
        *error = "cannot read the size of image " + p;
        return false;
    }
    if (size == 0) {
        *error = "image " + p + " is empty (leave --image out for a job without an image)";
        return false;
    }
    if (size % kPageBytes != 0) {
        *error = "image " + p + " has " + std::to_string(size) + " bytes, not a whole number of " +
                 std::to_string(kPageBytes) + "-byte pages (page plus spare)";
        return false;
    }
    if (size > kDeviceBytes) {
        *error = "image " + p + " has " + std::to_string(size) + " bytes, more than the device's " +
                 std::to_string(kDeviceBytes);
        return false;
    }
    ImageBytes buf;
    buf.Allocate(static_cast<size_t>(size));
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) {
        *error = "cannot open image " + p;
        return false;
    }
    bool ok = buf.empty() || std::fread(buf.data(), 1, buf.size(), f) == buf.size();
    std::fclose(f);
    if (!ok) {
        *error = "cannot read image " + p;
        return false;
    }
    path = p;
    data = std::move(buf);
    return true;
}

void Image::Copy(uint64_t offset, uint8_t* dst, uint64_t n) const {
    uint64_t have = offset < data.size() ? std::min<uint64_t>(n, data.size() - offset) : 0;
    if (have) std::memcpy(dst, data.data() + offset, static_cast<size_t>(have));
    if (n > have) std::memset(dst + have, 0xFF, static_cast<size_t>(n - have));
}

}  // namespace nandprog
