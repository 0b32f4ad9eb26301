// The kernel shim: signal buffers, selection, sender, processes, the debug
// console and the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/ose.h"

// Exercises the kernel shim from a thread attached as a process: signals leave through alloc and
// send, arrive through receive and end in free_buf. Both union members begin with the signal
// number, so sig_no can be read before the kind of signal is known. An echoing and a blocking
// process serve as partners for the process tests. Live buffers are counted across the whole
// program and several tests demand a final count of 0, so a buffer left over from an earlier test
// makes a later one fail.
union SIGNAL {
    ose::SIGSELECT sig_no;
    struct {
        ose::SIGSELECT sig_no;
        uint32_t value;
    } data;
};

namespace {

// A selection starts with the count of numbers that follow; a count of 0 selects every signal.
const ose::SIGSELECT kAny[] = {0};

// An echo process: answers every signal with the same number and value + 1;
// signal 99 ends it.
void EchoEntry() {
    for (;;) {
        union SIGNAL* s = ose::receive(kAny);
        if (s->sig_no == 99) {
            // Freed before stopping, since nothing after the stop would do it. The stop must not
            // return: s is null by now and the lines below read it.
            ose::free_buf(&s);
            ose::stop(ose::current_process());
        }
        // The reply is built and sent while s is still held, because both its value and its
        // address come from s.
        union SIGNAL* r = ose::alloc(sizeof(s->data), s->sig_no);
        r->data.value = s->data.value + 1;
        ose::send(&r, ose::sender(&s));
        ose::free_buf(&s);
    }
}

// Blocks in receive until unloaded.
std::atomic<int> g_blocker_state{0};
void BlockerEntry() {
    g_blocker_state = 1;
    const ose::SIGSELECT only[] = {1, 12345};
    union SIGNAL* s = ose::receive(only);  // never arrives
    ose::free_buf(&s);
    g_blocker_state = 2;
}

TEST(Kernel, BufferBeginsWithSignalNumberAndIsCounted) {
    const long before = ose::LiveSignalBuffers();
    union SIGNAL* s = ose::alloc(8, 7);
    EXPECT_EQ(s->sig_no, 7u);
    EXPECT_EQ(ose::sigsize(&s), 8u);
    EXPECT_EQ(ose::LiveSignalBuffers(), before + 1);
    ose::free_buf(&s);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(ose::LiveSignalBuffers(), before);
}

TEST(Kernel, SelectionLeavesOtherSignalsQueuedInOrder) {
    const ose::PROCESS me = ose::AttachCurrentThread("test");
    for (ose::SIGSELECT n : {5u, 6u, 5u, 7u}) {
        // sizeof does not evaluate its operand, so naming s inside its own initialiser reads
        // nothing.
        union SIGNAL* s = ose::alloc(sizeof(s->data), n);
        s->data.value = n * 10;
        ose::send(&s, me);
        EXPECT_EQ(s, nullptr);
    }
    const ose::SIGSELECT want7or6[] = {2, 7, 6};
    union SIGNAL* s = ose::receive(want7or6);
    // Queue order decides, not the order in the selection: 6 was sent before 7, although 7 is
    // listed first.
    EXPECT_EQ(s->sig_no, 6u);  // the first queued one that is selected
    EXPECT_EQ(ose::sender(&s), me);
    ose::free_buf(&s);
    s = ose::receive(want7or6);
    EXPECT_EQ(s->sig_no, 7u);
    ose::free_buf(&s);
    const ose::SIGSELECT want9[] = {1, 9};
    // Both signals numbered 5 are still queued, but neither is selected, so the wait runs out and
    // answers null.
    EXPECT_EQ(ose::receive_w_tmo(2, want9), nullptr);
    s = ose::receive(kAny);
    EXPECT_EQ(s->sig_no, 5u);
    EXPECT_EQ(s->data.value, 50u);
    ose::free_buf(&s);
    s = ose::receive(kAny);
    EXPECT_EQ(s->sig_no, 5u);
    ose::free_buf(&s);
    EXPECT_EQ(ose::LiveSignalBuffers(), 0);
}

TEST(Kernel, ProcessesAnswerTheSenderAndRecordTheirSettings) {
    ose::AttachCurrentThread("test");
    const ose::PROCESS echo = ose::create_process("echo", EchoEntry, 13, 4000);
    EXPECT_STREQ(ose::process_name(echo), "echo");
    EXPECT_EQ(ose::process_priority(echo), 13);
    EXPECT_EQ(ose::process_stack_size(echo), 4000u);
    EXPECT_FALSE(ose::process_alive(echo));
    // A signal sent before the start waits in the process's queue.
    union SIGNAL* s = ose::alloc(sizeof(s->data), 3);
    s->data.value = 41;
    ose::send(&s, echo);
    ose::start(echo);
    const ose::SIGSELECT want3[] = {1, 3};
    union SIGNAL* r = ose::receive_w_tmo(2000, want3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->data.value, 42u);
    EXPECT_EQ(ose::sender(&r), echo);
    ose::free_buf(&r);
    // The process stops itself.
    s = ose::alloc(4, 99);
    ose::send(&s, echo);
    ose::join(echo);
    EXPECT_FALSE(ose::process_alive(echo));
    // A signal to an ended process is dropped, not leaked.
    s = ose::alloc(4, 1);
    ose::send(&s, echo);
    EXPECT_EQ(ose::LiveSignalBuffers(), 0);
}

TEST(Kernel, UnloadEndsAProcessWaitingInReceiveAndFreesItsQueue) {
    g_blocker_state = 0;
    const ose::StaticProcess table[] = {{"blocker", BlockerEntry, 13, 4000}};
    const ose::PROCESS pid = ose::StartLoadModule(table, 1);
    EXPECT_STREQ(ose::process_name(pid), "blocker");
    union SIGNAL* s = ose::alloc(4, 1);  // not selected: stays queued
    ose::send(&s, pid);
    // Waits, for a limited number of rounds, until the process has run up to its receive;
    // unloading it earlier would not test the waiting case.
    for (int i = 0; i < 2000 && g_blocker_state == 0; ++i) ose::delay(1);
    EXPECT_TRUE(ose::process_alive(pid));
    ose::Unload(pid);
    EXPECT_FALSE(ose::process_alive(pid));
    // A 2 would mean that receive had returned to the process's own code.
    EXPECT_EQ(g_blocker_state, 1);  // left from inside receive
    EXPECT_EQ(ose::LiveSignalBuffers(), 0);
}

TEST(Kernel, DebugConsoleIsCapturedAndTaken) {
    ose::DebugConsoleTake();
    dbgprintf("a=%d ", 1);
    dbgprintf("%s\n", std::string(700, 'x').c_str());  // longer than the small buffer
    const std::string text = ose::DebugConsoleTake();
    EXPECT_EQ(text, "a=1 " + std::string(700, 'x') + "\n");
    EXPECT_EQ(ose::DebugConsoleTake(), "");
}

uint32_t g_fake_us = 0;
uint32_t FakeClock() { return g_fake_us; }

TEST(Kernel, ClockCanBeReplacedForTests) {
    ose::SetClockForTest(FakeClock);
    g_fake_us = 0xFFFFFFF0u;
    EXPECT_EQ(ose::clock_us(), 0xFFFFFFF0u);
    ose::SetClockForTest(nullptr);
    const uint32_t a = ose::clock_us();
    ose::delay(2);
    // Unsigned subtraction gives the right distance even if the clock wraps between the two
    // readings. The bound is half of the 2 ms delay, which leaves room for coarse timing.
    EXPECT_GE(static_cast<uint32_t>(ose::clock_us() - a), 1000u);
}

}  // namespace
