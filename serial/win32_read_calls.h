#pragma once

#include <windows.h>

namespace torvadex {

// The comm call a read or write makes for its time-outs, and the read itself, as a table the
// driver calls through, so tests can count them and play them in virtual time. Everything else
// the driver calls goes to the system directly.
struct Win32ReadCalls {
  BOOL(WINAPI* setCommTimeouts)(HANDLE, LPCOMMTIMEOUTS);
  BOOL(WINAPI* readFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
};

// The system's own functions.
const Win32ReadCalls& SystemReadCalls();

}  // namespace torvadex
