// A test's check that what it runs in memory makes no call that takes a path on the disk.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "testing/path_calls.h"

namespace kit_testing {

/// Fails the test, naming `what` and the first call, when anything in its scope made a call
/// that takes a path; checks only where the watching library is loaded (PathCallWatch).
class ExpectOffTheDisk {
 public:
  explicit ExpectOffTheDisk(std::string what) : what_(std::move(what)) {}
  ~ExpectOffTheDisk() {
    std::string first;
    if (const unsigned long calls = watch_.close(&first))
      ADD_FAILURE() << what_ << " made " << calls
                    << " calls that take a path; the first: " << first;
  }
  ExpectOffTheDisk(const ExpectOffTheDisk&) = delete;
  ExpectOffTheDisk& operator=(const ExpectOffTheDisk&) = delete;

 private:
  std::string what_;
  PathCallWatch watch_;
};

}  // namespace kit_testing
