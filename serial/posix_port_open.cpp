#include "serial/posix_port_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "serial/posix_port_name.h"

namespace torvadex {
namespace {

UniqueFd NoTerminal() {
  errno = ENOTTY;
  return UniqueFd();
}

}  // namespace

UniqueFd OpenPortTerminal(const char* portName) {
  const std::optional<std::string> path = PosixPortPath(portName);
  if (!path) return NoTerminal();
  // Only a character device is opened at all: a FIFO's other end would notice the open (a
  // writer waiting in its own open goes on), and a file is left untouched. The check that counts
  // is the one on the descriptor below.
  struct stat named {};
  if (::stat(path->c_str(), &named) != 0 || !S_ISCHR(named.st_mode)) return NoTerminal();
  // Non-blocking so that a modem line without carrier, or a FIFO put there since, can't hold up
  // the open.
  UniqueFd port(::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!port) return port;
  struct stat opened {};
  if (::fstat(port.get(), &opened) != 0 || !S_ISCHR(opened.st_mode) || ::isatty(port.get()) != 1) return NoTerminal();
  return port;
}

}  // namespace torvadex
