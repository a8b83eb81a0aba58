#pragma once

#include <windows.h>

#include "base/unique_handle.h"

namespace torvadex {

struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static void Release(Handle handle) { CloseHandle(handle); }
};

// Owns one Win32 file handle; INVALID_HANDLE_VALUE, which CreateFileA returns on failure, is empty.
using UniqueHandle = UniqueOsHandle<FileHandleTraits>;

}  // namespace torvadex
