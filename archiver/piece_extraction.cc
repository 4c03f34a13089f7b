#include "archiver/piece_extraction.h"

#include <algorithm>

#include "zip/crc32.h"

namespace archiver {

namespace {

constexpr const char* kMismatch = "extracted bytes do not match the stored size and CRC";
constexpr const char* kShorter = "it unpacks to less than its declared size";
constexpr const char* kLonger = "it unpacks to more than its declared size";
constexpr const char* kSameName = "its name is that of a damaged member";
constexpr size_t kNone = static_cast<size_t>(-1);

enum PieceState : unsigned char { kOpen, kPlaced, kExcluded };

class Extraction {
 public:
  Extraction(const std::vector<zip::ZipMember>& members, const zip::UnzipPlan& plan,
             PieceStream& stream, PieceFiles& files, unsigned char* buffer, size_t bufferSize)
      : members_(members),
        plan_(plan),
        stream_(stream),
        files_(files),
        buffer_(buffer),
        bufferSize_(bufferSize),
        state_(plan.pieces.size(), kOpen) {}

  PieceResult run() {
    PieceResult result;
    if (!anyOpenKept()) return result;
    size_t leftOut = 0;
    // A damaged member puts the stream out of step: every piece behind it would be cut in
    // the wrong place. So the stream is read again from its start without that member, the
    // pieces already placed passed over.
    while (true) {
      size_t bad = oneStream();
      if (bad == kNone) break;
      result.damaged += leaveOut(bad);
      // Counted by the streams they cost: a damaged link or directory costs one too.
      if (++leftOut > kMaxDamaged) {
        result.tooMany = true;
        break;
      }
      if (!anyOpenKept()) break;
    }
    return result;
  }

 private:
  // One stream over the pieces not left out. Gives the piece that did not come through
  // whole, or kNone when every piece did.
  size_t oneStream() {
    stream_.start(excluded_);
    at_ = have_ = 0;
    size_t last = kNone;
    for (size_t i = 0; i < plan_.pieces.size(); ++i)
      if (state_[i] != kExcluded) last = i;
    for (size_t i = 0; i < plan_.pieces.size(); ++i) {
      if (state_[i] == kExcluded) continue;
      const zip::StreamPiece& piece = plan_.pieces[i];
      const zip::ZipMember& m = members_[piece.member];
      // Every piece is checked, kept or not: only so is the stream known to be in step.
      bool write = piece.keep && state_[i] == kOpen;
      if (write) files_.open(piece);
      uint32_t crc = 0;
      for (uint64_t left = m.size; left > 0;) {
        if (at_ == have_ && !fill()) return stopAt(i, write, kShorter);
        size_t take = static_cast<size_t>(std::min<uint64_t>(left, have_ - at_));
        crc = zip::updateCrc32(crc, buffer_ + at_, take);
        if (write) files_.write(buffer_ + at_, take);
        at_ += take;
        left -= take;
      }
      if (crc != m.crc) return stopAt(i, write, kMismatch);
      // No byte may follow the last piece: that would be a member longer than it declares.
      if (i == last && (at_ < have_ || fill())) return stopAt(i, write, kLonger);
      if (write) {
        files_.place(piece);
        state_[i] = kPlaced;
      }
    }
    stream_.finish();
    return kNone;
  }

  bool fill() {
    at_ = 0;
    have_ = stream_.read(buffer_, bufferSize_);
    return have_ > 0;
  }

  size_t stopAt(size_t piece, bool open, const char* problem) {
    if (open) files_.drop();
    stream_.stop();
    problem_ = problem;
    return piece;
  }

  // The piece and every piece unzip would take for it by name leave the stream; gives the
  // number of kept ones among them. One placed already is removed.
  size_t leaveOut(size_t bad) {
    // A command line holds no NUL byte: unzip gets the name up to one, and compares each
    // stored name up to one too.
    const std::string& name = members_[plan_.pieces[bad].member].name;
    std::string pattern = zip::literalPattern(name.substr(0, name.find('\0')));
    size_t kept = 0;
    for (size_t i = 0; i < plan_.pieces.size(); ++i) {
      if (state_[i] == kExcluded) continue;
      const zip::StreamPiece& piece = plan_.pieces[i];
      if (i != bad && !zip::unzipMatches(pattern, members_[piece.member].name)) continue;
      if (state_[i] == kPlaced) files_.remove(piece);
      if (piece.keep) {
        files_.damaged(piece, i == bad ? problem_ : kSameName);
        ++kept;
      }
      state_[i] = kExcluded;
    }
    excluded_.push_back(std::move(pattern));
    return kept;
  }

  bool anyOpenKept() const {
    for (size_t i = 0; i < plan_.pieces.size(); ++i)
      if (plan_.pieces[i].keep && state_[i] == kOpen) return true;
    return false;
  }

  const std::vector<zip::ZipMember>& members_;
  const zip::UnzipPlan& plan_;
  PieceStream& stream_;
  PieceFiles& files_;
  unsigned char* buffer_;
  size_t bufferSize_;
  std::vector<PieceState> state_;      // per piece of the plan
  std::vector<std::string> excluded_;  // patterns of the damaged members
  const char* problem_ = "";
  size_t at_ = 0, have_ = 0;  // the unread part of the buffer
};

}  // namespace

PieceResult extractPieces(const std::vector<zip::ZipMember>& members, const zip::UnzipPlan& plan,
                          PieceStream& stream, PieceFiles& files, unsigned char* buffer,
                          size_t bufferSize) {
  return Extraction(members, plan, stream, files, buffer, bufferSize).run();
}

}  // namespace archiver
