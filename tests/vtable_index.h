// Slot positions of virtual operations, for tests that check an interface's
// slot order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// The table index a pointer to a virtual member stands for, in this build's
// C++ ABI (a pointer to a virtual member holds 1 + the byte offset of its
// entry); -1 when the ABI is another one. The ABI gives a virtual destructor
// two entries (complete and deleting) where the host counts one slot, so
// operations after a destructor sit one index further than their slot.
template <class M>
int VtableIndex(M member) {
#if defined(__arm__) || defined(__aarch64__)
    (void)member;
    return -1;
#else
    struct Rep {
        uintptr_t ptr;
        ptrdiff_t adj;
    } rep;
    static_assert(sizeof(M) == sizeof(Rep), "pointer to member layout");
    std::memcpy(&rep, &member, sizeof rep);
    if ((rep.ptr & 1u) == 0) return -1;
    return static_cast<int>((rep.ptr - 1) / sizeof(void*));
#endif
}
