#include "brdpost/board_reply.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kEndOfMessage[] = "***EOM***";
constexpr size_t kEndOfMessageLength = sizeof kEndOfMessage - 1;

// The board ends a message at a line that reads "***EOM***", so such a line of a body (a
// quoted text can hold one) gets one leading space: the board then keeps it as text, and a
// reader that trims line ends or only compares the start of a line does so too.
void writeBoardLine(const char* text, size_t length, host::OutFile& out) {
  if (length == kEndOfMessageLength && std::memcmp(text, kEndOfMessage, length) == 0) out.put(' ');
  out.write(text, length);
}

}  // namespace

void BoardReplyWriter::writeOpening(host::OutFile& out) {
  out.puts("J;0\n");
}

void BoardReplyWriter::writeReply(const ReplyMessage& reply, host::OutFile& out) {
  if (reply.conference != previousConference) {
    char block[24];
    int n = std::snprintf(block, sizeof block, "***JNC***\n%d\n", reply.conference);
    out.write(block, static_cast<size_t>(n));
    previousConference = reply.conference;
  }
  out.puts("E\n");
  out.puts(reply.to);
  out.put('\n');
  out.puts(reply.subject);
  out.put('\n');
  if (reply.status == '*') out.put('R');
  out.put('\n');
  if (echo) {
    const std::string* name = table.byNumber(reply.conference);
    if (!name || *name != "MAIN BOARD") out.puts("Y\n");
  }
  writeBodyLines(reply.body, reply.bodyLength, out, writeBoardLine);
  out.puts("\n***EOM***\n");
}
