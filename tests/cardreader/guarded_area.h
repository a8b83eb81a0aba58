#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace torvadex::testing {

// An area of N elements followed by guard elements, all filled with a marker first, so a test
// sees both what an operation wrote and anything it wrote past the area's end.
template <typename T, size_t N>
class GuardedArea {
 public:
  static constexpr size_t kGuard = 32;
  static constexpr T kMarker = static_cast<T>(0x5A);

  GuardedArea() { storage_.fill(kMarker); }

  std::span<T, N> Area() { return std::span<T, N>(storage_.data(), N); }
  bool GuardIntact() const { return UntouchedFrom(N); }
  // Nothing written from this position to the end of the guard.
  bool UntouchedFrom(size_t at) const {
    return std::all_of(storage_.begin() + static_cast<std::ptrdiff_t>(at), storage_.end(),
                       [](T value) { return value == kMarker; });
  }
  // The zero-terminated text at the head of the area (the whole area when it has no terminator).
  std::string Text() const {
    const auto end = std::find(storage_.begin(), storage_.begin() + N, T{0});
    return std::string(storage_.begin(), end);
  }
  bool Terminated() const { return std::find(storage_.begin(), storage_.begin() + N, T{0}) != storage_.begin() + N; }
  const T& operator[](size_t at) const { return storage_[at]; }

 private:
  std::array<T, N + kGuard> storage_;
};

}  // namespace torvadex::testing
