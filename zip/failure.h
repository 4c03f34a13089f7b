// How the zip module fails: one exception with its one-line message, which the layer above
// turns into its own failure (a run's status, an archiver's message).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zip {

/// A member or archive the module cannot write or read; what() is the message for the user.
struct Failure : std::runtime_error {
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

/// A member's name as a message shows it: printable ASCII as it is, every other byte as \xNN
/// (an archive's name may hold a terminal's control sequences), cut at 100 bytes.
std::string shownName(std::string_view name);

}  // namespace zip
