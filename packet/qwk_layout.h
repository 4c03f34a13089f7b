// The two layouts a packet can be written in.
#pragma once

#include <cstring>

/// Which readers a packet is written for. Kestrel's layout is the default; the standard
/// layout is the one of the published QWK notes, which other QWK readers follow.
enum class QwkLayout { kKestrel, kStandard };

/// Takes "kestrel" or "standard"; false for any other text.
inline bool parseQwkLayout(const char* text, QwkLayout& layout) {
  if (std::strcmp(text, "kestrel") == 0) {
    layout = QwkLayout::kKestrel;
    return true;
  }
  if (std::strcmp(text, "standard") == 0) {
    layout = QwkLayout::kStandard;
    return true;
  }
  return false;
}
