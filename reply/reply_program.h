// The run of a reply converter: the frame, then the reader with the program's writer.
#pragma once

#include <memory>

#include "common/frame.h"
#include "reply/reply_reader.h"

/// --help's lines for the reply converters' switch.
inline constexpr char kEchoSwitchHelp[] =
    "  -E, /E            flag conferences beside the main board as echo conferences\n"
    "                    (-x or /x, either case; other letters are ignored)\n";

/// Makes the program's writer over the conference table the reader fills.
using MakeReplyWriter = std::unique_ptr<ReplyWriter> (*)(const ConferenceTable& table, bool echo);

/// The whole run of DORPOST or BRDPOST; `outputExt` is the output file's extension.
/// Gives the exit status.
int runReplyProgram(int argc, char** argv, const ProgramInfo& program, const char* outputExt,
                    MakeReplyWriter makeWriter);
