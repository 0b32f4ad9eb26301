// One injected fault of the simulated programmer: its text form (the
// --fault SPEC of nandprog), its parser and how it applies itself to the
// programmer and its chips.
//
//   program:SOCKET:BLOCK[:PAGE][@N]  the block's (or the page's) programs fail
//   erase:SOCKET:BLOCK[@N]           the block's erases fail
//   busy:SOCKET                      the chip never gets ready
//   absent:SOCKET                    no chip in the socket
//   flip:SOCKET:BLOCK:PAGE:BITS      BITS bits of the page read back flipped
//   id:SOCKET                        the chip answers another device ID
//
// @N: from the N-th attempt at that block or page on (default 1: every
// attempt), for a block that goes bad during a job.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class NandChip;
class SimProgrammer;

// The fields of a command-line text: decimal or 0x hex, the whole text, at
// most max; the parts between separators (one more than separators).
bool ParseUnsigned(const std::string& s, uint64_t max, uint64_t* out);
std::vector<std::string> Split(const std::string& s, char sep);

struct Fault {
    enum class Kind : uint8_t { kProgram, kErase, kBusy, kAbsent, kFlip, kId };

    Kind kind = Kind::kProgram;
    int socket = 0;
    uint32_t block = 0;
    int page = -1;      // program: -1 = every page of the block
    uint32_t bits = 0;  // flip: bits flipped on each read (one in each of BITS bytes)
    uint32_t from = 1;  // program, erase: the first attempt that fails
    std::string text;   // as given, for messages and reports

    // Parses a --fault text; on failure answers false with `bad fault "TEXT": why`.
    static bool Parse(const std::string& arg, Fault* out, std::string* error);

    // Puts the fault on the programmer (its chip, or the socket's presence).
    void Apply(SimProgrammer& programmer) const;

    // How often the job tried the block or page this fault sits on, and how
    // often the fault took effect; kinds without a place answer 1.
    uint32_t Attempts(const SimProgrammer& programmer) const;
    uint32_t Hits(const SimProgrammer& programmer) const;

    // What the job would have had to do for the fault to take effect:
    // "erase that block", "program that page", "read that page".
    std::string Action() const;
};

}  // namespace sim
