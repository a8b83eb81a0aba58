#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/device_model.h"

namespace torvadex::sim {

// A magnetic stripe card reader/writer on its serial line, with the cardholder's swipes: each
// read or write command takes the next one, the last serving every command after it. A swipe
// comes a fixed time after the command unless it has a time of its own; it is the card, a card
// the reader can't read, a card of its own (which stays for the swipes after it), or none.
//
// Commands (ESC = 1B): ESC 'O' / ESC 'M' character mode; ESC ']' read track 2, ESC 'T' ']'
// track 3, ESC 'B' ']' both; ESC 't' <data> GS ESC '\' write, the data being the track 2 text,
// then 'A' and the track 3 text when there is one; ESC 'j' status; ESC '0' reset. Anything
// else is ignored.
//
// Answers: a read answers after the swipe with the tracks framed as ';' track 2 '?', '+' track 3
// '?' (in a two-track read track 3 opens with ';' in mode M and '+' in mode O) and FS. A track
// that is not on the card leaves its frame empty; when no asked-for track is on the card the
// answer is ESC 'E' FS, a read error. The status request answers ESC 'p' when the last read or
// write succeeded and ESC 'q' when not, once a pending write has been done. A written card keeps
// its new tracks for the rest of the run; a track the write does not carry stays as it was.
// Reset drops every pending answer and a write not yet done.
class CardReaderModel : public DeviceModel {
 public:
  enum class Fault { kNone, kSilence, kStatusQ };
  struct Card {
    std::string track2;  // empty: not on the card
    std::string track3;
    bool operator==(const Card&) const = default;
  };
  struct Swipe {
    enum class Kind { kCard, kUnreadable, kNone };
    Kind kind = Kind::kCard;
    std::optional<Card> card;     // a card of its own, else the one swiped before
    std::optional<int> delayMs;   // else the reader's usual time to the swipe
    bool operator==(const Swipe&) const = default;
  };

  // byteGapMs paces a read's answer: 0 sends it at once, n one byte every n ms (1 is about the
  // pace of 9600 baud, where a byte takes 1.04 ms on the line). No swipes: every one is the card.
  CardReaderModel(Card card, int swipeDelayMs, Fault fault, int byteGapMs = 0, std::vector<Swipe> swipes = {});
  void OnByte(uint8_t byte, Line& line) override;

 private:
  enum class State { kIdle, kEscape, kReadCommand, kWriteData };
  enum class Selection { kTrack2, kTrack3, kBoth };
  struct PendingWrite {
    Card card;
    int64_t doneAtMs;
  };

  void OnCommand(uint8_t byte, Line& line);
  void OnWriteData(uint8_t byte, Line& line);
  void StartRead(Selection selection, Line& line);
  void FinishWrite(Line& line);
  void AnswerStatus(Line& line);
  void Reset(Line& line);
  void Settle(int64_t nowMs);
  // The swipe a command takes, its card now card_; its delay from the command.
  Swipe::Kind TakeSwipe(int& delayMs);

  Card card_;
  int swipeDelayMs_;
  Fault fault_;
  bool silenceMarked_ = false;  // fault=silence is marked once, at the first byte ignored
  int byteGapMs_;
  State state_ = State::kIdle;
  uint8_t characterMode_ = 'M';
  Selection readSelection_ = Selection::kBoth;
  bool lastSucceeded_ = true;
  int64_t busyUntilMs_ = 0;
  std::string writeData_;
  bool writeOverflow_ = false;
  std::optional<PendingWrite> pendingWrite_;
  std::vector<Swipe> swipes_;
  size_t swipesTaken_ = 0;
};

// Arguments, each optional: track2=<chars> and track3=<chars>, the card's tracks (characters '!'
// to '@' other than the framing ';' '?' '+', at most 1000; an empty value leaves the track off
// the card; without them the card carries the test tracks kTestTrack2 and kTestTrack3);
// swipe=<ms>, the time from a command to the swipe (default 300); fault=silence (the device
// answers nothing) or fault=q (every status is 'q' and nothing is written); pace=<ms>, the gap
// between the bytes of a read's answer (default 0, all at once).
// card=[<ms>]<swipe> gives the next swipe (repeatable, in order; the last one serves every command
// after it): good (the card), bad (a card the reader can't read: a read answers ESC 'E' FS, a
// write is not done), none (no card: a read answers nothing, a write is not done, and either has failed at once), or
// <track 2>+<track 3> a card of its own (either may be empty); [<ms>] its time from the command.
inline constexpr char kTestTrack2[] = "1234567890123456=4912101";
inline constexpr char kTestTrack3[] = "991234567890123456=0000000000000";
std::unique_ptr<DeviceModel> MakeCardReaderModel(std::span<const std::string> args);

}  // namespace torvadex::sim
