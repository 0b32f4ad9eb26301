// The link process of the load module and its host handshake.
#pragma once
#include "lm/LinkSignals.h"

class TolvAlgorithm;

// The link: builds the algorithm object with the factory, hands it over on
// signal 3 and destroys it on signal 4. Does not return.
[[noreturn]] void LmAlgInit(TolvAlgorithm* (*factory)());

// Entry of the link process "lm_alg_main": LmAlgInit with AlgoCreate; should
// it return, the process stops itself.
void lm_alg_main();

// The link process's place in the module's static process table.
constexpr const char* kLinkProcessName = "lm_alg_main";
constexpr int kLinkProcessPriority = 13;
constexpr unsigned kLinkProcessStack = 4000;

// The link variable: the algorithm object while it exists (for tests).
TolvAlgorithm* LmAlgObject();
// Test support: forgets the link variable.
void LmResetForTest();
