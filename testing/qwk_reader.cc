/*
 * Reads a packet through a lookup by file name, gathering what is wrong as text rather than
 * throwing, and builds replies and reply files. readStandardPacket runs its passes over one shared
 * Reading in a fixed order: CONTROL.DAT gives the conferences and the user, MESSAGES.DAT gives the
 * messages and a table from record number to message, and the two index passes resolve their
 * records through that table. Messages are measured in 128-byte blocks; an index record is five
 * bytes, a four-byte float and a conference byte.
 */
#include "testing/qwk_reader.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace qwk_reader {

namespace {

constexpr size_t kBlock = 128;

// The lines of a text file whose lines end in CR LF (a LF alone is taken too).
std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    // A last line without LF is kept, and a final LF adds no empty line: "a\r\nb" and "a\r\nb\r\n"
    // both give two lines.
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// A decimal number alone on its line; false for anything else.
bool wholeNumber(const std::string& text, long& value) {
  size_t i = 0;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  // Nine digits at most, so that the value fits a 32-bit long; an empty text and a lone minus sign
  // are refused here too.
  if (i == text.size() || text.size() - i > 9) return false;
  value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  return true;
}

std::string trimmed(const unsigned char* field, size_t width) {
  while (width > 0 && field[width - 1] == ' ') --width;
  return std::string(reinterpret_cast<const char*>(field), width);
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The six bytes of a header's block count: blanks, digits, blanks; -1 when they are not.
long blockCountField(const unsigned char* field) {
  size_t i = 0;
  while (i < 6 && field[i] == ' ') ++i;
  long value = 0;
  size_t digits = 0;
  for (; i < 6 && field[i] >= '0' && field[i] <= '9'; ++i, ++digits)
    value = value * 10 + (field[i] - '0');
  while (i < 6 && field[i] == ' ') ++i;
  // The digits must be one run: "3" with blanks on either side gives 3, while "1 2" and an
  // all-blank field give -1.
  return digits > 0 && i == 6 ? value : -1;
}

struct Reading {
  Packet packet;
  std::vector<int> messageAt;  // by record number: the message whose header it is, or -1

  void problem(const std::string& what) { packet.problems.push_back(what); }

  // Resolves an index record's float to its message; nullptr when it is no whole number, lies past
  // the table or names a block where no header was found. The pointer goes into packet.messages,
  // so it holds only while that vector is left alone.
  const Message* at(const unsigned char record[4], uint32_t& number) {
    if (!mbfRecord(record, number) || number >= messageAt.size() || messageAt[number] < 0)
      return nullptr;
    return &packet.messages[static_cast<size_t>(messageAt[number])];
  }
};

void readControl(const std::string* control, Reading& r) {
  if (control == nullptr) return r.problem("no CONTROL.DAT");
  std::vector<std::string> lines = textLines(*control);
  long highest = 0;
  // Returning here leaves the conference list empty, so each message walked later is reported as
  // unlisted too.
  if (lines.size() < 11 || !wholeNumber(lines[10], highest))
    return r.problem("CONTROL.DAT has no count line");
  r.packet.boardName = lines[0];
  r.packet.userName = lines[6];
  // Line 11 is the highest conference index: one pair more follows than it says.
  size_t pairs = (lines.size() - 11) / 2;
  // With three conferences the count line says 2 and the file has 17 lines: (17 - 11) / 2 = 3
  // pairs, which is 2 + 1.
  if ((lines.size() - 11) % 2 != 0 || static_cast<long>(pairs) != highest + 1)
    r.problem("CONTROL.DAT's count line is not the number of conferences less one");
  for (size_t i = 0; i < pairs; ++i) {
    long number = 0;
    if (!wholeNumber(lines[11 + 2 * i], number)) r.problem("conference number not a number");
    if (number < 0 || number > 65535) r.problem("conference number outside 0-65535");
    r.packet.conferences.push_back({static_cast<int>(number), lines[12 + 2 * i]});
  }
}

// Compares the low 16 bits, the width of the conference field in a message header.
bool listed(const Packet& p, int conference) {
  for (const Conference& c : p.conferences)
    if (static_cast<uint16_t>(c.number) == static_cast<uint16_t>(conference)) return true;
  return false;
}

void walkMessages(const std::string* dat, Reading& r) {
  if (dat == nullptr) return r.problem("no MESSAGES.DAT");
  if (dat->size() < kBlock || dat->size() % kBlock != 0) r.problem("MESSAGES.DAT not in blocks");
  const auto* bytes = reinterpret_cast<const unsigned char*>(dat->data());
  size_t blocks = dat->size() / kBlock;
  // Records count from 1, so the last block is record `blocks` and the table needs one entry more
  // than there are blocks. Entries 0 and 1 stay -1, since the walk starts at the second block.
  r.messageAt.assign(blocks + 1, -1);
  for (size_t b = 1; b < blocks;) {
    const unsigned char* h = bytes + b * kBlock;
    // The count includes the header block, so adding it to b lands on the next header. After a bad
    // count there is no telling where that is: the walk ends, and the messages found so far are
    // kept.
    long count = blockCountField(h + 116);
    // A standard message has at least one body block.
    if (count < 2 || b + static_cast<size_t>(count) > blocks)
      return r.problem("block count does not walk MESSAGES.DAT");
    Message m;
    m.record = static_cast<uint32_t>(b + 1);
    m.status = static_cast<char>(h[0]);
    m.number = trimmed(h + 1, 7);
    m.date = trimmed(h + 8, 8);
    m.time = trimmed(h + 16, 5);
    m.to = trimmed(h + 21, 25);
    m.from = trimmed(h + 46, 25);
    m.subject = trimmed(h + 71, 25);
    m.reference = trimmed(h + 108, 7);
    if (h[122] != 0xE1) r.problem("header not marked active");
    // Low byte first: 0x2C then 0x01 gives 300.
    m.conference = h[123] | h[124] << 8;
    if (!listed(r.packet, m.conference)) r.problem("message in a conference CONTROL.DAT lacks");
    const unsigned char* body = h + kBlock;
    // Only the blanks after the last other byte go; blanks in front of a closing 0xE3 stay in the
    // body.
    size_t length = (static_cast<size_t>(count) - 1) * kBlock;
    while (length > 0 && body[length - 1] == ' ') --length;
    m.body.assign(reinterpret_cast<const char*>(body), length);
    std::replace(m.body.begin(), m.body.end(), '\xE3', '\n');
    r.messageAt[m.record] = static_cast<int>(r.packet.messages.size());
    r.packet.messages.push_back(std::move(m));
    b += static_cast<size_t>(count);
  }
}

// The conference indexes: gives the messages in index order when every record is valid.
bool readIndexes(const Lookup& files, Reading& r, std::vector<int>& order) {
  bool valid = true;
  std::vector<int> indexed(r.packet.messages.size(), 0);
  std::map<uint16_t, bool> done;
  for (const Conference& c : r.packet.conferences) {
    // A number listed twice has one index file; reading it again would count its messages twice
    // and fail the exactly-once check below.
    if (done[static_cast<uint16_t>(c.number)]) continue;
    done[static_cast<uint16_t>(c.number)] = true;
    char name[16];
    // Three digits are a minimum: 7 gives 007.NDX, 1234 gives 1234.NDX. The longest number
    // wholeNumber lets through, a minus and nine digits, takes 15 bytes with the terminator.
    std::snprintf(name, sizeof name, "%03d.NDX", c.number);
    const std::string* index = files(name);
    if (index == nullptr) continue;  // a conference without messages may have none
    if (index->size() % 5 != 0) r.problem(std::string(name) + " not in records");
    const auto* rec = reinterpret_cast<const unsigned char*>(index->data());
    for (size_t i = 0; i + 5 <= index->size(); i += 5) {
      uint32_t number = 0;
      const Message* m = r.at(rec + i, number);
      if (m == nullptr) {
        r.problem(std::string(name) + ": a record's number is no message's header");
        valid = false;
        continue;
      }
      // Only the low byte is stored, so conference 300 is checked as 44.
      if (rec[i + 4] != static_cast<unsigned char>(c.number))
        r.problem(std::string(name) + ": conference byte is not the number's low byte");
      if (static_cast<uint16_t>(m->conference) != static_cast<uint16_t>(c.number))
        r.problem(std::string(name) + " lists a message of another conference");
      ++indexed[static_cast<size_t>(r.messageAt[number])];
      order.push_back(r.messageAt[number]);
    }
  }
  // Counted over all the indexes together, so this can only run after the last one is read; it
  // catches messages left out as well as messages listed twice.
  for (int n : indexed) {
    if (n != 1) {
      r.problem("a message is not listed exactly once in its conference's index");
      valid = false;
      break;
    }
  }
  return valid;
}

void readPersonal(const std::string* personal, Reading& r) {
  std::string user = upper(trimmed(reinterpret_cast<const unsigned char*>(r.packet.userName.data()),
                                   r.packet.userName.size()));
  std::vector<int> seen(r.packet.messages.size(), 0);
  if (personal != nullptr) {
    if (personal->size() % 5 != 0) r.problem("PERSONAL.NDX not in records");
    const auto* rec = reinterpret_cast<const unsigned char*>(personal->data());
    for (size_t i = 0; i + 5 <= personal->size(); i += 5) {
      uint32_t number = 0;
      const Message* m = r.at(rec + i, number);
      if (m == nullptr) {
        r.problem("PERSONAL.NDX: a record's number is no message's header");
        continue;
      }
      if (rec[i + 4] != static_cast<unsigned char>(m->conference))
        r.problem("PERSONAL.NDX: conference byte is not the number's low byte");
      ++seen[static_cast<size_t>(r.messageAt[number])];
    }
  }
  for (size_t i = 0; i < r.packet.messages.size(); ++i) {
    Message& m = r.packet.messages[i];
    m.personal = seen[i] > 0;
    bool toUser = upper(m.to) == user;
    // A message to the user needs exactly one entry and any other message none, so missing, stray
    // and doubled entries all show. Without a PERSONAL.NDX this still holds when no message is to
    // the user.
    if (seen[i] != (toUser ? 1 : 0)) r.problem("PERSONAL.NDX wrong for a message");
  }
}

}  // namespace

bool mbfRecord(const unsigned char bytes[4], uint32_t& record) {
  int exponent = bytes[3];
  if (exponent == 0 || (bytes[2] & 0x80) != 0) return false;  // zero or negative
  // The mantissa's top bit is always 1 and not stored; the sign sits in its place, so the bit is
  // put back here. Bytes 00 00 00 82 have exponent 130 and shift -22, and 0x800000 >> 22 is record
  // 2.
  uint64_t mantissa = 0x800000u | (bytes[2] & 0x7Fu) << 16 | bytes[1] << 8 | bytes[0];
  // The value is 0.1m (24 bits) times 2^(exponent - 128), that is mantissa * 2^(e - 152).
  int shift = exponent - 152;
  if (shift >= 0) {
    // The mantissa has 24 bits, so a shift of up to 8 still fits in 32.
    if (shift > 8) return false;
    record = static_cast<uint32_t>(mantissa << shift);
    return true;
  }
  // Below -23 the value is less than 1. Otherwise the bits shifted out must be zero: 1.5 is
  // mantissa 0xC00000 with shift -23, which leaves 0x400000 over and is refused.
  if (shift < -23 || (mantissa & ((uint64_t{1} << -shift) - 1)) != 0) return false;
  record = static_cast<uint32_t>(mantissa >> -shift);
  return true;
}

Packet readStandardPacket(const Lookup& files) {
  Reading r;
  readControl(files("CONTROL.DAT"), r);
  walkMessages(files("MESSAGES.DAT"), r);
  std::vector<int> order;
  r.packet.byIndex = readIndexes(files, r, order);
  // Must come before the reordering below: messageAt holds positions in walk order, which the
  // sorted list no longer matches.
  readPersonal(files("PERSONAL.NDX"), r);
  if (r.packet.byIndex) {
    std::vector<Message> shown;
    for (int i : order) shown.push_back(r.packet.messages[static_cast<size_t>(i)]);
    r.packet.messages = std::move(shown);
  }
  // A member of a local is not moved implicitly, so without std::move the whole packet would be
  // copied.
  return std::move(r.packet);
}

std::string standardReply(char status, int conference, std::string_view to, std::string_view from,
                          std::string_view subject, const std::vector<std::string>& bodyLines) {
  std::string body;
  for (const std::string& line : bodyLines) body += line + '\xE3';
  // Rounds up, with one block even for an empty body: 130 bytes take 2 blocks, and the header's
  // count then says 3.
  size_t blocks = std::max<size_t>(1, (body.size() + kBlock - 1) / kBlock);
  body.resize(blocks * kBlock, ' ');
  std::string h(kBlock, ' ');
  h[0] = status;
  // Overlong text is cut to its field and as many bytes are replaced as are written, so the header
  // keeps its 128 bytes.
  auto put = [&h](size_t at, size_t width, std::string_view text) {
    h.replace(at, std::min(width, text.size()), text.substr(0, width));
  };
  put(1, 7, std::to_string(conference));
  put(8, 8, "01-16-93");
  put(16, 5, "12:00");
  put(21, 25, to);
  put(46, 25, from);
  put(71, 25, subject);
  put(116, 6, std::to_string(blocks + 1));  // left-aligned, as such readers write it
  h[122] = static_cast<char>(0xE1);
  h[123] = static_cast<char>(conference & 0xFF);
  h[124] = static_cast<char>((conference >> 8) & 0xFF);
  return h + body;
}

std::string replyFile(std::string_view boardId, const std::vector<std::string>& replies) {
  // The ID is cut or padded to exactly one block, so that the first reply starts at block 1; the
  // replies are joined as given and must be whole blocks themselves.
  std::string file(boardId.substr(0, kBlock));
  file.resize(kBlock, ' ');
  for (const std::string& reply : replies) file += reply;
  return file;
}

}  // namespace qwk_reader
