#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "serial/serial_device.h"

namespace torvadex::testing {

using Bytes = std::vector<uint8_t>;

// Bytes from a text literal, for readable scripts: B("\x1b%A").
Bytes B(const std::string& text);

// A serial device that follows a script in virtual time. Writes take no time unless the line is
// held; a read advances the clock to the arrival of the bytes it takes, to the moment its
// time-out would expire, or to the moment its stop is requested, so tests assert waits exactly
// and never sleep.
class ScriptedSerialDevice : public SerialDevice {
 public:
  struct ReadCall {
    size_t count;
    ReadTimeouts timeouts;
    uint64_t startMs;
    uint64_t endMs;
    size_t received;
  };

  // Script.
  void RefuseOpen() { refuseOpen_ = true; }
  void AcceptOnlyPerWrite(size_t bytes) { writeLimit_ = bytes; }  // the driver reports short writes
  // The device holds the line (flow control) until this virtual time: a write waits for it, and
  // when its time-out comes first it ends then with nothing written. kForever never lets go.
  static constexpr uint64_t kForever = UINT64_MAX;
  void HoldLineUntil(uint64_t atMs) { heldUntilMs_ = atMs; }
  void WaitingBeforeOpen(const Bytes& bytes);                     // lost to the purge at Open
  void ArriveAt(uint64_t atMs, const Bytes& bytes);               // absolute virtual time
  // The answer to the write with this index (0 = the first write after Open), arriving
  // delayMs after that write, one byte after another with gapMs between them.
  void AnswerWrite(size_t writeIndex, const Bytes& bytes, uint64_t delayMs = 0, uint64_t gapMs = 0);
  // Another thread asking for a stop, in virtual time: source is asked to stop once the clock
  // reaches atMs. A read that holds its token ends then, before a byte due at that moment; a
  // held write goes on to its end.
  void RequestStopAt(uint64_t atMs, std::stop_source source);

  // Observation.
  uint64_t NowMs() const { return nowMs_; }
  bool IsOpen() const { return open_; }
  int OpenCount() const { return openCount_; }
  const std::string& OpenedName() const { return openedName_; }
  int32_t OpenedBaud() const { return openedBaud_; }
  const std::vector<Bytes>& Writes() const { return writes_; }  // each write, in order (what it wrote)
  const std::vector<uint32_t>& WriteTimeoutsMs() const { return writeTimeoutsMs_; }  // of each write
  Bytes Sent() const;                                            // all writes joined
  const std::vector<ReadCall>& Reads() const { return reads_; }
  std::vector<uint64_t> WriteTimesMs() const { return writeTimesMs_; }

  // SerialDevice.
  bool Open(const char* portName, int32_t baudRate) override;
  size_t Write(const uint8_t* data, size_t length, uint32_t timeoutMs) override;
  size_t Read(uint8_t* buffer, size_t count, ReadTimeouts timeouts, const std::stop_token& stop) override;
  void Close() override;

 private:
  struct Answer {
    Bytes bytes;
    uint64_t delayMs;
    uint64_t gapMs;
  };
  void Schedule(uint64_t atMs, const Bytes& bytes, uint64_t gapMs);
  // Asks for the scheduled stop when it is due by atMs, moving the clock to its moment; true
  // when it was asked for.
  bool StopDueBy(uint64_t atMs);

  bool refuseOpen_ = false;
  size_t writeLimit_ = SIZE_MAX;
  uint64_t heldUntilMs_ = 0;
  bool open_ = false;
  int openCount_ = 0;
  std::string openedName_;
  int32_t openedBaud_ = 0;
  uint64_t nowMs_ = 0;
  std::multimap<uint64_t, uint8_t> incoming_;  // arrival time -> byte, in arrival order
  Bytes beforeOpen_;
  std::map<size_t, Answer> answers_;
  std::vector<Bytes> writes_;
  std::vector<uint64_t> writeTimesMs_;
  std::vector<uint32_t> writeTimeoutsMs_;
  std::vector<ReadCall> reads_;
  struct ScheduledStop {
    uint64_t atMs;
    std::stop_source source;
  };
  std::optional<ScheduledStop> stop_;
};

}  // namespace torvadex::testing
