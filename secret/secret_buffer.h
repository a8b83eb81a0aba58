#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "secret/secure_wipe.h"

namespace torvadex {

// A zero-filled fixed area for key material (key bytes, key texts, frames that carry keys),
// wiped on every path out of the scope that owns it. It is never copied, so no stray copy of a
// key outlives its owner.
template <size_t N, typename T = uint8_t>
class SecretBuffer {
 public:
  SecretBuffer() = default;
  ~SecretBuffer() { SecureWipe(items_.data(), sizeof(items_)); }
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  static constexpr size_t size() { return N; }
  T* data() { return items_.data(); }
  const T* data() const { return items_.data(); }

 private:
  std::array<T, N> items_{};
};

}  // namespace torvadex
