#include "tools/qwk_view.h"

#include <cerrno>
#include <cstring>

#include "packet/qwk_records.h"
#include "tools/cp437.h"

namespace {

// One byte as the terminal is to show it: control bytes (and DEL) as '.', CP437 as UTF-8.
void putShown(unsigned char c, std::FILE* out) {
  if (c < 0x20 || c == 0x7F) {
    std::fputc('.', out);
  } else if (c < 0x80) {
    std::fputc(c, out);
  } else {
    const char byte = static_cast<char>(c);
    std::fputs(cp437ToUtf8(std::string_view(&byte, 1)).c_str(), out);
  }
}

template <size_t N>
void putField(const char* label, const char (&field)[N], std::FILE* out) {
  std::fprintf(out, "%s'", label);
  for (char c : field) putShown(static_cast<unsigned char>(c), out);
  std::fputc('\'', out);
}

// Reads one whole block; false at the end (a part block at the end is dropped) or on a
// failed read, which the caller tells apart by ferror.
bool readBlock(unsigned char (&block)[kBlockSize], std::FILE* in) {
  return std::fread(block, 1, kBlockSize, in) == kBlockSize;
}

// Writes a body line, its trailing spaces (the padding of the last block) dropped.
void putLine(const unsigned char* text, size_t n, std::FILE* out) {
  while (n > 0 && text[n - 1] == ' ') --n;
  std::fputs(n > 0 ? "  | " : "  |", out);
  for (size_t i = 0; i < n; ++i) putShown(text[i], out);
  std::fputc('\n', out);
}

}  // namespace

ViewResult viewMessages(std::FILE* in, std::FILE* out) {
  unsigned char block[kBlockSize];
  if (!readBlock(block, in)) {
    return std::ferror(in) != 0 ? ViewResult::kReadFailed : ViewResult::kShort;
  }
  if (std::memcmp(block, "PK\x03\x04", 4) == 0) return ViewResult::kZip;
  // The producer block, its runs of spaces and NULs as one space.
  std::fputs("MESSAGES.DAT, produced by: ", out);
  bool gap = false;
  for (unsigned char c : block) {
    if (c == ' ' || c == '\0') {
      gap = true;
      continue;
    }
    if (gap) std::fputc(' ', out);
    gap = false;
    putShown(c, out);
  }
  std::fputc('\n', out);

  // A body line may run over blocks; it is kept to one screen line of at most this many
  // bytes and then broken, so no line holds more than a fixed buffer.
  constexpr size_t kLineMax = 256;
  unsigned char line[kLineMax];
  unsigned long long offset = kBlockSize;
  for (unsigned long message = 1; readBlock(block, in); ++message) {
    const MessageHeader h = host::readRecord<MessageHeader>(block);
    const int blocks = blockCount(h);
    const char status[1] = {h.status};
    // Kestrel's layout keeps a space in byte 124; the standard layout the high 8 bits there.
    const unsigned conference =
        h.conference + (h.conferenceHigh == ' ' ? 0u : 256u * h.conferenceHigh);
    std::fprintf(out, "\n--- message %lu, header at offset %llu, conference %u\n", message, offset,
                 conference);
    putField("  status ", status, out);
    putField("  number ", h.number, out);
    putField("  date ", h.date, out);
    putField("  time ", h.time, out);
    putField("\n  to      ", h.to, out);
    putField("\n  from    ", h.from, out);
    putField("\n  subject ", h.subject, out);
    putField("\n  reference ", h.reference, out);
    putField("  blocks ", h.blocks, out);
    std::fputc('\n', out);
    offset += kBlockSize;
    size_t n = 0;
    for (int b = 1; b < blocks && readBlock(block, in); ++b) {
      offset += kBlockSize;
      for (unsigned char c : block) {
        if (c == kLineEnd || n == kLineMax) {
          putLine(line, n, out);
          n = 0;
          if (c == kLineEnd) continue;
        }
        line[n++] = c;
      }
    }
    // What follows the last line end is the padding of the last block, unless the text did
    // not end its line.
    size_t end = n;
    while (end > 0 && line[end - 1] == ' ') --end;
    if (end > 0) putLine(line, end, out);
    if (std::ferror(out) != 0) return ViewResult::kWriteFailed;
  }
  // A failed read ends the loops as the end of the file does; it must not pass for one.
  if (std::ferror(in) != 0) {
    const int reason = errno;
    std::fflush(out);
    errno = reason;
    return ViewResult::kReadFailed;
  }
  return std::fflush(out) == 0 && std::ferror(out) == 0 ? ViewResult::kShown
                                                        : ViewResult::kWriteFailed;
}
