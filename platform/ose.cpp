// The kernel shim: signal buffers, processes as threads with their own signal
// queues, delay, the microsecond clock, the debug console and the load
// module's start-up.
#include "platform/ose.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace ose {
namespace {

constexpr uint32_t kBufMagic = 0x5349474Eu;  // "SIGN"
constexpr uint32_t kFreedMagic = 0x44454144u;

// Every buffer is preceded by this header; the user part begins with the
// signal number and is aligned for any object.
struct alignas(std::max_align_t) BufHeader {
    uint32_t magic;
    OSBUFSIZE size;
    PROCESS sender;
    PROCESS owner;
};

BufHeader* HeaderOf(union SIGNAL* sig) {
    BufHeader* h = reinterpret_cast<BufHeader*>(reinterpret_cast<unsigned char*>(sig) - sizeof(BufHeader));
    if (h->magic != kBufMagic) {
        std::fprintf(stderr, "ose: not a live signal buffer (%p)\n", static_cast<void*>(sig));
        std::abort();
    }
    return h;
}

SIGSELECT SigNoOf(union SIGNAL* sig) {
    SIGSELECT n;
    std::memcpy(&n, sig, sizeof n);
    return n;
}

// Unwinds a process that was stopped.
struct ProcessStopped {};

struct Proc {
    PROCESS pid = 0;
    std::string name;
    void (*entry)() = nullptr;
    int priority = 0;
    uint32_t stack_size = 0;
    bool attached = false;  // a thread of the platform, not a created process
    bool started = false;
    bool ended = false;
    bool stopping = false;
    std::deque<union SIGNAL*> queue;
    std::condition_variable cv;
    std::thread thread;
};

std::mutex g_mu;
// Kept for the life of the program: process records are never reused, and
// threads that are still running at exit must not meet a destroyed table.
std::map<PROCESS, std::unique_ptr<Proc>>& Procs() {
    static auto* procs = new std::map<PROCESS, std::unique_ptr<Proc>>();
    return *procs;
}
PROCESS g_next_pid = 0x10001;
thread_local PROCESS t_self = 0;
std::atomic<long> g_live{0};
std::atomic<uint32_t (*)()> g_clock{nullptr};

Proc* FindLocked(PROCESS pid) {
    auto it = Procs().find(pid);
    return it == Procs().end() ? nullptr : it->second.get();
}

Proc* NewProcLocked(const char* name) {
    auto p = std::make_unique<Proc>();
    p->pid = g_next_pid++;
    p->name = name ? name : "";
    Proc* raw = p.get();
    Procs()[raw->pid] = std::move(p);
    return raw;
}

Proc* SelfLocked() {
    if (t_self != 0) {
        if (Proc* p = FindLocked(t_self)) return p;
    }
    Proc* p = NewProcLocked("host");
    p->attached = true;
    p->started = true;
    t_self = p->pid;
    return p;
}

void FreeBuffer(union SIGNAL* sig) {
    BufHeader* h = HeaderOf(sig);
    h->magic = kFreedMagic;
    ::operator delete(static_cast<void*>(h));
    g_live.fetch_sub(1);
}

bool Selected(const SIGSELECT* sel, SIGSELECT signo) {
    if (sel == nullptr || sel[0] == 0) return true;
    for (SIGSELECT i = 1; i <= sel[0]; ++i)
        if (sel[i] == signo) return true;
    return false;
}

void RunProcess(Proc* p) {
    t_self = p->pid;
    try {
        p->entry();
    } catch (const ProcessStopped&) {
    }
    std::lock_guard<std::mutex> lk(g_mu);
    p->ended = true;
    // Signals nobody will receive any more go back to the pool.
    while (!p->queue.empty()) {
        FreeBuffer(p->queue.front());
        p->queue.pop_front();
    }
    p->cv.notify_all();
}

union SIGNAL* ReceiveImpl(const SIGSELECT* sel, bool timed, OSTIME timeout_ms) {
    std::unique_lock<std::mutex> lk(g_mu);
    Proc* me = SelfLocked();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (me->stopping && !me->attached) throw ProcessStopped{};
        for (auto it = me->queue.begin(); it != me->queue.end(); ++it) {
            if (Selected(sel, SigNoOf(*it))) {
                union SIGNAL* sig = *it;
                me->queue.erase(it);
                return sig;
            }
        }
        if (timed) {
            if (me->cv.wait_until(lk, deadline) == std::cv_status::timeout) {
                // One last look: a signal may have come with the time-out.
                for (auto it = me->queue.begin(); it != me->queue.end(); ++it) {
                    if (Selected(sel, SigNoOf(*it))) {
                        union SIGNAL* sig = *it;
                        me->queue.erase(it);
                        return sig;
                    }
                }
                return nullptr;
            }
        } else {
            me->cv.wait(lk);
        }
    }
}

// The debug console.
std::mutex g_console_mu;
std::string g_console;
constexpr size_t kConsoleKeep = 4u << 20;  // older text is dropped beyond this

}  // namespace

union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo) {
    const size_t user = size < sizeof(SIGSELECT) ? sizeof(SIGSELECT) : size;
    void* raw = ::operator new(sizeof(BufHeader) + user);
    std::memset(raw, 0, sizeof(BufHeader) + user);
    BufHeader* h = static_cast<BufHeader*>(raw);
    h->magic = kBufMagic;
    h->size = size;
    union SIGNAL* sig = reinterpret_cast<union SIGNAL*>(static_cast<unsigned char*>(raw) + sizeof(BufHeader));
    std::memcpy(sig, &signo, sizeof signo);
    g_live.fetch_add(1);
    {
        std::lock_guard<std::mutex> lk(g_mu);
        h->owner = SelfLocked()->pid;
    }
    return sig;
}

void send(union SIGNAL** sig, PROCESS to) {
    if (sig == nullptr || *sig == nullptr) return;
    union SIGNAL* s = *sig;
    *sig = nullptr;
    BufHeader* h = HeaderOf(s);
    std::lock_guard<std::mutex> lk(g_mu);
    h->sender = SelfLocked()->pid;
    h->owner = to;
    Proc* dest = FindLocked(to);
    if (dest == nullptr || dest->ended) {
        FreeBuffer(s);  // nobody to receive it
        return;
    }
    dest->queue.push_back(s);
    dest->cv.notify_all();
}

union SIGNAL* receive(const SIGSELECT* sel) {
    return ReceiveImpl(sel, false, 0);
}

union SIGNAL* receive_w_tmo(OSTIME timeout_ms, const SIGSELECT* sel) {
    return ReceiveImpl(sel, true, timeout_ms);
}

PROCESS sender(union SIGNAL** sig) { return HeaderOf(*sig)->sender; }

OSBUFSIZE sigsize(union SIGNAL** sig) { return HeaderOf(*sig)->size; }

void free_buf(union SIGNAL** sig) {
    if (sig == nullptr || *sig == nullptr) return;
    FreeBuffer(*sig);
    *sig = nullptr;
}

long LiveSignalBuffers() { return g_live.load(); }

PROCESS current_process() {
    std::lock_guard<std::mutex> lk(g_mu);
    return SelfLocked()->pid;
}

PROCESS AttachCurrentThread(const char* name) {
    std::lock_guard<std::mutex> lk(g_mu);
    Proc* p = SelfLocked();
    if (name != nullptr) p->name = name;
    return p->pid;
}

PROCESS create_process(const char* name, void (*entry)(), int priority, uint32_t stack_size) {
    std::lock_guard<std::mutex> lk(g_mu);
    Proc* p = NewProcLocked(name);
    p->entry = entry;
    p->priority = priority;
    p->stack_size = stack_size;
    return p->pid;
}

void start(PROCESS pid) {
    std::lock_guard<std::mutex> lk(g_mu);
    Proc* p = FindLocked(pid);
    if (p == nullptr || p->attached || p->started) return;
    p->started = true;
    p->thread = std::thread(RunProcess, p);
}

void stop(PROCESS pid) {
    std::unique_lock<std::mutex> lk(g_mu);
    Proc* p = FindLocked(pid);
    if (p == nullptr || p->attached) return;
    p->stopping = true;
    p->cv.notify_all();
    if (pid == t_self) {
        lk.unlock();
        throw ProcessStopped{};
    }
}

void join(PROCESS pid) {
    std::thread* t = nullptr;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        Proc* p = FindLocked(pid);
        if (p == nullptr || pid == t_self || !p->thread.joinable()) return;
        t = &p->thread;
    }
    t->join();
}

void Unload(PROCESS pid) {
    {
        std::lock_guard<std::mutex> lk(g_mu);
        Proc* p = FindLocked(pid);
        if (p == nullptr || p->attached) return;
        p->stopping = true;
        p->cv.notify_all();
    }
    join(pid);
}

const char* process_name(PROCESS pid) {
    std::lock_guard<std::mutex> lk(g_mu);
    Proc* p = FindLocked(pid);
    return p ? p->name.c_str() : "";
}

int process_priority(PROCESS pid) {
    std::lock_guard<std::mutex> lk(g_mu);
    Proc* p = FindLocked(pid);
    return p ? p->priority : 0;
}

uint32_t process_stack_size(PROCESS pid) {
    std::lock_guard<std::mutex> lk(g_mu);
    Proc* p = FindLocked(pid);
    return p ? p->stack_size : 0;
}

bool process_alive(PROCESS pid) {
    std::lock_guard<std::mutex> lk(g_mu);
    Proc* p = FindLocked(pid);
    return p != nullptr && p->started && !p->ended && !p->attached;
}

PROCESS StartLoadModule(const StaticProcess* table, int count) {
    // Create every static process first, then start them, as the module's
    // main process does once the heap and the static initialisers are ready.
    PROCESS first = 0;
    PROCESS pids[16] = {};
    const int n = count < 16 ? count : 16;
    for (int i = 0; i < n; ++i) {
        pids[i] = create_process(table[i].name, table[i].entry, table[i].priority, table[i].stack_size);
        if (i == 0) first = pids[i];
    }
    for (int i = 0; i < n; ++i) start(pids[i]);
    return first;
}

void delay(OSTIME ms) {
    std::unique_lock<std::mutex> lk(g_mu);
    Proc* me = SelfLocked();
    const bool stopped =
        me->cv.wait_for(lk, std::chrono::milliseconds(ms), [me] { return me->stopping && !me->attached; });
    if (stopped) throw ProcessStopped{};
}

uint32_t clock_us() {
    if (auto fn = g_clock.load()) return fn();
    static const auto t0 = std::chrono::steady_clock::now();
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    return static_cast<uint32_t>(us);
}

namespace {
// Filled during static initialisation: constant-initialised storage only.
constexpr unsigned kMaxStaticInits = 512;
const char* g_static_inits[kMaxStaticInits];
unsigned g_static_init_count = 0;
}  // namespace

void NoteStaticInit(const char* what) {
    if (g_static_init_count < kMaxStaticInits) g_static_inits[g_static_init_count++] = what;
}
const char* StaticInitAt(unsigned index) { return index < g_static_init_count ? g_static_inits[index] : nullptr; }
unsigned StaticInitCount() { return g_static_init_count; }

void SetClockForTest(uint32_t (*clock)()) { g_clock.store(clock); }

std::string DebugConsoleTake() {
    std::lock_guard<std::mutex> lk(g_console_mu);
    std::string out;
    out.swap(g_console);
    return out;
}

}  // namespace ose

int dbgprintf(const char* fmt, ...) {
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string text;
    if (n < 0) {
        va_end(ap2);
        return n;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&text[0], text.size(), fmt, ap2);
        text.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    if (std::getenv("NAND_DEBUG_CONSOLE") != nullptr) {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    std::lock_guard<std::mutex> lk(ose::g_console_mu);
    if (ose::g_console.size() + text.size() > ose::kConsoleKeep) ose::g_console.erase(0, ose::g_console.size() / 2);
    ose::g_console += text;
    return n;
}
