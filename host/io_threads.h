// The threads of the byte layer: whether a file's reads and writes pay to be done on a thread
// beside the conversion, and the start of such a thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace host {

/// True when this process may run on more than two cores: then a thread that reads ahead or
/// writes behind runs beside the conversion instead of taking its turns. Asked once.
bool ioThreadsPay();

/// Starts `body` on `thread` with every signal blocked there, so that an interrupt reaches the
/// run's own thread as it does without threads; false when no thread can be started.
bool startIoThread(std::thread& thread, std::function<void()> body);
/// Ends a thread that waits on `wake` under `mutex` for `stopping`: sets it, wakes the thread
/// and waits for it to end.
void stopIoThread(std::thread& thread, std::mutex& mutex, std::condition_variable& wake,
                  bool& stopping);

/// A block of `size` bytes for such a thread's reads or writes, page-aligned, as the kernel
/// copies fastest into; deleteIoBlock gives it back (null is none).
unsigned char* newIoBlock(size_t size);
void deleteIoBlock(unsigned char* block);

}  // namespace host
