/*
 * Simulates a serial PIN pad one byte at a time. OnByte first lets the bare entry commands act,
 * then collects what follows an ESC until CR LF and passes the framed text to OnFrame, which picks
 * a handler by its first letter. Master keys, working keys, the active pair and the mode persist
 * between frames, so a PIN answer needs a work key loaded under a held master key and then
 * activated. Plain entries instead queue scripted key presses on the line, which a close cancels.
 * MakePinPadModel builds the settings from the scenario's arguments and throws when one does not
 * parse.
 */
#include "sim/pin_pad_model.h"

#include <algorithm>
#include <stdexcept>

#include "keys/public_test_keys.h"
#include "pinpad/pad_protocol.h"
#include "sim/hex_bytes.h"
#include "sim/parse_number.h"

namespace torvadex::sim {
namespace {

using namespace pad_protocol;

// Bare plain entry commands: ESC 'I' / ESC 'E' or the single bytes open, ESC 'R' or the single
// bytes close.
constexpr uint8_t kOpenBytes[] = {0x81, 0x82, 0x85, 0x86};
constexpr uint8_t kCloseBytes[] = {0x83, 0x87};
constexpr char kEscOpenFirst = 'I';
constexpr char kEscOpenSecond = 'E';
constexpr char kEscClose = 'R';

constexpr size_t kBlock = DesEngine::kBlockBytes;
constexpr size_t kTripleKey = 3 * kBlock;
constexpr int kSlotsPerTripleKey = 3;
constexpr size_t kLongestFrame = 120;  // longer than any command; anything longer is noise
constexpr size_t kAccountDigits = 12;
constexpr size_t kShortestPin = 4;
// PinBlock relies on this limit: two leading halves plus 12 digits take 14 of its 16 places.
constexpr size_t kLongestPin = 12;
constexpr int kDefaultTypingMs = 200;
constexpr int kDefaultKeyGapMs = 300;
constexpr int kMaxTypingMs = 600'000;
constexpr int kDeliveredMasterSlot = 1;
// Must be a multiple of 3, or MasterKeyAt would refuse it in triple mode.
constexpr int kDeliveredTripleSlot = 3;

constexpr char kUsage[] =
    "pinpad takes pin=<4 to 12 digits>, key=<slot>:<16 or 48 hex digits>, silent=<command letters>, "
    "fault=abort, typing=<0 to 600000 ms>, entry=<keys: characters, [CR], [ETX], [<ms>] pauses>, "
    "keygap=<0 to 600000 ms>";

// Nibble characters to bytes; nothing for an odd count or a character outside '0'..'?'.
std::optional<std::vector<uint8_t>> FromNibbles(std::string_view text) {
  // An even count keeps text[i + 1] in range below. Empty text passes and gives an empty vector,
  // so callers check the size as well.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const std::optional<uint8_t> byte = ByteOfNibbleCharacters(text[i], text[i + 1]);
    if (!byte) return std::nullopt;
    bytes.push_back(*byte);
  }
  return bytes;
}

// Writes the high half first, two characters a byte: 0xA7 becomes ":7", since ':' is '0' + 10.
std::string ToNibbles(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    text += NibbleCharacter(static_cast<uint8_t>(byte >> kHalfBits));
    text += NibbleCharacter(byte);
  }
  return text;
}

// Borrows the text's memory, so the text must outlive the span.
std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// True for empty text as well, so callers check the length themselves.
bool IsDigits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Eight bytes from sixteen halves, high half first.
PinPadModel::Key FromHalves(const std::array<uint8_t, 2 * kBlock>& halves) {
  PinPadModel::Key block{};
  for (size_t i = 0; i < kBlock; ++i) {
    block[i] = static_cast<uint8_t>((halves[2 * i] << kHalfBits) | halves[2 * i + 1]);
  }
  return block;
}

// ISO 9564 format 0: the PIN field (0, the length, the digits, F to the end) XOR the account
// field (four zeros and the twelve account digits).
PinPadModel::Key PinBlock(std::string_view pin, std::string_view account) {
  // With PIN 1234 and account 400000123456, the PIN field 04 12 34 FF FF FF FF FF and the account
  // field 00 00 40 00 00 12 34 56 give 04 12 74 FF FF ED CB A9. The caller must pass at least
  // twelve account digits, because the loop below reads that many unchecked.
  constexpr uint8_t kFill = 0x0F;
  std::array<uint8_t, 2 * kBlock> pinField;
  pinField.fill(kFill);
  pinField[0] = 0;
  pinField[1] = static_cast<uint8_t>(pin.size());
  for (size_t i = 0; i < pin.size(); ++i) pinField[2 + i] = static_cast<uint8_t>(pin[i] - '0');
  std::array<uint8_t, 2 * kBlock> accountField{};
  for (size_t i = 0; i < kAccountDigits; ++i) accountField[4 + i] = static_cast<uint8_t>(account[i] - '0');
  PinPadModel::Key block = FromHalves(pinField);
  const PinPadModel::Key accountBlock = FromHalves(accountField);
  for (size_t i = 0; i < kBlock; ++i) block[i] ^= accountBlock[i];
  return block;
}

void Answer(Line& line, bool accepted) {
  const uint8_t answer[] = {accepted ? kAck : kRefused};
  line.Send(answer);
}

}  // namespace

PinPadModel::PinPadModel(Settings settings) : settings_(std::move(settings)) {
  // Reads settings_, as the parameter has already been moved from. A slot outside 0 to 32 makes
  // at() throw; a negative one turns into a huge index and throws too.
  for (const auto& [slot, key] : settings_.masterKeys) master_.at(static_cast<size_t>(slot)) = key;
}

void PinPadModel::OnByte(uint8_t byte, Line& line) {
  // Comes before the framing, so an entry byte takes effect even in the middle of a frame, which
  // it ends.
  if (OnEntryCommand(byte, line)) return;
  // An ESC inside an unfinished frame drops what was collected and starts over. The ESC itself is
  // not stored, so frame_[0] is the command letter.
  if (byte == kEsc) {
    inFrame_ = true;
    frame_.clear();
    return;
  }
  if (!inFrame_) return;
  frame_.push_back(static_cast<char>(byte));
  if (frame_.size() == 1) {
    // The bare ESC forms are a command letter with nothing after it; a framed command may
    // follow the same two bytes, so each is taken for what the next byte shows it to be.
    if (frame_[0] == kEscClose) CloseEntry(line);
    if (frame_[0] == kEscOpenFirst || frame_[0] == kEscOpenSecond) {
      OpenEntry(line);
      // Set after OpenEntry, which clears the flag.
      entryOpenedByEsc_ = true;
    }
  } else if (frame_.size() == 2 && entryOpenedByEsc_) {
    CloseEntry(line);
    // Gives back the number OpenEntry took. A framed 'I' arriving first moves the count from 0 to
    // 1 and back to 0, so the next plain entry still types entries[0].
    --entriesTyped_;
  }
  // With inFrame_ cleared, the rest of an overlong frame is ignored until another ESC arrives.
  if (frame_.size() > kLongestFrame) {
    inFrame_ = false;
    return;
  }
  // The size check keeps the look back at the previous byte in range. ESC 'V' '1' CR LF reaches
  // OnFrame as "V1".
  if (byte == kLf && frame_.size() >= 2 && static_cast<uint8_t>(frame_[frame_.size() - 2]) == kCr) {
    inFrame_ = false;
    OnFrame(std::string_view(frame_).substr(0, frame_.size() - 2), line);
  }
}

bool PinPadModel::OnEntryCommand(uint8_t byte, Line& line) {
  const bool opens = std::ranges::find(kOpenBytes, byte) != std::end(kOpenBytes);
  const bool closes = std::ranges::find(kCloseBytes, byte) != std::end(kCloseBytes);
  if (!opens && !closes) return false;
  inFrame_ = false;  // no frame holds these bytes
  if (closes) {
    CloseEntry(line);
  } else {
    OpenEntry(line);
  }
  return true;
}

void PinPadModel::OpenEntry(Line& line) {
  // An opening command during an entry starts the next one: the pad never missed a closing
  // command, but a line may have.
  CloseEntry(line);
  inEntry_ = true;
  entryOpenedByEsc_ = false;
  const size_t entry = entriesTyped_++;
  // A named vector, because keys only points at it and is read until the end of the method.
  const std::vector<KeyPress> cancelled = {{kAbort, std::nullopt}};
  std::span<const KeyPress> keys = cancelled;
  if (settings_.cardholderCancels) {
    line.MarkFault("abort as scripted");
  } else {
    // The last entry given serves every entry after it; with none given the cardholder is idle.
    const auto& entries = settings_.entries;
    // With two entries given, the third opening has entry 2 and uses index 1. The empty check
    // comes first because size() - 1 would wrap around on an empty list.
    keys = entries.empty() ? std::span<const KeyPress>() : entries[std::min(entry, entries.size() - 1)];
  }
  int dueMs = 0;
  for (const KeyPress& key : keys) {
    // Delays add up because the whole entry is queued at once: pauses of 300, 300 and 1500 ms put
    // the keys at 300, 600 and 2100 ms.
    dueMs += key.pauseMs.value_or(settings_.keyGapMs);
    const uint8_t bytes[] = {key.byte};
    line.SendAfter(dueMs, bytes);
  }
}

void PinPadModel::CloseEntry(Line& line) {
  // With no entry open nothing is cancelled, so a stray close leaves a delayed PIN block answer
  // queued.
  if (!inEntry_) return;
  inEntry_ = false;
  entryOpenedByEsc_ = false;
  line.CancelPending();  // the keys not yet typed
}

void PinPadModel::OnFrame(std::string_view frame, Line& line) {
  if (frame.empty()) return;
  const char command = frame.front();
  const std::string_view args = frame.substr(1);
  // Returning here means a silenced command is not carried out either: a silenced 'V' leaves the
  // mode as it was. The bare entry commands do not pass through here and still work.
  if (settings_.silentCommands.find(command) != std::string::npos) return;
  switch (command) {
    case 'C':
      return;
    case 'R':
      CloseEntry(line);
      // CloseEntry cancels only while an entry is open; this also drops an encrypted answer still
      // waiting out the typing time. It precedes Answer so that the reply to the reset is not
      // affected.
      line.CancelPending();
      triple_ = false;
      // The working keys stay in working_, so an 'A' is enough to use one again after a reset.
      active_.reset();
      Answer(line, args.empty());
      return;
    case 'V':
      Answer(line, SelectMode(args));
      return;
    case 'N':
      // Checks the form only, one byte in two nibble characters; the length itself is not kept.
      Answer(line, FromNibbles(args).has_value() && args.size() == 2);
      return;
    case 'M':
      Answer(line, LoadMasterKey(args));
      return;
    case 'S':
      Answer(line, LoadWorkKey(args));
      return;
    case 'A':
      Answer(line, Activate(args));
      return;
    case 'I':
      AnswerPinBlock(args, line);
      return;
    case 'F':
      AnswerPin(args, line);
      return;
    default:
      Answer(line, false);
      return;
  }
}

bool PinPadModel::SelectMode(std::string_view args) {
  if (args != "1" && args != "2") return false;
  // Changes how later commands read slots and key lengths. Working keys already loaded keep their
  // own length and stay active.
  triple_ = args == "1";
  return true;
}

std::optional<std::vector<uint8_t>> PinPadModel::MasterKeyAt(int slot) const {
  // In triple mode a key occupies three slots and starts at a multiple of 3.
  const int parts = triple_ ? kSlotsPerTripleKey : 1;
  // In triple mode slot 30 is the last one accepted, as 30 + 3 is 33; slot 33 is a multiple of 3
  // but runs past the end. In single mode the last is 32.
  if (slot < 0 || slot % parts != 0 || slot + parts > kSlots) return std::nullopt;
  std::vector<uint8_t> key(static_cast<size_t>(parts) * kBlock);
  for (int part = 0; part < parts; ++part) {
    const auto& held = master_[static_cast<size_t>(slot + part)];
    if (!held) return std::nullopt;
    std::copy(held->begin(), held->end(), key.begin() + static_cast<long>(static_cast<size_t>(part) * kBlock));
  }
  return key;
}

bool PinPadModel::LoadMasterKey(std::string_view args) {
  const auto bytes = FromNibbles(args);
  const size_t keyBytes = triple_ ? kTripleKey : kBlock;
  // Slot, current key, new key: 17 bytes in single mode, 49 in triple mode.
  if (!bytes || bytes->size() != 1 + 2 * keyBytes) return false;
  const int slot = (*bytes)[0];
  const std::vector<uint8_t> current(bytes->begin() + 1, bytes->begin() + 1 + static_cast<long>(keyBytes));
  const auto held = MasterKeyAt(slot);
  // An empty slot is refused too, so this command can replace a key but not fill a free slot.
  // MasterKeyAt has also checked the range, which the unchecked indexing below depends on.
  if (!held || *held != current) return false;
  for (size_t part = 0; part < keyBytes / kBlock; ++part) {
    Key key;
    std::copy_n(bytes->begin() + 1 + static_cast<long>(keyBytes + part * kBlock), kBlock, key.begin());
    master_[static_cast<size_t>(slot) + part] = key;
  }
  return true;
}

bool PinPadModel::LoadWorkKey(std::string_view args) {
  const auto bytes = FromNibbles(args);
  const size_t keyBytes = triple_ ? kTripleKey : kBlock;
  // Master slot, work index, encrypted key: 10 bytes in single mode, 26 in triple mode.
  if (!bytes || bytes->size() != 2 + keyBytes) return false;
  const int slot = (*bytes)[0];
  const int work = (*bytes)[1];
  const auto master = MasterKeyAt(slot);
  if (!master) return false;
  std::vector<uint8_t> key(bytes->begin() + 2, bytes->end());
  des_.Decrypt(master->data(), static_cast<int>(master->size()), key.data(), static_cast<int>(key.size()), key.data());
  // Kept decrypted, so replacing the master key later does not change it. Loading the same pair
  // again replaces the key, and if that pair is active the next PIN answer uses the new one.
  working_[{slot, work}] = std::move(key);
  return true;
}

bool PinPadModel::Activate(std::string_view args) {
  const auto bytes = FromNibbles(args);
  if (!bytes || bytes->size() != 2) return false;
  const std::pair<int, int> pair{(*bytes)[0], (*bytes)[1]};
  // A refusal leaves the earlier active pair in place.
  if (!working_.contains(pair)) return false;
  active_ = pair;
  return true;
}

void PinPadModel::AnswerEncrypted(const Key& block, Line& line) {
  const uint8_t abort[] = {kAbort};
  if (settings_.cardholderCancels || !active_) {
    // Only the scripted cancel is marked as a fault; a missing active key gives the same abort
    // byte without a mark.
    if (settings_.cardholderCancels) line.MarkFault("abort as scripted");
    line.SendAfter(settings_.typingMs, abort);
    return;
  }
  // Cannot throw: Activate accepts only pairs present in working_, and nothing removes entries
  // from it.
  const std::vector<uint8_t>& key = working_.at(*active_);
  Key encrypted = block;
  des_.Encrypt(key.data(), static_cast<int>(key.size()), encrypted.data(), static_cast<int>(kBlock), encrypted.data());
  // Counts the characters that follow, not the bytes they encode: 16 is 0x10 and goes out as '1'
  // '0'. The whole reply is 20 bytes: STX, 2 for the length, 16 for the block, ETX.
  const uint8_t payloadLength[] = {static_cast<uint8_t>(2 * kBlock)};
  const std::string reply = std::string(1, static_cast<char>(kStx)) + ToNibbles(payloadLength) + ToNibbles(encrypted) +
                            static_cast<char>(kEtx);
  line.SendAfter(settings_.typingMs, AsBytes(reply));
}

void PinPadModel::AnswerPinBlock(std::string_view args, Line& line) {
  // x y and the account field; the account must be digits to form a PIN block.
  const std::string_view account = args.size() == 2 + kAccountDigits ? args.substr(2) : std::string_view();
  // A malformed command is aborted at once, without the typing time that AnswerEncrypted waits.
  // The x and y characters are skipped unchecked.
  if (account.empty() || !IsDigits(account)) {
    const uint8_t abort[] = {kAbort};
    line.Send(abort);
    return;
  }
  AnswerEncrypted(PinBlock(settings_.pin, account), line);
}

void PinPadModel::AnswerPin(std::string_view args, Line& line) {
  if (args.size() != 2) {
    const uint8_t abort[] = {kAbort};
    line.Send(abort);
    return;
  }
  // The digits as characters, zero bytes after them; a PIN of more than 8 digits is cut.
  Key block{};
  std::copy_n(settings_.pin.begin(), std::min(settings_.pin.size(), kBlock), block.begin());
  AnswerEncrypted(block, line);
}

// Starts from the delivered keys and defaults, then applies the arguments in order, so a later
// pin=, key= or typing= overrides an earlier one, while entry= adds to a list.
std::unique_ptr<DeviceModel> MakePinPadModel(std::span<const std::string> args) {
  PinPadModel::Settings settings{kTestPin, {}, "", false, kDefaultTypingMs, {}, kDefaultKeyGapMs};
  PinPadModel::Key delivered;
  std::copy_n(PublicTestKey(PadKey::kDefaultMasterKey).begin(), kBlock, delivered.begin());
  settings.masterKeys[kDeliveredMasterSlot] = delivered;
  const std::span<const uint8_t> twoParts = PublicTestKey(PadKey::kDefaultMasterKeyDouble);
  for (int part = 0; part < kSlotsPerTripleKey; ++part) {
    // K1 K2 K1
    std::copy_n(twoParts.begin() + (part == 1 ? kBlock : 0), kBlock, delivered.begin());
    settings.masterKeys[kDeliveredTripleSlot + part] = delivered;
  }

  for (const std::string& arg : args) {
    const size_t equals = arg.find('=');
    if (equals == std::string::npos) throw std::invalid_argument(kUsage);
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const std::string_view value = std::string_view(arg).substr(equals + 1);
    // A known name with a bad value matches no branch and ends in the final else, which throws.
    if (name == "pin" && IsDigits(value) && value.size() >= kShortestPin && value.size() <= kLongestPin) {
      settings.pin = value;
    } else if (name == "key") {
      const size_t colon = value.find(':');
      const auto slot = colon == std::string::npos ? std::nullopt : ParseNumber(value.substr(0, colon), PinPadModel::kSlots - 1);
      std::vector<uint8_t> key;
      // The slot test comes first, so the rest runs only when a colon was found. A 48-digit key
      // fits at slot 30 but not at 31, which would need slot 33.
      if (!slot || !AppendHexBytes(value.substr(colon + 1), key) || (key.size() != kBlock && key.size() != kTripleKey) ||
          *slot + static_cast<int>(key.size() / kBlock) > PinPadModel::kSlots) {
        throw std::invalid_argument(kUsage);
      }
      for (size_t part = 0; part < key.size() / kBlock; ++part) {
        std::copy_n(key.begin() + static_cast<long>(part * kBlock), kBlock, delivered.begin());
        // Stored as separate single-length keys, so triple mode finds a 48-digit key as a whole
        // only if it starts at a multiple of 3.
        settings.masterKeys[*slot + static_cast<int>(part)] = delivered;
      }
    } else if (name == "silent" && !value.empty()) {
      settings.silentCommands = value;
    } else if (name == "fault" && value == "abort") {
      settings.cardholderCancels = true;
    } else if (const auto typing = name == "typing" ? ParseNumber(value, kMaxTypingMs) : std::nullopt) {
      settings.typingMs = *typing;
    } else if (const auto keys = name == "entry" ? ParseKeySequence(value, kMaxTypingMs) : std::nullopt) {
      settings.entries.push_back(*keys);
    } else if (const auto gap = name == "keygap" ? ParseNumber(value, kMaxTypingMs) : std::nullopt) {
      settings.keyGapMs = *gap;
    } else {
      throw std::invalid_argument(kUsage);
    }
  }
  // Done after the loop so that the default entry types the final PIN, wherever pin= stood among
  // the arguments.
  if (settings.entries.empty()) {
    // The cardholder types the PIN and confirms it.
    std::vector<KeyPress> keys;
    for (const char digit : settings.pin) keys.push_back({static_cast<uint8_t>(digit), std::nullopt});
    keys.push_back({kCr, std::nullopt});
    settings.entries.push_back(std::move(keys));
  }
  return std::make_unique<PinPadModel>(std::move(settings));
}

}  // namespace torvadex::sim
