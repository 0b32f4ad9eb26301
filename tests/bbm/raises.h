// The scheme tests' name for the shared error-report assertion.
#pragma once
#include "raised.h"

namespace bbmtest {
using testsupport::RaisesError;
}  // namespace bbmtest
