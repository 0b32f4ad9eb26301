// The link process: builds the algorithm object, meets the host with signal 3
// and destroys the object on signal 4.
#include "lm/LmAlgInit.h"

#include "include/FlashAlg"
#include "platform/FlashProgAPI.h"

namespace {
TolvAlgorithm* g_algorithm = nullptr;  // the link variable

const ose::SIGSELECT kSelectProgApi[] = {1, LINK_SIG_PROG_API};
const ose::SIGSELECT kSelectAny[] = {0};

// Waits for the host's signal 3 and answers it with the algorithm object.
void Handshake() {
    union SIGNAL* sig = nullptr;
    for (;;) {
        sig = ose::receive(kSelectProgApi);
        if (ose::sigsize(&sig) >= sizeof(LinkProgApiSig)) break;
        // Too short to hold the host's pointer: not a handshake.
        dbgprintf("LmAlgInit(): Received unknown signal\n");
        ose::free_buf(&sig);
    }
    dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
    try {
        g_algorithm->ProgApiPtrSet(sig->prog_api.api);
    } catch (const FlashProgError&) {
        // The host has the error (its ErrorRaise reported it); the link must
        // still answer, or the host would wait for ever. The board set-up is
        // tried again by the first operation the host calls.
    }
    union SIGNAL* reply = ose::alloc(sizeof(LinkAlgorithmSig), LINK_SIG_PROG_API);
    reply->algorithm.algorithm = g_algorithm;
    ose::send(&reply, ose::sender(&sig));
    dbgprintf("LmAlgInit():  Sent ptr to TolvAlgorithm.\n");
    ose::free_buf(&sig);
}
}  // namespace

void LmAlgInit(TolvAlgorithm* (*factory)()) {
    g_algorithm = factory != nullptr ? factory() : nullptr;
    if (g_algorithm == nullptr) dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    else Handshake();

    for (;;) {
        union SIGNAL* sig = ose::receive(kSelectAny);
        if (sig->sig_no == LINK_SIG_DESTRUCT) {
            if (g_algorithm != nullptr) {
                TolvAlgorithm::AlgorithmDestruct(g_algorithm);
                g_algorithm = nullptr;
            }
            union SIGNAL* reply = ose::alloc(sizeof(LinkDestructSig), LINK_SIG_DESTRUCT);
            ose::send(&reply, ose::sender(&sig));
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        ose::free_buf(&sig);
    }
}

TolvAlgorithm* LmAlgObject() { return g_algorithm; }
void LmResetForTest() { g_algorithm = nullptr; }
