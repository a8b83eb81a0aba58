#pragma once

#include <windows.h>

namespace torvadex {

// The calling thread's last system error as an HRESULT; E_FAIL where a failed call left none,
// so that a failure never turns into S_OK.
inline HRESULT LastErrorResult() {
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace torvadex
