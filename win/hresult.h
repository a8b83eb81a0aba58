#pragma once

#include <windows.h>

// Evaluates a call that returns an HRESULT and returns that result from the calling function at
// once when it failed.
#define TORVADEX_RETURN_IF_FAILED(call)      \
  do {                                       \
    const HRESULT torvadex_result_ = (call); \
    if (FAILED(torvadex_result_)) return torvadex_result_; \
  } while (false)

namespace torvadex {

// The calling thread's last system error as an HRESULT; E_FAIL where a failed call left none,
// so that a failure never turns into S_OK.
inline HRESULT LastErrorResult() {
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace torvadex
