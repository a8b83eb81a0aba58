/*
 * Records one method call and appends it to the trace file as a single piece of text. The
 * constructor picks a decoder by the method's name, Watch wraps the serial device so that the
 * bytes passing through feed that decoder, and Finish or Refused turns the result into lines and
 * drops the record. A null record means that nothing is traced, and each step checks for it first.
 * The wrapper refers to the record without owning it, so no call may go through it once the record
 * is dropped. RefusedCalls outlives the single call and carries its count from one record to the
 * next.
 */
#include "trace/call_trace.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <cstdio>
#include <optional>
#include <vector>

#include "decoders/card_reader_decoder.h"
#include "decoders/pin_pad_decoder.h"
#include "trace/process_identity.h"
#include "trace/trace_file.h"

namespace torvadex {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxItems = 200;  // a device that babbles fills no trace

// Compared with the bare name, letter by letter. A method not listed here gets the card reader's
// decoder, so a new pad method has to be added.
constexpr std::string_view kPadMethods[] = {"ReadwebPin", "DownMKey", "Ansi98webGetDesKey", "ResetPinPad"};

// "virtual long int torvadex::PadControl::ReadwebPin()" -> "ReadwebPin".
std::string_view BareName(std::string_view method) {
  // The parameters go first, because they may hold "::" or blanks of their own: in "void
  // f(std::string)" the search for the last scope would otherwise leave "string)". The result is a
  // view into the argument and lives no longer than that.
  method = method.substr(0, method.find('('));
  const size_t scope = method.rfind("::");
  if (scope != std::string_view::npos) method.remove_prefix(scope + 2);
  const size_t blank = method.rfind(' ');
  if (blank != std::string_view::npos) method.remove_prefix(blank + 1);
  return method;
}

std::string UtcNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto day = floor<days>(now);
  const year_month_day date(day);
  // Rounded down, so 59.9996 seconds prints as 59.999 and never as 60.
  const hh_mm_ss time(floor<milliseconds>(now - day));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

}  // namespace

struct CallTrace::Record {
  std::filesystem::path file;
  std::string method;
  std::string port;
  bool pad = false;
  // The wall clock gives the stamp, the steady clock the durations, so setting the system time
  // during a call can't distort them. Both are read when the record is made.
  std::string startedAt = UtcNow();
  Clock::time_point start = Clock::now();
  std::unique_ptr<decoders::LineDecoder> decoder;
  // Empty until Open is called, then its result. Append prints the baud rate if there is a value,
  // even false, and a dash if there is none.
  std::optional<bool> opened;
  int32_t baudRate = 0;

  int64_t NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }

  // The call's line and the exchange below it; outcome follows "failed ... ms: " or is empty.
  void Append(std::string_view outcome, RefusedCalls* refusals) const;
};

namespace {

// Passes every call on and tells the record what passed.
class WatchedSerialDevice : public SerialDevice {
 public:
  WatchedSerialDevice(std::unique_ptr<SerialDevice> device, CallTrace::Record& record)
      : device_(std::move(device)), record_(record) {}

  bool Open(const char* portName, int32_t baudRate) override {
    record_.baudRate = baudRate;
    record_.opened = device_->Open(portName, baudRate);
    return *record_.opened;
  }
  size_t Write(const uint8_t* data, size_t length, uint32_t timeoutMs) override {
    // Taken before the write, which may block, so the item shows when sending began. Read takes
    // its time afterwards, when the bytes have arrived.
    const int64_t atMs = record_.NowMs();
    const size_t written = device_->Write(data, length, timeoutMs);
    // Only the bytes the device accepted are decoded, so a write cut short by its time-out is not
    // shown as complete.
    for (size_t i = 0; i < written; ++i) record_.decoder->OnControlByte(data[i], atMs);
    return written;
  }
  size_t Read(uint8_t* buffer, size_t count, ReadTimeouts timeouts, const std::stop_token& stop) override {
    const size_t read = device_->Read(buffer, count, timeouts, stop);
    const int64_t atMs = record_.NowMs();
    for (size_t i = 0; i < read; ++i) record_.decoder->OnDeviceByte(buffer[i], atMs);
    return read;
  }
  bool Broken() const override { return device_->Broken(); }
  void Close() override { device_->Close(); }

 private:
  std::unique_ptr<SerialDevice> device_;
  CallTrace::Record& record_;
};

}  // namespace

// A trace that can't be kept (out of memory) is dropped: the call it records goes on as ever.
CallTrace::CallTrace(std::string_view method, std::string_view port, const std::filesystem::path& file) {
  if (file.empty()) return;
  try {
    record_ = std::make_unique<Record>();
    record_->file = file;
    record_->method = BareName(method);
    record_->port = port;
    record_->pad = std::ranges::find(kPadMethods, std::string_view(record_->method)) != std::end(kPadMethods);
    if (record_->pad) {
      record_->decoder = std::make_unique<decoders::PinPadDecoder>();
    } else {
      record_->decoder = std::make_unique<decoders::CardReaderDecoder>();
    }
  } catch (const std::exception&) {
    record_.reset();
  }
}

CallTrace::~CallTrace() = default;

std::unique_ptr<SerialDevice> CallTrace::Watch(std::unique_ptr<SerialDevice> device) {
  if (!record_) return device;
  try {
    return std::make_unique<WatchedSerialDevice>(std::move(device), *record_);  // moved only once made
  } catch (const std::bad_alloc&) {
    // Dropping the record switches the trace off for this call, and the caller gets its device
    // back unwrapped.
    record_.reset();
    return device;
  }
}

RefusedCalls::~RefusedCalls() {
  if (counted_.load() == 0) return;
  try {
    // The setting is read afresh because no call's record is at hand here. If the trace has been
    // switched off since, the count is dropped.
    const std::filesystem::path file = TraceFileSetting();
    if (!file.empty()) AppendToTraceFile(file, TakeCountLine());
  } catch (const std::exception&) {
    // a count that can't be written is dropped, as any trace
  }
}

bool RefusedCalls::Note() {
  // The exchange lets exactly one caller see false, even if several threads are refused at once.
  // The flag is never cleared.
  if (!firstNoted_.exchange(true)) return true;
  ++counted_;
  return false;
}

std::string RefusedCalls::TakeCountLine() {
  // Reads and clears in one step, so a refusal noted by another thread meanwhile goes into the
  // next count instead of being lost.
  const uint64_t count = counted_.exchange(0);
  if (count == 0) return {};
  return UtcNow() + " and " + std::to_string(count) + " more refused\n";
}

void CallTrace::Record::Append(std::string_view outcome, RefusedCalls* refusals) const {
  std::string text = (refusals != nullptr ? refusals->TakeCountLine() : std::string()) + startedAt + " " + method + " " +
                     port + " " + (opened ? std::to_string(baudRate) : std::string("-")) + " " +
                     (outcome.empty() ? "ok" : "failed") + " " + std::to_string(NowMs()) + " ms";
  if (!outcome.empty()) text += ": " + std::string(outcome);
  text += "\n";
  // Tells the decoder that no more bytes will come, and so has to precede Items.
  decoder->End();
  const auto& items = decoder->Items();
  for (size_t i = 0; i < items.size() && i < kMaxItems; ++i) {
    text += "  " + std::to_string(items[i].atMs) + (items[i].fromDevice ? " device " : " control ") + items[i].text + "\n";
  }
  // With 500 items, 200 are listed and this line says "... 300 more".
  if (items.size() > kMaxItems) text += "  ... " + std::to_string(items.size() - kMaxItems) + " more\n";
  AppendToTraceFile(file, text);
}

// The try covers the whole body: a failure to build or write the text ends here and never reaches
// the traced call.
void CallTrace::Finish(const DeviceResult& result, RefusedCalls* refusals, std::string_view detail) try {
  if (!record_) return;
  std::string outcome;
  // Append takes an empty outcome as ok, so a failure has to pass its reason's name.
  if (!result.Succeeded()) outcome = ReasonName(result.Why());
  if (!result.Succeeded() && !detail.empty()) outcome += " (" + std::string(detail) + ")";
  record_->Append(outcome, refusals);
  record_.reset();
} catch (const std::exception&) {
  record_.reset();
}

void CallTrace::Refused(std::string_view rule, RefusedCalls* refusals) try {
  if (!record_) return;
  // A later refusal leaves only its count. The record is dropped unwritten, before the cost of
  // finding the process identity.
  if (refusals != nullptr && !refusals->Note()) {
    record_.reset();
    return;
  }
  const std::string because = rule.empty() ? ProcessIdentity() : std::string(rule) + "; " + ProcessIdentity();
  record_->Append(std::string(ReasonName(Reason::kNotPermitted)) + " (" + because + ")", refusals);
  record_.reset();
} catch (const std::exception&) {
  record_.reset();
}

}  // namespace torvadex
