#include "testing/image_mount.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace kit_testing {
namespace {

struct Tools {
  const char* fsType;  // the kernel's name of the file system
  const char* mkfs;    // the program that makes an image
  const char* mkfsPackage;
  const char* fuse;  // the FUSE driver where the kernel has none
  const char* fusePackage;
};

const Tools& toolsOf(ImageKind kind) {
  static const Tools exfat{"exfat", "mkfs.exfat", "exfatprogs", "mount.exfat-fuse", "exfat-fuse"};
  static const Tools fat{"vfat", "mkfs.fat", "dosfstools", "fusefat", "fusefat"};
  return kind == ImageKind::kExfat ? exfat : fat;
}

// A program on PATH or in the system directories that root's PATH holds.
std::string findTool(const std::string& name) {
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::stringstream in(dirs);
  for (std::string dir; std::getline(in, dir, ':');) {
    std::string path = dir + "/" + name;
    if (!dir.empty() && ::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// Mounts made from here on are this process's and its children's only, and go when the last
// of them ends.
bool enterOwnNamespace(std::string& why) {
  // A child forked after the parent entered one shares it, so each process makes its own.
  static pid_t owner = -1;
  static std::string error;
  if (owner != ::getpid()) {
    owner = ::getpid();
    error.clear();
    if (::unshare(CLONE_NEWNS) != 0)
      error = std::string("no mount namespace of its own: ") + std::strerror(errno);
    else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      error = std::string("mounts cannot be made private: ") + std::strerror(errno);
  }
  why = error;
  return error.empty();
}

bool isMountPoint(const std::string& path) {
  std::ifstream info("/proc/self/mountinfo");
  for (std::string line; std::getline(info, line);) {
    std::istringstream fields(line);
    std::string id, parent, devno, root, point;
    if (fields >> id >> parent >> devno >> root >> point && point == path) return true;
  }
  return false;
}

}  // namespace

const char* imageKindName(ImageKind kind) {
  return kind == ImageKind::kExfat ? "exFAT" : "FAT";
}

bool loopDeviceBound(const std::string& device) {
  std::string name = device.substr(device.rfind('/') + 1);
  return ::access(("/sys/block/" + name + "/loop/backing_file").c_str(), F_OK) == 0;
}

ImageMount::ImageMount(ImageKind kind) : image_(dir_ / "disk.img"), point_(dir_ / "mnt") {
  mounted_ = make(kind);
}

bool ImageMount::make(ImageKind kind) {
  const Tools& tools = toolsOf(kind);
  if (::geteuid() != 0) {
    why_ = "mounting a disk image needs root";
    return false;
  }
  std::string mkfs = findTool(tools.mkfs);
  if (mkfs.empty()) {
    why_ = std::string(tools.mkfs) + " is missing (Debian package " + tools.mkfsPackage + ")";
    return false;
  }
  if (!enterOwnNamespace(why_)) return false;
  makeDirs(point_);
  if (::truncate(image_.c_str(), 0) != 0) writeFile(image_, "");
  if (::truncate(image_.c_str(), 64 << 20) != 0) {
    why_ = "no room for a 64 MiB image";
    return false;
  }
  RunResult made = run(dir_.path, {mkfs, image_});
  if (made.status != 0) {
    why_ = std::string(tools.mkfs) + " failed: " + made.err;
    return false;
  }
  if (!attachLoop()) return false;
  if (::mount(device_.c_str(), point_.c_str(), tools.fsType, MS_NOSUID | MS_NODEV, nullptr) == 0) {
    driver_ = "the kernel";
  } else if (errno != ENODEV) {
    why_ = std::string("the kernel cannot mount the ") + imageKindName(kind) +
           " image: " + std::strerror(errno);
    return false;
  } else if (!mountWithFuse(kind)) {
    return false;
  }
  // From here the mount holds the device; once it goes, the device clears itself.
  ::close(loopFd_);
  loopFd_ = -1;
  return true;
}

bool ImageMount::attachLoop() {
  int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) {
    why_ = std::string("no /dev/loop-control: ") + std::strerror(errno);
    return false;
  }
  int image = ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
  // Another test may take the free device first: then the next free one is asked for.
  for (int attempt = 0; attempt < 32 && loopFd_ < 0; ++attempt) {
    int n = ::ioctl(control, LOOP_CTL_GET_FREE);
    if (n < 0) break;
    std::string device = "/dev/loop" + std::to_string(n);
    int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the node is on its way
      continue;
    }
    loop_config config{};
    config.fd = static_cast<__u32>(image);
    // Cleared by the kernel when its last user closes it, whatever becomes of the test.
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (::ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
      loopFd_ = fd;
      device_ = device;
    } else {
      ::close(fd);
    }
  }
  ::close(image);
  ::close(control);
  if (loopFd_ < 0) why_ = std::string("no loop device could be attached: ") + std::strerror(errno);
  return loopFd_ >= 0;
}

bool ImageMount::mountWithFuse(ImageKind kind) {
  const Tools& tools = toolsOf(kind);
  std::string fuse = findTool(tools.fuse);
  if (fuse.empty() || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    why_ = std::string("the kernel has no ") + tools.fsType + " and " +
           (fuse.empty()
                ? std::string(tools.fuse) + " is missing (Debian package " + tools.fusePackage + ")"
                : "/dev/fuse cannot be opened");
    return false;
  }
  driver_ = tools.fuse;
  std::vector<std::string> args = {fuse};
  if (kind == ImageKind::kExfat)
    args.insert(args.end(), {"-d", device_, point_});  // -d: in the foreground
  else
    args.insert(args.end(), {"-f", "-o", "rw+", device_, point_});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The driver runs under a keeper, a child that stays in the mount namespace until the
  // driver has ended: a FUSE driver that is the last process of its namespace would wait
  // forever on its own mount as the namespace goes. The keeper ends the driver once the
  // test's end of the pipe closes, which the kernel does when the test dies.
  int hold[2];
  if (::pipe2(hold, O_CLOEXEC) != 0) {
    why_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  keeper_ = ::fork();
  if (keeper_ < 0) {
    why_ = std::string("fork: ") + std::strerror(errno);
    ::close(hold[0]);
    ::close(hold[1]);
    return false;
  }
  if (keeper_ == 0) {
    // A session of its own: a signal to the test's process group must not end the driver
    // together with the keeper, which would leave the driver last in the namespace.
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != hold[0]) ::close(fd);
    pid_t driver = ::fork();
    if (driver == 0) {
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    pollfd test{hold[0], POLLIN, 0};
    int status = 0;
    while (driver > 0 && ::waitpid(driver, &status, WNOHANG) == 0) {
      if (::poll(&test, 1, 100) > 0) {
        ::kill(driver, SIGKILL);
        ::waitpid(driver, &status, 0);
        break;
      }
    }
    ::_exit(0);
  }
  ::close(hold[0]);
  hold_ = hold[1];
  for (int waited = 0; waited < 500; ++waited) {
    if (isMountPoint(point_)) return true;
    int status = 0;
    if (::waitpid(keeper_, &status, WNOHANG) == keeper_) {
      keeper_ = -1;
      why_ = driver_ + " ended without mounting the image";
      unmount();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why_ = driver_ + " did not mount the image within 10 s";
  unmount();
  return false;
}

void ImageMount::unmount() {
  // Unmounted while the driver still answers; then the keeper ends it and itself.
  if (isMountPoint(point_) && ::umount2(point_.c_str(), 0) != 0)
    ::umount2(point_.c_str(), MNT_DETACH);
  if (hold_ >= 0) ::close(hold_);
  hold_ = -1;
  if (keeper_ > 0) ::waitpid(keeper_, nullptr, 0);
  keeper_ = -1;
  if (loopFd_ >= 0) ::close(loopFd_);
  loopFd_ = -1;
  mounted_ = false;
}

ImageMount::~ImageMount() {
  unmount();
}

}  // namespace kit_testing
