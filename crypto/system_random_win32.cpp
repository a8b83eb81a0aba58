/*
 * SystemRandom hands out one shared object whose Fill makes a single BCryptGenRandom call.
 */
#include <windows.h>
#include <bcrypt.h>

#include <climits>

#include "crypto/random_source.h"

namespace torvadex {
namespace {

class Win32Random final : public RandomSource {
 public:
  bool Fill(uint8_t* bytes, size_t count) override {
    // BCryptGenRandom takes a 32-bit ULONG length, so the cast below would cut a larger count
    // short.
    if (count > ULONG_MAX) return false;
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
  }
};

}  // namespace

RandomSource& SystemRandom() {
  static Win32Random source;
  return source;
}

}  // namespace torvadex
