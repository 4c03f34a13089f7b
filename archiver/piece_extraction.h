// PKUNZIP's extraction decision, apart from unzip and the disk: the stream of one unzip run
// is cut by the sizes the archive declares, each piece checked against its size and CRC,
// the whole ones placed, and a damaged one named and left out of a fresh stream, which puts
// the pieces behind it back in step.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "zip/unzip_plan.h"
#include "zip/zip_directory.h"

namespace archiver {

/// At most this many damaged members are passed over: each costs one more stream over the
/// archive, so an archive of nothing but damaged members is refused within a bound.
/// (Members that one damaged member's stored name also names leave with it, at no cost.)
constexpr size_t kMaxDamaged = 10;

/// The bytes of one unzip run over the plan's members.
struct PieceStream {
  virtual ~PieceStream() = default;
  /// Starts a stream of the plan's members less those that `excluded` (patterns, as unzip
  /// -x takes them) names.
  virtual void start(const std::vector<std::string>& excluded) = 0;
  /// Reads up to `size` bytes of the stream; 0 at its end.
  virtual size_t read(unsigned char* buffer, size_t size) = 0;
  /// Ends the stream before its end.
  virtual void stop() = 0;
  /// The stream was read to its end and every piece of it came through whole.
  virtual void finish() = 0;
};

/// Where the kept pieces go.
struct PieceFiles {
  virtual ~PieceFiles() = default;
  /// A kept piece begins: its bytes follow.
  virtual void open(const zip::StreamPiece& piece) = 0;
  virtual void write(const unsigned char* bytes, size_t size) = 0;
  /// The open piece is whole: it takes its file name.
  virtual void place(const zip::StreamPiece& piece) = 0;
  /// The open piece is not whole: what was written of it goes.
  virtual void drop() = 0;
  /// A placed piece turned out damaged (the end of a later stream showed it too long).
  virtual void remove(const zip::StreamPiece& piece) = 0;
  /// A kept piece is left out, and why.
  virtual void damaged(const zip::StreamPiece& piece, const char* problem) = 0;
};

struct PieceResult {
  size_t damaged = 0;    ///< kept pieces that did not come through (each told to damaged())
  bool tooMany = false;  ///< more than kMaxDamaged: the extraction stopped there
};

/// Extracts the plan's kept pieces from `stream` into `files`, reading through `buffer`.
PieceResult extractPieces(const std::vector<zip::ZipMember>& members, const zip::UnzipPlan& plan,
                          PieceStream& stream, PieceFiles& files, unsigned char* buffer,
                          size_t bufferSize);

}  // namespace archiver
