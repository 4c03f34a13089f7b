// The run of a reply converter: the frame, then the reader with the program's writer.
#pragma once

#include <memory>
#include <string>

#include "common/frame.h"
#include "reply/reply_reader.h"

/// --help's lines for the reply converters' switch.
inline constexpr char kEchoSwitchHelp[] =
    "  -E, /E            flag conferences beside the main board as echo conferences;\n"
    "                    -e and /e do the same, and so does an E among other letters\n"
    "                    of one switch (-XE); the other letters are ignored\n";

/// Makes the program's writer over the conference table the reader fills.
using MakeReplyWriter = std::unique_ptr<ReplyWriter> (*)(const ConferenceTable& table, bool echo);

/// The run inside WORK: removes the files an earlier run unpacked for the reader, unpacks the
/// reply packet and the mail packet's CONTROL.DAT (the frame's archivers; ReplyStatus::
/// kUnpacking when they cannot start), then converts what they unpacked (runReplyReader).
/// What the packets unpacked leaves WORK when this ends, however it ends.
void convertReplyPackets(Frame& frame, const std::string& replyPacketPath,
                         const std::string& mailPacketPath, const ReplyRun& run,
                         ConferenceTable& table, ReplyWriter& writer);

/// The whole run of DORPOST or BRDPOST over `files`, archiving with `tools`;
/// `outputExt` is the output file's extension. `program` gives the frame its statuses from
/// ReplyStatus. Gives the exit status.
int runReplyProgram(host::FileSystem& files, const ArchiverTools& tools, int argc, char** argv,
                    const ProgramInfo& program, const char* outputExt, MakeReplyWriter makeWriter);
