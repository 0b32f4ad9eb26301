// The host of a job on the simulated programmer: the recording host
// (programmer/host/Host.h) whose supplies, pins, delays, socket states and
// mass storage act on the simulated FPGA and chips, and whose image buffer
// is the job's image padded with 0xFF to the device size (the padding is not
// stored); the image size it reports (INFO_IMAGE_SIZE) is the image's own.
#pragma once
#include <cstdint>
#include <vector>

#include "programmer/host/Host.h"
#include "programmer/sim/byte_source.h"
#include "programmer/sim/sim_programmer.h"

namespace host {

class JobHost : public Host {
public:
    // image: the job's image (not owned, kept alive by the caller);
    // device_bytes: the size the image stands for.
    JobHost(sim::SimProgrammer& sim, const uint8_t* image, uint64_t image_bytes, uint64_t device_bytes);
    JobHost(sim::SimProgrammer& sim, const std::vector<uint8_t>& image, uint64_t device_bytes)
        : JobHost(sim, image.data(), image.size(), device_bytes) {}
    ~JobHost() override;

    // Active sockets, on the host and in the FPGA's socket selection.
    void SetSockets(uint8_t mask);
    // Single-socket mode for a read: the socket the single-socket read port
    // reads (bits 8-9 of the socket-selection register) and the mode bit
    // (0x200 of socket control), which the system reads back.
    void SetReadSocket(int index);
    // Back to gang mode (the mode bit cleared).
    void SetGangMode();

    void Supply1Set(uint16_t value, int wait) override;
    void Supply2Set(uint16_t value, int wait) override;
    void Supply3Set(uint16_t value, int wait) override;
    void PinLevelSet(int pin, int level, int arg3, int arg4) override;
    void PinDriverEnableSet(int on) override;
    void DelayUS(uint32_t us) override;
    void DelayMS(uint32_t ms) override;
    int SocketFailReport(int dev_op, uint8_t socket_mask, uint32_t address, uint16_t expected) override;
    void SocketStateSet(int state, int socket) override;
    uint32_t ImageBufGet(uint64_t offset, void** dst, uint32_t bytes) override;
    int MassStorageCtl(int cmd, uint64_t* stream, uint64_t* position, uint64_t* extra) override;

private:
    void SyncSockets();

    sim::SimProgrammer& m_sim;
    uint64_t m_deviceBytes;
    sim::MemoryByteSource m_stream;
    int m_readSocket = 0;
};

}  // namespace host
