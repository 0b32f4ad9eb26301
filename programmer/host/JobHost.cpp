#include "programmer/host/JobHost.h"

#include <cstring>
#include <string>

#include "platform/fpga_map.h"

namespace host {

namespace {
constexpr uint16_t kSingleSocketMode = 0x200;  // socket control
}  // namespace

JobHost::JobHost(sim::SimProgrammer& sim, const uint8_t* image, uint64_t image_bytes, uint64_t device_bytes)
    : m_sim(sim), m_deviceBytes(device_bytes), m_stream(image, image_bytes) {
    // A job records no call log: a whole-device job makes millions of calls.
    SetCallLog(false);
    // The image size is the data the job brought, not the padded buffer:
    // schemes that reserve blocks check it against what they can hold.
    SetInfoString(INFO_IMAGE_SIZE, std::to_string(image_bytes));
    m_sim.SetStream(&m_stream);
}

JobHost::~JobHost() { m_sim.SetStream(nullptr); }

void JobHost::SyncSockets() { m_sim.SetActiveMask(ActiveMask()); }

void JobHost::SetSockets(uint8_t mask) {
    SetActiveMask(mask);
    SyncSockets();
}

void JobHost::SetReadSocket(int index) {
    m_readSocket = index & 3;
    uint16_t sel = hw::Read16(fpga_map::kDutSel);
    hw::Write16(fpga_map::kDutSel, static_cast<uint16_t>((sel & ~0x0300u) | (m_readSocket << 8)));
    hw::Write16(fpga_map::kSktCtrl, static_cast<uint16_t>(hw::Read16(fpga_map::kSktCtrl) | kSingleSocketMode));
}

void JobHost::SetGangMode() {
    hw::Write16(fpga_map::kSktCtrl, static_cast<uint16_t>(hw::Read16(fpga_map::kSktCtrl) & ~kSingleSocketMode));
}

void JobHost::Supply1Set(uint16_t value, int wait) {
    Host::Supply1Set(value, wait);
    m_sim.SetSupply(1, value);
}

void JobHost::Supply2Set(uint16_t value, int wait) {
    Host::Supply2Set(value, wait);
    m_sim.SetSupply(2, value);
}

void JobHost::Supply3Set(uint16_t value, int wait) {
    Host::Supply3Set(value, wait);
    m_sim.SetSupply(3, value);
}

void JobHost::PinLevelSet(int pin, int level, int arg3, int arg4) {
    Host::PinLevelSet(pin, level, arg3, arg4);
    m_sim.SetPin(pin, level);
}

void JobHost::PinDriverEnableSet(int on) {
    Host::PinDriverEnableSet(on);
    m_sim.SetPinDrivers(on != 0);
}

// Waits pass in simulated time only: the chips' busy times are simulated too.
void JobHost::DelayUS(uint32_t us) {
    Host::DelayUS(us);
    m_sim.DelayUs(us);
}

void JobHost::DelayMS(uint32_t ms) {
    Host::DelayMS(ms);
    m_sim.DelayUs(uint64_t{ms} * 1000u);
}

int JobHost::SocketFailReport(int dev_op, uint8_t socket_mask, uint32_t address, uint16_t expected) {
    int answer = Host::SocketFailReport(dev_op, socket_mask, address, expected);
    SyncSockets();  // the failed sockets are out of the active set now
    return answer;
}

void JobHost::SocketStateSet(int state, int socket) {
    Host::SocketStateSet(state, socket);
    SyncSockets();
}

uint32_t JobHost::ImageBufGet(uint64_t offset, void** dst, uint32_t bytes) {
    Host::ImageBufGet(offset, dst, 0);  // the record only
    if (dst == nullptr || *dst == nullptr || offset >= m_deviceBytes) return 0;
    uint64_t n = m_deviceBytes - offset < bytes ? m_deviceBytes - offset : bytes;
    m_stream.Read(offset, static_cast<uint8_t*>(*dst), static_cast<uint32_t>(n));
    return static_cast<uint32_t>(n);
}

// One stream (1): the job's image. Query answers the stream and its
// position; seek and position set move it.
int JobHost::MassStorageCtl(int cmd, uint64_t* stream, uint64_t* position, uint64_t* extra) {
    Host::MassStorageCtl(cmd, stream, position, extra);
    switch (cmd) {
    case MS_CMD_QUERY:
        if (stream) *stream = 1;
        if (position) *position = m_sim.StreamPosition();
        if (extra) *extra = 0;
        return 1;
    case MS_CMD_SEEK:
        if (!stream || *stream != 1 || !position) return 0;
        return m_sim.StreamSeek(*position) ? 1 : 0;
    case MS_CMD_POS_SET:
        if (!stream || *stream != 1 || !position) return 0;
        return m_sim.StreamPositionSet(*position) ? 1 : 0;
    default: return 0;
    }
}

}  // namespace host
