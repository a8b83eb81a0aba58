#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "secret/secure_wipe.h"

namespace torvadex {

// std::allocator that overwrites every block before giving it back, for containers that hold
// keys, PINs or track data: a string that grows leaves no copy of its old contents behind.
template <typename T>
struct WipingAllocator : std::allocator<T> {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = WipingAllocator<U>;
  };

  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  void deallocate(T* block, size_t count) {
    SecureWipe(block, count * sizeof(T));
    std::allocator<T>::deallocate(block, count);
  }
};

template <typename T, typename U>
bool operator==(const WipingAllocator<T>&, const WipingAllocator<U>&) noexcept {
  return true;
}

// A string whose heap blocks are wiped when released. Its short-string buffer lives inside the
// object itself: an owner that outlives no copy wipes that too (see secret/secret_text.h).
using WipedString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Overwrites the whole current buffer, the short-string one inside the object included, for an
// owner that is done with the text or about to reuse it.
inline void Wipe(WipedString& text) { SecureWipe(text.data(), text.capacity()); }

}  // namespace torvadex
