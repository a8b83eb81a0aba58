/*
 * Makes a simulated device misbehave on request. TakeAnswerFaults pulls the fault arguments out of
 * an argument list, and WithAnswerFaults wraps a device model so that what it sends passes through
 * a FaultyLine, which counts the answers, replaces the scripted ones and paces the bytes if a line
 * speed is set. The inner model talks only to the FaultyLine, which hands time, cancelling and
 * hanging up on to the real line.
 */
#include "sim/answer_faults.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "sim/hex_bytes.h"
#include "sim/parse_number.h"

namespace torvadex::sim {
namespace {

constexpr std::string_view kAnswerPrefix = "answer";
constexpr std::string_view kBaudPrefix = "baud=";
constexpr std::string_view kGarbagePrefix = "garbage:";
constexpr int kMaxAnswer = 1'000'000;
constexpr int kMinBaud = 50;
constexpr int kMaxBaud = 115'200;
constexpr int64_t kBitsPerByte = 10;  // start, eight data bits, stop
constexpr int64_t kUsPerSecond = 1'000'000;
constexpr int64_t kUsPerMs = 1'000;
constexpr uint8_t kRefused = 0x55;
constexpr uint8_t kAbort = 'O';

constexpr char kUsage[] =
    "faults take answer<n>=silence|refuse|abort|hangup|garbage:<hex bytes> (n from 1) and baud=<50 to 115200>";

struct KindName {
  std::string_view name;
  AnswerFault::Kind kind;
};
constexpr KindName kKindNames[] = {
    {"silence", AnswerFault::Kind::kSilence},
    {"refuse", AnswerFault::Kind::kRefuse},
    {"abort", AnswerFault::Kind::kAbort},
    {"hangup", AnswerFault::Kind::kHangUp},
};

AnswerFault ParseFault(std::string_view text) {
  for (const KindName& known : kKindNames) {
    if (text == known.name) return {.kind = known.kind, .garbage = {}};
  }
  // What matches no plain name has to be garbage with at least one byte; anything else, a misspelt
  // name included, throws the usage text.
  AnswerFault fault{.kind = AnswerFault::Kind::kGarbage, .garbage = {}};
  if (!text.starts_with(kGarbagePrefix) || !AppendHexBytes(text.substr(kGarbagePrefix.size()), fault.garbage) ||
      fault.garbage.empty()) {
    throw std::invalid_argument(kUsage);
  }
  return fault;
}

// The device's end of the line as the faulty model's inner model sees it.
class FaultyLine : public Line {
 public:
  explicit FaultyLine(const AnswerFaults& faults) : faults_(faults) {}
  void Attach(Line& line) { line_ = &line; }

  void Send(std::span<const uint8_t> bytes) override { SendAfter(0, bytes); }
  void SendAfter(int delayMs, std::span<const uint8_t> bytes) override {
    // Counted before the lookup, so the first answer is number 1; replaced and silenced answers
    // count too.
    const auto fault = faults_.byAnswer.find(++answers_);
    if (fault == faults_.byAnswer.end()) return Paced(delayMs, bytes);
    switch (fault->second.kind) {
      case AnswerFault::Kind::kSilence:
        return line_->MarkFault("silence as scripted");
      case AnswerFault::Kind::kRefuse:
        line_->MarkFault("refusal as scripted");
        return Paced(delayMs, std::span(&kRefused, 1));
      case AnswerFault::Kind::kAbort:
        line_->MarkFault("abort as scripted");
        return Paced(delayMs, std::span(&kAbort, 1));
      case AnswerFault::Kind::kGarbage:
        line_->MarkFault("garbage as scripted");
        return Paced(delayMs, fault->second.garbage);
      case AnswerFault::Kind::kHangUp:
        line_->MarkFault("hang-up as scripted");
        return line_->HangUp();
    }
  }
  void CancelPending() override {
    line_->CancelPending();
    // The cancelled bytes no longer occupy the line, so the next answer is timed from now and not
    // from their end.
    freeAtUs_ = 0;
  }
  void HangUp() override { line_->HangUp(); }
  void CutOff() override { line_->CutOff(); }
  void MarkFault(std::string_view what) override { line_->MarkFault(what); }
  int64_t NowMs() const override { return line_->NowMs(); }

 private:
  // At a line speed each byte goes out when the one before it is through.
  void Paced(int delayMs, std::span<const uint8_t> bytes) {
    if (faults_.baud == 0) return line_->SendAfter(delayMs, bytes);
    const int64_t nowUs = line_->NowMs() * kUsPerMs;
    const int64_t byteUs = kBitsPerByte * kUsPerSecond / faults_.baud;
    // An answer starts after its delay or once the previous one is through, whichever is later.
    freeAtUs_ = std::max(freeAtUs_, nowUs + delayMs * kUsPerMs);
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Adding up in microseconds keeps the fractions that milliseconds would lose. At baud=1200 a
      // byte takes 8333 us, so four bytes sent without delay on a free line go out after 8, 16, 24
      // and 33 ms.
      freeAtUs_ += byteUs;
      line_->SendAfter(static_cast<int>((freeAtUs_ - nowUs) / kUsPerMs), bytes.subspan(i, 1));
    }
  }

  const AnswerFaults& faults_;
  Line* line_ = nullptr;
  int answers_ = 0;
  int64_t freeAtUs_ = 0;  // when the last paced byte is through
};

class FaultyAnswersModel : public DeviceModel {
 public:
  FaultyAnswersModel(std::unique_ptr<DeviceModel> inner, AnswerFaults faults)
      : inner_(std::move(inner)), faults_(std::move(faults)), line_(faults_) {}

  void OnStart(Line& line) override { inner_->OnStart(Through(line)); }
  void OnByte(uint8_t byte, Line& line) override { inner_->OnByte(byte, Through(line)); }
  std::optional<int64_t> WakeAtMs() const override { return inner_->WakeAtMs(); }
  void OnWake(Line& line) override { inner_->OnWake(Through(line)); }
  bool TakesBytes() const override { return inner_->TakesBytes(); }

 private:
  // Needed on every callback that gets a line, since the inner model's answers must reach the line
  // of that very call.
  Line& Through(Line& line) {
    line_.Attach(line);
    return line_;
  }

  std::unique_ptr<DeviceModel> inner_;
  AnswerFaults faults_;
  // Holds a reference to faults_, which therefore has to stay at its address for as long as line_
  // is used.
  FaultyLine line_;
};

}  // namespace

AnswerFaults TakeAnswerFaults(std::vector<std::string>& args) {
  AnswerFaults faults;
  // Arguments for which this returns true are erased; the rest stay in their order for the caller.
  std::erase_if(args, [&](const std::string& arg) {
    const std::string_view text = arg;
    if (text.starts_with(kBaudPrefix)) {
      const auto baud = ParseNumber(text.substr(kBaudPrefix.size()), kMaxBaud);
      if (!baud || *baud < kMinBaud) throw std::invalid_argument(kUsage);
      faults.baud = *baud;
      return true;
    }
    const size_t equals = text.find('=');
    if (!text.starts_with(kAnswerPrefix) || equals == std::string_view::npos) return false;
    // In answer12=silence the = is at 8, so the 8 - 6 = 2 characters after the prefix give 12.
    const auto answer = ParseNumber(text.substr(kAnswerPrefix.size(), equals - kAnswerPrefix.size()), kMaxAnswer);
    if (!answer || *answer == 0) throw std::invalid_argument(kUsage);
    faults.byAnswer[*answer] = ParseFault(text.substr(equals + 1));
    return true;
  });
  return faults;
}

std::unique_ptr<DeviceModel> WithAnswerFaults(std::unique_ptr<DeviceModel> model, AnswerFaults faults) {
  if (faults.None()) return model;
  return std::make_unique<FaultyAnswersModel>(std::move(model), std::move(faults));
}

}  // namespace torvadex::sim
