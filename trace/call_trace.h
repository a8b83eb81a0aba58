#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "serial/serial_device.h"
#include "trace/trace_setting.h"

namespace torvadex {

// The step a failed call stopped at, as the trace names it.
enum class FailedStep {
  kNotPermitted,      // the site lock refused the call: no port was opened
  kNoPort,            // the port could not be opened, or its name names none
  kNoAcknowledgement, // the device sent nothing after the last command
  kRefused,           // the pad's 55, or the reader's status ESC 'q'
  kAborted,           // the pad's abort byte: the cardholder cancelled
  kReadError,         // the reader's ESC 'E': the card could not be read
  kTimeOut,           // the answer began but stopped short, or a write could not finish
  kMalformedReply,    // the device answered, but not as the protocol asks
};
std::string_view FailedStepName(FailedStep step);

// The refused calls of one object, for the trace: the first is written in full and the rest only
// counted. The count ("and 29999 more refused") goes out before the object's next record and when
// the object goes, so a page that is refused without end neither fills the trace nor pushes the
// record of a real call out of it.
class RefusedCalls {
 public:
  RefusedCalls() = default;
  ~RefusedCalls();  // writes the count still unwritten
  RefusedCalls(const RefusedCalls&) = delete;
  RefusedCalls& operator=(const RefusedCalls&) = delete;

  // Notes a refusal: true for the object's first, which the trace writes in full; a later one is
  // counted.
  bool Note();
  // The line of the count since it was last taken, or nothing; the count starts again.
  std::string TakeCountLine();

 private:
  std::atomic<bool> firstNoted_{false};
  std::atomic<uint64_t> counted_{0};
};

// One method call for the support trace: a line with the UTC time, the method, the port, the
// baud rate it was opened at, ok or failed, the duration and, for a failure, the step that
// failed; below it the exchange in the words of the device's protocol, with key material, PINs,
// PIN blocks, account numbers and track data given by their length only. While the trace is off
// (an empty file) it records nothing and changes nothing.
class CallTrace {
 public:
  // method: the binding's function name, bare or as the compiler spells it
  // ("virtual long int torvadex::PadControl::ReadwebPin()"); its name picks the protocol.
  CallTrace(std::string_view method, std::string_view port, const std::filesystem::path& file = TraceFileSetting());
  ~CallTrace();
  CallTrace(const CallTrace&) = delete;
  CallTrace& operator=(const CallTrace&) = delete;

  // The device the call talks through: this one, watched while the trace is on. It must be gone
  // before Finish.
  std::unique_ptr<SerialDevice> Watch(std::unique_ptr<SerialDevice> device);
  // Appends the call, with the device operation's result (-1 failed), or as refused by the site
  // lock when it was not permitted; with the object's refused calls, a refusal after its first is
  // only counted, and the count goes out before this record.
  void Finish(int result, bool permitted = true, RefusedCalls* refusals = nullptr);

  struct Record;

 private:
  std::unique_ptr<Record> record_;  // null while off
};

}  // namespace torvadex
