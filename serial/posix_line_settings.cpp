#include "serial/posix_line_settings.h"

#include <array>
#include <utility>

namespace torvadex {
namespace {

constexpr std::array<std::pair<int32_t, speed_t>, 30> kSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
}};

// Input processing that would change, drop or act on received bytes.
constexpr tcflag_t kInputTranslation =
    IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXANY | IXOFF | IMAXBEL;
// Echo, line editing and the signal characters.
constexpr tcflag_t kLocalProcessing = ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | ICANON | ISIG | IEXTEN;
// Reads are paced by poll(); one byte makes a non-blocking read return it, none makes it fail
// with EAGAIN, so a hang-up (end of file) stays distinguishable from an empty line.
constexpr cc_t kReadMinimum = 1;
constexpr cc_t kReadTimeNone = 0;

}  // namespace

std::optional<speed_t> TermiosSpeed(int32_t baudRate) {
  for (const auto& [rate, speed] : kSpeeds) {
    if (rate == baudRate) return speed;
  }
  return std::nullopt;
}

termios RawLineSettings(const termios& current, int32_t baudRate) {
  termios line = current;
  line.c_iflag &= ~kInputTranslation;
  line.c_oflag &= ~OPOST;
  line.c_lflag &= ~kLocalProcessing;
  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  line.c_cflag |= CS8 | CREAD;
  line.c_cc[VMIN] = kReadMinimum;
  line.c_cc[VTIME] = kReadTimeNone;
  if (const std::optional<speed_t> speed = TermiosSpeed(baudRate)) {
    cfsetispeed(&line, *speed);
    cfsetospeed(&line, *speed);
  }
  return line;
}

}  // namespace torvadex
