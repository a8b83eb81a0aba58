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

  // A hang-up waits at most drainLimitMs for the port side to read what was sent before it.
  PtyLine(PtyPair& pair, Clock::time_point start, int drainLimitMs);

  void Send(std::span<const uint8_t> bytes) override;
  void SendAfter(int delayMs, std::span<const uint8_t> bytes) override;
  void CancelPending() override;
  void HangUp() override;
  void CutOff() override;
  void MarkFault(std::string_view what) override;
  int64_t NowMs() const override;

  int Fd() const { return pair_.MasterFd(); }
  bool HungUp() const { return hungUp_; }
  // Bytes queued for the port side that the pty has not yet taken.
  bool WantsWrite() const { return !output_.empty(); }
  // When the line next needs looking at by the clock: the earliest delayed send, or the next
  // check of a hang-up that waits for the port side to read; nothing when neither is pending.
  std::optional<int64_t> NextDueMs() const;
  bool Idle() const { return output_.empty() && delayed_.empty() && !hangUpAtMs_; }
  int64_t LastActivityMs() const { return lastActivityMs_; }

  // Moves the sends that are due into the output, writes as much as the pty takes, and carries
  // out a hang-up whose time has come. False when the line is lost.
  bool Transmit();
  // Reads what has arrived into bytes (replacing its contents). False when the line is lost.
  bool Receive(std::vector<uint8_t>& bytes);

  const Transcript& Record() const { return transcript_; }

 private:
  bool WriteOut();
  void Note(LineEventKind kind, std::span<const uint8_t> bytes);

  PtyPair& pair_;
  Clock::time_point start_;
  int drainLimitMs_;
  std::optional<int64_t> hangUpAtMs_;  // when the hang-up was asked for
  bool cutOff_ = false;                // the hang-up does not wait for the port side
  std::vector<uint8_t> output_;
  std::multimap<int64_t, std::vector<uint8_t>> delayed_;  // due time -> bytes, stable per key
  Transcript transcript_;
  int64_t lastActivityMs_ = 0;
  bool hungUp_ = false;
};

}  // namespace torvadex::sim
