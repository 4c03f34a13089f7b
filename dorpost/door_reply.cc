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

/// To and Subject: a line end only when the text is shorter than the field. Each is typed at
/// its own prompt, so a LF byte of the header field, which would answer the next prompts
/// with the rest of the text, is typed as a space.
void writeFieldText(const char* text, host::OutFile& out) {
  char typed[kFullFieldWidth + 1];
  size_t length = std::strlen(text);
  if (length > kFullFieldWidth) length = kFullFieldWidth;
  for (size_t i = 0; i < length; ++i) typed[i] = text[i] == '\n' ? ' ' : text[i];
  writeScriptText(typed, length, out);
  if (length < kFullFieldWidth) out.put('\n');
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
  out.puts("E\n");
  writeFieldText(reply.to, out);
  writeFieldText(reply.subject, out);
  if (reply.status == '*') out.put('R');
  out.put('\n');
  if (echo && conferenceName != kMainBoard) out.puts("Y\n");
  out.puts("Y\n");
  // Bodies rarely hold a command prefix; those without one go through unchanged in one piece.
  bool hasPrefix = std::memchr(reply.body, kCommandPrefix, reply.bodyLength) != nullptr;
  writeBodyLines(reply.body, reply.bodyLength, out, hasPrefix ? writeScriptText : nullptr);
  out.write("\n\x15S\n", 4);
}
