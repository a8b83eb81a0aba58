#include <windows.h>

#include <string>

#include "serial/port_busy.h"
#include "win/unique_handles.h"

namespace torvadex {

// A port that another program has open refuses a second opener with access denied.
bool PortHeldElsewhere(const char* portName) {
  const UniqueFileHandle port(
      CreateFileA(portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  return !port && GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace torvadex
