/*
 * Turns the argument list into a filled Command, or into a one-line error at the first argument
 * that does not fit. ParseCommandLine picks the command by its first word and hands the rest to
 * ParseChipsNew or ParseRun, which walk the arguments once, left to right. Range checks on a
 * single value happen during that walk; checks that compare two options wait until it ends, so
 * options may come in any order. On failure the Command may be partly filled and must not be used.
 */
#include "app/Options.h"

#include <algorithm>

namespace nandprog {

// These names are the words ParseOps accepts, and they also appear in the report and the summary,
// so a new operation needs its name in both functions. The "?" is for a value outside the enum.
const char* OpName(Op op) {
    switch (op) {
    case Op::IdCheck: return "idcheck";
    case Op::BlankCheck: return "blankcheck";
    case Op::Erase: return "erase";
    case Op::Program: return "program";
    case Op::Verify: return "verify";
    case Op::Read: return "read";
    }
    return "?";
}

// The limits are written out in the text, here and in the error messages below: a change to
// kSockets, kBlocks or kPageBytes has to be repeated in them by hand.
const char* UsageText() {
    return "usage:\n"
           "  nandprog schemes\n"
           "  nandprog chips new DIR [--sockets 1..4] [--bad SOCKET:BLOCK,...] [--random-bad N --seed S]\n"
           "                         [--mark full|byte0|bytes:LIST]\n"
           "    LIST: comma list of spare-area bytes 0 to 63, set to 0x00 in pages 0 and 1\n"
           "  nandprog run JOBFILE --chips DIR [--image FILE] [--ops LIST] [--out DIR] [--report FILE]\n"
           "               [--fpga CODE] [--blocks N] [--read-socket SOCKET] [--fault SPEC]...\n"
           "    LIST: comma list of idcheck, blankcheck, erase, program, verify, read\n"
           "          (default erase,program,verify)\n"
           "    SPEC: program:SOCKET:BLOCK[:PAGE][@N]  erase:SOCKET:BLOCK[@N]  busy:SOCKET  absent:SOCKET\n"
           "          flip:SOCKET:BLOCK:PAGE:BITS  id:SOCKET   (SOCKET is the index 0 to 3;\n"
           "          @N: from the N-th program or erase of that block or page on)\n";
}

namespace {

using sim::Split;

// Takes a socket index, 0 to 3, not the socket number printed beside it in the summaries. *socket
// is left alone on failure.
bool ParseSocket(const std::string& s, int* socket) {
    uint64_t v;
    if (!ParseUnsigned(s, kSockets - 1, &v)) return false;
    *socket = static_cast<int>(v);
    return true;
}

}  // namespace

// Keeps the order of the list and any repeats, so "erase,program,erase" gives three operations.
// The result is built aside and stored at the end: an unknown name leaves *ops as it was.
bool ParseOps(const std::string& list, std::vector<Op>* ops, std::string* error) {
    std::vector<Op> out;
    for (const std::string& name : Split(list, ',')) {
        Op op;
        if (name == "idcheck") op = Op::IdCheck;
        else if (name == "blankcheck") op = Op::BlankCheck;
        else if (name == "erase") op = Op::Erase;
        else if (name == "program") op = Op::Program;
        else if (name == "verify") op = Op::Verify;
        else if (name == "read") op = Op::Read;
        else {
            *error = "unknown operation \"" + name + "\" in --ops (idcheck, blankcheck, erase, program, verify, read)";
            return false;
        }
        out.push_back(op);
    }
    *ops = out;
    return true;
}

namespace {

// Reads a from index i on, which the caller sets past the command words. Defaults come from
// ChipsNewOptions, and an option not given leaves its field untouched.
bool ParseChipsNew(const std::vector<std::string>& a, size_t i, ChipsNewOptions* o, std::string* error) {
    bool have_dir = false;
    for (; i < a.size(); ++i) {
        const std::string& s = a[i];
        // Takes the argument after the option and moves i onto it, so the loop goes on behind the
        // value. s was bound before the move and still names the option in the message. The next
        // argument is taken even when it starts with a dash.
        auto value = [&](std::string* v) {
            if (i + 1 >= a.size()) {
                *error = s + " needs a value";
                return false;
            }
            *v = a[++i];
            return true;
        };
        std::string v;
        uint64_t n;
        if (s == "--sockets") {
            if (!value(&v)) return false;
            // ParseUnsigned has only an upper limit here, so zero needs its own test; it runs only
            // when n has been set.
            if (!ParseUnsigned(v, kSockets, &n) || n < 1) {
                *error = "--sockets \"" + v + "\" is not 1 to 4";
                return false;
            }
            o->sockets = static_cast<int>(n);
        } else if (s == "--bad") {
            if (!value(&v)) return false;
            for (const std::string& item : Split(v, ',')) {
                std::vector<std::string> sb = Split(item, ':');
                int socket;
                uint64_t blk;
                if (sb.size() != 2 || !ParseSocket(sb[0], &socket) || !ParseUnsigned(sb[1], kBlocks - 1, &blk)) {
                    *error = "--bad \"" + item + "\" is not SOCKET:BLOCK (socket 0 to 3, block 0 to 2047)";
                    return false;
                }
                // Repeated --bad options add up: "--bad 0:5 --bad 3:100" gives (0, 5) and (3,
                // 100). Whether the socket is among those being made is checked after the loop.
                o->bad.emplace_back(socket, static_cast<uint32_t>(blk));
            }
        } else if (s == "--random-bad") {
            if (!value(&v)) return false;
            if (!ParseUnsigned(v, kBlocks - 1, &n)) {
                *error = "--random-bad \"" + v + "\" is not 0 to 2047";
                return false;
            }
            o->random_bad = static_cast<uint32_t>(n);
            // Tells "--random-bad 0" from no option at all, which the pairing check with --seed
            // depends on.
            o->have_random = true;
        } else if (s == "--seed") {
            if (!value(&v)) return false;
            // The whole 64-bit range is allowed, zero included, hence have_seed instead of a
            // reserved value.
            if (!ParseUnsigned(v, ~uint64_t{0}, &n)) {
                *error = "--seed \"" + v + "\" is not a number";
                return false;
            }
            o->seed = n;
            o->have_seed = true;
        } else if (s == "--mark") {
            if (!value(&v)) return false;
            // The last --mark wins. Without the clear, "--mark bytes:1,2 --mark byte0" would keep
            // the list, and an empty list with mark_full off is what stands for byte0.
            o->mark_bytes.clear();
            if (v == "full") {
                o->mark_full = true;
            } else if (v == "byte0") {
                o->mark_full = false;
            } else if (v.rfind("bytes:", 0) == 0) {
                o->mark_full = false;
                for (const std::string& item : Split(v.substr(6), ',')) {
                    // 2112 - 2048 - 1 = 63, the last spare byte. The stored numbers count from the
                    // start of the spare area, not of the page.
                    if (!ParseUnsigned(item, kPageBytes - 2048 - 1, &n)) {
                        *error = "--mark \"" + v + "\": spare byte \"" + item + "\" is not 0 to 63";
                        return false;
                    }
                    o->mark_bytes.push_back(static_cast<uint32_t>(n));
                }
            } else {
                *error = "--mark \"" + v + "\" is not full, byte0 or bytes:LIST";
                return false;
            }
        } else if (!s.empty() && s[0] == '-') {
            *error = "unknown option " + s + " for chips new";
            return false;
        } else if (!have_dir) {
            // The first argument that is neither an option nor an option's value is the directory;
            // a second one is an error.
            o->dir = s;
            have_dir = true;
        } else {
            *error = "unexpected argument \"" + s + "\" for chips new";
            return false;
        }
    }
    if (!have_dir) {
        *error = "chips new needs a directory";
        return false;
    }
    if (o->have_random != o->have_seed) {
        *error = "--random-bad and --seed go together";
        return false;
    }
    // Has to wait for the final socket count, as --sockets may follow --bad. With "--bad 2:7
    // --sockets 2" only indexes 0 and 1 exist, so the block is refused.
    for (const auto& b : o->bad)
        if (b.first >= o->sockets) {
            *error = "--bad names socket " + std::to_string(b.first) + " but only " + std::to_string(o->sockets) +
                     " socket(s) are made";
            return false;
        }
    return true;
}

// Works like ParseChipsNew, with the job file as the one positional argument. Options given twice
// keep the last value, except --fault, which collects.
bool ParseRun(const std::vector<std::string>& a, size_t i, RunOptions* o, std::string* error) {
    bool have_job = false, have_chips = false;
    for (; i < a.size(); ++i) {
        const std::string& s = a[i];
        auto value = [&](std::string* v) {
            if (i + 1 >= a.size()) {
                *error = s + " needs a value";
                return false;
            }
            *v = a[++i];
            return true;
        };
        std::string v;
        uint64_t n;
        if (s == "--chips") {
            if (!value(&o->chips_dir)) return false;
            have_chips = true;
        } else if (s == "--image") {
            if (!value(&o->image)) return false;
            if (o->image.empty()) {
                // An unset shell variable must not turn into "program a blank image".
                *error = "--image needs a file name (leave --image out for a job without an image)";
                return false;
            }
        } else if (s == "--ops") {
            // Replaces the default erase, program, verify list as a whole. Both calls set *error
            // themselves.
            if (!value(&v) || !ParseOps(v, &o->ops, error)) return false;
        } else if (s == "--out") {
            // An empty value passes here; JobRun refuses it later if the operations include a
            // read.
            if (!value(&o->out_dir)) return false;
        } else if (s == "--report") {
            if (!value(&o->report)) return false;
            // JobRun takes an empty report name to mean that no report is wanted, so an empty
            // value would silently drop the report.
            if (o->report.empty()) {
                *error = "--report needs a file name";
                return false;
            }
        } else if (s == "--fpga") {
            if (!value(&v)) return false;
            // Checks only that the value fits 32 bits. JobRun splits it into the 16-bit design
            // code and the revision in the top byte, and refuses bits 16 to 23.
            if (!ParseUnsigned(v, 0xFFFFFFFFu, &n)) {
                *error = "--fpga \"" + v + "\" is not a number (for example 0x0008, 0xF111)";
                return false;
            }
            o->fpga = static_cast<uint32_t>(n);
            o->have_fpga = true;
        } else if (s == "--blocks") {
            if (!value(&v)) return false;
            // N is a count, so 10 means blocks 0 to 9. Zero is refused because the summary prints
            // the last block as N - 1, which would wrap.
            if (!ParseUnsigned(v, kBlocks, &n) || n == 0) {
                *error = "--blocks \"" + v + "\" is not 1 to 2048";
                return false;
            }
            o->blocks = static_cast<uint32_t>(n);
            o->have_blocks = true;
        } else if (s == "--read-socket") {
            if (!value(&v)) return false;
            if (!ParseSocket(v, &o->read_socket)) {
                *error = "--read-socket \"" + v + "\" is not a socket index 0 to 3";
                return false;
            }
        } else if (s == "--fault") {
            if (!value(&v)) return false;
            Fault f{};
            // Fault::Parse writes the error text itself. Faults keep their command-line order, in
            // which JobRun applies them.
            if (!Fault::Parse(v, &f, error)) return false;
            o->faults.push_back(f);
        } else if (!s.empty() && s[0] == '-') {
            *error = "unknown option " + s + " for run";
            return false;
        } else if (!have_job) {
            o->job_file = s;
            have_job = true;
        } else {
            *error = "unexpected argument \"" + s + "\" for run";
            return false;
        }
    }
    if (!have_job) {
        *error = "run needs a job file";
        return false;
    }
    if (!have_chips) {
        *error = "run needs --chips DIR";
        return false;
    }
    // -1 means the option was not given. The default operations hold no read, so --read-socket
    // without --ops is refused too.
    if (o->read_socket >= 0 && std::find(o->ops.begin(), o->ops.end(), Op::Read) == o->ops.end()) {
        *error = "--read-socket needs the read operation in --ops";
        return false;
    }
    return true;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& a, Command* cmd, std::string* error) {
    if (a.empty()) {
        *error = "no command (schemes, chips new, run)";
        return false;
    }
    // Further arguments after a help word are ignored, unlike those after "schemes".
    if (a[0] == "-h" || a[0] == "--help" || a[0] == "help") {
        cmd->kind = Command::Help;
        return true;
    }
    if (a[0] == "schemes") {
        if (a.size() > 1) {
            *error = "schemes takes no arguments";
            return false;
        }
        cmd->kind = Command::Schemes;
        return true;
    }
    if (a[0] == "chips") {
        if (a.size() < 2 || a[1] != "new") {
            *error = "chips: the only subcommand is \"new\"";
            return false;
        }
        cmd->kind = Command::ChipsNew;
        // Starts at 2, past "chips" and "new"; run below starts at 1, past its single word.
        return ParseChipsNew(a, 2, &cmd->chips, error);
    }
    if (a[0] == "run") {
        cmd->kind = Command::Run;
        return ParseRun(a, 1, &cmd->run, error);
    }
    *error = "unknown command \"" + a[0] + "\" (schemes, chips new, run)";
    return false;
}

}  // namespace nandprog
