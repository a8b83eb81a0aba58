/*
 * Adapts the general handle owner to COM pointers, so that giving up a reference means calling
 * Release on it. The owner takes over a reference the caller already holds; nothing here calls
 * AddRef.
 */
#pragma once

#include <unknwn.h>

#include "base/unique_handle.h"

namespace torvadex {

template <typename T>
struct ComReferenceIsEmptyWhenNull {
  using Handle = T*;
  static constexpr Handle Empty() { return nullptr; }
  static void Close(Handle pointer) { pointer->Release(); }
};

// Holds one COM reference and releases it when dropped.
template <typename T>
class ComPtr : public UniqueHandle<ComReferenceIsEmptyWhenNull<T>> {
 public:
  using UniqueHandle<ComReferenceIsEmptyWhenNull<T>>::UniqueHandle;

  T* operator->() const { return this->get(); }
  // For calls such as QueryInterface that return their interface through a void** parameter.
  void** put_void() { return reinterpret_cast<void**>(this->put()); }
};

}  // namespace torvadex
