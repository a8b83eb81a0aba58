#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/line.h"

namespace torvadex::testing {

// A line for simulated device models with a hand-driven clock: it keeps every send with the
// time it falls due, so a model's answers and their timing are checked without a pty.
class RecordingLine : public sim::Line {
 public:
  struct Sent {
    int64_t dueMs;
    std::string bytes;
    bool operator==(const Sent&) const = default;
  };

  void Send(std::span<const uint8_t> bytes) override { SendAfter(0, bytes); }
  void SendAfter(int delayMs, std::span<const uint8_t> bytes) override {
    sent_.push_back({nowMs_ + delayMs, std::string(bytes.begin(), bytes.end())});
  }
  void CancelPending() override { std::erase_if(sent_, [this](const Sent& s) { return s.dueMs > nowMs_; }); }
  void HangUp() override { hungUp_ = true; }
  void MarkFault(std::string_view what) override { faults_.emplace_back(what); }
  int64_t NowMs() const override { return nowMs_; }

  void AdvanceTo(int64_t ms) { nowMs_ = ms; }
  const std::vector<Sent>& SentSoFar() const { return sent_; }
  void Forget() { sent_.clear(); }
  bool HungUp() const { return hungUp_; }
  // The faults the model marked, in order.
  const std::vector<std::string>& Faults() const { return faults_; }

 private:
  std::vector<std::string> faults_;
  int64_t nowMs_ = 0;
  std::vector<Sent> sent_;
  bool hungUp_ = false;
};

}  // namespace torvadex::testing
