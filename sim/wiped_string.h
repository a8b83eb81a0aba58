#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "crypto/secure_wipe.h"

namespace torvadex::sim {

// Hands out heap storage that is zeroed before it goes back, so a string growing past its
// buffer leaves no copy of what it held behind.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) {}  // NOLINT: rebinding, as allocators do
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) {
    SecureWipe(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const WipingAllocator<U>&) const { return true; }
};

// Bytes off the line that may be a secret (a key field, a PIN block, track data). Its owner
// wipes its current buffer when done (Wipe), the short-string one inside the object included.
using WipedString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

inline void Wipe(WipedString& text) { SecureWipe(text.data(), text.capacity()); }

}  // namespace torvadex::sim
