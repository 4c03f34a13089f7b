/*
 * Hands runReplyProgram what is particular to BRDPOST: its texts and statuses, the .PCB extension
 * and a factory for the writer of the board's format.
 */
#include "brdpost/run_brdpost.h"

#include <memory>

#include "brdpost/board_reply.h"
#include "reply/reply_program.h"
#include "reply/status.h"

namespace {

const ProgramInfo kBrdpost = {
    "BRDPOST",
    {ReplyStatus::kRepliesConverted, ReplyStatus::kUsage, ReplyStatus::kWork, ReplyStatus::kConfig},
    "Usage:\n\n\t\tBRDPOST [options] qmail_reply_file\n",
    "[options] reply_file",
    {"BRDPOST 1.02", "Number of replies processed:", 30},
    false,
    "Writes the board's reply file <name>.PCB from the QWK reply packet <name>.REP\n"
    "and the CONTROL.DAT of the mail packet <name>.QWK. Give the name without an\n"
    "extension: one given names both packets.",
    kEchoSwitchHelp,
};

// The writer keeps a reference to `table`, not a copy, so the table must live as long as the
// writer does.
std::unique_ptr<ReplyWriter> makeWriter(const ConferenceTable& table, bool echo) {
  return std::make_unique<BoardReplyWriter>(table, echo);
}

}  // namespace

int runBrdpost(host::FileSystem& files, const ArchiverTools& tools, int argc, char** argv) {
  return runReplyProgram(files, tools, argc, argv, kBrdpost, ".PCB", makeWriter);
}
