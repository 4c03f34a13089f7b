// A text in memory handed to a writer as a long body, in pieces of a chosen size: lets the
// tests and fuzz targets give the writers every way a long body can be cut.
#pragma once

#include <cstddef>
#include <string_view>

#include "reply/reply_reader.h"

struct TextPieces : BodyPieces {
  TextPieces(std::string_view text, size_t size) : rest(text), size(size > 0 ? size : 1) {}
  bool next(const char*& text, size_t& length) override {
    if (rest.empty()) return false;
    text = rest.data();
    length = rest.size() < size ? rest.size() : size;
    rest.remove_prefix(length);
    return true;
  }
  std::string_view rest;
  size_t size;
};
