/*
 * Plays a scenario against the pty on a thread of its own. Each turn of the loop in Run advances
 * the steps, wakes the model, writes output and then sleeps in poll until there is something to
 * read or write, a stop, or the nearest due time. Received bytes go to the model once one is
 * running, and before that into a queue that expect steps take from. The result holds the first
 * failure, if there was one, and the line's transcript.
 */
#include "sim/scenario_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "sim/device_models.h"
#include "sim/hex_bytes.h"
#include "sim/pty_line.h"

namespace torvadex::sim {

namespace {

constexpr uint8_t kStopSignal = 1;

std::string StepLabel(const Step& step, size_t index) {
  return "step " + std::to_string(index + 1) + " (" + std::string(StepKeyword(step.kind)) + ", line " +
         std::to_string(step.line) + ")";
}

// The steps of one run, played against the line as far as the bytes and the clock allow.
class Playback {
 public:
  Playback(const Scenario& scenario, const RunnerOptions& options, std::span<const DeviceModelEntry> models,
           PtyLine& line)
      : steps_(scenario.steps), options_(options), models_(models), line_(line) {}

  // Runs steps until one has to wait or fails. A waiting step returns false and is run again on
  // the next call, with its progress kept in deadlineMs_ and matched_; clearing the deadline lets
  // the next step set its own.
  void Advance() {
    while (!failed_ && index_ < steps_.size() && RunStep(steps_[index_])) {
      ++index_;
      deadlineMs_.reset();
      if (index_ == steps_.size()) doneAtMs_ = line_.NowMs();
    }
  }

  void OnBytes(std::span<const uint8_t> bytes) {
    if (model_) {
      // StartModel may pass an empty list, which must not count as the port side having talked.
      heardByModel_ = heardByModel_ || !bytes.empty();
      RunModel([&] {
        for (const uint8_t byte : bytes) model_->OnByte(byte, line_);
      });
    } else {
      pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    }
  }

  // Wakes the model when its time has come.
  void WakeModel() {
    const std::optional<int64_t> due = ModelWakeMs();
    if (due && line_.NowMs() >= *due) RunModel([&] { model_->OnWake(line_); });
  }
  std::optional<int64_t> ModelWakeMs() const {
    return model_ && !failed_ ? model_->WakeAtMs() : std::nullopt;
  }

  void Fail(const std::string& why) {
    // The first failure stands; later ones change neither the reason nor the finish time.
    if (failed_) return;
    failed_ = true;
    reason_ = why;
    doneAtMs_ = line_.NowMs();
  }

  // Every step has run or one of them failed.
  bool Finished() const { return failed_ || index_ == steps_.size(); }
  int64_t FinishedAtMs() const { return doneAtMs_; }
  bool TakesBytes() const { return !model_ || model_->TakesBytes(); }
  // A device model counts its quiet time only once the port side has talked to it.
  bool MayLinger() const { return !model_ || heardByModel_; }
  std::optional<int64_t> DeadlineMs() const { return Finished() ? std::nullopt : deadlineMs_; }
  std::string CurrentStepLabel() const { return StepLabel(steps_[index_], index_); }
  bool Failed() const { return failed_; }
  const std::string& Reason() const { return reason_; }

 private:
  // Runs the step as far as it can go now; true when it is complete.
  bool RunStep(const Step& step) {
    const int64_t now = line_.NowMs();
    switch (step.kind) {
      case StepKind::kSend:
        line_.Send(step.bytes);
        return true;
      case StepKind::kDelay:
        // Set only on the first try: a delay of 500 ms begun at 200 completes on the first turn at
        // 700 or later.
        if (!deadlineMs_) deadlineMs_ = now + step.delayMs;
        return now >= *deadlineMs_;
      case StepKind::kExpect:
        return RunExpect(step, now);
      case StepKind::kHangUp:
        line_.HangUp();
        return true;
      case StepKind::kModel:
        StartModel(step);
        return true;
    }
    return true;
  }

  // Takes no more bytes than the step names, and keeps its count between calls. If 02 41 is
  // expected and 02 41 03 is waiting, the step completes and 03 stays queued for the next expect
  // or the model.
  bool RunExpect(const Step& step, int64_t now) {
    if (!deadlineMs_) {
      deadlineMs_ = now + options_.expectTimeoutMs;
      matched_ = 0;
    }
    while (matched_ < step.bytes.size() && !pending_.empty()) {
      const uint8_t got = pending_.front();
      pending_.pop_front();
      const uint8_t wanted = step.bytes[matched_];
      if (got != wanted) {
        Fail(CurrentStepLabel() + ": byte " + std::to_string(matched_ + 1) + " of " +
             std::to_string(step.bytes.size()) + " was " + FormatHexBytes(std::span(&got, 1)) + ", expected " +
             FormatHexBytes(std::span(&wanted, 1)));
        return false;
      }
      ++matched_;
    }
    // Comes before the deadline check, so an expect whose last byte is already here passes even on
    // a late turn.
    if (matched_ == step.bytes.size()) return true;
    if (now >= *deadlineMs_) {
      Fail(CurrentStepLabel() + ": " + std::to_string(matched_) + " of " + std::to_string(step.bytes.size()) +
           " bytes within " + std::to_string(options_.expectTimeoutMs) + " ms");
    }
    return false;
  }

  void StartModel(const Step& step) {
    const DeviceModelEntry* entry = FindDeviceModel(step.model, models_);
    modelName_ = step.model;
    try {
      // Thrown so that an unknown name is reported the same way as arguments the factory refuses.
      if (entry == nullptr) throw std::invalid_argument("unknown model '" + step.model + "'");
      model_ = MakeDeviceModel(*entry, step.args);
    } catch (const std::invalid_argument& refused) {
      Fail(CurrentStepLabel() + ": " + refused.what());
      return;
    }
    RunModel([&] { model_->OnStart(line_); });
    // Bytes that came before the model and were not taken by an expect are handed over after
    // OnStart, in the order they arrived.
    const std::vector<uint8_t> waiting(pending_.begin(), pending_.end());
    pending_.clear();
    OnBytes(waiting);
  }

  // A fault in a model ends the run with a reason in its transcript rather than the process.
  template <typename Call>
  void RunModel(const Call& call) {
    // Once the run has failed, the model is not called again.
    if (failed_) return;
    try {
      call();
    } catch (const std::exception& fault) {
      Fail("the " + modelName_ + " model failed: " + fault.what());
    }
  }

  const std::vector<Step>& steps_;
  const RunnerOptions& options_;
  std::span<const DeviceModelEntry> models_;
  PtyLine& line_;
  size_t index_ = 0;
  std::optional<int64_t> deadlineMs_;  // of the step at index_
  size_t matched_ = 0;                 // bytes of the current expect already seen
  std::deque<uint8_t> pending_;        // received, not yet taken by an expect
  std::unique_ptr<DeviceModel> model_;
  std::string modelName_;
  bool heardByModel_ = false;
  bool failed_ = false;
  std::string reason_;
  int64_t doneAtMs_ = 0;
};

}  // namespace

ScenarioRunner::ScenarioRunner(PtyPair& pair, Scenario scenario, RunnerOptions options,
                               std::span<const DeviceModelEntry> models)
    : pair_(pair), scenario_(std::move(scenario)), options_(options), models_(models) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  stopRead_ = UniqueFd(fds[0]);
  stopWrite_ = UniqueFd(fds[1]);
}

ScenarioRunner::~ScenarioRunner() {
  // A std::thread must not be destroyed while joinable, and the thread uses this object, so a run
  // still going is stopped and joined first.
  if (thread_.joinable()) {
    Stop();
    thread_.join();
  }
}

void ScenarioRunner::Start() {
  // The thread writes result_ without a lock; Wait reads it only after the join.
  thread_ = std::thread([this] { result_ = Run(); });
}

RunResult ScenarioRunner::Wait() {
  if (thread_.joinable()) thread_.join();
  // The result is moved out, so it can be collected once per run.
  return std::move(result_);
}

// Wakes a run that sleeps in poll. The byte is not read back, so the pipe stays readable and a
// stop asked for before the loop reaches poll is still seen. A write refused because the pipe is
// full can be ignored, as earlier bytes already signal the stop.
void ScenarioRunner::Stop() {
  const uint8_t signal = kStopSignal;
  (void)!write(stopWrite_.get(), &signal, 1);
}

RunResult ScenarioRunner::Run() {
  // The expect timeout also limits how long a hang-up waits for the port side to read.
  PtyLine line(pair_, PtyLine::Clock::now(), options_.expectTimeoutMs);
  Playback playback(scenario_, options_, models_, line);
  const int64_t maxRunMs = options_.maxRunMs;
  std::vector<uint8_t> incoming;
  for (;;) {
    playback.Advance();
    playback.WakeModel();
    if (!line.Transmit() && !line.HungUp()) {
      playback.Fail("the device side of the line failed");
      break;
    }
    // Transmit has just closed the pair, so there is no descriptor left to poll.
    if (line.HungUp()) break;
    const int64_t now = line.NowMs();
    std::optional<int64_t> lingerEndMs;
    if (options_.lingerMs != kStayUntilStopped && playback.Finished() && line.Idle() && playback.MayLinger()) {
      // Quiet time counts from the later of the last traffic and the end of the steps: with
      // traffic at 300, steps done at 500 and a linger of 200, the run ends at 700.
      lingerEndMs = std::max(line.LastActivityMs(), playback.FinishedAtMs()) + options_.lingerMs;
      if (now >= *lingerEndMs) break;
    }
    if (now >= maxRunMs) {
      // The limit fails only a run with steps left; a model that is still serving ends here
      // without a failure.
      if (!playback.Finished()) {
        playback.Fail(playback.CurrentStepLabel() + ": the run reached its limit of " + std::to_string(maxRunMs) +
                      " ms");
      }
      break;
    }
    // Sleeps until the nearest due time, at most to the run's limit. With now at 100 and
    // candidates 250 and 140, poll waits 40 ms; a time already past gives 0.
    int64_t wakeMs = maxRunMs;
    for (const auto candidate : {playback.DeadlineMs(), line.NextDueMs(), lingerEndMs, playback.ModelWakeMs()}) {
      if (candidate) wakeMs = std::min(wakeMs, *candidate);
    }
    // While the model takes no bytes they stay in the pty. POLLIN is then left out, or poll would
    // return at once on every turn.
    const bool listening = playback.TakesBytes();
    pollfd fds[] = {{line.Fd(), static_cast<short>((listening ? POLLIN : 0) | (line.WantsWrite() ? POLLOUT : 0)), 0},
                    {stopRead_.get(), POLLIN, 0},
                    {options_.stopFd, POLLIN, 0}};  // poll skips a negative descriptor
    const int ready = poll(fds, std::size(fds), static_cast<int>(std::max<int64_t>(0, wakeMs - now)));
    if (ready < 0 && errno != EINTR) {
      playback.Fail("waiting on the line failed");
      break;
    }
    // A timeout or an interrupted wait just starts the next turn, where the deadlines are looked
    // at.
    if (ready <= 0) continue;
    if (fds[1].revents != 0 || fds[2].revents != 0) {
      // Whoever stopped it ends a run whose steps are done as it stands: good unless one failed.
      if (!playback.Finished()) playback.Fail(playback.CurrentStepLabel() + ": the run was stopped");
      break;
    }
    // Poll reports a hang-up or error even when not asked to, so these lead to Receive as well,
    // which tells whether the line is lost. Room to write needs nothing here, since the next
    // turn's Transmit uses it.
    if (listening && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      if (!line.Receive(incoming)) {
        playback.Fail("the device side of the line failed");
        break;
      }
      playback.OnBytes(incoming);
    }
  }
  return {!playback.Failed(), playback.Reason(), line.Record()};
}

}  // namespace torvadex::sim
