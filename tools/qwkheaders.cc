// qwkheaders: shows a MESSAGES.DAT as the demo prints it: the producer block, then each
// message's header fields, block count, conference byte and body, through the header record
// the packet writer and the reply reader use. NUL bytes show as '.', line-end marks as '|'.
//   qwkheaders MESSAGES.DAT
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "packet/qwk_records.h"

namespace {

// The bytes as text, each NUL shown as '.'.
template <size_t N>
std::string shown(const char (&field)[N]) {
  std::string text(field, N);
  for (char& c : text)
    if (c == '\0') c = '.';
  return text;
}

// A body as one line: marks as '|', NULs as '.', each line's trailing spaces dropped.
std::string shownBody(std::string body) {
  std::string text;
  size_t lineStart = 0;
  for (char c : body) {
    if (c == '\n') {
      while (text.size() > lineStart && text.back() == ' ') text.pop_back();
      lineStart = text.size() + 1;
    }
    text += c == '\0' ? '.' : static_cast<unsigned char>(c) == kLineEnd ? '|' : c;
  }
  while (text.size() > lineStart && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: qwkheaders MESSAGES.DAT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qwkheaders: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::string dat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto* bytes = reinterpret_cast<const unsigned char*>(dat.data());

  // The producer block, its runs of NULs (and of dots) as one dot.
  std::string producer;
  for (size_t i = 0; i < kBlockSize && i < dat.size(); ++i) {
    char c = dat[i] == '\0' ? '.' : dat[i];
    if (c != '.' || producer.empty() || producer.back() != '.') producer += c;
  }
  std::printf("=== MESSAGES.DAT block 0: %s\n", producer.c_str());

  for (size_t at = kBlockSize; at + kBlockSize <= dat.size();) {
    MessageHeader h = host::readRecord<MessageHeader>(bytes + at);
    int blocks = blockCount(h);
    size_t bodyBytes = blocks > 1 ? static_cast<size_t>(blocks - 1) * kBlockSize : 0;
    size_t bodyAt = at + kBlockSize;
    std::string body = dat.substr(bodyAt, bodyBytes);
    char status[1] = {h.status};
    std::printf("--- header at offset %zu\n", at);
    std::printf("  status '%s'  number '%s'  date '%s'  time '%s'\n", shown(status).c_str(),
                shown(h.number).c_str(), shown(h.date).c_str(), shown(h.time).c_str());
    std::printf("  to      '%s'\n", shown(h.to).c_str());
    std::printf("  from    '%s'\n", shown(h.from).c_str());
    std::printf("  subject '%s'\n", shown(h.subject).c_str());
    std::printf("  reference '%s'  blocks '%s'  conference byte %u\n", shown(h.reference).c_str(),
                shown(h.blocks).c_str(), h.conference);
    std::printf("  body: %s\n", shownBody(body).c_str());
    at = bodyAt + bodyBytes;
  }
  return 0;
}
