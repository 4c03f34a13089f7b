// The watch on calls that take a path (testing/path_call_preload.cc), from the side of a test:
// a run in memory is to make none.
#pragma once

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#endif

#include <cstddef>
#include <string>

namespace kit_testing {

/// A watch open from its making until close(), over the calls that take a path, when the
/// watching library is loaded (LD_PRELOAD); without it a watch sees nothing.
class PathCallWatch {
 public:
  PathCallWatch() : watch_(find()) {
    if (watch_ != nullptr) watch_(1, nullptr, 0);
  }
  ~PathCallWatch() { close(); }
  PathCallWatch(const PathCallWatch&) = delete;
  PathCallWatch& operator=(const PathCallWatch&) = delete;

  /// Ends the watch; gives the count of calls seen, and the first as "call path" in `first`.
  unsigned long close(std::string* first = nullptr) {
    if (watch_ == nullptr) return 0;
    char call[512] = "";
    unsigned long seen = watch_(0, call, sizeof call);
    watch_ = nullptr;
    if (first != nullptr) *first = call;
    return seen;
  }

 private:
  using Watch = unsigned long (*)(int open, char* call, size_t size);
  static Watch find() {
#if __has_include(<dlfcn.h>)
    static const Watch watch =
        reinterpret_cast<Watch>(::dlsym(RTLD_DEFAULT, "kit_path_call_watch"));
    return watch;
#else
    return nullptr;
#endif
  }
  Watch watch_;
};

}  // namespace kit_testing
