// Test helpers: environment variables and the current directory, restored on scope exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/fs.h"

namespace host_testing {

/// Sets (or, with nullptr, unsets) a variable for the scope and restores the old value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

/// Enters a directory for the scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) : old_(host::currentDir()) {
    if (::chdir(dir.c_str()) != 0) std::abort();
  }
  ~ScopedCwd() { host::changeToHostDir(old_); }

 private:
  std::string old_;
};

}  // namespace host_testing
