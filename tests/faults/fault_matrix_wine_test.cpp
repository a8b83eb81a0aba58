// The fault matrix under Wine: the control through its automation interface, the simulator on a
// COM port of the build tree's prefix: COM10 for the card reader/writer's methods, COM13 for PIN
// entry and COM11 for the PIN pad's other methods, so that the three shares run side by side. Wine does not refuse a second opener of a serial port, so the port held elsewhere
// is run here as the failure it leads to: a port whose open fails, with no device behind it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

#include "sim/hex_bytes.h"
#include "core/pad_object.h"
#include "tests/control/control_test_support.h"
#include "tests/faults/byte_pattern.h"
#include "tests/faults/fault_matrix.h"
#include "tests/support/simulated_device.h"

namespace torvadex::faults {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ReadNumber;
using testing::ReadText;
using testing::SimulatedDevice;
using testing::Widen;
using testing::WriteText;

constexpr int kReaderPort = 10;
constexpr int kPadPort = 11;
constexpr int kPinEntryPort = 13;
constexpr int kDeviceSeconds = 60;

// What a failed call must leave as it was, and what a successful one delivers.
constexpr wchar_t kKeptTrack2[] = L"kept track 2";
constexpr wchar_t kKeptTrack3[] = L"kept track 3";
constexpr wchar_t kKeptPin[] = L"kept PIN";
constexpr short kKeptPinLength = 7;
constexpr wchar_t kKeptBlock[] = L"kept block";

struct Results {
  std::wstring track2 = kKeptTrack2;
  std::wstring track3 = kKeptTrack3;
  std::wstring pin = kKeptPin;
  short pinLength = kKeptPinLength;
  std::wstring block = kKeptBlock;
};

// The result properties after a call of this method that ended with this status and text.
Results Expected(Method method, int status, const std::string& text) {
  Results results;
  if (status != torvadex::core::kStatusOk) return results;
  if (method == Method::kReadWebMsr) {
    results.track2 = Widen(text);
    results.track3 = L"";  // a single-track read
  } else if (method == Method::kReadwebPin) {
    results.pin = Widen(text);
    results.pinLength = static_cast<short>(text.size());
  } else if (method == Method::kAnsi98webGetDesKey) {
    results.block = Widen(text);
  }
  return results;
}

class FaultMatrixOnWine : public ::testing::TestWithParam<CellCase> {
 protected:
  void SetUp() override { PutKeptResults(); }

  // Result properties that a failed call must leave as they are.
  void PutKeptResults() {
    WriteText(control_.get(), &Ivadex::put_cTrack2Data, kKeptTrack2);
    WriteText(control_.get(), &Ivadex::put_cTrack3Data, kKeptTrack3);
    WriteText(control_.get(), &Ivadex::put_cPwdData, kKeptPin);
    ASSERT_EQ(control_->put_iPwdDataLen(kKeptPinLength), S_OK);
    WriteText(control_.get(), &Ivadex::put_cEncryPtedPin, kKeptBlock);
  }

  // Puts the call's properties, the texts it consumes included, and runs its method.
  void Run(const Call& call, int comPort) {
    Ivadex* c = control_.get();
    ASSERT_EQ(c->put_iComPort(static_cast<short>(comPort)), S_OK);
    const std::pair<HRESULT (STDMETHODCALLTYPE Ivadex::*)(short), int> numbers[] = {
        {&Ivadex::put_iTimeOut, call.timeOut},         {&Ivadex::put_iBaudRate, call.baudRate},
        {&Ivadex::put_iBpPort, call.bpPort},           {&Ivadex::put_iTracknum, call.tracknum},
        {&Ivadex::put_iIbmCharacter, call.ibmCharacter}, {&Ivadex::put_iDesType, call.desType},
        {&Ivadex::put_iMkeyId, call.mkeyId},           {&Ivadex::put_iWkeyId, call.wkeyId},
        {&Ivadex::put_iDesPinLength, call.desPinLength}, {&Ivadex::put_iPadTimes, call.padTimes},
        {&Ivadex::put_iEncryptType, call.encryptType}, {&Ivadex::put_iBp_K_1200, call.bpK1200}};
    for (const auto& [put, value] : numbers) ASSERT_EQ((c->*put)(static_cast<short>(value)), S_OK);
    for (const auto& [put, text] : Consumed(call)) WriteText(c, put, Widen(text));
    HRESULT (STDMETHODCALLTYPE Ivadex::*method)() = nullptr;
    switch (call.method) {
      case Method::kSelBpPort: method = &Ivadex::SelBpPort; break;
      case Method::kSendComData: method = &Ivadex::SendComData; break;
      case Method::kReadWebMsr: method = &Ivadex::ReadWebMsr; break;
      case Method::kWriteWebMsr: method = &Ivadex::WriteWebMsr; break;
      case Method::kResetPinPad: method = &Ivadex::ResetPinPad; break;
      case Method::kDownMKey: method = &Ivadex::DownMKey; break;
      case Method::kAnsi98webGetDesKey: method = &Ivadex::Ansi98webGetDesKey; break;
      case Method::kReadwebPin: method = &Ivadex::ReadwebPin; break;
    }
    ASSERT_EQ((c->*method)(), S_OK);
  }

  // The text properties the method consumes, with the values the call gives them.
  static std::vector<std::pair<testing::TextSetter, std::string>> Consumed(const Call& call) {
    switch (call.method) {
      case Method::kSendComData: return {{&Ivadex::put_cComData, call.comData}};
      case Method::kWriteWebMsr: return {{&Ivadex::put_cInput2Data, call.input2}, {&Ivadex::put_cInput3Data, call.input3}};
      case Method::kDownMKey: return {{&Ivadex::put_cMkey, call.mkey}};
      case Method::kAnsi98webGetDesKey: return {{&Ivadex::put_cWorkKey, call.workKey}, {&Ivadex::put_cAccount, call.account}};
      default: return {};
    }
  }

  void ExpectResults(const Results& expected) {
    Ivadex* c = control_.get();
    EXPECT_EQ(ReadText(c, &Ivadex::get_cTrack2Data), expected.track2);
    EXPECT_EQ(ReadText(c, &Ivadex::get_cTrack3Data), expected.track3);
    EXPECT_EQ(ReadText(c, &Ivadex::get_cPwdData), expected.pin);
    EXPECT_EQ(ReadNumber(c, &Ivadex::get_iPwdDataLen), expected.pinLength);
    EXPECT_EQ(ReadText(c, &Ivadex::get_cEncryPtedPin), expected.block);
    // Consumed texts are emptied whatever the outcome.
    for (const testing::TextGetter get : {&Ivadex::get_cComData, &Ivadex::get_cInput2Data, &Ivadex::get_cInput3Data,
                                          &Ivadex::get_cMkey, &Ivadex::get_cWorkKey, &Ivadex::get_cAccount}) {
      EXPECT_EQ(ReadText(c, get), L"");
    }
  }

  short Status() { return ReadNumber(control_.get(), &Ivadex::get_iStatus); }
  short ReasonRead() { return ReadNumber(control_.get(), &Ivadex::get_iReason); }

  ComPtr<Ivadex> control_ = testing::NewControl();
};

TEST_P(FaultMatrixOnWine, Cell) {
  const Row& row = *GetParam().row;
  const Cell& cell = *GetParam().cell;
  const Method method = row.call.method;
  const int port = OnCardReader(method) ? kReaderPort : method == Method::kReadwebPin ? kPinEntryPort : kPadPort;
  {
    std::optional<SimulatedDevice> device;
    if (cell.fault != Fault::kHeldByAnother) {
      device.emplace(port, cell.scenario, SimulatedDevice::Options{.lingerMs = cell.lingerMs, .maxSeconds = kDeviceSeconds});
    }
    const Clock::time_point start = Clock::now();
    Run(row.call, port);
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();

    EXPECT_EQ(Status(), cell.status);
    EXPECT_EQ(ReasonRead(), static_cast<short>(ReasonOnWine(cell)));
    ExpectResults(Expected(row.call.method, cell.status, cell.result));
    RecordProperty("call_ms", static_cast<int>(elapsedMs));  // for the record, never judged as a speed
    const int boundMs = cell.bound.Ms(row.call.timeOut);
    EXPECT_LE(elapsedMs, boundMs + kLateMs);
    if (cell.bound.waits) {
      EXPECT_GE(elapsedMs, boundMs - kEarlyMs);
    }
    if (device) {
      const auto received = device->Transcript();
      EXPECT_TRUE(device->Succeeded()) << device->Reason();
      EXPECT_TRUE(MatchesPattern(received, cell.received))
          << "received " << sim::FormatHexBytes(received) << "\nexpected " << cell.received;
    }
  }
  PutKeptResults();
  SimulatedDevice healthy(port, row.healthy, SimulatedDevice::Options{.lingerMs = 300, .maxSeconds = kDeviceSeconds});
  Run(row.call, port);
  EXPECT_EQ(Status(), torvadex::core::kStatusOk) << "the next call against a healthy device";
  EXPECT_EQ(ReasonRead(), 0) << "a success after the failure";
  ExpectResults(Expected(row.call.method, torvadex::core::kStatusOk, row.result));
}

INSTANTIATE_TEST_SUITE_P(Matrix, FaultMatrixOnWine, ::testing::ValuesIn(AllCells()),
                         [](const ::testing::TestParamInfo<CellCase>& info) { return CaseName(info.param); });

}  // namespace
}  // namespace torvadex::faults
