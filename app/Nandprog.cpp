/*
 * Turns an argument list into one of the commands and its exit status. Parsing ends before a
 * command starts, so a bad argument stops the run before any command code. RunChipsNew creates the
 * chip files, then describes them from the same options and bad-block lists.
 */
#include "app/Nandprog.h"

#include <exception>

#include "app/ChipDir.h"

namespace nandprog {

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Command cmd;
    std::string error;
    if (!ParseCommandLine(args, &cmd, &error)) {
        err << "nandprog: " << error << "\n" << UsageText();
        return kExitJobError;
    }
    try {
        switch (cmd.kind) {
        case Command::Help: out << UsageText(); return kExitPassed;
        case Command::Schemes: return RunSchemes(out, err);
        case Command::ChipsNew: return RunChipsNew(cmd.chips, out, err);
        case Command::Run: return RunJob(cmd.run, out, err);
        }
    } catch (const std::exception& x) {
        // Out of memory and the like: still one line and the job-error status.
        err << "nandprog: " << x.what() << "\n";
    }
    // Reached after a caught exception: each command kind returns from inside the switch.
    return kExitJobError;
}

int RunChipsNew(const ChipsNewOptions& o, std::ostream& out, std::ostream& err) {
    // One list per socket index, worked out once so that the files and the summary agree.
    std::vector<std::vector<uint32_t>> bad = FactoryBadBlocks(o);
    std::string error;
    if (!CreateChips(o, bad, &error)) {
        err << "nandprog: " << error << "\n";
        return kExitJobError;
    }
    for (int s = 0; s < o.sockets; ++s) {
        // Socket numbers run against the index: index 0 is socket 4, index 3 is socket 1.
        out << ChipFilePath(o.dir, s) << ": socket index " << s << " (socket " << 4 - s << "), blank, "
            << bad[static_cast<size_t>(s)].size() << " factory-bad block(s)";
        // Changes after the first block, giving ": 5, 9"; an empty list prints nothing.
        const char* sep = ": ";
        for (uint32_t b : bad[static_cast<size_t>(s)]) {
            out << sep << b;
            sep = ", ";
        }
        if (o.mark_full) {
            out << " (mark: spare of pages 0 and 1 all 0x00)";
        } else if (o.mark_bytes.empty()) {
            out << " (mark: byte 2048 of page 0)";
        } else {
            out << " (mark: spare byte(s)";
            sep = " ";
            for (uint32_t b : o.mark_bytes) {
                out << sep << b;
                sep = ", ";
            }
            out << " of pages 0 and 1)";
        }
        out << "\n";
    }
    return kExitPassed;
}

}  // namespace nandprog
