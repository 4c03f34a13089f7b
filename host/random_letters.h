// Letters drawn at random for the names of scratch files.
#pragma once

#include <cstddef>

namespace host {

/// The most letters one call draws.
inline constexpr size_t kMostRandomLetters = 16;

/// Writes `n` (at most kMostRandomLetters) letters and digits drawn from the system's noise
/// to `out`: names no other run draws, and that no one can plant ahead of the run. False when
/// the system gives no noise.
bool randomLetters(char* out, size_t n);

}  // namespace host
