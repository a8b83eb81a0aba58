/*
 * Plays a card reader one received byte at a time: OnByte steps a small state machine that gathers
 * ESC commands, prefixed reads and write data. Reads and writes each take a swipe, decide their
 * outcome at once and record it in lastSucceeded_ and busyUntilMs_, from which the status answer
 * is made. Answers are scheduled on the line rather than waited for, and a write whose time has
 * come is brought into card_ when a later byte arrives. MakeCardReaderModel builds the model from
 * scenario arguments and refuses any it can't read.
 */
#include "sim/card_reader_model.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "cardreader/reader_protocol.h"
#include "sim/parse_number.h"

namespace torvadex::sim {
namespace {

using namespace reader_protocol;

// The byte after ESC.
constexpr uint8_t kModeO = 'O';
constexpr uint8_t kModeM = 'M';
constexpr uint8_t kRead = ']';          // ESC ']' alone reads track 2; ends the other reads
constexpr uint8_t kTrack3Prefix = 'T';  // ESC 'T' ']'
constexpr uint8_t kBothPrefix = 'B';    // ESC 'B' ']'
constexpr uint8_t kStatus = 'j';
constexpr uint8_t kWrite = 't';
constexpr uint8_t kReset = '0';

constexpr std::string_view kEndOfWriteData = "\x1d\x1b\\";  // GS ESC '\'
constexpr char kWriteTrackSeparator = 'A';

constexpr char kStartSentinel = ';';
constexpr char kTrack3Sentinel = '+';
constexpr char kEndSentinel = '?';
constexpr uint8_t kReadErrorReply[] = {kEsc, kReadError, kFs};

constexpr size_t kMaxTrackLength = 1000;
// Two full tracks and the separator: 2 * 1000 + 1 = 2001 bytes.
constexpr size_t kMaxWriteData = 2 * kMaxTrackLength + 1;
constexpr int kDefaultSwipeMs = 300;
constexpr int kMaxSwipeMs = 600'000;
constexpr int kMaxByteGapMs = 1000;

constexpr char kUsage[] =
    "cardreader takes track2=<chars> track3=<chars> (characters ! to @ but ; ? +, at most 1000), "
    "swipe=<0 to 600000 ms>, fault=silence|q, pace=<0 to 1000 ms>, card=[<ms>]good|bad|none|<track 2>+<track 3>";
constexpr char kPauseOpen = '[';
constexpr char kPauseClose = ']';
constexpr char kTrackSeparator = '+';  // never in a track's text, so it parts the two

// Points into text without copying it, so the text must outlive the span.
std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool IsTrackText(std::string_view text) {
  return text.size() <= kMaxTrackLength && std::ranges::all_of(text, [](char c) {
           return c >= '!' && c <= '@' && c != kStartSentinel && c != kEndSentinel && c != kTrack3Sentinel;
         });
}

// card=[<ms>]good|bad|none|<track 2>+<track 3>
std::optional<CardReaderModel::Swipe> ParseSwipe(std::string_view text) {
  using Kind = CardReaderModel::Swipe::Kind;
  CardReaderModel::Swipe swipe;
  if (text.starts_with(kPauseOpen)) {
    const size_t close = text.find(kPauseClose);
    if (close == std::string_view::npos) return std::nullopt;
    // For "[1200]good" close is 5, so substr(1, 4) is "1200" and "good" is left for the tests
    // below.
    swipe.delayMs = ParseNumber(text.substr(1, close - 1), kMaxSwipeMs);
    if (!swipe.delayMs) return std::nullopt;
    text.remove_prefix(close + 1);
  }
  if (text == "good") return swipe;
  if (text == "bad" || text == "none") {
    swipe.kind = text == "bad" ? Kind::kUnreadable : Kind::kNone;
    return swipe;
  }
  // The first '+' parts the tracks; a second one would fall into track 3 and be refused by
  // IsTrackText. "+" alone is a card with both tracks empty.
  const size_t separator = text.find(kTrackSeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view track2 = text.substr(0, separator);
  const std::string_view track3 = text.substr(separator + 1);
  if (!IsTrackText(track2) || !IsTrackText(track3)) return std::nullopt;
  swipe.card = CardReaderModel::Card{std::string(track2), std::string(track3)};
  return swipe;
}

}  // namespace

CardReaderModel::CardReaderModel(Card card, int swipeDelayMs, Fault fault, int byteGapMs, std::vector<Swipe> swipes)
    : card_(std::move(card)),
      swipeDelayMs_(swipeDelayMs),
      fault_(fault),
      byteGapMs_(byteGapMs),
      swipes_(std::move(swipes)) {}

// Uses up a swipe, so a command must call it just once, and before it looks at card_.
CardReaderModel::Swipe::Kind CardReaderModel::TakeSwipe(int& delayMs) {
  delayMs = swipeDelayMs_;
  if (swipes_.empty()) return Swipe::Kind::kCard;
  // With two swipes the commands take index 0, 1, 1 and so on, as the count runs on but the index
  // stops at the last.
  const Swipe& swipe = swipes_[std::min(swipesTaken_++, swipes_.size() - 1)];
  if (swipe.card) card_ = *swipe.card;
  // No card comes: the command has failed at once.
  delayMs = swipe.kind == Swipe::Kind::kNone ? 0 : swipe.delayMs.value_or(swipeDelayMs_);
  return swipe.kind;
}

void CardReaderModel::OnByte(uint8_t byte, Line& line) {
  if (fault_ == Fault::kSilence) {
    if (!silenceMarked_) line.MarkFault("silence as scripted");
    silenceMarked_ = true;
    return;
  }
  // Must come before the byte is acted on, or a read starting now would answer with the tracks
  // from before a write that is already done.
  Settle(line.NowMs());
  switch (state_) {
    case State::kIdle:
      if (byte == kEsc) state_ = State::kEscape;
      return;
    case State::kEscape:
      OnCommand(byte, line);
      return;
    case State::kReadCommand:
      // ESC drops the prefixed read and opens a new command, so ESC 'T' ESC 'j' still asks for the
      // status.
      state_ = byte == kEsc ? State::kEscape : State::kIdle;
      if (byte == kRead) StartRead(readSelection_, line);
      return;
    case State::kWriteData:
      OnWriteData(byte, line);
      return;
  }
}

void CardReaderModel::OnCommand(uint8_t byte, Line& line) {
  // Set first, so that only the cases that need more bytes have to change it.
  state_ = State::kIdle;
  switch (byte) {
    case kModeO:
    case kModeM:
      characterMode_ = byte;
      break;
    case kRead:
      StartRead(Selection::kTrack2, line);
      break;
    case kTrack3Prefix:
    case kBothPrefix:
      readSelection_ = byte == kTrack3Prefix ? Selection::kTrack3 : Selection::kBoth;
      state_ = State::kReadCommand;
      break;
    case kStatus:
      AnswerStatus(line);
      break;
    case kWrite:
      writeData_.clear();
      writeOverflow_ = false;
      state_ = State::kWriteData;
      break;
    case kReset:
      Reset(line);
      break;
    case kEsc:
      state_ = State::kEscape;
      break;
    default:
      break;
  }
}

void CardReaderModel::StartRead(Selection selection, Line& line) {
  const bool wants2 = selection != Selection::kTrack3;
  const bool wants3 = selection != Selection::kTrack2;
  int swipeDelayMs = 0;
  const Swipe::Kind swipe = TakeSwipe(swipeDelayMs);
  // The outcome is decided now although the swipe comes later; this time keeps AnswerStatus from
  // telling it early.
  busyUntilMs_ = line.NowMs() + swipeDelayMs;
  lastSucceeded_ = swipe == Swipe::Kind::kCard && ((wants2 && !card_.track2.empty()) || (wants3 && !card_.track3.empty()));
  if (swipe == Swipe::Kind::kNone) return;
  if (!lastSucceeded_) {
    line.SendAfter(swipeDelayMs, kReadErrorReply);
    return;
  }
  std::string answer;
  if (wants2) answer += kStartSentinel + card_.track2 + kEndSentinel;
  if (wants3) {
    const bool afterTrack2 = selection == Selection::kBoth && characterMode_ == kModeM;
    // With tracks "12" and "34" a two-track read gives ";12?;34?" in mode M and ";12?+34?" in mode
    // O, then FS.
    answer += (afterTrack2 ? kStartSentinel : kTrack3Sentinel) + card_.track3 + kEndSentinel;
  }
  answer += static_cast<char>(kFs);
  if (byteGapMs_ == 0) {
    line.SendAfter(swipeDelayMs, AsBytes(answer));
    return;
  }
  // Each byte gets its own time from the command: with a swipe at 300 ms and a gap of 2 ms they go
  // out at 300, 302, 304 and so on.
  for (size_t i = 0; i < answer.size(); ++i) {
    line.SendAfter(swipeDelayMs + static_cast<int>(i) * byteGapMs_, AsBytes(answer).subspan(i, 1));
  }
}

void CardReaderModel::OnWriteData(uint8_t byte, Line& line) {
  writeData_.push_back(static_cast<char>(byte));
  // The marker is matched at the tail as each byte comes in, so it sits in the buffer until it is
  // complete and is then cut off the data.
  if (writeData_.ends_with(kEndOfWriteData)) {
    writeData_.resize(writeData_.size() - kEndOfWriteData.size());
    FinishWrite(line);
  } else if (writeData_.size() > kMaxWriteData + kEndOfWriteData.size()) {
    // Too much for a card: keep only what may still be the start of the end marker.
    writeOverflow_ = true;
    // Two bytes stay, since a marker begun with GS ESC may be completed by the next byte.
    // writeOverflow_ stays set, so FinishWrite fails the command.
    writeData_.erase(0, writeData_.size() - (kEndOfWriteData.size() - 1));
  }
}

void CardReaderModel::FinishWrite(Line& line) {
  state_ = State::kIdle;
  int swipeDelayMs = 0;
  // Taken before the data is judged, so a write that fails still uses up a swipe.
  const Swipe::Kind swipe = TakeSwipe(swipeDelayMs);
  busyUntilMs_ = line.NowMs() + swipeDelayMs;
  lastSucceeded_ =
      swipe == Swipe::Kind::kCard && !writeOverflow_ && !writeData_.empty() && fault_ != Fault::kStatusQ;
  if (!lastSucceeded_) return;
  // "12A34" gives both tracks, "12" only track 2 and "A34" only track 3. Without an 'A' find
  // returns npos, and substr(0, npos) is the whole text.
  const size_t separator = writeData_.find(kWriteTrackSeparator);
  const std::string track2 = writeData_.substr(0, separator);
  const std::string track3 = separator == std::string::npos ? std::string() : writeData_.substr(separator + 1);
  Card written = card_;
  if (!track2.empty()) written.track2 = track2;
  if (!track3.empty()) written.track3 = track3;
  // card_ keeps its old tracks until the swipe's time; Settle then puts the new ones in, unless
  // Reset drops them first.
  pendingWrite_ = PendingWrite{std::move(written), busyUntilMs_};
}

void CardReaderModel::AnswerStatus(Line& line) {
  const bool done = lastSucceeded_ && fault_ != Fault::kStatusQ;
  // Marked only when the last result was good and the fault turns it into 'q'.
  if (lastSucceeded_ && !done) line.MarkFault("status q as scripted");
  const uint8_t answer[] = {kEsc, done ? kStatusDone : kStatusFault};
  // With a swipe due at 1300 ms, a status request at 1100 is answered 200 ms later; one at 1500 is
  // answered at once.
  const int64_t waitMs = std::max<int64_t>(0, busyUntilMs_ - line.NowMs());
  line.SendAfter(static_cast<int>(waitMs), answer);
}

// Status then answers success at once. The card, the character mode and the count of swipes taken
// are left alone. OnByte has already settled a write whose time had come, so only an unfinished
// one is dropped.
void CardReaderModel::Reset(Line& line) {
  line.CancelPending();
  pendingWrite_.reset();
  busyUntilMs_ = line.NowMs();
  lastSucceeded_ = true;
}

void CardReaderModel::Settle(int64_t nowMs) {
  if (!pendingWrite_ || nowMs < pendingWrite_->doneAtMs) return;
  card_ = std::move(pendingWrite_->card);
  pendingWrite_.reset();
}

std::unique_ptr<DeviceModel> MakeCardReaderModel(std::span<const std::string> args) {
  CardReaderModel::Card card{kTestTrack2, kTestTrack3};
  int swipeDelayMs = kDefaultSwipeMs;
  auto fault = CardReaderModel::Fault::kNone;
  int byteGapMs = 0;
  std::vector<CardReaderModel::Swipe> swipes;
  for (const std::string& arg : args) {
    // Split at the first '=', so a track's text may hold '=' itself.
    const size_t equals = arg.find('=');
    if (equals == std::string::npos) throw std::invalid_argument(kUsage);
    const std::string_view key = std::string_view(arg).substr(0, equals);
    const std::string_view value = std::string_view(arg).substr(equals + 1);
    // A branch needs both its key and a readable value, so a bad value falls through to the usage
    // error just as an unknown key does. The optionals further down are tested for holding a
    // value, not for its size, so swipe=0 is accepted.
    if (key == "track2" && IsTrackText(value)) {
      card.track2 = value;
    } else if (key == "track3" && IsTrackText(value)) {
      card.track3 = value;
    } else if (const auto delay = key == "swipe" ? ParseNumber(value, kMaxSwipeMs) : std::nullopt) {
      swipeDelayMs = *delay;
    } else if (const auto gap = key == "pace" ? ParseNumber(value, kMaxByteGapMs) : std::nullopt) {
      byteGapMs = *gap;
    } else if (const auto swipe = key == "card" ? ParseSwipe(value) : std::nullopt) {
      swipes.push_back(*swipe);
    } else if (key == "fault" && value == "silence") {
      fault = CardReaderModel::Fault::kSilence;
    } else if (key == "fault" && value == "q") {
      fault = CardReaderModel::Fault::kStatusQ;
    } else {
      throw std::invalid_argument(kUsage);
    }
  }
  return std::make_unique<CardReaderModel>(std::move(card), swipeDelayMs, fault, byteGapMs, std::move(swipes));
}

}  // namespace torvadex::sim
