// The load module's start-up as the platform runs it: the static
// initialisers have run (in link order, before main in this hosted build);
// this creates and starts the link process "lm_alg_main" and answers its id.
// The host then talks to it with signals 3 and 4 and ends it with ose::Unload.
#pragma once
#include "platform/ose.h"

ose::PROCESS LoadModuleStart();
