// The name rule now lives in host/path.h; kept only until the last user switches.
#pragma once

#include "host/path.h"

namespace archiver {
using host::foldedName;
using host::sameNameIgnoringCase;
}  // namespace archiver
