// Deflates one member's bytes in pieces across threads: each piece of kPieceSize bytes is a
// deflate stream of its own, primed with the 32 KiB before it and ended by a sync flush (the
// last by the stream's end), so that the pieces joined are one deflate stream, and its bytes
// are the same whatever the count of threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/file.h"
#include "zip/codec.h"

namespace zip {

/// The bytes of a member in one piece.
constexpr size_t kPieceSize = 128 * 1024;

/// The most threads a deflate starts: each costs about 0.9 MB (its zlib state and two pieces
/// in flight), and a whole run stays under 8 MB.
constexpr unsigned kMaxThreads = 6;

/// A member's deflate, a piece per job, on a few threads of its own.
class PieceDeflate {
 public:
  /// Deflates at `level` with `threads` threads (1: all on the caller's; at most kMaxThreads);
  /// a thread that cannot be started leaves the work to those that could: no byte changes.
  PieceDeflate(const Codec& codec, int level, unsigned threads);
  ~PieceDeflate();
  PieceDeflate(const PieceDeflate&) = delete;
  PieceDeflate& operator=(const PieceDeflate&) = delete;

  /// Deflates what `in` reads to its end into `out`, handing each piece read to `taken`
  /// first (which may throw to stop). Throws Failure when a read or the library fails; the
  /// threads are idle again when it returns or throws.
  void run(host::InFile& in, host::OutFile& out,
           const std::function<void(const unsigned char*, size_t)>& taken);
  /// The threads started besides the caller's.
  size_t threads() const { return workers_.size(); }

 private:
  struct Slot;
  void deflatePiece(Deflater& deflater, Slot& slot);
  void dispatch(uint64_t seq);
  void writeOldest(host::OutFile& out);
  void waitIdle();
  void work(size_t worker);

  std::vector<std::unique_ptr<Deflater>> deflaters_;  // one per worker; [0] the caller's too
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t dispatched_ = 0;  // pieces handed out so far
  uint64_t taken_ = 0;       // pieces a thread has started on
  uint64_t written_ = 0;     // pieces written to the output
  uint64_t finished_ = 0;    // pieces deflated (any order; counted for waitIdle)
  bool stop_ = false;
};

}  // namespace zip
