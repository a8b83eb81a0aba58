#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "base/unique_fd.h"
#include "serial/port_busy.h"
#include "serial/posix_port_name.h"

namespace torvadex {

// The serial driver takes the port's exclusive lock and marks the terminal exclusive at open.
bool PortHeldElsewhere(const char* portName) {
  const auto path = PosixPortPath(portName);
  if (!path) return false;
  const UniqueFd port(::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!port) return errno == EBUSY;
  return ::flock(port.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace torvadex
