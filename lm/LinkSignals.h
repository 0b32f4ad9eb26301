// The signals of the link between the host and the load module. Every signal
// buffer begins with its signal number; the records are structs, so their
// sizes follow the build (a pointer is 4 bytes on the target, 8 here).
#pragma once
#include "platform/ose.h"

class FlashProgAPI;
class TolvAlgorithm;

// Host to module: the host's programming interface. Module to host: the
// algorithm object, as the TolvAlgorithm pointer the host holds.
constexpr ose::SIGSELECT LINK_SIG_PROG_API = 3;
// Host to module: destroy the algorithm object. Module to host: done.
constexpr ose::SIGSELECT LINK_SIG_DESTRUCT = 4;

struct LinkProgApiSig {
    ose::SIGSELECT sig_no;  // 3
    FlashProgAPI* api;
};

struct LinkAlgorithmSig {
    ose::SIGSELECT sig_no;  // 3
    TolvAlgorithm* algorithm;
};

struct LinkDestructSig {
    ose::SIGSELECT sig_no;  // 4
};

union SIGNAL {
    ose::SIGSELECT sig_no;
    LinkProgApiSig prog_api;
    LinkAlgorithmSig algorithm;
    LinkDestructSig destruct;
};
