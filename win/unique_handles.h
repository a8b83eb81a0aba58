#pragma once

#include <windows.h>

#include "base/unique_handle.h"

namespace torvadex {

struct InvalidHandleValueIsEmpty {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) { CloseHandle(handle); }
};

// A file, device or pipe handle: CreateFile returns INVALID_HANDLE_VALUE on failure, not null.
using UniqueFileHandle = UniqueHandle<InvalidHandleValueIsEmpty>;
// A process, thread, event or other kernel object handle, null when empty.
using UniqueKernelHandle = UniqueHandle<NullIsEmpty<HANDLE, &CloseHandle>>;
using UniqueHkey = UniqueHandle<NullIsEmpty<HKEY, &RegCloseKey>>;
using UniqueModule = UniqueHandle<NullIsEmpty<HMODULE, &FreeLibrary>>;

}  // namespace torvadex
