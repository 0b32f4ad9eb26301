// The host of a job on the null board: the recording host (programmer/host)
// with the queries the engine makes for every block (is the block selected,
// is the job aborted) and the image reads answered without keeping a
// record, so that a measurement of the engine does not measure the host's
// bookkeeping. Everything else is the recording host's.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>

#include "programmer/host/Host.h"

namespace nullboard {

class NullHost : public host::Host {
public:
    NullHost() {
        SetCallLog(false);
        std::memset(m_enabled, 1, sizeof m_enabled);
    }

    int SysEventGet() override { return 0; }
    // Every block is selected until the module deselects it (schemes that
    // program only their own layout's blocks).
    int SectorEnableGet(int sector_op, uint32_t sector) override {
        return (sector_op == 0 || sector_op == 1) && sector < kSectors ? m_enabled[sector_op][sector] : 0;
    }
    void SectorEnableSet(int sector_op, uint32_t sector, int on) override {
        host::Host::SectorEnableSet(sector_op, sector, on);
        if ((sector_op == 0 || sector_op == 1) && sector < kSectors) m_enabled[sector_op][sector] = on ? 1 : 0;
    }
    // Where image bytes past the held image come from (a block programmed
    // ahead of the window, such as a table block at the device end): the
    // function fills `n` bytes from image offset `offset`. None: such a read
    // answers 0 bytes.
    using ImageSource = std::function<void(uint64_t offset, uint8_t* dst, uint32_t n)>;
    void SetImageSource(ImageSource source) { m_source = std::move(source); }

    uint32_t ImageBufGet(uint64_t offset, void** dst, uint32_t bytes) override {
        const std::vector<uint8_t>& img = Image();
        if (dst != nullptr && *dst != nullptr && offset >= img.size() && m_source) {
            m_source(offset, static_cast<uint8_t*>(*dst), bytes);
            return bytes;
        }
        if (dst == nullptr || *dst == nullptr || offset >= img.size()) return 0;
        const uint64_t left = img.size() - offset;
        const uint32_t n = left < bytes ? static_cast<uint32_t>(left) : bytes;
        std::memcpy(*dst, img.data() + offset, n);
        return n;
    }

private:
    ImageSource m_source;
    uint8_t m_enabled[2][kSectors];
};

}  // namespace nullboard
