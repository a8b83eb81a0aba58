/*
 * Plays the far end of a serial port from one queue of bytes ordered by arrival time. The script
 * fills that queue directly or through answers keyed by write number, and Read drains it. The
 * virtual clock moves only inside Write, Read and the stop check they share, and never backwards.
 * An answer has to be registered before its write, because Write looks it up once, as it records
 * itself.
 */
#include "tests/support/scripted_serial_device.h"

#include <algorithm>
#include <utility>

namespace torvadex::testing {

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

void ScriptedSerialDevice::WaitingBeforeOpen(const Bytes& bytes) {
  beforeOpen_.insert(beforeOpen_.end(), bytes.begin(), bytes.end());
}

void ScriptedSerialDevice::ArriveAt(uint64_t atMs, const Bytes& bytes) { Schedule(atMs, bytes, 0); }

void ScriptedSerialDevice::AnswerWrite(size_t writeIndex, const Bytes& bytes, uint64_t delayMs, uint64_t gapMs) {
  answers_[writeIndex] = Answer{bytes, delayMs, gapMs};
}

void ScriptedSerialDevice::RequestStopAt(uint64_t atMs, std::stop_source source) {
  stop_ = ScheduledStop{atMs, std::move(source)};
}

bool ScriptedSerialDevice::StopDueBy(uint64_t atMs) {
  if (!stop_ || stop_->atMs > atMs) return false;
  // The clock may already be past the stop's moment, so it is kept from moving back.
  nowMs_ = std::max(nowMs_, stop_->atMs);
  stop_->source.request_stop();
  stop_.reset();
  return true;
}

void ScriptedSerialDevice::Schedule(uint64_t atMs, const Bytes& bytes, uint64_t gapMs) {
  uint64_t at = atMs;
  for (uint8_t byte : bytes) {
    // Equal keys stay in insertion order, so a gap of 0 still delivers the bytes in sequence.
    incoming_.emplace(at, byte);
    at += gapMs;
  }
}

Bytes ScriptedSerialDevice::Sent() const {
  Bytes all;
  for (const Bytes& write : writes_) all.insert(all.end(), write.begin(), write.end());
  return all;
}

bool ScriptedSerialDevice::Open(const char* portName, int32_t baudRate) {
  ++openCount_;
  openedName_ = portName;
  openedBaud_ = baudRate;
  if (refuseOpen_) return false;
  open_ = true;
  beforeOpen_.clear();  // the purge
  return true;
}

size_t ScriptedSerialDevice::Write(const uint8_t* data, size_t length, uint32_t timeoutMs) {
  if (!open_) return 0;
  writeTimeoutsMs_.push_back(timeoutMs);
  size_t accepted = std::min(length, writeLimit_);
  if (heldUntilMs_ > nowMs_) {
    // Subtracting avoids the overflow that adding a time-out to kForever would cause. At 100 with
    // the line held until 500, a time-out of 300 ends at 400 with nothing written, while one of
    // 400 writes at 500.
    if (heldUntilMs_ - nowMs_ > timeoutMs) {
      nowMs_ += timeoutMs;
      accepted = 0;
    } else {
      nowMs_ = heldUntilMs_;
    }
    StopDueBy(nowMs_);  // asked for while the write waited, which goes on to its end all the same
  }
  // A write that timed out is recorded too, as an empty one, so it takes up an answer index.
  writes_.emplace_back(data, data + accepted);
  writeTimesMs_.push_back(nowMs_);
  if (auto answer = answers_.find(writes_.size() - 1); answer != answers_.end()) {
    Schedule(nowMs_ + answer->second.delayMs, answer->second.bytes, answer->second.gapMs);
  }
  return accepted;
}

size_t ScriptedSerialDevice::Read(uint8_t* buffer, size_t count, ReadTimeouts timeouts, const std::stop_token& stop) {
  ReadCall call{count, timeouts, nowMs_, nowMs_, 0};
  if (!open_) {
    reads_.push_back(call);
    return 0;
  }
  const uint64_t deadline = nowMs_ + timeouts.totalMs;
  size_t received = 0;
  while (received < count && !stop.stop_requested()) {
    uint64_t end = deadline;
    // After the first byte the interval can end the read early: with a total of 1000 from 0 and an
    // interval of 50, a byte taken at 200 moves the end to 250.
    if (received > 0) end = std::min(end, nowMs_ + timeouts.intervalMs);
    end = std::max(end, nowMs_);
    const bool byteInTime = !incoming_.empty() && incoming_.begin()->first <= end;
    const uint64_t nextMs = byteInTime ? std::max(nowMs_, incoming_.begin()->first) : end;
    // A stop for another call's token moves the clock and leaves this read waiting.
    if (StopDueBy(nextMs) && stop.stop_requested()) break;
    if (!byteInTime) {
      nowMs_ = end;
      break;
    }
    nowMs_ = nextMs;
    buffer[received++] = incoming_.begin()->second;
    incoming_.erase(incoming_.begin());
  }
  call.endMs = nowMs_;
  call.received = received;
  reads_.push_back(call);
  return received;
}

void ScriptedSerialDevice::Close() { open_ = false; }

}  // namespace torvadex::testing
