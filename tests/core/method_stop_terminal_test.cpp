// A call stopped from another thread through the termios driver, as the browser host stops a
// page's call: a PIN entry waits on a pseudo-terminal whose pad never answers, the stop ends it
// soon after with the pad's closing byte on the line, and the object's next call is answered.
// Runs under ThreadSanitizer too (the tsan preset).
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/pad_object.h"
#include "keys/public_test_keys.h"
#include "serial/device_result.h"
#include "serial/serial_device.h"
#include "sim/pty_pair.h"
#include "tests/support/scoped_environment.h"

namespace torvadex::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using core::Method;
using core::Number;
using namespace std::chrono_literals;

constexpr int16_t kPort = 9;
constexpr char kPortVariable[] = "TORVADEX_COM9";
// The 300 ms a page's cancel may take, and what a loaded machine may add to any wait.
constexpr auto kStopBound = 300ms + 700ms;
constexpr int kArrivalLimitMs = 5000;

// Up to count bytes the port side sent, each within the arrival limit.
Bytes Received(const sim::PtyPair& pty, size_t count) {
  Bytes got;
  while (got.size() < count) {
    pollfd entry{pty.MasterFd(), POLLIN, 0};
    if (::poll(&entry, 1, kArrivalLimitMs) <= 0) break;
    uint8_t byte = 0;
    if (::read(pty.MasterFd(), &byte, 1) != 1) break;
    got.push_back(byte);
  }
  return got;
}

TEST(MethodStopOnATerminal, EndsAPlainEntryAndTheNextCallIsAnswered) {
  sim::PtyPair pty;
  const ScopedEnvironment mapping(kPortVariable, pty.SlavePath());
  core::PadObject object(MakeSystemSerialDevice, PublicTestKeyStore());
  object.Put(Number::iComPort, kPort);
  object.Put(Number::iTimeOut, 30);  // each key may take 30 s: only the stop ends this entry

  std::stop_source stop;
  auto entry = std::async(std::launch::async, [&] { return object.Call(Method::ReadwebPin, stop.get_token()); });
  EXPECT_EQ(Received(pty, 1), Bytes{0x82}) << "the entry's opening byte";
  std::this_thread::sleep_for(100ms);  // into the wait for the first key, most likely
  const Clock::time_point stoppedAt = Clock::now();
  stop.request_stop();
  ASSERT_EQ(entry.wait_for(20s), std::future_status::ready) << "the stop did not end the entry";
  EXPECT_LE(Clock::now() - stoppedAt, kStopBound);
  EXPECT_EQ(Received(pty, 1), Bytes{0x83}) << "the entry's closing byte";
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusFailed);
  EXPECT_EQ(object.LastReason(), static_cast<core::ReasonValue>(Reason::kCancelled));

  object.Put(Number::iTimeOut, 5);
  auto reset = std::async(std::launch::async, [&] { return object.Call(Method::ResetPinPad); });
  EXPECT_EQ(Received(pty, 4), (Bytes{0x1b, 'R', '\r', '\n'}));
  const uint8_t ack = 0xAA;
  ASSERT_EQ(::write(pty.MasterFd(), &ack, 1), 1);
  ASSERT_EQ(reset.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusOk);
  EXPECT_EQ(object.LastReason(), 0);
}

}  // namespace
}  // namespace torvadex::testing
