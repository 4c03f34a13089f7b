#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "archiver/failure.h"
#include "archiver/system_unzip.h"
#include "host/process.h"
#include "zip/failure.h"
#include "zip/unzip_plan.h"

namespace archiver {

namespace {

class SystemUnzip final : public zip::OtherUnpacker {
 public:
  SystemUnzip(std::string program, std::string archive)
      : program_(std::move(program)), archive_(std::move(archive)) {}
  ~SystemUnzip() override {
    stop();
    if (fd_ >= 0) close(fd_);
  }

  void start(const zip::ZipMember& member) override {
    // unzip reads the archive's name as a pattern too, with no escape; a descriptor of the
    // archive, named through /dev/fd, says exactly which file is meant. Left open without
    // close-on-exec for unzip to read.
    if (fd_ < 0) fd_ = open(archive_.c_str(), O_RDONLY);
    if (fd_ < 0) throw zip::Failure("cannot open the archive for unzip: " + reason());
    host::ChildOptions unzip;
    // The member's name as a pattern that stands for itself alone: a member of another name
    // that it matches all the same adds bytes that its size and CRC check refuses.
    unzip.argv = {program_, "-p", archiveName(), zip::literalPattern(member.name)};
    unzip.out = host::kPipeStream;
    child_.emplace();
    if (!child_->start(unzip)) {
      const std::string why = describeFailure("unzip", child_->result());
      child_.reset();
      throw zip::Failure(why);
    }
  }

  size_t read(unsigned char* into, size_t n) override {
    const std::ptrdiff_t got = child_->read(into, n);
    if (got < 0) throw zip::Failure("cannot read unzip's output: " + reason());
    return static_cast<size_t>(got);
  }

  void finish() override {
    const host::ChildResult r = child_->wait();
    child_.reset();
    // 1 is a warning of unzip's own; the bytes are checked here.
    if (r.status < 0 || r.status > 1) throw zip::Failure(describeFailure("unzip", r));
  }

  void stop() override {
    if (!child_) return;
    child_->kill();
    child_->wait();
    child_.reset();
  }

 private:
  static std::string reason() { return std::strerror(errno); }

  // Without /dev/fd the name itself, where unzip can take it as it stands.
  std::string archiveName() const {
    std::string viaFd = "/dev/fd/" + std::to_string(fd_);
    if (access(viaFd.c_str(), R_OK) == 0) return viaFd;
    if (zip::bareName(archive_).find_first_of("*?[") != std::string_view::npos)
      throw zip::Failure("cannot pass the archive's name to unzip");
    return archive_[0] == '-' ? "./" + archive_ : archive_;
  }

  std::string program_;
  std::string archive_;
  int fd_ = -1;
  std::optional<host::Child> child_;
};

}  // namespace

std::unique_ptr<zip::OtherUnpacker> systemUnzip(const std::string& archive) {
  std::string program = host::locateProgram("unzip", std::getenv("PATH"));
  if (program.empty()) return nullptr;
  return std::make_unique<SystemUnzip>(std::move(program), archive);
}

}  // namespace archiver
