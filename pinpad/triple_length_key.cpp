#include "pinpad/triple_length_key.h"

#include <algorithm>

namespace torvadex {
namespace {

constexpr int kSingleLength = 1;
constexpr int kTripleLength = 3;

}  // namespace

bool BuildTripleLengthKey(const uint8_t* key, int keyLengthClass, uint8_t out[kTripleKeyBytes]) {
  if (keyLengthClass < kSingleLength || keyLengthClass > kTripleLength) return false;
  const size_t given = static_cast<size_t>(keyLengthClass) * kSingleKeyBytes;
  std::copy_n(key, given, out);
  // The parts the class leaves out repeat K1 (and for a single key, K1 twice).
  for (size_t at = given; at < kTripleKeyBytes; at += kSingleKeyBytes) {
    std::copy_n(key, kSingleKeyBytes, out + at);
  }
  return true;
}

}  // namespace torvadex
