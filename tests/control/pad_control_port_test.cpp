#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/control/control_test_support.h"
#include "sim/hex_bytes.h"
#include "tests/support/decoy_file.h"
#include "tests/support/simulated_device.h"

// The bound methods on the system's serial driver under Wine: a simulated device behind COM4 of
// the build tree's prefix records every byte, and ports that can't be opened fail at once.
// Every test here may touch COM4, so they run under that port's lock and one at a time.
namespace torvadex::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSimulatedPort = 4;
// Far above an open that fails at once, far below the serial read time-outs a hang would show.
constexpr std::chrono::seconds kFailsWithin(3);

class PortTest : public ::testing::Test {
 protected:
  short Status() { return ReadNumber(control_.get(), &Ivadex::get_iStatus); }

  ComPtr<Ivadex> control_ = NewControl();
};

// The switch command reaches the device byte for byte, and nothing else does, whatever iBaudRate
// holds. (The rate itself can't be seen through a pseudo-terminal; the scripted-port tests
// check it.)
TEST_F(PortTest, SelBpPortSendsExactlyTheSwitchCommand) {
  const struct {
    short bpPort;
    std::vector<uint8_t> command;
  } cases[] = {{1, {0x1B, 0x25, 0x41}}, {2, {0x1B, 0x25, 0x42}}, {3, {0x1B, 0x25, 0x43}},
               {4, {0x1B, 0x25, 0x4B}}, {0, {0x1B, 0x25, 0x41}}, {5, {0x1B, 0x25, 0x41}},
               {-1, {0x1B, 0x25, 0x41}}};
  ASSERT_EQ(control_->put_iComPort(kSimulatedPort), S_OK);
  ASSERT_EQ(control_->put_iBaudRate(1200), S_OK);
  for (const auto& c : cases) {
    SimulatedDevice device(kSimulatedPort, "expect " + sim::FormatHexBytes(c.command));
    ASSERT_EQ(control_->put_iBpPort(c.bpPort), S_OK);
    ASSERT_EQ(control_->SelBpPort(), S_OK);
    EXPECT_EQ(Status(), core::kStatusOk) << "iBpPort " << c.bpPort;
    EXPECT_EQ(device.Transcript(), c.command) << "iBpPort " << c.bpPort;
    EXPECT_TRUE(device.Succeeded()) << "iBpPort " << c.bpPort << ": " << device.Reason();
  }
}

TEST_F(PortTest, SendComDataSendsTheTextAndConsumesIt) {
  if (GetACP() != 1252) GTEST_SKIP() << "expectations are for ANSI code page 1252, not " << GetACP();
  const std::vector<uint8_t> text = {'A', 'T', '+', '1', 0x0D, 0x11, 0x13, 0xE9};
  SimulatedDevice device(kSimulatedPort, "expect " + sim::FormatHexBytes(text));
  ASSERT_EQ(control_->put_iComPort(kSimulatedPort), S_OK);
  ASSERT_EQ(control_->put_iBaudRate(1200), S_OK);
  WriteText(control_.get(), &Ivadex::put_cComData, L"AT+1\r\u0011\u0013\u00e9");
  ASSERT_EQ(control_->SendComData(), S_OK);
  EXPECT_EQ(Status(), core::kStatusOk);
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cComData), L"");
  EXPECT_EQ(device.Transcript(), text);
  EXPECT_TRUE(device.Succeeded()) << device.Reason();
}

// An empty text fails after the port was opened and purged, and nothing reaches the device.
TEST_F(PortTest, SendComDataWithoutTextSendsNothing) {
  SimulatedDevice device(kSimulatedPort, "delay 0");
  ASSERT_EQ(control_->put_iComPort(kSimulatedPort), S_OK);
  ASSERT_EQ(control_->SendComData(), S_OK);
  EXPECT_EQ(Status(), core::kStatusFailed);
  EXPECT_TRUE(device.Transcript().empty());
}

// A megabyte goes out in one write; the device either receives all of it or the method fails.
// Either way the text is consumed.
TEST_F(PortTest, SendComDataSendsAMegabyteWholeOrFails) {
  std::wstring text(1 << 20, L' ');
  std::vector<uint8_t> bytes(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[i] = static_cast<uint8_t>('!' + i % 90);
    text[i] = static_cast<wchar_t>(bytes[i]);
  }
  SimulatedDevice device(kSimulatedPort, "delay 0");
  ASSERT_EQ(control_->put_iComPort(kSimulatedPort), S_OK);
  WriteText(control_.get(), &Ivadex::put_cComData, text);
  ASSERT_EQ(control_->SendComData(), S_OK);
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cComData), L"");
  const std::vector<uint8_t> received = device.Transcript();
  if (Status() == core::kStatusOk) {
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes) << "the megabyte arrived changed";
  } else {
    EXPECT_EQ(Status(), core::kStatusFailed);
    EXPECT_LT(received.size(), bytes.size());
  }
}

// Ports that no name maps to fail at once, also where a file of the current folder carries the
// port's name: the file is no device and stays as it was.
TEST_F(PortTest, PortThatCannotBeOpenedFailsAtOnce) {
  using Method = HRESULT (STDMETHODCALLTYPE Ivadex::*)();
  const Method methods[] = {&Ivadex::SelBpPort, &Ivadex::SendComData};
  const ScratchFolder folder;
  const DecoyFile decoys[] = {{"COM12", "a file named COM12"}, {"COM0", "a file named COM0"},
                              {"COM-1", "a file named COM-1"}};
  for (const short comPort : {short{12}, short{0}, short{-1}, short{-32768}}) {
    for (const Method method : methods) {
      ASSERT_EQ(control_->put_iComPort(comPort), S_OK);
      ASSERT_EQ(control_->put_iStatus(core::kStatusOk), S_OK);
      WriteText(control_.get(), &Ivadex::put_cComData, L"lost");
      const Clock::time_point start = Clock::now();
      ASSERT_EQ((control_.get()->*method)(), S_OK);
      EXPECT_LT(Clock::now() - start, kFailsWithin) << "COM" << comPort;
      EXPECT_EQ(Status(), core::kStatusFailed) << "COM" << comPort;
      EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cComData), method == methods[1] ? L"" : L"lost");
    }
  }
  for (const DecoyFile& decoy : decoys) EXPECT_TRUE(decoy.Unchanged());
}

}  // namespace
}  // namespace torvadex::testing
