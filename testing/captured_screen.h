// A screen whose output a test reads.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/screen.h"

namespace kit_testing {

/// A Screen on a console that writes into memory (plain unless `smart`).
class CapturedScreen {
 public:
  explicit CapturedScreen(const ScreenInfo& info, bool smart = false) {
    console_.smart = smart;
    console_.out = open_memstream(&text_, &size_);
    screen.console = &console_;
    screen.info = &info;
  }
  ~CapturedScreen() {
    std::fclose(console_.out);
    std::free(text_);
  }
  CapturedScreen(const CapturedScreen&) = delete;
  CapturedScreen& operator=(const CapturedScreen&) = delete;

  /// Everything written so far.
  std::string shown() {
    std::fflush(console_.out);
    return std::string(text_, size_);
  }

  Screen screen;

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  host::Console console_;
};

}  // namespace kit_testing
