#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sim/line.h"
#include "sim/pty_pair.h"
#include "sim/transcript.h"

namespace torvadex::sim {

// The line on the device side of a pseudo-terminal pair. Nothing here blocks: the runner polls
// the master side and calls Receive and Transmit when it is ready, and every byte that passes
// either way is recorded with its time.
class PtyLine : public Line {
 public:
  using Clock = std::chrono::steady_clock;

  PtyLine(PtyPair& pair, Clock::time_point start);

  void Send(std::span<const uint8_t> bytes) override;
  void SendAfter(int delayMs, std::span<const uint8_t> bytes) override;
  void CancelPending() override;
  void HangUp() override;
  int64_t NowMs() const override;

  int Fd() const { return pair_.MasterFd(); }
  bool HungUp() const { return hungUp_; }
  // Bytes queued for the port side that the pty has not yet taken.
  bool WantsWrite() const { return !output_.empty(); }
  // When the earliest delayed send falls due; nothing when none is pending.
  std::optional<int64_t> NextDueMs() const;
  bool Idle() const { return output_.empty() && delayed_.empty(); }
  int64_t LastActivityMs() const { return lastActivityMs_; }

  // Moves the sends that are due into the output and writes as much as the pty takes.
  // False when the line is lost.
  bool Transmit();
  // Reads what has arrived into bytes (replacing its contents). False when the line is lost.
  bool Receive(std::vector<uint8_t>& bytes);

  const Transcript& Record() const { return transcript_; }

 private:
  void Note(LineEventKind kind, std::span<const uint8_t> bytes);

  PtyPair& pair_;
  Clock::time_point start_;
  std::vector<uint8_t> output_;
  std::multimap<int64_t, std::vector<uint8_t>> delayed_;  // due time -> bytes, stable per key
  Transcript transcript_;
  int64_t lastActivityMs_ = 0;
  bool hungUp_ = false;
};

}  // namespace torvadex::sim
