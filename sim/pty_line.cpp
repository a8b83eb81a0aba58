/*
 * Passes bytes between a device and the port side in two stages: timed sends wait in delayed_
 * until they are due, then join output_, which is written as far as the non-blocking master takes
 * it. Send, SendAfter and HangUp only change this state; Transmit does the writing and closes the
 * pair. Once a hang-up is asked for, new sends are ignored and delayed ones dropped, while output_
 * is still written unless the line was cut off.
 */
#include "sim/pty_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace torvadex::sim {

namespace {
constexpr size_t kReadChunk = 512;
// The pty tells nobody when the port side has read its bytes, so a hang-up looks this often.
// Written bytes reach the port side's queue a moment after the write, so the queue counts as
// empty only when it is seen empty this long after the last write.
constexpr int64_t kDrainCheckMs = 10;
}  // namespace

PtyLine::PtyLine(PtyPair& pair, Clock::time_point start, int drainLimitMs)
    : pair_(pair), start_(start), drainLimitMs_(drainLimitMs) {
  fcntl(pair_.MasterFd(), F_SETFL, fcntl(pair_.MasterFd(), F_GETFL) | O_NONBLOCK);
}

void PtyLine::Send(std::span<const uint8_t> bytes) {
  if (!hangUpAtMs_) output_.insert(output_.end(), bytes.begin(), bytes.end());
}

void PtyLine::SendAfter(int delayMs, std::span<const uint8_t> bytes) {
  if (!hangUpAtMs_) delayed_.emplace(NowMs() + delayMs, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void PtyLine::CancelPending() { delayed_.clear(); }

void PtyLine::HangUp() {
  if (hangUpAtMs_) return;
  hangUpAtMs_ = NowMs();
  delayed_.clear();
}

void PtyLine::CutOff() {
  HangUp();
  cutOff_ = true;
  output_.clear();
}

int64_t PtyLine::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
}

std::optional<int64_t> PtyLine::NextDueMs() const {
  // HangUp has emptied delayed_, so only the next check is left to report: at 500 ms the answer is
  // 510.
  if (hangUpAtMs_ && !hungUp_) return NowMs() + kDrainCheckMs;
  if (delayed_.empty()) return std::nullopt;
  return delayed_.begin()->first;
}

bool PtyLine::Transmit() {
  if (hungUp_) return false;
  if (!WriteOut()) return false;
  const int64_t now = NowMs();
  // After a last write at 100 ms the line can count as drained from 110 on. Received bytes push
  // that time back too, since Note stamps both directions.
  const bool drained = output_.empty() && now - lastActivityMs_ >= kDrainCheckMs && pair_.UnreadByPort() == 0;
  if (hangUpAtMs_ && (cutOff_ || drained || now >= *hangUpAtMs_ + drainLimitMs_)) {
    pair_.HangUp();
    hungUp_ = true;
    output_.clear();
    Note(LineEventKind::kHangUp, {});
  }
  return true;
}

bool PtyLine::WriteOut() {
  const int64_t now = NowMs();
  while (!delayed_.empty() && delayed_.begin()->first <= now) {
    const auto& due = delayed_.begin()->second;
    output_.insert(output_.end(), due.begin(), due.end());
    delayed_.erase(delayed_.begin());
  }
  while (!output_.empty()) {
    const ssize_t written = write(pair_.MasterFd(), output_.data(), output_.size());
    // A full pty leaves the rest in output_ for a later call; an error other than these two means
    // the line is lost.
    if (written < 0) return errno == EAGAIN || errno == EINTR;
    Note(LineEventKind::kSent, std::span(output_).first(static_cast<size_t>(written)));
    output_.erase(output_.begin(), output_.begin() + written);
  }
  return true;
}

bool PtyLine::Receive(std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (hungUp_) return false;
  std::array<uint8_t, kReadChunk> chunk{};
  for (;;) {
    const ssize_t got = read(pair_.MasterFd(), chunk.data(), chunk.size());
    if (got > 0) {
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    return false;
  }
  if (!bytes.empty()) Note(LineEventKind::kReceived, bytes);
  return true;
}

void PtyLine::MarkFault(std::string_view what) {
  // Does not go through Note, so a fault is not line activity and moves neither the drain check
  // nor LastActivityMs.
  transcript_.events.push_back({NowMs(), LineEventKind::kFault, {}, std::string(what)});
}

void PtyLine::Note(LineEventKind kind, std::span<const uint8_t> bytes) {
  lastActivityMs_ = NowMs();
  transcript_.events.push_back({lastActivityMs_, kind, {bytes.begin(), bytes.end()}});
}

}  // namespace torvadex::sim
