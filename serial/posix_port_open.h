#pragma once

#include "base/unique_fd.h"

namespace torvadex {

// Opens the device behind a port name ("COM%d", see posix_port_name.h) for reading and writing,
// non-blocking and never as the controlling terminal, only when what was opened is a terminal:
// a regular file, a FIFO, a directory or any other device behind the name would take a page's
// bytes as if it were the port. The check is made on the open descriptor, so a link swapped
// after a look at the name can't bring anything else in; links to a terminal
// (/dev/serial/by-id/...) are followed. Empty when the name names no terminal, with errno as
// the failed open left it (EBUSY for a terminal marked exclusive by another opener), else ENOTTY.
UniqueFd OpenPortTerminal(const char* portName);

}  // namespace torvadex
