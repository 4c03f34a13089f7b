// Test helpers: the current directory and environment variables, restored when the scope ends
// however the test leaves it (a failed assertion returns early).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "host/env.h"
#include "testing/portable.h"

namespace kit_testing {

/// Makes `dir` the current directory for the scope. A directory that cannot be entered (or
/// left again) ends the test program: every later test would run in the wrong place.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) : old_(std::filesystem::current_path()) { enter(dir); }
  ~ScopedCwd() { enter(old_); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  static void enter(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    if (ec) {
      std::fprintf(stderr, "cannot enter %s: %s\n", pathString(dir).c_str(), ec.message().c_str());
      std::abort();
    }
  }

  std::filesystem::path old_;
};

/// Sets (or, with nullptr, unsets) an environment variable for the scope and restores its
/// old value, or its absence, afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = host::getEnv(name)) old_ = old;
    set(value);
  }
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  /// Changes the variable again within the scope; the value before the scope still returns.
  void set(const char* value) { setEnvironment(name_.c_str(), value); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace kit_testing
