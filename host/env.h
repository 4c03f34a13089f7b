// The environment block.
#pragma once

namespace host {

/// Value of an environment variable, or nullptr when it is not set.
const char* getEnv(const char* name);

}  // namespace host
