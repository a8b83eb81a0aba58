/*
 * Supplies the table of real Win32 calls, static because each device keeps a reference to it.
 */
#include "serial/win32_read_calls.h"

namespace torvadex {

const Win32ReadCalls& SystemReadCalls() {
  static constexpr Win32ReadCalls kSystem{SetCommTimeouts, ReadFile};
  return kSystem;
}

}  // namespace torvadex
