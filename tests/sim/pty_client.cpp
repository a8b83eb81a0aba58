/*
 * Opens the port side of a pseudo-terminal by path and gives each wait one fixed deadline, so
 * bytes that trickle in cannot stretch it.
 */
#include "tests/sim/pty_client.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace torvadex::sim::testing {

namespace {
using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as waiting for ever.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

PtyClient::PtyClient(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

void PtyClient::Write(const Bytes& bytes) {
  // A short write counts as a failure. The assertion leaves only this function, so the caller goes
  // on.
  ASSERT_EQ(write(fd_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

Bytes PtyClient::Read(size_t count, std::chrono::milliseconds within) {
  const auto deadline = Clock::now() + within;
  Bytes bytes;
  while (bytes.size() < count) {
    pollfd fd{fd_.get(), POLLIN, 0};
    if (poll(&fd, 1, RemainingMs(deadline)) <= 0) break;
    uint8_t chunk[256];
    // Asks for no more than is still wanted, so further bytes stay in the line for the next Read.
    const ssize_t got = read(fd_.get(), chunk, std::min(sizeof(chunk), count - bytes.size()));
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

bool PtyClient::SeesHangUp(std::chrono::milliseconds within) {
  const auto deadline = Clock::now() + within;
  for (;;) {
    pollfd fd{fd_.get(), POLLIN, 0};
    if (poll(&fd, 1, RemainingMs(deadline)) <= 0) return false;
    if ((fd.revents & (POLLHUP | POLLERR)) != 0) return true;
    // An unread byte would make poll return at once every time, so it is taken and dropped. The
    // caller cannot read it afterwards.
    uint8_t byte = 0;
    if (read(fd_.get(), &byte, 1) <= 0) return true;
  }
}

}  // namespace torvadex::sim::testing
