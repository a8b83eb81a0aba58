#include <sys/file.h>

#include <cerrno>

#include "base/unique_fd.h"
#include "serial/port_busy.h"
#include "serial/posix_port_open.h"

namespace torvadex {

// The serial driver takes the port's exclusive lock and marks the terminal exclusive at open.
bool PortHeldElsewhere(const char* portName) {
  const UniqueFd port = OpenPortTerminal(portName);
  if (!port) return errno == EBUSY;
  return ::flock(port.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace torvadex
