// Moved to testing/scoped.h; kept only until the tests still including it switch over.
#pragma once

#include "testing/scoped.h"

namespace host_testing {
using kit_testing::ScopedCwd;
using kit_testing::ScopedEnv;
}  // namespace host_testing
