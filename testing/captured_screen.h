// A screen whose output a test reads.
#pragma once

#include <cstdio>
#include <string>

#include "common/screen.h"
#include "testing/portable.h"

namespace kit_testing {

/// A Screen on a console that writes into memory (plain unless `smart`).
class CapturedScreen {
 public:
  explicit CapturedScreen(const ScreenInfo& info, bool smart = false) {
    console_.smart = smart;
    console_.out = stream_.file();
    screen.console = &console_;
    screen.info = &info;
  }
  CapturedScreen(const CapturedScreen&) = delete;
  CapturedScreen& operator=(const CapturedScreen&) = delete;

  /// Everything written so far.
  std::string shown() { return stream_.text(); }

  Screen screen;

 private:
  MemoryStream stream_;
  host::Console console_;
};

}  // namespace kit_testing
