// The environment block.
#pragma once

#include <string>

namespace host {

/// Value of an environment variable, or nullptr when it is not set.
const char* getEnv(const char* name);

/// The user's configuration directory as a host path: $XDG_CONFIG_HOME when it is absolute,
/// else $HOME/.config; empty when neither gives an absolute directory.
std::string userConfigHome();

}  // namespace host
