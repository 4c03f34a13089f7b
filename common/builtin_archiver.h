// The kit's own archiver: the zip module in process, over the run's file system, so that the
// checks are made as the bytes are written and nothing is read a second time.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/archiver.h"
#include "common/command.h"
#include "common/frame.h"
#include "zip/codec.h"

/// Packs and unpacks with the zip module over the files of `frame`, deflating and inflating
/// with `codec`; a member of a method the module does not read goes to the unpacker that
/// `commands` gives, if any. Its messages are those the archiver commands give, under their
/// names.
class BuiltinArchiver : public Archiver {
 public:
  BuiltinArchiver(Frame& frame, const zip::Codec& codec, CommandRunner& commands)
      : frame_(frame), codec_(codec), commands_(commands) {}

  /// In PKZIP's order (the names' bytes sorted), on the threads KEST_ZIP_THREADS or the
  /// processors give; each file is read once and must hold its listed size.
  bool pack(const std::string& archive, std::span<const host::FileStamp> packed) override;
  /// As PKUNZIP -o does, within PKUNZIP_LIMIT_MB; each member placed only once written whole.
  bool unpack(const std::string& archive, std::span<const std::string> wanted) override;
  /// From what the unpacking placed: nothing is read again.
  std::vector<std::string> notWhole(const std::string& archive, std::span<const std::string> wanted,
                                    UnpackedFiles& unpacked) override;

 private:
  unsigned threads();

  Frame& frame_;
  const zip::Codec& codec_;
  CommandRunner& commands_;
  unsigned threads_ = 0;  // 0: not yet known
  // What the last unpacking of an archive placed whole: every member it was to, or those named
  // (in upper case).
  struct Placed {
    bool all = false;
    std::unordered_set<std::string> names;
  };
  std::unordered_map<std::string, Placed> placed_;
};
