#include "decoders/pin_pad_decoder.h"

#include <optional>
#include <string_view>

#include "pinpad/pad_protocol.h"

namespace torvadex::decoders {
namespace {

using namespace pad_protocol;

constexpr uint8_t kClearKey = ',';

constexpr size_t kAccountField = 12;

// The bare commands of plain PIN entry: single bytes, or ESC and a letter without CR LF.
struct BareCommand {
  uint8_t byte;
  std::string_view name;
  bool opensEntry = false;
};
constexpr BareCommand kBareBytes[] = {
    {0x82, "open PIN entry, byte form (82)", true},
    {0x81, "open PIN entry, byte form, second entry (81)", true},
    {0x83, "close PIN entry, byte form (83)"},
    {0x86, "open PIN entry, byte form 2 (86)", true},
    {0x85, "open PIN entry, byte form 2, second entry (85)", true},
    {0x87, "close PIN entry, byte form 2 (87)"},
};
constexpr BareCommand kBareEscape[] = {
    {'I', "open PIN entry (ESC I)", true},
    {'E', "open PIN entry, second entry (ESC E)", true},
    {'R', "close PIN entry (ESC R)"},
};

constexpr std::string_view kCommandLetters = "CRVNASMFI";

// One byte written as two nibble characters.
std::optional<int> NibbleByte(std::string_view text) {
  if (text.size() < 2 || !IsNibbleCharacter(text[0]) || !IsNibbleCharacter(text[1])) return std::nullopt;
  return ((text[0] - kNibbleCharacterBase) << kHalfBits) | (text[1] - kNibbleCharacterBase);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A single-length (8 bytes) or triple-length (24 bytes) key in nibble characters.
constexpr size_t kSingleKeyCharacters = 16;
constexpr size_t kTripleKeyCharacters = 48;
// keys is how many keys stand side by side, all of one length: one takes 16 or 48 characters, two
// take 32 or 96, so a pair of 16 and 48 (64) is refused.
bool IsKeyField(std::string_view text, size_t keys) {
  return (text.size() == keys * kSingleKeyCharacters || text.size() == keys * kTripleKeyCharacters) &&
         text.find_first_not_of("0123456789:;<=>?") == std::string_view::npos;
}

}  // namespace

PinPadDecoder::~PinPadDecoder() {
  Wipe(command_);
  Wipe(reply_);
}

void PinPadDecoder::OnControlByte(uint8_t byte, int64_t atMs) {
  if (byte == kEsc) {
    // EndCommand goes first because settling a bare open command starts an entry, which this same
    // ESC then has to close.
    EndCommand();
    EndEntry();  // whatever the control sends next, the keys are over
    inCommand_ = true;
    command_.clear();
    commandAtMs_ = atMs;
    return;
  }
  if (inCommand_) {
    command_.push_back(static_cast<char>(byte));
    const size_t size = command_.size();
    // The size test keeps size - 2 from wrapping below zero. C CR LF has size 3 and passes on just
    // the C.
    if (byte == kLf && size >= 2 && static_cast<uint8_t>(command_[size - 2]) == kCr) {
      inCommand_ = false;
      DecodeFrame(std::string_view(command_).substr(0, size - 2));
      command_.clear();
    }
    return;
  }
  EndEntry();
  for (const BareCommand& bare : kBareBytes) {
    if (bare.byte == byte) {
      Emit(false, atMs, std::string(bare.name));
      if (bare.opensEntry) StartEntry(atMs);
      return;
    }
  }
  CountUnknown(false, atMs);
}

void PinPadDecoder::StartEntry(int64_t atMs) {
  CutReply();  // a frame the pad began before: the keys are no part of it
  inEntry_ = true;
  entryAtMs_ = atMs;
  entryEnd_ = EntryEnd::kNone;
}

void PinPadDecoder::EndEntry() {
  if (!inEntry_) return;
  inEntry_ = false;
  std::string text;
  switch (entryEnd_) {
    case EntryEnd::kEnter: text = "PIN entry ended by the enter key"; break;
    case EntryEnd::kAbort: text = "PIN entry cancelled (abort)"; break;
    case EntryEnd::kNone: text = "PIN entry ended without the enter key"; break;
  }
  Emit(true, entryAtMs_, std::move(text));
}

void PinPadDecoder::EndCommand() {
  if (!inCommand_) return;
  inCommand_ = false;
  // A lone letter is tried as a bare command first. S12 cut short reads "incomplete command S <2
  // characters>", while a letter outside kCommandLetters goes to the unknown count together with
  // its ESC.
  if (command_.size() == 1) {
    for (const BareCommand& bare : kBareEscape) {
      if (bare.byte == static_cast<uint8_t>(command_[0])) {
        Emit(false, commandAtMs_, std::string(bare.name));
        command_.clear();
        if (bare.opensEntry) StartEntry(commandAtMs_);
        return;
      }
    }
  }
  if (!command_.empty() && kCommandLetters.find(command_[0]) != std::string_view::npos) {
    Emit(false, commandAtMs_, std::string("incomplete command ") + command_[0] + " " + Masked(command_.size() - 1));
  } else {
    CountUnknown(false, commandAtMs_, 1 + command_.size());
  }
  command_.clear();
}

void PinPadDecoder::DecodeFrame(std::string_view body) {
  // ESC CR LF gives an empty body, and substr(1) on that would throw.
  const std::string_view args = body.substr(body.empty() ? 0 : 1);
  const char letter = body.empty() ? '\0' : body[0];
  const auto first = NibbleByte(args);
  // second is set just when at least four characters are there, so the S case can take substr(4)
  // once it has tested second. first does the same for substr(2) in the M case.
  const auto second = args.size() >= 4 ? NibbleByte(args.substr(2)) : std::nullopt;
  // Stays empty unless the letter's arguments fit its form; an empty text is reported below as
  // malformed or unknown.
  std::string text;
  switch (letter) {
    case 'C':
      if (args.empty()) text = "clear";
      break;
    case 'R':
      if (args.empty()) text = "reset";
      break;
    case 'V':
      if (args == "1") text = "select DES mode triple";
      if (args == "2") text = "select DES mode single";
      break;
    case 'N':
      if (args.size() == 2 && first) text = "set PIN length " + std::to_string(*first);
      break;
    case 'A':
      if (args.size() == 4 && first && second) {
        text = "activate master " + std::to_string(*first) + " working " + std::to_string(*second);
      }
      break;
    case 'S':
      if (first && second && IsKeyField(args.substr(4), 1)) {
        text = "load working key " + std::to_string(*second) + " under master " + std::to_string(*first) + " " +
               Masked(args.size() - 4, "key");
      }
      break;
    case 'M':
      if (first && IsKeyField(args.substr(2), 2)) {
        const size_t each = (args.size() - 2) / 2;
        text = "load master key " + std::to_string(*first) + " " + Masked(each, "current key") + " " +
               Masked(each, "new key");
      }
      break;
    case 'F':
      if (args.size() == 2 && IsDigit(args[0]) && IsDigit(args[1])) {
        text = std::string("fetch PIN, entry ") + args[0] + " mode " + args[1];
      }
      break;
    case 'I':
      // Two option digits, then 12 account characters. 03 and an account reads as one entry with
      // the PIN length given; the account's characters are counted, not checked.
      if (args.size() == 2 + kAccountField && (args[0] == '0' || args[0] == '1') && (args[1] == '1' || args[1] == '3')) {
        text = std::string("request PIN block, ") + (args[0] == '0' ? "one entry" : "two entries") + ", " +
               (args[1] == '3' ? "PIN length given" : "no PIN length") + " " + Masked(kAccountField, "account");
      }
      break;
    default:
      break;
  }
  if (text.empty()) {
    // Never shows the arguments: a frame that is not understood may still carry a key.
    text = kCommandLetters.find(letter) != std::string_view::npos && letter != '\0'
               ? std::string("malformed command ") + letter + " " + Masked(args.size())
               : "unknown command " + Masked(body.size());
  }
  Emit(false, commandAtMs_, std::move(text));
}

void PinPadDecoder::OnDeviceByte(uint8_t byte, int64_t atMs) {
  EndCommand();  // the device speaks: a bare command (ESC and a letter) is complete
  if (inEntry_) {
    // Plain entry: the bytes are key presses, and none is shown, counted or taken for a frame,
    // whatever comes first; only how the entry ended.
    if (entryEnd_ == EntryEnd::kNone && (byte == kCr || byte == kEtx)) entryEnd_ = EntryEnd::kEnter;
    // The first ending stands: an abort after the enter key changes nothing, and the entry itself
    // stays open until EndEntry runs.
    if (entryEnd_ == EntryEnd::kNone && byte == kAbort) entryEnd_ = EntryEnd::kAbort;
    return;
  }
  if (inReply_) {
    if (byte == kEtx) {
      EndReply();
    } else if (byte == kAbort) {
      CutReply();
      Emit(true, atMs, "abort");
    } else {
      reply_.push_back(static_cast<char>(byte));
    }
    return;
  }
  switch (byte) {
    case kStx:
      inReply_ = true;
      reply_.clear();
      replyAtMs_ = atMs;
      return;
    case kAck:
      Emit(true, atMs, "acknowledge");
      return;
    case kRefused:
      Emit(true, atMs, "refused (55)");
      return;
    case kAbort:
      Emit(true, atMs, "abort");
      return;
    case kClearKey:
      Emit(true, atMs, "clear key");
      return;
    case kCr:
      Emit(true, atMs, "enter key (CR)");
      return;
    case kEtx:
      Emit(true, atMs, "enter key (ETX)");
      return;
    default:
      if (IsDigit(static_cast<char>(byte))) {
        Emit(true, atMs, "digit key");  // which one is the PIN's business
      } else {
        CountUnknown(true, atMs);
      }
  }
}

void PinPadDecoder::EndReply() {
  inReply_ = false;
  // The length field only as agreeing with the frame or not, never its value: a pad that sends
  // the cardholder's keys inside a frame (STX 9 0 ETX) would have them read as a length.
  const auto length = NibbleByte(reply_);
  std::string text = "reply frame " + Masked(length ? reply_.size() - 2 : reply_.size());
  if (!length) {
    text += ", no length field";
  } else if (static_cast<size_t>(*length) != reply_.size() - 2) {
    text += ", length field disagrees";
  }
  Emit(true, replyAtMs_, std::move(text));
  reply_.clear();
}

void PinPadDecoder::CutReply() {
  if (!inReply_) return;
  inReply_ = false;
  Emit(true, replyAtMs_, "incomplete reply frame " + Masked(reply_.size()));
  reply_.clear();
}

void PinPadDecoder::Flush() {
  EndCommand();
  CutReply();
  FlushUnknown();
}

void PinPadDecoder::End() {
  // Flush goes first because a bare open command still pending starts its entry there, and
  // EndEntry then writes that entry's item.
  Flush();
  EndEntry();
}

}  // namespace torvadex::decoders
