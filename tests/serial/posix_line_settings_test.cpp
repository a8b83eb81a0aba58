/*
 * Checks two steps of setting up a serial line without opening a terminal: turning a baud number
 * into a termios speed, and turning a terminal's settings into raw ones. CookedTerminal supplies a
 * start with the processing bits set, so a bit found clear was cleared by RawLineSettings. Further
 * tests check what must come through unaltered, and what becomes of the rate when the number is
 * not a known one.
 */
#include "serial/posix_line_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using torvadex::RawLineSettings;
using torvadex::TermiosSpeed;

TEST(TermiosSpeed, KnowsTheStandardRatesOnly) {
  struct Case {
    int32_t baud;
    std::optional<speed_t> expect;
  };
  // 9601 shows that nothing is rounded: one above a known rate is still unknown.
  const std::vector<Case> cases = {
      {1200, B1200},   {2400, B2400},       {4800, B4800}, {9600, B9600},     {19200, B19200},
      {38400, B38400}, {115200, B115200},   {50, B50},     {4000000, B4000000},
      {0, std::nullopt},  // B0 would drop the modem lines
      {-1, std::nullopt},  {-28672, std::nullopt}, {12345, std::nullopt}, {9601, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TermiosSpeed(c.baud), c.expect) << c.baud;
}

// A terminal as a shell leaves it, with 7E2 framing, hardware flow control and a slow rate.
termios CookedTerminal() {
  termios line{};
  line.c_iflag = BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IXANY | INPCK | PARMRK | IMAXBEL;
  line.c_oflag = OPOST | ONLCR;
  line.c_lflag = ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN;
  // CREAD is left out, so finding it set later proves that RawLineSettings adds it.
  line.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | CLOCAL | HUPCL;
  // VMIN and VTIME both differ from the 1 and 0 expected of the raw settings, so neither can pass
  // by being left alone.
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 5;
  line.c_cc[VSTART] = 0x11;
  line.c_cc[VSTOP] = 0x13;
  cfsetispeed(&line, B1200);
  cfsetospeed(&line, B1200);
  return line;
}

TEST(RawLineSettings, LeavesNoProcessingOfTheBytes) {
  const termios raw = RawLineSettings(CookedTerminal(), 9600);
  struct Flag {
    const char* name;
    // A pointer to member lets one table reach the input, output, local and control flags alike.
    tcflag_t termios::*field;
    tcflag_t bit;
  };
  const std::vector<Flag> cleared = {
      {"BRKINT", &termios::c_iflag, BRKINT}, {"ICRNL", &termios::c_iflag, ICRNL},   {"INLCR", &termios::c_iflag, INLCR},
      {"IGNCR", &termios::c_iflag, IGNCR},   {"ISTRIP", &termios::c_iflag, ISTRIP}, {"IXON", &termios::c_iflag, IXON},
      {"IXOFF", &termios::c_iflag, IXOFF},   {"IXANY", &termios::c_iflag, IXANY},   {"INPCK", &termios::c_iflag, INPCK},
      {"PARMRK", &termios::c_iflag, PARMRK}, {"OPOST", &termios::c_oflag, OPOST},   {"ECHO", &termios::c_lflag, ECHO},
      {"ECHONL", &termios::c_lflag, ECHONL}, {"ICANON", &termios::c_lflag, ICANON}, {"ISIG", &termios::c_lflag, ISIG},
      {"IEXTEN", &termios::c_lflag, IEXTEN}, {"PARENB", &termios::c_cflag, PARENB}, {"CSTOPB", &termios::c_cflag, CSTOPB},
  };
  for (const Flag& flag : cleared) EXPECT_EQ(raw.*flag.field & flag.bit, 0u) << flag.name;
  // CSIZE is a mask over several bits, so the whole field is compared: a test for nonzero would
  // pass for CS7 too.
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(raw.c_cflag & CREAD, 0u);
  // Non-blocking reads must tell "nothing yet" (EAGAIN) from a hang-up (0).
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

TEST(RawLineSettings, KeepsFlowControlModemLinesAndCharacters) {
  const termios cooked = CookedTerminal();
  const termios raw = RawLineSettings(cooked, 9600);
  for (tcflag_t bit : {tcflag_t{CRTSCTS}, tcflag_t{CLOCAL}, tcflag_t{HUPCL}}) EXPECT_NE(raw.c_cflag & bit, 0u) << std::hex << bit;
  EXPECT_EQ(raw.c_cc[VSTART], cooked.c_cc[VSTART]);
  EXPECT_EQ(raw.c_cc[VSTOP], cooked.c_cc[VSTOP]);
}

TEST(RawLineSettings, SetsAKnownRateAndKeepsThePreviousOneOtherwise) {
  struct Case {
    int32_t baud;
    speed_t expect;
  };
  // The line starts at 1200: 9600 replaces that with B9600, while 12345 has no speed and leaves
  // B1200. 0 leaves it too, instead of setting B0.
  const std::vector<Case> cases = {{9600, B9600}, {115200, B115200}, {12345, B1200}, {0, B1200}, {-28672, B1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    const termios raw = RawLineSettings(CookedTerminal(), c.baud);
    EXPECT_EQ(cfgetispeed(&raw), c.expect);
    EXPECT_EQ(cfgetospeed(&raw), c.expect);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << "framing is set whatever the rate";
  }
}

}  // namespace
