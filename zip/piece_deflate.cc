/*
 * Passes pieces through a ring of slots between the calling thread and the workers. run() reads
 * each piece into the next slot, dispatch() hands it over, work() deflates it, and writeOldest()
 * writes the results in sequence, whichever was finished first. A piece's sequence number modulo
 * the slot count gives its slot. The slot's buffers belong to one side at a time: the caller's
 * until dispatch, the worker's until `done`. Calls of run() must not overlap, since they share the
 * slots and counters.
 */
#include "zip/piece_deflate.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "zip/failure.h"

namespace zip {

namespace {

constexpr size_t kDictionary = 32 * 1024;
constexpr size_t kOutStep = 64 * 1024;

}  // namespace

// The piece's own bytes start at `bytes` + `dictionary`; what lies before them is the end of the
// previous pieces.
struct PieceDeflate::Slot {
  std::unique_ptr<unsigned char[]> bytes{new unsigned char[kDictionary + kPieceSize]};
  size_t dictionary = 0;  // bytes of the dictionary at the start of `bytes`
  size_t size = 0;        // bytes of the piece behind them
  bool last = false;
  bool done = false;
  std::vector<unsigned char> packed;
  // An exception leaving a worker would end the program, so it is kept here for writeOldest() to
  // rethrow on the caller's thread.
  std::exception_ptr error;
};

PieceDeflate::PieceDeflate(const Codec& codec, int level, unsigned threads) {
  threads = std::clamp(threads, 1u, kMaxThreads);
  for (unsigned i = 0; i < threads; ++i) deflaters_.push_back(codec.deflater(level));
  // Two pieces per thread: one deflated while the next is read.
  for (unsigned i = 0; i < 2 * threads; ++i) slots_.push_back(std::make_unique<Slot>());
  if (threads == 1) return;
  for (unsigned i = 0; i < threads; ++i) {
    try {
      workers_.emplace_back([this, i] { work(i); });
    } catch (const std::system_error&) {
      // With no worker started at all, dispatch() deflates on the caller's thread.
      break;
    }
  }
}

PieceDeflate::~PieceDeflate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex: a worker between its test and its sleep would otherwise miss the
    // wakeup, and join() would hang.
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void PieceDeflate::deflatePiece(Deflater& deflater, Slot& slot) {
  try {
    deflater.reset();
    // Matches may then reach back into the previous piece, whose bytes the reader of the joined
    // stream has in its window.
    if (slot.dictionary > 0) deflater.setDictionary(slot.bytes.get(), slot.dictionary);
    CodecBuffers b{slot.bytes.get() + slot.dictionary, slot.size, nullptr, 0};
    slot.packed.clear();
    for (bool done = false; !done;) {
      const size_t used = slot.packed.size();
      slot.packed.resize(used + kOutStep);
      b.out = slot.packed.data() + used;
      b.outLeft = kOutStep;
      done = deflater.deflate(b, slot.last ? Flush::kFinish : Flush::kSync);
      // Cuts off what the call left unfilled: 1000 bytes put out leave `used` + 1000.
      slot.packed.resize(used + kOutStep - b.outLeft);
    }
  } catch (...) {
    slot.error = std::current_exception();
  }
}

void PieceDeflate::work(size_t worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || taken_ < dispatched_; });
    if (stop_) return;
    // Counted under the lock, so that each piece goes to one worker.
    Slot& slot = *slots_[taken_++ % slots_.size()];
    // Deflating without the lock is what lets the workers run side by side.
    lock.unlock();
    deflatePiece(*deflaters_[worker], slot);
    lock.lock();
    slot.done = true;
    ++finished_;
    changed_.notify_all();
  }
}

void PieceDeflate::dispatch(uint64_t seq) {
  Slot& slot = *slots_[seq % slots_.size()];
  if (workers_.empty()) {
    deflatePiece(*deflaters_[0], slot);
    slot.done = true;
    ++dispatched_;
    ++taken_;
    ++finished_;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++dispatched_;
  }
  changed_.notify_all();
}

void PieceDeflate::writeOldest(host::OutFile& out) {
  Slot& slot = *slots_[written_ % slots_.size()];
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return slot.done; });
  }
  ++written_;
  if (slot.error) std::rethrow_exception(slot.error);
  out.write(slot.packed.data(), slot.packed.size());
}

// A run that threw may leave pieces unwritten. Setting the counters equal drops them, so the next
// run finds every slot free.
void PieceDeflate::waitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return finished_ == dispatched_; });
  written_ = taken_ = finished_ = dispatched_;
}

void PieceDeflate::run(host::InFile& in, host::OutFile& out,
                       const std::function<void(const unsigned char*, size_t)>& taken) {
  // Whatever ends the member, no thread may still be at one of its pieces after this.
  struct Idle {
    PieceDeflate& p;
    ~Idle() { p.waitIdle(); }
  } idle{*this};
  auto readPiece = [&](Slot& slot) {
    size_t n = 0;
    // A short read is not the end. Filling the piece keeps its borders, and so the output,
    // independent of how the reads are split.
    while (n < kPieceSize) {
      const size_t got = in.read(slot.bytes.get() + slot.dictionary + n, kPieceSize - n);
      if (got == 0) break;
      n += got;
    }
    if (n < kPieceSize && in.failed()) throw Failure("cannot read the member");
    slot.size = n;
    taken(slot.bytes.get() + slot.dictionary, n);
  };
  // A slot is free once the piece it held last is written.
  auto acquire = [&](uint64_t seq) -> Slot& {
    while (seq - written_ >= slots_.size()) writeOldest(out);
    // In a ring of four, piece 4 takes the slot of piece 0, which the loop above has written by
    // then.
    Slot& slot = *slots_[seq % slots_.size()];
    slot.done = false;
    slot.error = nullptr;
    slot.last = false;
    return slot;
  };
  uint64_t seq = dispatched_;
  Slot* current = &acquire(seq);
  current->dictionary = 0;
  readPiece(*current);
  // Each piece goes out once the next is read, which tells whether it was the last.
  while (current->size > 0) {
    // There are at least two slots, so this waits only for pieces before `seq`, not for the
    // current one, which is yet to be dispatched.
    Slot& next = acquire(seq + 1);
    const size_t held = current->dictionary + current->size;
    // After a full first piece `held` is 131072, and the copy takes the 32768 bytes from offset
    // 98304. A first piece of 10 bytes gives 10.
    next.dictionary = std::min(held, kDictionary);
    std::memcpy(next.bytes.get(), current->bytes.get() + held - next.dictionary, next.dictionary);
    readPiece(next);
    // A member of exactly 262144 bytes is thus two pieces, the second marked last, with no empty
    // third.
    current->last = next.size == 0;
    dispatch(seq++);
    if (next.size == 0) break;
    current = &next;
  }
  // An empty member is one piece, the stream's end alone.
  if (current->size == 0 && seq == dispatched_) {
    current->last = true;
    dispatch(seq++);
  }
  while (written_ < dispatched_) writeOldest(out);
}

}  // namespace zip
