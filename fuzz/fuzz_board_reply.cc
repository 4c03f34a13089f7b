// The message file walk with the board reply file writer. The output is read back the way
// the board reads it: record by record, a body ending at its "***EOM***" line; any text of
// a reply that changes where a record or a body ends is a finding. Each body the writer
// takes, whole or in pieces, is the plain rule's text of the message file, and its lines
// are written as the plain rule has them: as they are, a line that reads as the mark once
// its CR bytes are dropped behind one space.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "brdpost/board_reply.h"
#include "fuzz/reply_input.h"

namespace {

constexpr std::string_view kMark = "***EOM***";

// The file as the board reads it, line by line: a DOS text file, so every CR byte is dropped
// and each LF ends a line; trailing blanks of a line are not text either.
class BoardLines {
 public:
  BoardLines(std::string_view text, std::string& line) : text_(text), line_(line) {
    if (!text.empty() && text.back() != '\n')
      fuzzing::finding("output does not end with a line end");
  }
  bool atEnd() const { return at_ == text_.size(); }
  // The next line as the board has it.
  const std::string& next() {
    if (atEnd()) fuzzing::finding("record cut short");
    size_t lf = text_.find('\n', at_);
    line_.clear();
    for (size_t from = at_; from < lf;) {
      const void* cr = std::memchr(text_.data() + from, '\r', lf - from);
      size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - text_.data()) : lf;
      line_.append(text_.data() + from, end - from);
      from = end + 1;
    }
    while (!line_.empty() && (line_.back() == ' ' || line_.back() == '\t')) line_.pop_back();
    at_ = lf + 1;
    return line_;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
  std::string& line_;
};

// A line the board, dropping its CR bytes, reads as beginning with the mark.
bool beginsWithMark(std::string_view line) {
  size_t matched = 0;
  for (size_t i = 0; i < line.size() && matched < kMark.size(); ++i) {
    if (line[i] == '\r') continue;
    if (line[i] != kMark[matched]) return false;
    ++matched;
  }
  return matched == kMark.size();
}

// The record's end as the board file holds it, the plain way: the body's lines, each that
// reads as the mark behind one space, then the mark's own line.
void plainBoardEnd(std::string_view body, std::string& lines, std::string& written) {
  lines.clear();
  fuzzing::plainBodyLines(body, lines);
  written.clear();
  for (size_t from = 0;;) {
    size_t end = std::min(lines.find('\n', from), lines.size());
    std::string_view line(lines.data() + from, end - from);
    if (beginsWithMark(line)) written += ' ';
    written += line;
    if (end == lines.size()) break;
    written += '\n';
    from = end + 1;
  }
  written += "\n***EOM***\n";
}

// Checks that each record ends with its body written by the plain rule.
struct CheckedBoardReplies : fuzzing::CheckedReplies {
  using CheckedReplies::CheckedReplies;
  void checkRecord(const ReplyMessage&, std::string_view body, const std::string& record) override {
    fuzzing::ReplyScratch& strings = fuzzing::scratch();
    plainBoardEnd(body, strings.lines, strings.expected);
    const std::string& end = strings.expected;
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
  static ConferenceTable table;  // each read leaves nothing of the one before
  fuzzing::readTable(in, table);
  BoardReplyWriter board(table, in.echo);
  CheckedBoardReplies writer(board, in);
  std::string& output = fuzzing::scratch().output;
  int replies = fuzzing::walkInto(in, writer, output);
  writer.checkAllWritten();

  BoardLines lines(output, fuzzing::scratch().line);
  if (lines.next() != "J;0") fuzzing::finding("no opening line");
  int records = 0;
  while (!lines.atEnd()) {
    const std::string* line = &lines.next();
    if (*line == "***JNC***") {
      if (!isNumber(lines.next())) fuzzing::finding("conference line without its number");
      line = &lines.next();
    }
    if (*line != "E") fuzzing::finding("record does not start with E");
    lines.next();  // addressee
    lines.next();  // subject
    const std::string& status = lines.next();
    if (status != "R" && !status.empty()) fuzzing::finding("status line neither R nor empty");
    // The body runs to the first line that the board takes as its end.
    while (lines.next() != kMark) {
    }
    ++records;
  }
  if (records != replies) fuzzing::finding("records read back differ from replies written");
  return 0;
}
