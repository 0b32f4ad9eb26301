// The link process's entry and the module's static process table.
#include "lm/AlgoCreate.h"
#include "lm/LmAlgInit.h"
#include "lm/LoadModule.h"

void lm_alg_main() { LmAlgInit(AlgoCreate); }

namespace {
const ose::StaticProcess kStaticProcesses[] = {
    {kLinkProcessName, lm_alg_main, kLinkProcessPriority, kLinkProcessStack},
};
}  // namespace

ose::PROCESS LoadModuleStart() { return ose::StartLoadModule(kStaticProcesses, 1); }
