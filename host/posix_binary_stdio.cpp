#include <csignal>

#include "host/binary_stdio.h"

namespace torvadex::host {

// POSIX streams are binary already. An answer written after the browser went must not kill the
// host by a signal before it has let go of its port.
void UseBinaryStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace torvadex::host
