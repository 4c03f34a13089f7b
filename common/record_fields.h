// Fixed-width on-disk records kept as structs of byte fields: each record lists its fields
// once, in file order, in a visitFields function, and that one list encodes and decodes it
// byte by byte. No record is ever read or written by casting memory.
#pragma once

#include <cstddef>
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
    for (size_t i = 0; i < N; ++i) out_[at_++] = static_cast<unsigned char>(field[i]);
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
    size_t have = at_ < length_ ? length_ - at_ : 0;
    if (have > N) have = N;
    for (size_t i = 0; i < have; ++i) field[i] = static_cast<Byte>(in_[at_ + i]);
    for (size_t i = have; i < N; ++i) field[i] = 0;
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
