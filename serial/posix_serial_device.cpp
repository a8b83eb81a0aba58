#include "serial/posix_serial_device.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <cerrno>
#include <utility>

#include "serial/posix_line_settings.h"
#include "serial/posix_port_open.h"
#include "serial/read_deadline.h"

namespace torvadex {
namespace {

// Waits up to waitMs until the port takes more output; false when it did not (time-out, or a
// hang-up after which it never will).
bool WaitUntilWritable(int fd, int waitMs) {
  pollfd entry{fd, POLLOUT, 0};
  const int ready = ::poll(&entry, 1, waitMs);
  if (ready < 0) return errno == EINTR;
  return (entry.revents & POLLOUT) != 0;
}

}  // namespace

PosixSerialDevice::~PosixSerialDevice() { Close(); }

bool PosixSerialDevice::Open(const char* portName, int32_t baudRate) {
  Close();
  // Non-blocking stays on, so that every wait below is a poll() with a limit.
  UniqueFd port = OpenPortTerminal(portName);
  if (!port) return false;
  if (::flock(port.get(), LOCK_EX | LOCK_NB) != 0) return false;
  UniqueFd stopped(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stopped) return false;  // out of descriptors: the port could not have been used either

  ::ioctl(port.get(), TIOCEXCL);
  termios line{};
  if (::tcgetattr(port.get(), &line) == 0) {
    const termios raw = RawLineSettings(line, baudRate);
    ::tcsetattr(port.get(), TCSANOW, &raw);
  }
  // What the device sent before the open belongs to no operation of ours. The output side is
  // left alone: it holds only the previous call's last bytes, which the device must still get
  // (on a pseudo-terminal, flushing it would discard what the other side has not read yet).
  ::tcflush(port.get(), TCIFLUSH);

  port_ = std::move(port);
  stopped_ = std::move(stopped);
  return true;
}

size_t PosixSerialDevice::Write(const uint8_t* data, size_t length, uint32_t timeoutMs) {
  if (!port_) return 0;
  // The whole write's limit, as a read's total limit with no gap limit.
  const ReadDeadline deadline(ReadTimeouts{UINT32_MAX, timeoutMs}, ReadDeadline::Clock::now());
  size_t written = 0;
  while (written < length) {
    const ssize_t sent = ::write(port_.get(), data + written, length - written);
    if (sent > 0) {
      written += static_cast<size_t>(sent);
    } else if (sent < 0 && errno == EAGAIN) {
      const int waitMs = deadline.WaitMs(ReadDeadline::Clock::now());
      if (waitMs == 0 || !WaitUntilWritable(port_.get(), waitMs)) break;
    } else if (!(sent < 0 && errno == EINTR)) {
      break;
    }
  }
  return written;
}

size_t PosixSerialDevice::Read(uint8_t* buffer, size_t count, ReadTimeouts timeouts, const std::stop_token& stop) {
  broken_ = false;
  if (!port_) return 0;
  // Runs on the thread that asks for the stop, or here at once when it already did; the
  // descriptor stays readable, so every wait after it ends at once too.
  const std::stop_callback wake(stop, [fd = stopped_.get()] { ::eventfd_write(fd, 1); });
  ReadDeadline deadline(timeouts, ReadDeadline::Clock::now());
  size_t received = 0;
  while (received < count && !stop.stop_requested()) {
    std::array<pollfd, 2> entries{{{port_.get(), POLLIN, 0}, {stopped_.get(), POLLIN, 0}}};
    pollfd& port = entries[0];
    const int waitMs = deadline.WaitMs(ReadDeadline::Clock::now());
    const int ready = ::poll(entries.data(), entries.size(), waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      broken_ = true;
      break;
    }
    if (ready == 0) {
      if (waitMs == 0) break;
      continue;  // the wait was capped or woke early: the deadline decides
    }
    if (port.revents == 0) continue;  // only the stop woke it, and the loop ends on it
    const ssize_t got = ::read(port_.get(), buffer + received, count - received);
    if (got > 0) {
      received += static_cast<size_t>(got);
      deadline.BytesArrived(ReadDeadline::Clock::now());
    } else if (!(got < 0 && (errno == EAGAIN || errno == EINTR))) {
      broken_ = true;  // hang-up or error: nothing more will come
      break;
    }
  }
  return received;
}

void PosixSerialDevice::Close() {
  if (!port_) return;
  // The exclusive mark belongs to the terminal, not to our descriptor: take it back off.
  ::ioctl(port_.get(), TIOCNXCL);
  port_.reset();
  stopped_.reset();
}

std::unique_ptr<SerialDevice> MakeSystemSerialDevice() { return std::make_unique<PosixSerialDevice>(); }

}  // namespace torvadex
