#include "app/Nandprog.h"

namespace nandprog {

int RunJob(const RunOptions&, std::ostream&, std::ostream& err) {
    err << "nandprog: run: not built yet\n";
    return kExitJobError;
}

}  // namespace nandprog
