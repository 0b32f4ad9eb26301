// The simulated programmer's clock: device time in nanoseconds.
//
// It advances by one bus cycle for every cycle that reaches the sockets, by a
// chip's data-sheet busy time when a status poll finds that chip ready, and
// by whatever the host waits (DelayUS, DelayMS). It is what a job reports as
// the time the same work would take on the real programmer.
#pragma once
#include <cstdint>

namespace sim {

struct SimClock {
    uint64_t ns = 0;

    void Advance(uint64_t d) { ns += d; }
    // The clock never goes back: waiting for an event that already passed
    // costs nothing.
    void AdvanceTo(uint64_t t) {
        if (t > ns) ns = t;
    }
};

}  // namespace sim
