#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace torvadex {

// A set of byte values tested by membership, built at compile time from its members.
class ByteSet {
 public:
  constexpr ByteSet(std::initializer_list<uint8_t> members) {
    for (const uint8_t member : members) members_[member] = true;
  }
  constexpr bool Contains(uint8_t byte) const { return members_[byte]; }

 private:
  std::array<bool, 256> members_{};
};

}  // namespace torvadex
