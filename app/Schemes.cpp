#include "app/Nandprog.h"

namespace nandprog {

int RunSchemes(std::ostream&, std::ostream& err) {
    err << "nandprog: schemes: not built yet\n";
    return kExitJobError;
}

int RunJob(const RunOptions&, std::ostream&, std::ostream& err) {
    err << "nandprog: run: not built yet\n";
    return kExitJobError;
}

}  // namespace nandprog
