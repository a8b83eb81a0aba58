/*
 * Follows both sides of the card reader line byte by byte and turns them into items that give
 * track data by length alone. Control bytes step command_ through a small state machine, with
 * write data gathered in writeData_ until its end mark. Device bytes gather in reply_ until a
 * status pair or an end byte closes it. The two sides do not affect each other, so Flush has to be
 * called before the items show what either side left half done.
 */
#include "decoders/card_reader_decoder.h"

#include <string_view>

#include "cardreader/reader_protocol.h"

namespace torvadex::decoders {
namespace {

using namespace reader_protocol;

constexpr std::string_view kEndOfWriteData = "\x1d\x1b\\";  // GS ESC '\'
constexpr char kWriteTrackSeparator = 'A';
constexpr std::string_view kPortLetters = "ABCK";

// Bytes of a reply that frame its tracks, shown by name; everything between them is track data.
std::string_view FramingName(uint8_t byte) {
  switch (byte) {
    case kEsc:
      return "ESC";
    case kStx:
      return "STX";
    case kEtx:
      return "ETX";
    case kFs:
      return "FS";
    case kCr:
      return "CR";
    case 0:
      return "NUL";
    case ';':
      return ";";
    case '+':
      return "+";
    case '?':
      return "?";
    default:
      // An empty name marks the byte as track data, which Framed counts and does not show.
      return {};
  }
}

bool EndsReply(uint8_t byte) { return byte == kFs || byte == kCr || byte == kEtx || byte == 0; }

// "; <24 characters> ? ; <33 characters> ? FS": the framing, and the data by its length.
std::string Framed(std::string_view reply) {
  std::string text;
  // Length of the data stretch in progress. The reply ;123? CR becomes "; <3 characters> ? CR": a
  // framing byte closes the stretch before it, and the call after the loop closes one that the
  // reply broke off in.
  size_t run = 0;
  const auto endRun = [&] {
    if (run == 0) return;
    text += (text.empty() ? "" : " ") + Masked(run);
    run = 0;
  };
  for (const char c : reply) {
    const std::string_view name = FramingName(static_cast<uint8_t>(c));
    if (name.empty()) {
      ++run;
      continue;
    }
    endRun();
    text += (text.empty() ? "" : " ") + std::string(name);
  }
  endRun();
  return text;
}

}  // namespace

CardReaderDecoder::~CardReaderDecoder() {
  Wipe(writeData_);
  Wipe(reply_);
}

void CardReaderDecoder::OnControlByte(uint8_t byte, int64_t atMs) {
  const auto command = [&](std::string text) {
    Emit(false, commandAtMs_, std::move(text));
    command_ = Command::kNone;
  };
  switch (command_) {
    case Command::kNone:
      if (byte == kEsc) {
        command_ = Command::kEscape;
        commandAtMs_ = atMs;
      } else {
        CountUnknown(false, atMs);
      }
      return;
    case Command::kEscape:
      switch (byte) {
        case 'O':
          return command("character mode O");
        case 'M':
          return command("character mode M");
        case ']':
          return command("read track 2");
        case 'j':
          return command("status request");
        case '0':
          return command("reset");
        case 'T':
          command_ = Command::kTrack3;
          return;
        case 'B':
          command_ = Command::kBoth;
          return;
        case '%':
          command_ = Command::kPortSwitch;
          return;
        case 't':
          command_ = Command::kWriteData;
          writeData_.clear();
          return;
        default:
          break;
      }
      break;
    case Command::kTrack3:
      if (byte == ']') return command("read track 3");
      break;
    case Command::kBoth:
      if (byte == ']') return command("read tracks 2 and 3");
      break;
    case Command::kPortSwitch:
      if (kPortLetters.find(static_cast<char>(byte)) != std::string_view::npos) {
        return command(std::string("select auxiliary port ") + static_cast<char>(byte));
      }
      break;
    case Command::kWriteData:
      // ESC does not cut a write short, since the end mark itself contains one; bytes are kept
      // until the last three match the mark.
      writeData_.push_back(static_cast<char>(byte));
      if (writeData_.ends_with(kEndOfWriteData)) EndWrite();
      return;
  }
  // ESC and what followed it make no command; an ESC may begin the next one.
  EndCommand();
  if (byte == kEsc) {
    command_ = Command::kEscape;
    commandAtMs_ = atMs;
  } else {
    CountUnknown(false, atMs);
  }
}

void CardReaderDecoder::EndWrite() {
  const std::string_view data = std::string_view(writeData_).substr(0, writeData_.size() - kEndOfWriteData.size());
  // The first separator splits the tracks: 12A345 has it at 2, giving 2 characters for track 2 and
  // 6 - 2 - 1 = 3 for track 3. Without one, substr gets npos and the whole text counts as track 2.
  const size_t separator = data.find(kWriteTrackSeparator);
  std::string text = "write track 2 " + Masked(data.substr(0, separator).size());
  if (separator != std::string_view::npos) text += ", track 3 " + Masked(data.size() - separator - 1);
  Emit(false, commandAtMs_, std::move(text));
  command_ = Command::kNone;
  writeData_.clear();
}

// A command cut short: its bytes are counted, never shown.
void CardReaderDecoder::EndCommand() {
  switch (command_) {
    case Command::kNone:
      return;
    case Command::kEscape:
      CountUnknown(false, commandAtMs_, 1);
      break;
    case Command::kTrack3:
    case Command::kBoth:
    case Command::kPortSwitch:
      // ESC and the letter that chose the state. After ESC T X, OnControlByte then adds the X, so
      // the run counts three bytes.
      CountUnknown(false, commandAtMs_, 2);
      break;
    case Command::kWriteData:
      Emit(false, commandAtMs_, "incomplete write " + Masked(writeData_.size()));
      writeData_.clear();
      break;
  }
  command_ = Command::kNone;
}

void CardReaderDecoder::OnDeviceByte(uint8_t byte, int64_t atMs) {
  if (reply_.empty()) replyAtMs_ = atMs;
  reply_.push_back(static_cast<char>(byte));
  const size_t size = reply_.size();
  // The ESC is already in reply_ when the status byte comes, so both are taken off again before
  // anything earlier is written as incomplete. EndReply writes nothing when the pair stood alone.
  if ((byte == kStatusDone || byte == kStatusFault) && size >= 2 && static_cast<uint8_t>(reply_[size - 2]) == kEsc) {
    reply_.resize(size - 2);
    EndReply("incomplete reply ");
    Emit(true, atMs, byte == kStatusDone ? "status: done (ESC p)" : "status: failed (ESC q)");
    return;
  }
  if (EndsReply(byte)) EndReply("track reply ");
}

void CardReaderDecoder::EndReply(const std::string& what) {
  if (reply_.empty()) return;
  Emit(true, replyAtMs_, what + Framed(reply_));
  reply_.clear();
}

void CardReaderDecoder::Flush() {
  EndCommand();
  EndReply("incomplete reply ");
  // This comes last because EndCommand may emit nothing and just add to the unknown count.
  FlushUnknown();
}

}  // namespace torvadex::decoders
