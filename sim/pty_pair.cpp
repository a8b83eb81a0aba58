/*
 * Opens the pair, makes the port side raw before its path is handed out, and counts unread bytes
 * through the slave descriptor kept here.
 */
#include "sim/pty_pair.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace torvadex::sim {

PtyPair::PtyPair() {
  char name[256] = {};
  if (openpty(master_.put(), slave_.put(), name, nullptr, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "openpty");
  }
  slavePath_ = name;
  termios settings{};
  tcgetattr(slave_.get(), &settings);
  cfmakeraw(&settings);
  tcsetattr(slave_.get(), TCSANOW, &settings);
  fcntl(master_.get(), F_SETFD, FD_CLOEXEC);
  fcntl(slave_.get(), F_SETFD, FD_CLOEXEC);
}

void PtyPair::HangUp() {
  master_.reset();
  slave_.reset();
}

size_t PtyPair::UnreadByPort() const {
  int waiting = 0;
  // After HangUp there is no slave to ask; that and a failed query both count as nothing left to
  // read.
  if (!slave_ || ioctl(slave_.get(), FIONREAD, &waiting) != 0) return 0;
  return static_cast<size_t>(waiting);
}

}  // namespace torvadex::sim
