#pragma once

// The simulated PIN pad on a fresh pseudo-terminal, reached as COM5 through the system serial
// driver (native tests only). The flows get the public test keys, which the pad holds as
// delivered.

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "crypto/random_source.h"
#include "keys/key_ring.h"
#include "keys/public_test_keys.h"
#include "pinpad/pin_pad_port.h"
#include "serial/serial_device.h"
#include "sim/pty_pair.h"
#include "sim/scenario_parser.h"
#include "sim/scenario_runner.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_serial_device.h"

namespace torvadex::testing {

class PadOverPty : public ::testing::Test {
 protected:
  static constexpr int kComPort = 5;
  static constexpr const char* kPortName = "COM5";

  // lingerMs: how long the pad stays once the line is quiet; more than any wait of the test.
  void Start(const std::string& scenario, int lingerMs = 200) {
    sim::RunnerOptions options;
    options.lingerMs = lingerMs;
    options.maxRunMs = 60'000;
    runner_ = std::make_unique<sim::ScenarioRunner>(pair_, sim::ParseScenario(scenario), options);
    runner_->Start();
  }
  // Lets the pad take every byte sent to it before the next operation opens the port: on a
  // pseudo-terminal the purge at open also discards what the other side has not read yet (a
  // closing command of plain entry, which nothing answers), and a byte just written may not show
  // in FIONREAD at once. A real line has sent its bytes when the write returns.
  void Settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int waiting = 0;
    while (::ioctl(pair_.MasterFd(), FIONREAD, &waiting) == 0 && waiting > 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(waiting, 0);
  }
  // Ends the run and returns its transcript.
  sim::Transcript Transcript() {
    auto result = runner_->Wait();
    EXPECT_TRUE(result.succeeded) << result.reason;
    return std::move(result.transcript);
  }
  // The keys of one call.
  static KeyRing Keys() { return KeyRing(PublicTestKeyStore()); }
  // Ends the run and returns every byte the pad received.
  Bytes Received() { return Transcript().Bytes(sim::LineEventKind::kReceived); }

  sim::PtyPair pair_;
  ScopedEnvironment port_path_{"TORVADEX_COM" + std::to_string(kComPort), pair_.SlavePath()};
  std::unique_ptr<SerialDevice> device_ = MakeSystemSerialDevice();
  PinPadPort port_{*device_};
  std::unique_ptr<sim::ScenarioRunner> runner_;
};

}  // namespace torvadex::testing
