#pragma once

#include <windows.h>

#include <utility>

namespace torvadex {

// Sole owner of one system handle whose empty value is null; `Close` gives it back.
template <typename Handle, auto Close>
class UniqueResource {
 public:
  UniqueResource() = default;
  explicit UniqueResource(Handle handle) : handle_(handle) {}
  ~UniqueResource() { reset(); }
  UniqueResource(UniqueResource&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  // For out-parameters: closes the current handle and exposes the slot.
  Handle* put() {
    reset();
    return &handle_;
  }

  void reset() {
    if (handle_ != nullptr) Close(std::exchange(handle_, nullptr));
  }

 private:
  Handle handle_ = nullptr;
};

using UniqueHkey = UniqueResource<HKEY, &RegCloseKey>;
using UniqueModule = UniqueResource<HMODULE, &FreeLibrary>;

}  // namespace torvadex
