#include <cstdint>

#include "app/Nandprog.h"
#include "bbm/BadBlockMgr.h"

namespace nandprog {

// One line per registered scheme, in registry order: ID<TAB>NAME, the id in
// decimal. The registry is filled by the schemes' static initialisers before
// main, as at the module's start-up.
int RunSchemes(std::ostream& out, std::ostream& err) {
    int n = BadBlockMgr::RegisteredCount();
    for (int i = 0; i < n; ++i) {
        BadBlockMgr::BBQueryFunc q = BadBlockMgr::RegisteredQuery(i);
        const char* name = nullptr;
        void* slot = nullptr;
        if (!q || !BadBlockMgr::BBSchemeGetName(q, &name) || !q(BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID, &slot)) {
            err << "nandprog: registry entry " << i << " does not answer its name and id\n";
            return kExitJobError;
        }
        out << static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)) << "\t" << name << "\n";
    }
    return kExitPassed;
}

}  // namespace nandprog
