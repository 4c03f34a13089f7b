// Fixed-width on-disk records kept as structs of byte fields: each record lists its fields
// once, in file order, in a visitFields function, and that one list encodes and decodes it
// byte by byte. No record is ever read or written by casting memory.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace record_fields {

/// A record type or its const form: what one record's visitFields takes.
template <class R, class Record>
concept Of = std::is_same_v<std::remove_const_t<R>, Record>;

/// Stores the visited fields one after the other at `out`.
class Encoder {
 public:
  explicit Encoder(unsigned char* out) : out_(out) {}
  template <class Byte, size_t N>
  void operator()(const Byte (&field)[N]) {
    static_assert(sizeof(Byte) == 1, "fields are bytes");
    std::memcpy(out_ + at_, field, N);
    at_ += N;
  }
  template <class Byte>
  void operator()(const Byte& field) {
    out_[at_++] = static_cast<unsigned char>(field);
  }

 private:
  unsigned char* out_;
  size_t at_ = 0;
};

/// Fills the visited fields from the bytes at `in` one after the other; bytes at or past
/// `length` (a short file) read as 0.
class Decoder {
 public:
  Decoder(const unsigned char* in, size_t length) : in_(in), length_(length) {}
  template <class Byte, size_t N>
  void operator()(Byte (&field)[N]) {
    // One test of the length per field, not per byte: a fuzzer traces every comparison.
    static_assert(sizeof(Byte) == 1, "fields are bytes");
    size_t have = at_ < length_ ? length_ - at_ : 0;
    if (have > N) have = N;
    // Bytes into bytes, one block each: a checked build tests every byte stored one by one.
    if (have > 0) std::memcpy(field, in_ + at_, have);
    if (have < N) std::memset(field + have, 0, N - have);
    at_ += N;
  }
  template <class Byte>
  void operator()(Byte& field) {
    field = next<Byte>();
  }

 private:
  template <class Byte>
  Byte next() {
    unsigned char b = at_ < length_ ? in_[at_] : 0;
    ++at_;
    return static_cast<Byte>(b);
  }
  const unsigned char* in_;
  size_t length_;
  size_t at_ = 0;
};

/// The bytes a record's field list covers, for asserting it against the record's size.
template <class Record>
constexpr size_t encodedSize() {
  Record r{};
  size_t n = 0;
  visitFields(r, [&n](auto& field) { n += sizeof field; });
  return n;
}

}  // namespace record_fields
