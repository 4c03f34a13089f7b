// Shared pieces of the fuzz targets: a screen that prints nothing, a private working
// directory, and checks of the packet files a conversion leaves behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/screen.h"
#include "host/console.h"
#include "packet/packet_writer.h"

namespace fuzzing {

/// A screen on a console that discards everything.
struct QuietScreen {
  QuietScreen();
  host::Console console;
  ScreenInfo info = {"FUZZ", "Number of messages processed:", 31};
  Screen screen;
};

/// Makes a fresh temporary directory the current one, once per process: the packet writer
/// writes its files into the current directory.
void enterPrivateDir();

/// Reads a whole file of the current directory; empty when it is missing.
std::string readWhole(const char* name);

/// Aborts (a finding) unless MESSAGES.DAT, the index files and CONTROL.DAT in the current
/// directory are consistent: whole blocks, headers marked active whose block counts walk
/// the file exactly, index records that point at headers of their conference.
void checkPacketFiles();

/// A packet target's run: `convert` makes the packet in the current directory under the
/// limits given and returns the status of its failure, 0 when none; `allowed` is the one
/// failure the input may cause. The packet is checked, made again under limits so small that
/// messages are streamed and continued, and the two compared: each message as one or more
/// within the limit, with its header but for the block count, their bodies together its body.
void checkPacketConversion(const std::function<int(const PacketLimits&)>& convert, int allowed);

/// Aborts with `what` on standard error: a finding.
[[noreturn]] void finding(const char* what);

}  // namespace fuzzing
