// The nandprog command as a function, so the tests can run it in-process.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "app/Options.h"

namespace nandprog {

// Exit status: 0 every socket passed, 1 a socket failed, 2 a job error or bad input.
enum ExitStatus { kExitPassed = 0, kExitSocketFailed = 1, kExitJobError = 2 };

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

int RunSchemes(std::ostream& out, std::ostream& err);
int RunChipsNew(const ChipsNewOptions& o, std::ostream& out, std::ostream& err);
int RunJob(const RunOptions& o, std::ostream& out, std::ostream& err);

}  // namespace nandprog
