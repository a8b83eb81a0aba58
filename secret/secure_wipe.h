#pragma once

#include <cstddef>
#include <type_traits>

namespace torvadex {

// Zeroes n bytes through a volatile pointer, so the stores survive even when the optimiser can
// see that nothing reads the memory again (the usual case for a buffer about to go out of scope).
inline void SecureWipe(void* p, size_t n) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(p);
  while (n > 0) {
    *bytes++ = 0;
    --n;
  }
}

// Wipes an object when the guard leaves scope, on every path out of it. The object must outlive
// the guard: declare the guard right after the object it protects.
template <typename T>
class ScopedWipe {
  static_assert(std::is_trivially_copyable_v<T>, "only plain data can be wiped byte by byte");

 public:
  explicit ScopedWipe(T& object) : object_(object) {}
  ~ScopedWipe() { SecureWipe(&object_, sizeof(T)); }
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  T& object_;
};

}  // namespace torvadex
