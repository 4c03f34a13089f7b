// PKUNZIP's extraction on a stream of a modelled unzip, in memory: members whose output is
// longer or shorter than they declare, or whose CRC is wrong, among links, directories and
// names that land on one file. Every file placed holds exactly what its member declares;
// every member kept is placed whole or named as damaged, never dropped in silence; a member
// that comes out as it declares is placed unless it shares its stored name with a damaged
// one or the damaged ones are too many; the number of streams stays bounded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/piece_extraction.h"
#include "fuzz/fuzz_support.h"
#include "zip/crc32.h"
#include "zip/unzip_plan.h"

using zip::MemberKind;
using zip::StreamPiece;
using zip::ZipMember;

namespace {

// Input: one byte of wanted name count (0-1), then records of [flags][name length][name]
// [declared size][output length less declared, signed]. Flags: bits 0-1 the kind, bit 2 a
// wrong CRC, bits 3-7 the seed of the member's bytes.
struct Model {
  std::vector<ZipMember> members;
  std::vector<std::string> output;  // what unzip writes for each member
};

std::string bytesOf(unsigned seed, size_t length) {
  std::string s(length, '\0');
  for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>(seed * 31 + i * 7 + (i >> 3));
  return s;
}

uint32_t crcOf(std::string_view s) {
  return zip::updateCrc32(0, reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// unzip over the plan's patterns less the excluded ones: each member's output in directory
// order.
struct ModelStream : archiver::PieceStream {
  ModelStream(const Model& model, const zip::UnzipPlan& plan) : model(model), plan(plan) {}
  void start(const std::vector<std::string>& excluded) override {
    ++starts;
    if (open) fuzzing::finding("a stream started while another runs");
    open = true;
    bytes.clear();
    at = 0;
    for (size_t i = 0; i < model.members.size(); ++i) {
      const std::string& name = model.members[i].name;
      bool in = plan.patterns.empty();
      for (const std::string& p : plan.patterns) in = in || zip::unzipMatches(p, name);
      for (const std::string& x : excluded) in = in && !zip::unzipMatches(x, name);
      if (in) bytes += model.output[i];
    }
  }
  size_t read(unsigned char* buffer, size_t size) override {
    if (!open) fuzzing::finding("a stream read after its end");
    size_t n = std::min(size, bytes.size() - at);
    std::copy_n(bytes.data() + at, n, buffer);
    at += n;
    return n;
  }
  void stop() override { open = false; }
  void finish() override {
    if (at != bytes.size()) fuzzing::finding("a stream taken as whole before its end");
    open = false;
  }
  const Model& model;
  const zip::UnzipPlan& plan;
  std::string bytes;
  size_t at = 0;
  bool open = false;
  size_t starts = 0;
};

struct ModelFiles : archiver::PieceFiles {
  void open(const StreamPiece& piece) override {
    if (writing) fuzzing::finding("a piece opened while another is open");
    if (!piece.keep) fuzzing::finding("a piece opened that is not kept");
    writing = &piece;
    held.clear();
  }
  void write(const unsigned char* bytes, size_t size) override {
    if (!writing) fuzzing::finding("bytes written with no piece open");
    held.append(reinterpret_cast<const char*>(bytes), size);
  }
  void place(const StreamPiece& piece) override {
    if (writing != &piece) fuzzing::finding("a piece placed that was not open");
    placed[piece.member] = held;
    writing = nullptr;
  }
  void drop() override {
    if (!writing) fuzzing::finding("a drop with no piece open");
    writing = nullptr;
  }
  void remove(const StreamPiece& piece) override {
    if (!placed.erase(piece.member)) fuzzing::finding("a piece removed that was not placed");
  }
  void damaged(const StreamPiece& piece, const char*) override {
    if (!told.insert({piece.member, true}).second) fuzzing::finding("a member named twice");
  }
  const StreamPiece* writing = nullptr;
  std::string held;
  std::map<size_t, std::string> placed;  // by member
  std::map<size_t, bool> told;           // named as damaged
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Model model;
  std::vector<bool> whole;  // the member's output is what it declares
  size_t at = 1;
  std::vector<std::string> wanted;
  bool wantFirst = (data[0] & 1) != 0;
  while (at + 2 <= size && model.members.size() < 64) {
    uint8_t flags = data[at], length = data[at + 1] % 16;
    at += 2;
    if (at + length + 2 > size) break;
    ZipMember m;
    m.name.assign(reinterpret_cast<const char*>(data + at), length);
    at += length;
    uint64_t declared = data[at];
    int delta = static_cast<int8_t>(data[at + 1]);
    at += 2;
    m.kind = static_cast<MemberKind>(flags & 3);
    m.encrypted = false;
    m.dosDate = m.dosTime = 0;
    int64_t out = static_cast<int64_t>(declared) + delta;
    std::string output = bytesOf(flags >> 3, static_cast<size_t>(out < 0 ? 0 : out));
    // The CRC the archive states is that of what the member truly holds.
    m.crc = crcOf(output) ^ ((flags & 4) ? 0x5A5A5A5Au : 0);
    m.size = declared;
    whole.push_back(output.size() == declared && !(flags & 4));
    model.members.push_back(std::move(m));
    model.output.push_back(std::move(output));
  }
  if (wantFirst && !model.members.empty()) wanted.push_back(model.members[0].name);
  zip::UnzipPlan plan = zip::planUnzip(model.members, wanted, UINT64_MAX);
  if (plan.refusal != zip::Refusal::none) return 0;

  ModelStream stream(model, plan);
  ModelFiles files;
  unsigned char buffer[7];  // small, so that pieces cross the buffer's end
  archiver::PieceResult result =
      archiver::extractPieces(model.members, plan, stream, files, buffer, sizeof buffer);

  if (stream.starts > archiver::kMaxDamaged + 2) fuzzing::finding("too many streams");
  if (files.writing) fuzzing::finding("a piece left open");
  if (result.damaged != files.told.size()) fuzzing::finding("the count of damaged members");
  for (const auto& [member, bytes] : files.placed) {
    const ZipMember& m = model.members[member];
    if (bytes.size() != m.size || crcOf(bytes) != m.crc || bytes != model.output[member])
      fuzzing::finding("a file placed that is not its member whole");
  }
  for (const StreamPiece& piece : plan.pieces) {
    if (!piece.keep) continue;
    bool isPlaced = files.placed.count(piece.member) != 0;
    bool isTold = files.told.count(piece.member) != 0;
    if (isPlaced && isTold) fuzzing::finding("a member both placed and named as damaged");
    if (result.tooMany) continue;
    if (!isPlaced && !isTold) fuzzing::finding("a member dropped in silence");
    bool shares = false;
    for (size_t i = 0; i < plan.pieces.size(); ++i) {
      size_t other = plan.pieces[i].member;
      const std::string& name = model.members[other].name;
      if (other != piece.member && !whole[other] &&
          zip::unzipMatches(zip::literalPattern(name.substr(0, name.find('\0'))),
                            model.members[piece.member].name))
        shares = true;
    }
    if (whole[piece.member] && !isPlaced && !shares) fuzzing::finding("a whole member left out");
  }
  return 0;
}
