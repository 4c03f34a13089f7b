#include "zip/system_unpacker.h"

#include <cerrno>
#include <cstring>

#include "host/interrupt.h"
#include "host/system_unzip.h"
#include "zip/failure.h"
#include "zip/unzip_plan.h"

namespace zip {

namespace {

// A failed unzip run in one line: its first error line, or what its status says.
std::string describeFailure(const host::ChildResult& result) {
  // Info-ZIP lays out its messages in columns: the blanks around and between the words are
  // cut to single spaces.
  std::string line;
  for (char c : result.firstError) {
    bool blank = c == ' ' || c == '\t';
    if (blank && (line.empty() || line.back() == ' ')) continue;
    line.push_back(blank ? ' ' : c);
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  if (!line.empty()) return line;
  if (result.status > 128)
    return "unzip was stopped by signal " + std::to_string(result.status - 128) + " (" +
           host::signalDescription(result.status - 128) + ")";
  return "unzip ended with status " + std::to_string(result.status);
}

class SystemUnpacker final : public OtherUnpacker {
 public:
  explicit SystemUnpacker(std::unique_ptr<host::SystemUnzip> unzip) : unzip_(std::move(unzip)) {}

  void start(const ZipMember& member) override {
    // The member's name as a pattern that stands for itself alone: a member of another name
    // that it matches all the same adds bytes that its size and CRC check refuses.
    std::string why;
    if (!unzip_->start(literalPattern(member.name), why)) throw Failure(describeFailure({-1, why}));
  }

  size_t read(unsigned char* into, size_t n) override {
    const std::ptrdiff_t got = unzip_->read(into, n);
    if (got < 0) throw Failure(std::string("cannot read unzip's output: ") + std::strerror(errno));
    return static_cast<size_t>(got);
  }

  void finish() override {
    const host::ChildResult r = unzip_->wait();
    // 1 is a warning of unzip's own; the bytes are checked here.
    if (r.status < 0 || r.status > 1) throw Failure(describeFailure(r));
  }

  void stop() override { unzip_->stop(); }

 private:
  std::unique_ptr<host::SystemUnzip> unzip_;
};

}  // namespace

std::unique_ptr<OtherUnpacker> systemUnpacker(const std::string& archive, const char* searchPath) {
  std::unique_ptr<host::SystemUnzip> unzip = host::systemUnzip(archive, searchPath);
  if (!unzip) return nullptr;
  return std::make_unique<SystemUnpacker>(std::move(unzip));
}

}  // namespace zip
