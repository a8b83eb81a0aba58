#pragma once

#include <utility>

namespace torvadex {

// Sole owner of one handle of the operating system or a library. The policy names the handle
// type, its empty value (what the opening call returns on failure: null for most, -1 for a file
// descriptor, INVALID_HANDLE_VALUE for a file handle) and the call that gives it back, so that
// "empty" is never guessed at a call site.
template <typename Policy>
class UniqueHandle {
 public:
  using Handle = typename Policy::Handle;

  UniqueHandle() = default;
  explicit UniqueHandle(Handle adopted) : handle_(adopted) {}  // takes over what the caller owns
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Policy::Empty(); }

  // For out-parameters: gives back the current handle and exposes the slot.
  Handle* put() {
    reset();
    return &handle_;
  }

  // Hands the handle to the caller, who then owns it.
  Handle release() { return std::exchange(handle_, Policy::Empty()); }

  // Gives back the current handle, if any, and takes over `adopted`.
  void reset(Handle adopted = Policy::Empty()) {
    const Handle previous = std::exchange(handle_, adopted);
    if (previous != Policy::Empty() && previous != adopted) Policy::Close(previous);
  }

 private:
  Handle handle_ = Policy::Empty();
};

// The policy of a handle whose empty value is null.
template <typename H, auto CloseCall>
struct NullIsEmpty {
  using Handle = H;
  static constexpr Handle Empty() { return nullptr; }
  static void Close(Handle handle) { CloseCall(handle); }
};

}  // namespace torvadex
