#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "serial/device_result.h"
#include "serial/serial_device.h"
#include "trace/trace_setting.h"

namespace torvadex {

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
// baud rate it was opened at, ok or failed, the duration and, for a failure, its reason as the
// device operation named it (for a call not permitted, the rule that refused it and the program
// with its bitness); below it the exchange in the words of the device's protocol, with key material, PINs,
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
  // Appends the call with the device operation's result; with the object's refused calls, the
  // count of those not yet written goes out before this record. A failure's detail, when there is
  // one (which key was missing), follows its reason in brackets.
  void Finish(const DeviceResult& result, RefusedCalls* refusals = nullptr, std::string_view detail = {});
  // Appends the call as not permitted: nothing was opened. rule names the rule that refused. With
  // the object's refused calls, a refusal after its first is only counted.
  void Refused(std::string_view rule, RefusedCalls* refusals = nullptr);

  struct Record;

 private:
  std::unique_ptr<Record> record_;  // null while off
};

}  // namespace torvadex
