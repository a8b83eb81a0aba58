#pragma once

// The fault matrix: every method against a device that fails it in each of six ways, as one
// table that two runners read, the device classes on a pseudo-terminal natively and the control
// through COM under Wine. Each cell ends with the status it names within its bound, and the next
// call of the same object then succeeds against a healthy device. docs/fault-matrix.md shows the
// table and says why each cell expects what it does.

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "serial/device_result.h"

namespace torvadex::faults {

enum class Method {
  kSelBpPort,
  kSendComData,
  kReadWebMsr,
  kWriteWebMsr,
  kResetPinPad,
  kDownMKey,
  kAnsi98webGetDesKey,
  kReadwebPin,
};

// The card reader/writer's methods and the PIN pad's reach their devices on different ports.
bool OnCardReader(Method method);

enum class Fault {
  kSilentHalfWay,         // the device stops answering in the middle of the exchange
  kWrongAcknowledgement,  // it refuses, or answers with another byte than the one awaited
  kAbortInFrame,          // it sends the PIN pad's abort byte 'O' inside its answer
  kGarbage,               // it answers with bytes the protocol has no use for
  kHangUpHalfWay,         // the pseudo-terminal is closed in the middle of the exchange
  kHeldByAnother,         // another opener holds the port
};
inline constexpr std::array kFaults = {Fault::kSilentHalfWay, Fault::kWrongAcknowledgement, Fault::kAbortInFrame,
                                       Fault::kGarbage,       Fault::kHangUpHalfWay,        Fault::kHeldByAnother};
std::string_view FaultName(Fault fault);

// The properties one call runs with (the control's defaults where a row does not say).
struct Call {
  Method method = Method::kResetPinPad;
  int timeOut = 2;
  int baudRate = 9600;
  int bpPort = 1;
  int tracknum = 0;
  int ibmCharacter = 0;
  int desType = 1;
  int mkeyId = 0;
  int wkeyId = 0;
  int desPinLength = 6;
  int padTimes = 1;
  int encryptType = 0;
  int bpK1200 = 0;
  // Texts the method consumes.
  std::string comData{};
  std::string input2{};
  std::string input3{};
  std::string mkey{};
  std::string workKey{};
  std::string account{};
};

// The longest the call may take: fixedMs + timeOutTimes x iTimeOut seconds. When `waits`, that
// time is also what ends it (the call must not give up before), else the call is free to end
// sooner, as it should when nothing is left to wait for.
struct Bound {
  int fixedMs = 0;
  int timeOutTimes = 0;
  bool waits = false;
  int Ms(int timeOut) const { return fixedMs + timeOutTimes * timeOut * 1000; }
};

// iStatus after a method.
inline constexpr int kSucceeded = 0;
inline constexpr int kFailed = 22;

struct Cell {
  Fault fault;
  std::string scenario{};  // the faulty device, in the simulator's step language
  int status;            // kFailed, or kSucceeded where the fault can't touch the method
  Reason reason;         // iReason with it, as the device classes name it natively (see ReasonOnWine)
  Bound bound;
  std::string received{};  // every byte the device receives, as a byte pattern (byte_pattern.h)
  std::string result{};    // the result text a successful call delivers; empty when none or failed
  int lingerMs = 300;    // the device's quiet time before its run ends: longer than any wait after its last byte
  // What silence gives in the wait a hang-up falls into: no answer, or nothing entered where the
  // wait is the customer's.
  Reason silence = Reason::kNoAnswer;
};

// Under Wine a read on a pseudo-terminal that hung up only times out, so the hang-up reads as
// silence there; a Windows driver on a real port reports it as the line failure it is.
inline Reason ReasonOnWine(const Cell& cell) {
  return cell.fault == Fault::kHangUpHalfWay && cell.reason == Reason::kLineFailure ? cell.silence : cell.reason;
}

struct Row {
  std::string name;  // a C identifier, for test names
  Call call;
  std::string healthy;  // a device that serves the call
  std::string result{};   // the result text the call delivers then: track 2, PIN block or PIN; empty when none
  std::vector<Cell> cells;  // one per fault, in the order of kFaults
};

// The tolerance of every bound: what a loaded machine may add to a wait, and how much sooner a
// wait may seem to end, timer granularity and the call's own set-up included.
inline constexpr int kLateMs = 1500;
inline constexpr int kEarlyMs = 300;

const std::vector<Row>& FaultMatrix();

// One cell of the matrix with its row, for a parameterised test, and its test name:
// Reader_<row>_<fault> or Pinpad_<row>_<fault>, so that a runner can take either device's share.
struct CellCase {
  const Row* row;
  const Cell* cell;
};
std::vector<CellCase> AllCells();
std::string CaseName(const CellCase& c);
inline void PrintTo(const CellCase& c, std::ostream* out) { *out << CaseName(c); }

}  // namespace torvadex::faults
