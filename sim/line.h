#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace torvadex::sim {

// The device's end of a serial line, as a device model sees it. Times are milliseconds since the
// run began, on a monotonic clock.
class Line {
 public:
  virtual ~Line() = default;

  // Queues bytes for the port side at once, in order after anything already queued.
  virtual void Send(std::span<const uint8_t> bytes) = 0;
  // Queues bytes to go out delayMs from now; sends due at the same time keep their order.
  virtual void SendAfter(int delayMs, std::span<const uint8_t> bytes) = 0;
  // Forgets every send that is not yet due (a device reset drops its pending answers).
  virtual void CancelPending() = 0;
  // Drops the device side once the port side has read what was sent so far (or has had its time
  // to do so); the port side then sees a hang-up. Nothing sent afterwards goes out.
  virtual void HangUp() = 0;
  // Drops the device side at once: what the port side has not read is lost. For a device that
  // has flooded a port nobody reads any more.
  virtual void CutOff() { HangUp(); }

  // Notes in the transcript a fault the device injects at this moment ("silence as scripted",
  // "babble"), so that a reader of the run tells the staged fault from a real one.
  virtual void MarkFault(std::string_view what) { (void)what; }

  virtual int64_t NowMs() const = 0;
};

}  // namespace torvadex::sim
