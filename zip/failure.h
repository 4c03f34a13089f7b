// How the zip module fails: one exception with its one-line message, which the layer above
// turns into its own failure (a run's status, an archiver's message).
#pragma once

#include <stdexcept>
#include <string>

namespace zip {

/// A member or archive the module cannot write or read; what() is the message for the user.
struct Failure : std::runtime_error {
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace zip
