#pragma once

#include <utility>

namespace torvadex {

// Sole owner of one operating-system handle. Traits give the handle type, its empty value
// (what the opening call returns on failure) and the call that gives it back.
template <typename Traits>
class UniqueOsHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueOsHandle() = default;
  explicit UniqueOsHandle(Handle handle) : handle_(handle) {}
  ~UniqueOsHandle() { Reset(); }
  UniqueOsHandle(UniqueOsHandle&& other) noexcept : handle_(std::exchange(other.handle_, Traits::Empty())) {}
  UniqueOsHandle& operator=(UniqueOsHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, Traits::Empty());
    }
    return *this;
  }
  UniqueOsHandle(const UniqueOsHandle&) = delete;
  UniqueOsHandle& operator=(const UniqueOsHandle&) = delete;

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != Traits::Empty(); }

  void Reset() {
    if (*this) Traits::Release(std::exchange(handle_, Traits::Empty()));
  }

 private:
  Handle handle_ = Traits::Empty();
};

}  // namespace torvadex
