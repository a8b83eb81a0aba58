// The fault matrix natively: the device classes through the system's serial driver, on a fresh
// pseudo-terminal for every run with the simulator on its other side. A port held by another
// opener can be shown only here: Wine does not refuse a second opener of a serial port.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cardreader/card_reader_port.h"
#include "keys/public_test_keys.h"
#include "pinpad/pin_pad_port.h"
#include "serial/serial_device.h"
#include "sim/hex_bytes.h"
#include "tests/faults/byte_pattern.h"
#include "tests/faults/fault_matrix.h"
#include "tests/faults/simulated_port.h"

namespace torvadex::faults {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPort = kNativePort;

struct Outcome {
  int status;
  Reason reason;
  std::string result;  // track 2, the PIN block or the PIN
};

// The device objects one method call of the control would use, kept across calls as the
// control object is.
class DeviceObjects {
 public:
  Outcome Run(const Call& call) {
    std::array<char, kTrackAreaSize> track2{};
    std::array<char, kTrackAreaSize> track3{};
    std::array<char, PinPadPort::kPinBlockTextBytes> block{};
    std::array<char, PinPadPort::kPinTextBytes> pin{};
    DeviceResult result = DeviceResult::Failure(Reason::kInternal);
    std::string text;
    KeyRing keys(PublicTestKeyStore());  // the simulated pad holds them as delivered
    switch (call.method) {
      case Method::kSelBpPort:
        result = reader_.SelectBpPort(call.bpPort, kPort);
        break;
      case Method::kSendComData:
        result = reader_.SendRaw(call.comData.c_str(), kPort, call.baudRate);
        break;
      case Method::kReadWebMsr:
        result = reader_.ReadTracks(call.tracknum, call.ibmCharacter, track2, track3, kPort, call.timeOut);
        text = track2.data();
        break;
      case Method::kWriteWebMsr:
        result = reader_.WriteTracks(call.ibmCharacter, call.input2.c_str(), call.input3.c_str(), kPort, call.timeOut);
        break;
      case Method::kResetPinPad:
        result = pad_.ResetPinPad(kPort, call.baudRate, call.timeOut);
        break;
      case Method::kDownMKey:
        result = pad_.DownloadMasterKey(keys, call.desType, call.mkeyId, call.mkey.c_str(), kPort, call.baudRate, call.timeOut);
        break;
      case Method::kAnsi98webGetDesKey:
        result = pad_.GetEncryptedPinBlock(call.desType, call.padTimes, call.desPinLength, call.mkeyId, call.wkeyId,
                                           call.workKey.c_str(), call.account.c_str(), block, kPort, call.baudRate,
                                           call.timeOut);
        text = block.data();
        break;
      case Method::kReadwebPin:
        result = pad_.ReadPin(keys, call.encryptType, call.bpK1200, call.padTimes, call.desPinLength, pin, kPort,
                              call.baudRate, call.timeOut);
        text = pin.data();
        break;
    }
    return {result == -1 ? kFailed : kSucceeded, result.Why(), text};
  }

 private:
  std::unique_ptr<SerialDevice> device_ = MakeSystemSerialDevice();
  CardReaderPort reader_{*device_};
  PinPadPort pad_{*device_};
};

class FaultMatrixNative : public ::testing::TestWithParam<CellCase> {};

TEST_P(FaultMatrixNative, Cell) {
  const Row& row = *GetParam().row;
  const Cell& cell = *GetParam().cell;
  DeviceObjects objects;
  {
    const bool held = cell.fault == Fault::kHeldByAnother;
    // A port held elsewhere has a device behind it that would serve the call.
    SimulatedPort device(held ? row.healthy : cell.scenario, cell.lingerMs);
    const std::unique_ptr<SerialDevice> holder = MakeSystemSerialDevice();
    if (held) {
      ASSERT_TRUE(holder->Open(kPort, 9600));
    }

    const Clock::time_point start = Clock::now();
    const Outcome outcome = objects.Run(row.call);
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();

    EXPECT_EQ(outcome.status, cell.status);
    EXPECT_EQ(outcome.reason, cell.reason) << ReasonName(outcome.reason);
    EXPECT_EQ(outcome.result, cell.result) << "a failed call delivers nothing";
    RecordProperty("call_ms", static_cast<int>(elapsedMs));  // for the record, never judged as a speed
    const int boundMs = cell.bound.Ms(row.call.timeOut);
    EXPECT_LE(elapsedMs, boundMs + kLateMs);
    if (cell.bound.waits) {
      EXPECT_GE(elapsedMs, boundMs - kEarlyMs);
    }

    const sim::RunResult run = held ? device.Stop() : device.Finish();
    const auto received = run.transcript.Bytes(sim::LineEventKind::kReceived);
    if (!held) {
      EXPECT_TRUE(run.succeeded) << run.reason;
    }
    EXPECT_TRUE(MatchesPattern(received, cell.received))
        << "received " << sim::FormatHexBytes(received) << "\nexpected " << cell.received;
  }
  SimulatedPort healthy(row.healthy, 300);
  const Outcome next = objects.Run(row.call);
  EXPECT_EQ(next.status, kSucceeded) << "the next call against a healthy device";
  EXPECT_EQ(next.reason, Reason::kNone);
  EXPECT_EQ(next.result, row.result);
}

INSTANTIATE_TEST_SUITE_P(Matrix, FaultMatrixNative, ::testing::ValuesIn(AllCells()),
                         [](const ::testing::TestParamInfo<CellCase>& info) { return CaseName(info.param); });

}  // namespace
}  // namespace torvadex::faults
