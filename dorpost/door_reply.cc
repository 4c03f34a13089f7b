#include "dorpost/door_reply.h"

#include <cstring>

namespace {

/// The door editor's command prefix: Ctrl-U, then a letter ("S" saves the message).
constexpr char kCommandPrefix = 0x15;
/// What a command prefix taken from the packets is typed as, so that no text of a reply can
/// give the editor a command.
constexpr char kCommandStandIn = '^';
/// To and Subject texts of this length are typed without a line end of their own: the
/// door's prompt takes them as complete.
constexpr size_t kFullFieldWidth = 25;
/// The one conference whose replies are never echoed.
constexpr std::string_view kMainBoard = "Main Board";

/// Writes text from the packets with every command prefix replaced.
void writeScriptText(const char* text, size_t length, host::OutFile& out) {
  while (length > 0) {
    const char* prefix = static_cast<const char*>(std::memchr(text, kCommandPrefix, length));
    size_t plain = prefix ? static_cast<size_t>(prefix - text) : length;
    out.write(text, plain);
    if (!prefix) return;
    out.put(kCommandStandIn);
    text += plain + 1;
    length -= plain + 1;
  }
}

/// The body's lines as script text.
struct ScriptTextFilter : LineFilter {
  void text(const char* piece, size_t length, host::OutFile& out) override {
    writeScriptText(piece, length, out);
  }
  void endLine(host::OutFile&) override {}
};

/// To and Subject, typed into `typed` (room for 26 bytes); gives the count. A line end only
/// when the text is shorter than the field. Each is typed at its own prompt, so a LF or CR
/// byte of the header field (the script's line end is the pair, and either may be the key
/// that answers a prompt), which would answer the next prompts with the rest of the text, is
/// typed as a space.
size_t typeFieldText(const char* text, char* typed) {
  size_t length = strnlen(text, kFullFieldWidth);
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    typed[i] = c == '\n' || c == '\r' ? ' ' : c == kCommandPrefix ? kCommandStandIn : c;
  }
  if (length < kFullFieldWidth) typed[length++] = '\n';
  return length;
}

}  // namespace

void DoorReplyWriter::writeOpening(host::OutFile& out) {
  out.puts("J;0\n");
}

void DoorReplyWriter::writeReply(const ReplyMessage& reply, host::OutFile& out) {
  const std::string& conferenceName = table.byPosition(reply.conference);
  if (reply.conference != previousConference) {
    previousConference = reply.conference;
    out.puts("J;");
    writeScriptText(conferenceName.data(), conferenceName.size(), out);
    out.put('\n');
  }
  // The keystrokes before the body are gathered and written in one piece.
  char typed[2 + 2 * (kFullFieldWidth + 1) + 6];
  size_t n = 0;
  typed[n++] = 'E';
  typed[n++] = '\n';
  n += typeFieldText(reply.to, typed + n);
  n += typeFieldText(reply.subject, typed + n);
  if (reply.status == '*') typed[n++] = 'R';
  typed[n++] = '\n';
  if (echo && conferenceName != kMainBoard) {
    typed[n++] = 'Y';
    typed[n++] = '\n';
  }
  typed[n++] = 'Y';
  typed[n++] = '\n';
  out.write(typed, n);
  ScriptTextFilter scriptText;
  if (reply.longBody) {
    writeBodyLines(*reply.longBody, out, &scriptText);
  } else {
    // Bodies rarely hold a command prefix; those without one go through unchanged in one
    // piece.
    bool hasPrefix = std::memchr(reply.body, kCommandPrefix, reply.bodyLength) != nullptr;
    writeBodyLines(reply.body, reply.bodyLength, out, hasPrefix ? &scriptText : nullptr);
  }
  out.write("\n\x15S\n", 4);
}
