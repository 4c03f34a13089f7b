#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "host/system_unzip.h"

namespace host {

namespace {

class PosixUnzip final : public SystemUnzip {
 public:
  PosixUnzip(std::string program, std::string archive)
      : program_(std::move(program)), archive_(std::move(archive)) {}
  ~PosixUnzip() override {
    stop();
    if (fd_ >= 0) close(fd_);
  }

  bool start(const std::string& pattern, std::string& why) override {
    // unzip reads the archive's name as a pattern too, with no escape; a descriptor of the
    // archive, named through /dev/fd, says exactly which file is meant. Left open without
    // close-on-exec for unzip to read.
    if (fd_ < 0) fd_ = open(archive_.c_str(), O_RDONLY);
    if (fd_ < 0) {
      why = std::string("cannot open the archive for unzip: ") + std::strerror(errno);
      return false;
    }
    std::string name;
    if (!archiveName(name)) {
      why = "cannot pass the archive's name to unzip";
      return false;
    }
    ChildOptions unzip;
    unzip.argv = {program_, "-p", name, pattern};
    unzip.out = kPipeStream;
    child_.emplace();
    if (child_->start(unzip)) return true;
    why = child_->result().firstError;
    child_.reset();
    return false;
  }

  std::ptrdiff_t read(void* into, size_t n) override { return child_->read(into, n); }

  ChildResult wait() override {
    ChildResult r = child_->wait();
    child_.reset();
    return r;
  }

  void stop() override {
    if (!child_) return;
    child_->kill();
    child_->wait();
    child_.reset();
  }

 private:
  // Without /dev/fd the name itself, where unzip can take it as it stands.
  bool archiveName(std::string& name) const {
    name = "/dev/fd/" + std::to_string(fd_);
    if (access(name.c_str(), R_OK) == 0) return true;
    const size_t slash = archive_.find_last_of("/\\");
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    if (archive_.find_first_of("*?[", base) != std::string::npos) return false;
    name = archive_[0] == '-' ? "./" + archive_ : archive_;
    return true;
  }

  std::string program_;
  std::string archive_;
  int fd_ = -1;
  std::optional<Child> child_;
};

}  // namespace

std::unique_ptr<SystemUnzip> systemUnzip(const std::string& archive, const char* searchPath) {
  std::string program = locateProgram("unzip", searchPath);
  if (program.empty()) return nullptr;
  return std::make_unique<PosixUnzip>(std::move(program), archive);
}

}  // namespace host
