// A disk image of a file system that ignores letter case (exFAT, FAT), loop-mounted for one
// test, so that whole runs meet such a disk as a USB stick gives it. Needs root; where the
// machine cannot make the mount, it says why and the test skips.
#pragma once

#include <sys/types.h>

#include <string>

#include "testing/support.h"

namespace kit_testing {

/// The kinds of image the tests mount.
enum class ImageKind { kExfat, kFat };

/// An image made and mounted for the object's life. The mount lives in a mount namespace of
/// the test process's own, and a FUSE driver (where the kernel lacks the file system) ends
/// with the test: a test that fails or is killed leaves no mount behind, and the loop device
/// clears itself once the mount is gone. Tests running side by side each
/// have their own image, loop device and mount point.
class ImageMount {
 public:
  explicit ImageMount(ImageKind kind);
  ~ImageMount();
  ImageMount(const ImageMount&) = delete;
  ImageMount& operator=(const ImageMount&) = delete;

  /// True when the image is mounted at path().
  bool mounted() const { return mounted_; }
  /// When not mounted: why not, in one line.
  const std::string& why() const { return why_; }
  /// The mount point.
  const std::string& path() const { return point_; }
  /// The loop device under the mount ("/dev/loop3").
  const std::string& device() const { return device_; }
  /// What mounts it: "the kernel" or the FUSE driver's name.
  const std::string& driver() const { return driver_; }

 private:
  bool make(ImageKind kind);
  bool attachLoop();
  bool mountWithFuse(ImageKind kind);
  void unmount();

  TempDir dir_;  // the image and the mount point, on the test machine's own disk
  std::string image_, point_, device_, driver_, why_;
  int loopFd_ = -1;
  pid_t keeper_ = -1;  // the FUSE driver's parent (see mountWithFuse)
  int hold_ = -1;      // the test's end of the pipe that keeps the driver
  bool mounted_ = false;
};

/// The name of a kind, for test names and messages.
const char* imageKindName(ImageKind kind);

/// True while a loop device has a backing file.
bool loopDeviceBound(const std::string& device);

}  // namespace kit_testing
