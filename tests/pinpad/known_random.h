#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "crypto/random_source.h"

namespace torvadex::testing {

// A random source whose bytes the test knows: every draw hands out the first bytes given. Or
// one that fails, as a broken generator would.
class KnownRandom : public RandomSource {
 public:
  explicit KnownRandom(std::vector<uint8_t> bytes, bool fails = false) : bytes_(std::move(bytes)), fails_(fails) {}
  bool Fill(uint8_t* out, size_t count) override {
    ++draws_;
    if (fails_ || count > bytes_.size()) return false;
    std::copy_n(bytes_.begin(), count, out);
    return true;
  }
  int Draws() const { return draws_; }

 private:
  std::vector<uint8_t> bytes_;
  bool fails_;
  int draws_ = 0;
};

}  // namespace torvadex::testing
