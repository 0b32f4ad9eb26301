/*
 * Turns the text of a fault into a Fault record and carries it to the simulated programmer. Parse
 * splits the text at ':' and checks it against the kKinds table, Apply hands the result to the
 * socket's chip or to the programmer, and Attempts and Hits later read back the counters the chip
 * keeps for that place. Setting and counting must use the same block and row numbers, or a report
 * would look up a counter that the chip did not fill.
 */
#include "programmer/sim/fault.h"

#include "programmer/sim/nand_chip.h"
#include "programmer/sim/sim_programmer.h"

namespace sim {

namespace {

constexpr int kSockets = 4;

// The kinds: the name a SPEC starts with, its form and how many ':' fields
// it takes.
struct KindInfo {
    Fault::Kind kind;
    const char* name;
    const char* form;
    // The count includes the kind name itself: program:0:5 has 3 fields, program:0:5:7 has 4.
    size_t fields_min, fields_max;
    bool counted;  // takes @N
};

const KindInfo kKinds[] = {
    {Fault::Kind::kProgram, "program", "program:SOCKET:BLOCK[:PAGE][@N]", 3, 4, true},
    {Fault::Kind::kErase, "erase", "erase:SOCKET:BLOCK[@N]", 3, 3, true},
    {Fault::Kind::kBusy, "busy", "busy:SOCKET", 2, 2, false},
    {Fault::Kind::kAbsent, "absent", "absent:SOCKET", 2, 2, false},
    {Fault::Kind::kFlip, "flip", "flip:SOCKET:BLOCK:PAGE:BITS", 5, 5, false},
    {Fault::Kind::kId, "id", "id:SOCKET", 2, 2, false},
};

// Row number within the whole device: block 2, page 5 is 2 * 64 + 5 = 133. A page of -1 counts as
// page 0.
uint32_t Row(const Fault& f) { return f.block * kPagesPerBlock + static_cast<uint32_t>(f.page < 0 ? 0 : f.page); }

}  // namespace

// Empty parts are kept: "a::b" gives "a", "" and "b". An empty text gives one empty part, so Parse
// can read p[0] without a check.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t b = 0;
    for (;;) {
        size_t e = s.find(sep, b);
        parts.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) break;
        b = e + 1;
    }
    return parts;
}

// *out is written on success alone, so a caller's value survives a refused text.
bool ParseUnsigned(const std::string& s, uint64_t max, uint64_t* out) {
    if (s.empty()) return false;
    uint64_t v = 0;
    size_t i = 0;
    unsigned base = 10;
    // A bare "0x" is too short for this branch and is refused as decimal at its 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    }
    for (; i < s.size(); ++i) {
        char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return false;
        // Both limits are tested before the arithmetic, so v cannot pass max or wrap. With max 63
        // and "64", v is 6 after the first digit, 6 > 63 / 10 is false, v becomes 60, and 4 > 63 -
        // 60 refuses the text.
        if (v > max / base) return false;
        v *= base;
        if (d > max - v) return false;
        v += d;
    }
    *out = v;
    return true;
}

bool Fault::Parse(const std::string& arg, Fault* out, std::string* error) {
    auto bad = [&](const std::string& why) {
        *error = "bad fault \"" + arg + "\": " + why;
        return false;
    };
    // Filled locally and copied to *out at the very end, so a failed parse leaves *out as it was.
    Fault f;
    const size_t at = arg.find('@');
    // Without an '@', at is npos and substr takes the whole text.
    std::vector<std::string> p = Split(arg.substr(0, at), ':');
    const KindInfo* info = nullptr;
    for (const KindInfo& k : kKinds)
        if (p[0] == k.name) info = &k;
    if (!info) return bad("unknown kind \"" + p[0] + "\" (program, erase, busy, absent, flip, id)");
    f.kind = info->kind;
    if (p.size() < info->fields_min || p.size() > info->fields_max || (at != std::string::npos && !info->counted))
        return bad(std::string("expected ") + info->form);
    uint64_t v;
    if (!ParseUnsigned(p[1], kSockets - 1, &v)) return bad("socket \"" + p[1] + "\" is not an index 0 to 3");
    f.socket = static_cast<int>(v);
    if (p.size() > 2) {
        if (!ParseUnsigned(p[2], kDeviceBlocks - 1, &v)) return bad("block \"" + p[2] + "\" is not 0 to 2047");
        f.block = static_cast<uint32_t>(v);
    }
    if (p.size() > 3) {
        if (!ParseUnsigned(p[3], kPagesPerBlock - 1, &v)) return bad("page \"" + p[3] + "\" is not 0 to 63");
        f.page = static_cast<int>(v);
    }
    if (p.size() > 4) {
        // One flipped bit in each of BITS bytes of the page's main area.
        if (!ParseUnsigned(p[4], kPageMainBytes, &v) || v == 0)
            return bad("bit count \"" + p[4] + "\" is not 1 to 2048");
        f.bits = static_cast<uint32_t>(v);
    }
    if (at != std::string::npos) {
        const std::string n = arg.substr(at + 1);
        if (!ParseUnsigned(n, 0xFFFFFFFFu, &v) || v == 0)
            return bad("attempt \"" + n + "\" after '@' is not a count from 1");
        f.from = static_cast<uint32_t>(v);
    }
    f.text = arg;
    *out = f;
    return true;
}

void Fault::Apply(SimProgrammer& programmer) const {
    NandChip& c = programmer.Chip(socket);
    switch (kind) {
    case Kind::kProgram: c.SetProgramFault(block, page, from); break;
    case Kind::kErase: c.SetEraseFault(block, from); break;
    case Kind::kBusy: c.SetNeverReady(true); break;
    case Kind::kAbsent: programmer.SetPresent(socket, false); break;
    case Kind::kFlip: c.AddBitFlips(Row(*this), bits); break;
    case Kind::kId: c.SetWrongId(); break;
    }
}

namespace {

// Finds the chip's counter for the fault's place; count picks which of the two numbers to return.
// The site chosen here must match the one the chip's setter used: a program fault without a page
// is counted per block, one with a page per row.
template <class Count>
uint32_t CountAt(const Fault& f, const SimProgrammer& programmer, Count count) {
    using Site = NandChip::FaultSite;
    const NandChip& c = programmer.Chip(f.socket);
    switch (f.kind) {
    case Fault::Kind::kProgram:
        return f.page < 0 ? count(c, Site::kProgramBlock, f.block) : count(c, Site::kProgramPage, Row(f));
    case Fault::Kind::kErase: return count(c, Site::kErase, f.block);
    case Fault::Kind::kFlip: return count(c, Site::kFlip, Row(f));
    // These kinds have no counter; 1 makes them look tried and effective to a caller that searches
    // for zero.
    default: return 1;
    }
}

}  // namespace

uint32_t Fault::Attempts(const SimProgrammer& programmer) const {
    return CountAt(*this, programmer,
                   [](const NandChip& c, NandChip::FaultSite s, uint32_t w) { return c.FaultAttempts(s, w); });
}

uint32_t Fault::Hits(const SimProgrammer& programmer) const {
    return CountAt(*this, programmer,
                   [](const NandChip& c, NandChip::FaultSite s, uint32_t w) { return c.FaultHits(s, w); });
}

std::string Fault::Action() const {
    const char* verb = kind == Kind::kErase ? "erase" : kind == Kind::kProgram ? "program" : "read";
    const char* what = kind == Kind::kErase || page < 0 ? "block" : "page";
    return std::string(verb) + " that " + what;
}

}  // namespace sim
