// The message file walk with the board reply file writer. The output is read back the way
// the board reads it: record by record, a body ending at its "***EOM***" line; any text of
// a reply that changes where a record or a body ends is a finding. Each body the writer
// takes, whole or in pieces, is the plain rule's text of the message file, and its lines
// are written as the plain rule has them: as they are, a line that reads as the mark once
// its CR bytes are dropped behind one space.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brdpost/board_reply.h"
#include "fuzz/reply_input.h"

namespace {

// The file as the board reads it: a DOS text file, so every CR byte is dropped and each LF
// ends a line; trailing blanks of a line are not text either.
std::vector<std::string> boardLines(std::string_view text) {
  if (!text.empty() && text.back() != '\n') fuzzing::finding("output does not end with a line end");
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      std::string& line = lines.back();
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  lines.pop_back();
  return lines;
}

// The body as the board file holds it, the plain way.
std::string plainBoardBody(std::string_view body) {
  std::string lines = fuzzing::plainBodyLines(body), written;
  size_t from = 0;
  for (;;) {
    size_t end = std::min(lines.find('\n', from), lines.size());
    std::string line = lines.substr(from, end - from), seen;
    for (char c : line)
      if (c != '\r') seen += c;
    if (seen.compare(0, 9, "***EOM***") == 0) written += ' ';
    written += line;
    if (end == lines.size()) return written;
    written += '\n';
    from = end + 1;
  }
}

// Checks that each record ends with its body written by the plain rule.
struct CheckedBoardReplies : fuzzing::CheckedReplies {
  using CheckedReplies::CheckedReplies;
  void checkRecord(const ReplyMessage&, const std::string& body,
                   const std::string& record) override {
    std::string end = plainBoardBody(body) + "\n***EOM***\n";
    if (record.size() < end.size() || record.compare(record.size() - end.size(), end.size(), end))
      fuzzing::finding("body lines differ from the plain rule's");
  }
};

bool isNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ReplyInput in = fuzzing::splitReplyInput(data, size);
  auto table = std::make_unique<ConferenceTable>();
  fuzzing::readTable(in, *table);
  BoardReplyWriter board(*table, in.echo);
  CheckedBoardReplies writer(board, in);
  std::string output;
  int replies = fuzzing::walkInto(in, writer, output);
  writer.checkAllWritten();

  std::vector<std::string> lines = boardLines(output);
  size_t i = 0;
  auto next = [&]() -> const std::string& {
    if (i == lines.size()) fuzzing::finding("record cut short");
    return lines[i++];
  };
  if (next() != "J;0") fuzzing::finding("no opening line");
  int records = 0;
  while (i < lines.size()) {
    std::string line = next();
    if (line == "***JNC***") {
      if (!isNumber(next())) fuzzing::finding("conference line without its number");
      line = next();
    }
    if (line != "E") fuzzing::finding("record does not start with E");
    next();  // addressee
    next();  // subject
    const std::string& status = next();
    if (status != "R" && !status.empty()) fuzzing::finding("status line neither R nor empty");
    // The body runs to the first line that the board takes as its end.
    while (next() != "***EOM***") {
    }
    ++records;
  }
  if (records != replies) fuzzing::finding("records read back differ from replies written");
  return 0;
}
