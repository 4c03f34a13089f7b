// What the byte layer's threads share on every platform: their end and their blocks.
#include "host/io_threads.h"

#include <new>

namespace host {

namespace {

constexpr std::align_val_t kBlockAlignment{4096};

}  // namespace

void stopIoThread(std::thread& thread, std::mutex& mutex, std::condition_variable& wake,
                  bool& stopping) {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_one();
  thread.join();
}

unsigned char* newIoBlock(size_t size) {
  return new (kBlockAlignment) unsigned char[size];
}

void deleteIoBlock(unsigned char* block) {
  if (block != nullptr) ::operator delete[](block, kBlockAlignment);
}

}  // namespace host
