/*
 * Supplies what sets this program apart, its texts, exit statuses, output extension and writer,
 * and leaves the run itself to runReplyProgram, whose result becomes the exit status.
 */
#include "dorpost/run_dorpost.h"

#include <memory>

#include "dorpost/door_reply.h"
#include "reply/reply_program.h"
#include "reply/status.h"

namespace {

const ProgramInfo kDorpost = {
    "DORPOST",
    {ReplyStatus::kRepliesConverted, ReplyStatus::kUsage, ReplyStatus::kWork, ReplyStatus::kConfig},
    "Usage:\n\n\t\tDORPOST [options] qmail_reply_file\n",
    "[options] reply_file",
    {"DORPOST 1.01", "Number of replies processed:", 30},
    false,
    "Writes the door's keystroke reply script <name>.ZPM from the QWK reply packet\n"
    "<name>.REP and the CONTROL.DAT of the mail packet <name>.QWK. Give the name\n"
    "without an extension: one given names both packets.",
    kEchoSwitchHelp,
};

// The caller owns the writer, but the writer keeps only a reference to `table`, so the table must
// outlive it.
std::unique_ptr<ReplyWriter> makeWriter(const ConferenceTable& table, bool echo) {
  return std::make_unique<DoorReplyWriter>(table, echo);
}

}  // namespace

int runDorpost(host::FileSystem& files, const ArchiverTools& tools, int argc, char** argv) {
  return runReplyProgram(files, tools, argc, argv, kDorpost, ".ZPM", makeWriter);
}
