// Shared pieces of the fuzz targets: a screen that prints nothing, and checks of the packet
// files a conversion leaves behind in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/paths.h"
#include "common/screen.h"
#include "host/console.h"
#include "packet/packet_writer.h"
#include "testing/memory_file_system.h"

namespace fuzzing {

/// A screen on a console that discards everything.
struct QuietScreen {
  QuietScreen();
  host::Console console;
  ScreenInfo info = {"FUZZ", "Number of messages processed:", 31};
  Screen screen;
};

/// Aborts (a finding) unless MESSAGES.DAT, the index files and CONTROL.DAT in `files` are
/// consistent: whole blocks, headers marked active whose block counts walk the file exactly,
/// index records that point at headers of their conference.
void checkPacketFiles(kit_testing::MemoryFileSystem& files);

/// The status of the RunFailure that `run` throws; 0 when it ends without one.
int failureStatus(const std::function<void()>& run);

/// Aborts unless `standard`, the packet of the same conversion as `kestrel` in the standard
/// layout, passes the tests' QWK reader and differs from it in the standard layout's points
/// alone: header byte 124, a block of spaces for an empty body, CONTROL.DAT's count line, the
/// index records.
void checkStandardPacket(kit_testing::MemoryFileSystem& standard,
                         kit_testing::MemoryFileSystem& kestrel);

/// A packet target's run: `convert` makes the packet in `files` (empty, in memory) under the
/// limits and in the layout given, showing on `screen`, which prints nothing; a failure it
/// throws as RunFailure may only be the one of status `allowed`. The packet is checked, made
/// again under limits so small that messages are streamed and continued, and the two
/// compared: each message as one or more within the limit, with its header but for the block
/// count, their bodies together its body. Made in the standard layout, under both limits, it
/// is checked by checkStandardPacket.
void checkPacketConversion(
    const std::function<void(const PacketLimits&, QwkLayout layout, host::FileSystem& files,
                             Screen& screen)>& convert,
    int allowed);

/// A path of a run as the frame makes it from `parts` and `ext`: one still relative is taken
/// from the start directory `start`.
std::string runPath(const PathParts& parts, const char* ext, const char* start);

/// Aborts with `what` on standard error: a finding.
[[noreturn]] void finding(const char* what);

}  // namespace fuzzing
