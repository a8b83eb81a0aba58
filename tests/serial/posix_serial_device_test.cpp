// The termios driver on a real pseudo-terminal: the device sits on the master side, the driver
// opens the port side by a COM name mapped through TORVADEX_COM<n>. Waits are bounded, never
// asserted as speeds.
#include "serial/posix_serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "serial/port_busy.h"
#include "serial/serial_link.h"
#include "sim/pty_pair.h"
#include "tests/serial/port_test_helpers.h"
#include "tests/support/scoped_environment.h"

namespace {

using torvadex::MakeSystemSerialDevice;
using torvadex::ReadTimeouts;
using torvadex::SerialDevice;
using torvadex::SerialLink;
using torvadex::UniqueFd;
using torvadex::sim::PtyPair;
using torvadex::testing::AllByteValues;
using torvadex::testing::ScopedEnvironment;
using torvadex::testing::Since;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kPort[] = "COM7";
constexpr char kPortVariable[] = "TORVADEX_COM7";
constexpr uint32_t kGapMs = 1000;
// Far above what any write of these tests takes on a line that is not held.
constexpr uint32_t kWriteLimitMs = 60000;
// How far past its limit a wait may end on a loaded machine before it counts as hanging.
constexpr milliseconds kLateTolerance(700);
constexpr milliseconds kEarlyTolerance(20);
constexpr int kArrivalLimitMs = 2000;

void WriteAll(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<size_t>(n);
  }
}

// Up to count bytes from fd, waiting at most limitMs for each.
Bytes ReadUpTo(int fd, size_t count, int limitMs) {
  Bytes got;
  uint8_t chunk[4096];
  while (got.size() < count) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, limitMs) <= 0) break;
    const ssize_t n = ::read(fd, chunk, std::min(sizeof(chunk), count - got.size()));
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

class PosixSerialDeviceTest : public ::testing::Test {
 protected:
  PosixSerialDeviceTest()
      : mapping_(kPortVariable, pty_.SlavePath()),
        observer_(::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

  void OpenPort(int32_t baud = 9600) { ASSERT_TRUE(device_->Open(kPort, baud)); }

  void SendFromDevice(const Bytes& bytes) { WriteAll(pty_.MasterFd(), bytes); }
  Bytes ReceiveAtDevice(size_t count) { return ReadUpTo(pty_.MasterFd(), count, kArrivalLimitMs); }

  // Waits until sent bytes are in the port's receive buffer, without taking them.
  void AwaitInPortBuffer() {
    pollfd entry{observer_.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, kArrivalLimitMs), 1);
  }

  termios PortSettings() {
    termios line{};
    EXPECT_EQ(::tcgetattr(observer_.get(), &line), 0);
    return line;
  }
  void SetPortSettings(const termios& line) { ASSERT_EQ(::tcsetattr(observer_.get(), TCSANOW, &line), 0); }

  // The port as a fresh terminal is: echo, line editing, CR to LF, XON/XOFF, 8th bit stripped,
  // LF to CR LF on output, 7E2 framing.
  void MakePortCooked() {
    termios line = PortSettings();
    line.c_iflag |= ICRNL | IXON | IXOFF | ISTRIP | INLCR | BRKINT;
    line.c_oflag |= OPOST | ONLCR;
    line.c_lflag |= ECHO | ECHONL | ICANON | ISIG | IEXTEN;
    line.c_cflag = (line.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    SetPortSettings(line);
  }

  PtyPair pty_;
  ScopedEnvironment mapping_;
  UniqueFd observer_;  // a second opener of the port side, to look at its settings and buffer
  std::unique_ptr<SerialDevice> device_ = MakeSystemSerialDevice();
};

TEST_F(PosixSerialDeviceTest, EveryByteValuePassesUnchangedBothWays) {
  for (bool cooked : {false, true}) {
    SCOPED_TRACE(cooked ? "port left cooked before the open" : "raw port");
    if (cooked) MakePortCooked();
    OpenPort();
    const Bytes all = AllByteValues();

    EXPECT_EQ(device_->Write(all.data(), all.size(), kWriteLimitMs), all.size());
    EXPECT_EQ(ReceiveAtDevice(all.size()), all);

    SendFromDevice(all);
    Bytes got(all.size());
    EXPECT_EQ(device_->Read(got.data(), got.size(), {kGapMs, 3000}, {}), all.size());
    EXPECT_EQ(got, all);
    EXPECT_TRUE(ReadUpTo(pty_.MasterFd(), 1, 100).empty()) << "the port echoed what it received";
    device_->Close();
  }
}

TEST_F(PosixSerialDeviceTest, OpenSetsFramingAndRateOverThePortsOtherSettings) {
  termios before = PortSettings();
  before.c_cflag |= CRTSCTS | CLOCAL;
  before.c_cc[VSTART] = 0x51;
  cfsetospeed(&before, B4800);
  cfsetispeed(&before, B4800);
  SetPortSettings(before);

  struct Case {
    int32_t baud;
    speed_t expect;
  };
  // A rate the port can't take leaves the one it had, and the port still carries bytes.
  const std::vector<Case> cases = {{9600, B9600}, {12345, B9600}, {115200, B115200}, {-28672, B115200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    OpenPort(c.baud);
    const termios after = PortSettings();
    EXPECT_EQ(cfgetospeed(&after), c.expect);
    EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(after.c_cflag & (CRTSCTS | CLOCAL), static_cast<tcflag_t>(CRTSCTS | CLOCAL));
    EXPECT_EQ(after.c_cc[VSTART], 0x51);

    const Bytes ping = {0x1b, '%', 'A'};
    EXPECT_EQ(device_->Write(ping.data(), ping.size(), kWriteLimitMs), ping.size());
    EXPECT_EQ(ReceiveAtDevice(ping.size()), ping);
    device_->Close();
  }
}

TEST_F(PosixSerialDeviceTest, BytesWaitingBeforeTheOpenAreDiscarded) {
  SendFromDevice({'s', 't', 'a', 'l', 'e'});
  AwaitInPortBuffer();
  OpenPort();
  SendFromDevice({'n', 'e', 'w'});

  Bytes got(3);
  EXPECT_EQ(device_->Read(got.data(), got.size(), {kGapMs, 1000}, {}), got.size());
  EXPECT_EQ(got, (Bytes{'n', 'e', 'w'}));
}

// The previous call's last bytes, not yet taken by the device when the next call opens the port
// (a closing command nothing answers), still reach it: the open purges only what came in. A
// long text makes it likely that some of it is still in the terminal's hand-over to the other
// side when the port opens again.
TEST_F(PosixSerialDeviceTest, BytesStillOnTheirWayOutSurviveTheNextOpen) {
  const Bytes text(2048, 'x');
  for (int round = 0; round < 5; ++round) {
    OpenPort();
    ASSERT_EQ(device_->Write(text.data(), text.size(), kWriteLimitMs), text.size());
    device_->Close();
    OpenPort();
    device_->Close();
    EXPECT_EQ(ReceiveAtDevice(text.size()), text) << "round " << round;
  }
}

// A device that sends on a schedule of its own, from the moment the read begins.
struct Pacing {
  const char* name;
  std::vector<int> sendAtMs;
  size_t count;
  ReadTimeouts timeouts;
  size_t expectReceived;
  milliseconds expectEnd;
};

TEST_F(PosixSerialDeviceTest, ReadEndsAtItsTotalLimitOrAtTheGapAfterAByte) {
  const std::vector<Pacing> cases = {
      {"silence lasts the whole limit", {}, 1, {kGapMs, 2000}, 0, milliseconds(2000)},
      {"one byte, then the gap ends it", {200}, 4, {kGapMs, 5000}, 1, milliseconds(1200)},
      {"the gap restarts with each byte", {0, 600, 1200, 1800}, 4, {kGapMs, 3000}, 4, milliseconds(1800)},
      {"the total ends a read that keeps flowing", {100, 500, 900, 1300, 1700, 2100, 2500}, 10, {kGapMs, 2000}, 5,
       milliseconds(2000)},
  };
  OpenPort();
  for (const Pacing& c : cases) {
    SCOPED_TRACE(c.name);
    const Clock::time_point start = Clock::now();
    std::thread device([&] {
      for (int at : c.sendAtMs) {
        std::this_thread::sleep_until(start + milliseconds(at));
        SendFromDevice({0x5a});
      }
    });
    Bytes got(c.count);
    const size_t received = device_->Read(got.data(), got.size(), c.timeouts, {});
    const milliseconds took = Since(start);
    device.join();

    EXPECT_EQ(received, c.expectReceived);
    EXPECT_GE(took, c.expectEnd - kEarlyTolerance);
    EXPECT_LE(took, c.expectEnd + kLateTolerance);
    ::tcflush(observer_.get(), TCIFLUSH);  // what came after the read is not the next case's
  }
}

TEST_F(PosixSerialDeviceTest, ReadWithoutTotalTakesWhatWaitsAndDoesNotWait) {
  OpenPort();
  SendFromDevice({'A', 'B'});
  AwaitInPortBuffer();

  Bytes got(5);
  const Clock::time_point start = Clock::now();
  got.resize(device_->Read(got.data(), got.size(), {kGapMs, 0}, {}));
  EXPECT_EQ(got, (Bytes{'A', 'B'}));
  uint8_t byte = 0;
  EXPECT_EQ(device_->Read(&byte, 1, {kGapMs, 0}, {}), 0u);
  EXPECT_LE(Since(start), kLateTolerance);
}

// A stop requested from another thread wakes the read's poll() through the descriptor beside
// the port: the read ends soon after, with the bytes that came before it, however long its own
// limits are; a stop requested before the read ends it at once. Writes are never stopped.
TEST_F(PosixSerialDeviceTest, StopFromAnotherThreadEndsTheRead) {
  struct Case {
    const char* name;
    Bytes before;        // sent by the device before the read
    bool stoppedBefore;  // the stop is requested before the read begins, else 200 ms into it
    size_t expectReceived;
  };
  const std::vector<Case> cases = {
      {"a silent line", {}, false, 0},
      {"bytes before the stop are kept", {'A'}, false, 1},
      {"already stopped: no wait, and what waits stays", {'B'}, true, 0},
  };
  constexpr ReadTimeouts kLongerThanAnyTest{60000, 60000};
  OpenPort();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.before.empty()) {
      SendFromDevice(c.before);
      AwaitInPortBuffer();
    }
    std::stop_source stop;
    if (c.stoppedBefore) stop.request_stop();
    Clock::time_point stoppedAt = Clock::now();
    std::thread stopper([&] {
      if (c.stoppedBefore) return;
      std::this_thread::sleep_for(milliseconds(200));
      stoppedAt = Clock::now();
      stop.request_stop();
    });
    Bytes got(2);
    const size_t received = device_->Read(got.data(), got.size(), kLongerThanAnyTest, stop.get_token());
    const Clock::time_point returnedAt = Clock::now();
    stopper.join();
    EXPECT_EQ(received, c.expectReceived);
    EXPECT_LE(returnedAt - stoppedAt, kLateTolerance) << "the stop did not end the wait";
    ::tcflush(observer_.get(), TCIFLUSH);
  }
  const Bytes ping = {'O', 'K'};
  EXPECT_EQ(device_->Write(ping.data(), ping.size(), kWriteLimitMs), ping.size());
  EXPECT_EQ(ReceiveAtDevice(ping.size()), ping);
}

TEST_F(PosixSerialDeviceTest, SecondOpenOfTheSamePortFailsUntilTheFirstCloses) {
  ScopedEnvironment alias("TORVADEX_COM8", pty_.SlavePath());
  OpenPort();
  for (const char* name : {kPort, "COM8"}) {
    const std::unique_ptr<SerialDevice> second = MakeSystemSerialDevice();
    EXPECT_FALSE(second->Open(name, 9600)) << name;
  }
  // The first holder still owns a working port.
  const Bytes ping = {'O', 'K'};
  EXPECT_EQ(device_->Write(ping.data(), ping.size(), kWriteLimitMs), ping.size());
  EXPECT_EQ(ReceiveAtDevice(ping.size()), ping);

  device_->Close();
  const std::unique_ptr<SerialDevice> second = MakeSystemSerialDevice();
  EXPECT_TRUE(second->Open(kPort, 9600));
}

TEST_F(PosixSerialDeviceTest, ExclusiveMarkIsOnTheTerminalOnlyWhileOpen) {
  int exclusive = -1;
  OpenPort();
  ASSERT_EQ(::ioctl(observer_.get(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  device_->Close();
  ASSERT_EQ(::ioctl(observer_.get(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0) << "a closed port must not stay locked against other users";
}

TEST_F(PosixSerialDeviceTest, HangUpEndsReadsAndWrites) {
  OpenPort();
  pty_.HangUp();
  observer_.reset();

  uint8_t byte = 0;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(device_->Read(&byte, 1, {kGapMs, 2000}, {}), 0u);
  EXPECT_LE(Since(start), milliseconds(2000) + kLateTolerance);
  const Bytes text = {'A', 'B', 'C'};
  EXPECT_LT(device_->Write(text.data(), text.size(), kWriteLimitMs), text.size());
}

TEST_F(PosixSerialDeviceTest, LongWriteGoesOutWholeWhileTheDeviceReadsSlowly) {
  OpenPort();
  Bytes payload(256 * 1024);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + i / 256);

  Bytes received;
  std::thread device([&] {
    uint8_t chunk[512];
    while (received.size() < payload.size()) {
      pollfd entry{pty_.MasterFd(), POLLIN, 0};
      if (::poll(&entry, 1, kArrivalLimitMs) <= 0) break;
      const ssize_t n = ::read(pty_.MasterFd(), chunk, sizeof(chunk));
      if (n <= 0) break;
      received.insert(received.end(), chunk, chunk + n);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  EXPECT_EQ(device_->Write(payload.data(), payload.size(), kWriteLimitMs), payload.size());
  device.join();
  EXPECT_EQ(received, payload);
}

// A device that takes no more bytes holds the line: once the terminal's buffers are full the
// write waits, and ends at its limit with what went out so far.
TEST_F(PosixSerialDeviceTest, WriteOnAHeldLineEndsAtItsLimit) {
  OpenPort();
  const Bytes payload(4 * 1024 * 1024, 'x');  // far more than a terminal buffers
  constexpr uint32_t kLimitMs = 300;
  const Clock::time_point start = Clock::now();
  EXPECT_LT(device_->Write(payload.data(), payload.size(), kLimitMs), payload.size());
  const milliseconds took = Since(start);
  EXPECT_GE(took, milliseconds(kLimitMs) - kEarlyTolerance);
  EXPECT_LE(took, milliseconds(kLimitMs) + kLateTolerance);
}

// Only a terminal takes a port's bytes: whatever else a COM number is mapped to is not opened
// for them, is left as it was, and is not taken for a port held by another program.
TEST(PosixSerialDeviceOpen, OpensOnlyATerminalWhateverTheNameLeadsTo) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("torvadex-serial-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "folder");
  const std::string file = (dir / "file").string();
  const std::string fifo = (dir / "fifo").string();
  const std::string link = (dir / "link").string();
  const std::string fileText = "earlier contents";
  std::ofstream(file, std::ios::binary) << fileText;
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Someone holds the file's lock, as a second opener holds a port's.
  const UniqueFd fileHolder(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(fileHolder.get(), LOCK_EX | LOCK_NB), 0);
  PtyPair pty;

  const struct {
    const char* what;
    std::string path;
    bool throughLink;
    bool opens;
  } cases[] = {
      {"a regular file", file, false, false},
      {"a FIFO", fifo, false, false},
      {"a directory", (dir / "folder").string(), false, false},
      {"a character device that is no terminal", "/dev/null", false, false},
      {"a link to a regular file", file, true, false},
      {"a pseudo-terminal", pty.SlavePath(), false, true},
      {"a link to a pseudo-terminal, as /dev/serial/by-id has them", pty.SlavePath(), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(link);
    if (c.throughLink) std::filesystem::create_symlink(c.path, link);
    const std::string mapped = c.throughLink ? link : c.path;
    const ScopedEnvironment mapping("TORVADEX_COM6", mapped);
    const std::unique_ptr<SerialDevice> device = MakeSystemSerialDevice();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(device->Open("COM6", 9600), c.opens);
    EXPECT_LE(Since(start), kLateTolerance) << "the open waited";
    const Bytes text = {'A', 'B', 'C'};
    EXPECT_EQ(device->Write(text.data(), text.size(), kWriteLimitMs), c.opens ? text.size() : 0u);
    if (c.opens) {
      EXPECT_EQ(ReadUpTo(pty.MasterFd(), text.size(), kArrivalLimitMs), text);
    }
    device->Close();
    if (!c.opens) {
      EXPECT_FALSE(torvadex::PortHeldElsewhere("COM6"));
    }
  }
  std::ifstream written(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), fileText);
  std::filesystem::remove_all(dir);
}

TEST(PosixSerialDevicePortNames, PortThatNamesNoDeviceFailsEverythingAtOnce) {
  ScopedEnvironment missing("TORVADEX_COM9", "/nonexistent/tty");
  for (const char* name : {"COM0", "COM-1", "COMx", "COM9", "LPT1"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<SerialDevice> device = MakeSystemSerialDevice();
    SerialLink link(*device);
    const Clock::time_point start = Clock::now();
    link.Open(name, 9600);
    uint8_t byte = 0;
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.Write("A"), -1);
    EXPECT_EQ(link.Read(&byte, 1, 5), -1);
    EXPECT_EQ(link.ReadByte(&byte, 5), -1);
    EXPECT_LE(Since(start), kLateTolerance) << "nothing may wait on a port that is not there";
  }
}

}  // namespace
