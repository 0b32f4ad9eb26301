/*
 * Registers the test scheme during static initialization and holds the single configuration its
 * methods read live.
 */
#include "tests/ops/test_scheme.h"

#include "bbm/BBSchemeRegistration.h"

namespace testscheme {

Config& Cfg() {
    static Config c;
    return c;
}
// Assigns into the same object: references from Cfg() stay valid, but mark-list pointers already
// handed out dangle.
void Reset() { Cfg() = Config(); }

}  // namespace testscheme

namespace {
bool QueryTestScheme(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BBSchemeQueryAnswer(q, out, "engine test scheme", testscheme::kId, "tests/ops/test_scheme.cpp",
                               &testscheme::TestScheme::Construct);
}
[[maybe_unused]] const int kRegistered = BadBlockMgr::AddBBScheme(&QueryTestScheme);
}  // namespace
