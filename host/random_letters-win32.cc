#include <windows.h>
// bcrypt.h takes its types from windows.h.
#include <bcrypt.h>

#include "host/random_letters.h"

namespace host {

bool randomLetters(char* out, size_t n) {
  // Eight bits of noise per letter, folded onto 62 letters and digits.
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[kMostRandomLetters];
  if (n > sizeof noise || ::BCryptGenRandom(nullptr, noise, static_cast<ULONG>(n),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    return false;
  for (size_t i = 0; i < n; ++i) out[i] = kLetters[noise[i] % (sizeof kLetters - 1)];
  return true;
}

}  // namespace host
