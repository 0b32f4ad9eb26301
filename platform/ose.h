// Kernel services the load module uses, standing in for the real-time kernel.
//
// Processes are threads; signals are heap buffers that begin with their
// signal number; every received buffer must be given back with free_buf
// (LiveSignalBuffers() lets tests check that none is left).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

union SIGNAL;  // defined by the user of the signals, as the kernel expects

namespace ose {

using SIGSELECT = uint32_t;
using OSBUFSIZE = uint32_t;
using PROCESS = uint32_t;
using OSTIME = uint32_t;

// Signal buffers.
union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
// Sends the buffer to the process and clears the caller's pointer.
void send(union SIGNAL** sig, PROCESS to);
// Waits for a signal: sel[0] is the number of signal numbers that follow;
// sel[0] == 0 accepts any signal. Signals not selected stay queued.
union SIGNAL* receive(const SIGSELECT* sel);
// Like receive, but gives up after timeout_ms and returns nullptr.
union SIGNAL* receive_w_tmo(OSTIME timeout_ms, const SIGSELECT* sel);
PROCESS sender(union SIGNAL** sig);
OSBUFSIZE sigsize(union SIGNAL** sig);
void free_buf(union SIGNAL** sig);

// Processes.
PROCESS current_process();
// Creates a process running entry(); it starts when start() is called.
PROCESS create_process(const char* name, void (*entry)(), int priority, uint32_t stack_size);
void start(PROCESS pid);
// Ends the process; when called for the calling process it does not return.
void stop(PROCESS pid);
// Waits until the process has ended (used by the start-up's main process).
void join(PROCESS pid);
const char* process_name(PROCESS pid);

void delay(OSTIME ms);
// Free-running 32-bit microsecond clock; wraps.
uint32_t clock_us();

// Number of signal buffers allocated and not yet freed (sent buffers count
// until the receiver frees them).
long LiveSignalBuffers();

// A process the platform gives to code that runs outside any created
// process (the host side in tests). A thread that calls a kernel service
// without attaching first is attached under the name "host".
PROCESS AttachCurrentThread(const char* name);

// What the process was created with (recorded; threads have no priorities
// or fixed stacks here).
int process_priority(PROCESS pid);
uint32_t process_stack_size(PROCESS pid);
// True while the process's thread runs (created and not yet ended).
bool process_alive(PROCESS pid);

// The load module's start-up. In this hosted build the heap is the C++ heap
// and the static initialisers have run before main, in link order; what is
// left is to create and start the module's static processes. Answers the
// process id of the first one (the link process).
struct StaticProcess {
    const char* name;
    void (*entry)();
    int priority;
    uint32_t stack_size;
};
PROCESS StartLoadModule(const StaticProcess* table, int count);
// Ends a process of the module as unloading does: a process waiting in
// receive or delay leaves at once; then waits until its thread has ended.
void Unload(PROCESS pid);

// Static initialisers that matter for the module's order note themselves
// here; tests read the order back.
void NoteStaticInit(const char* what);
const char* StaticInitAt(unsigned index);  // nullptr past the end
unsigned StaticInitCount();

// The clock source for tests (nullptr restores the real clock).
void SetClockForTest(uint32_t (*clock)());

}  // namespace ose

// The debug console. Everything written is kept so tests can read it; it is
// also echoed to stderr when NAND_DEBUG_CONSOLE is set in the environment.
extern "C++" int dbgprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

namespace ose {
// Returns what the debug console received since the last call, and clears it.
std::string DebugConsoleTake();
}  // namespace ose
