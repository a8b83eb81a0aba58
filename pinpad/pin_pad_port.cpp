#include "pinpad/pin_pad_port.h"

#include <cstring>

#include "secret/secret_buffer.h"
#include "pinpad/triple_length_key.h"

namespace torvadex {
namespace {

// Command letters.
constexpr char kClear = 'C';
constexpr char kReset = 'R';
constexpr char kActivateKey = 'A';
constexpr char kGetPin = 'F';
constexpr char kLoadWorkKey = 'S';
constexpr char kLoadMasterKey = 'M';
constexpr char kSetPinLength = 'N';
constexpr char kSelectDesMode = 'V';
constexpr char kRequestPinBlock = 'I';

constexpr char kTripleDesMode = '1';
constexpr char kSingleDesMode = '2';

constexpr int kMaxMasterIndex = 32;
constexpr int kMaxWorkIndex = 8;
// Id 9 becomes slot 27, which PadActivateKey still accepts under its limit of 32.
constexpr int kMaxTripleKeyId = 9;
constexpr int kMaxTripleWorkIndex = 5;
constexpr int kMaxEntryDigit = 5;
constexpr int kMaxModeDigit = 3;
constexpr int kTripleMasterKeySeconds = 20;

// The request's digits and account field.
constexpr int kSingleEntry = 1;
constexpr int kDoubleEntry = 2;
constexpr char kSingleEntryDigit = '0';
constexpr char kDoubleEntryDigit = '1';
constexpr char kLengthGivenDigit = '3';
constexpr char kLengthOpenDigit = '1';
constexpr size_t kAccountFieldChars = 12;
constexpr size_t kShortestAccount = kAccountFieldChars + 1;  // the field stops before the last character

constexpr DeviceResult kRefusedInput = DeviceResult::Failure(Reason::kInputRefused);
constexpr DeviceResult kAccepted = DeviceResult::Success(1);
constexpr DeviceResult kStopped = DeviceResult::Failure(Reason::kCancelled);

// A byte that came where the acknowledge was awaited.
DeviceResult Acknowledgement(uint8_t answer) {
  // The abort byte is kept apart from a refusal, so a caller can tell a cancelled operation from a
  // failed one.
  switch (answer) {
    case pad_protocol::kAck: return kAccepted;
    case pad_protocol::kRefused: return DeviceResult::Failure(Reason::kDeviceFailure);
    case pad_protocol::kAbort: return DeviceResult::Failure(Reason::kCancelled);
    default: return DeviceResult::Failure(Reason::kBadAnswer);
  }
}

bool InRange(int value, int max) { return value >= 0 && value <= max; }

// A command's result from its reply frame: 1 once one came, else the frame's failure.
DeviceResult ReplyReceived(DeviceResult reply) { return reply.Succeeded() ? kAccepted : reply; }

char DigitCharacter(int value) { return static_cast<char>('0' + value); }

}  // namespace

DeviceResult PinPadPort::MissingKey(const KeyRing& keys) {
  return DeviceResult::Failure(keys.RanOutOfMemory() ? Reason::kInternal : Reason::kNoKey);
}

DeviceResult PinPadPort::SendAwaitingAcknowledge(const PadFrame& frame, int timeoutSeconds) {
  if (!frame.Complete()) return kRefusedInput;
  // After a stop the pad gets no new step, only the ending ("C" needs no answer).
  if (link_.StopRequested()) return kStopped;
  // A frame that did not go out whole fails at once: waiting for an acknowledge would only let
  // a stray byte pass for one.
  if (const DeviceResult sent = link_.Write(frame.Text()); !sent.Succeeded()) return sent;
  uint8_t answer = 0;
  if (const DeviceResult read = link_.Read(&answer, 1, timeoutSeconds); !read.Succeeded()) return read;
  return Acknowledgement(answer);
}

DeviceResult PinPadPort::SendAwaitingReply(const PadFrame& frame, uint8_t* reply, int replySize,
                                  int* replyLength, int timeoutSeconds) {
  if (!frame.Complete()) return kRefusedInput;
  if (link_.StopRequested()) return kStopped;
  if (const DeviceResult sent = link_.Write(frame.Text()); !sent.Succeeded()) return sent;
  // The pad answers once the customer has typed the PIN.
  return ReplyReceived(ReadPadReply(reply, replySize, replyLength, timeoutSeconds, Awaiting::kCustomer));
}

DeviceResult PinPadPort::PadClear() {
  PadFrame frame(kClear);
  frame.End();
  // The write's result is dropped and no answer is read, so a flow can clear the pad after a
  // failure without a further wait and still return the first failure.
  link_.Write(frame.Text());
  return kAccepted;
}

DeviceResult PinPadPort::PadReset(int timeoutSeconds) {
  PadFrame frame(kReset);
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

DeviceResult PinPadPort::PadActivateKey(int masterIndex, int workIndex, int timeoutSeconds) {
  // The range is checked on the int values, before the casts below: 256 would otherwise narrow to
  // 0 and address another key.
  if (!InRange(masterIndex, kMaxMasterIndex) || !InRange(workIndex, kMaxWorkIndex)) return kRefusedInput;
  PadFrame frame(kActivateKey);
  // Each index takes two nibble characters, so master index 10 goes out as "0:" and 32 as "20".
  frame.AddByte(static_cast<uint8_t>(masterIndex));
  frame.AddByte(static_cast<uint8_t>(workIndex));
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

DeviceResult PinPadPort::PadGetPin(int entryDigit, int modeDigit, uint8_t* reply, int replySize,
                          int* replyLength, int timeoutSeconds) {
  if (!InRange(entryDigit, kMaxEntryDigit) || !InRange(modeDigit, kMaxModeDigit)) return kRefusedInput;
  PadFrame frame(kGetPin);
  // These two go out as one decimal character each, not as nibble pairs, which works because both
  // limits are below 10.
  frame.Add(DigitCharacter(entryDigit));
  frame.Add(DigitCharacter(modeDigit));
  frame.End();
  return SendAwaitingReply(frame, reply, replySize, replyLength, timeoutSeconds);
}

DeviceResult PinPadPort::PadLoadWorkKey(int masterIndex, int workIndex, const uint8_t* key,
                               int timeoutSeconds) {
  if (!InRange(masterIndex, kMaxMasterIndex) || !InRange(workIndex, kMaxWorkIndex)) return kRefusedInput;
  PadFrame frame(kLoadWorkKey);
  frame.AddByte(static_cast<uint8_t>(masterIndex));
  frame.AddByte(static_cast<uint8_t>(workIndex));
  // Reads exactly 8 bytes at key, whatever the length of the text they came from. The caller must
  // provide that many.
  frame.AddBytes(key, kSingleKeyBytes);
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

DeviceResult PinPadPort::PadLoadWorkKeyTriple(int keyId, int workIndex, const uint8_t* key,
                                     int keyLengthClass, int timeoutSeconds) {
  if (!InRange(keyId, kMaxTripleKeyId) || !InRange(workIndex, kMaxTripleWorkIndex)) return kRefusedInput;
  // Holds the expanded key only for this call. The key goes out as 24 bytes in every length class.
  SecretBuffer<kTripleKeyBytes> sent;
  if (!BuildTripleLengthKey(key, keyLengthClass, sent.data())) return kRefusedInput;
  PadFrame frame(kLoadWorkKey);
  // keyId is the key's number, not its slot: id 3 is sent as slot 9. A caller that has already
  // multiplied would address the wrong slot.
  frame.AddByte(static_cast<uint8_t>(TripleKeySlot(keyId)));
  frame.AddByte(static_cast<uint8_t>(workIndex));
  frame.AddBytes(sent.data(), kTripleKeyBytes);
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

DeviceResult PinPadPort::PadLoadMasterKey(int masterIndex, const char* currentKeyText, const uint8_t* newKey,
                                 int timeoutSeconds) {
  if (!InRange(masterIndex, kMaxMasterIndex)) return kRefusedInput;
  // Looking at no more than 9 characters is enough to tell 8 from a longer text. A text of 20
  // characters counts as 9 and is refused.
  if (strnlen(currentKeyText, kSingleKeyBytes + 1) != kSingleKeyBytes) return kRefusedInput;
  PadFrame frame(kLoadMasterKey);
  frame.AddByte(static_cast<uint8_t>(masterIndex));
  // The character codes themselves are the key bytes; the text is not read as hexadecimal.
  frame.AddBytes(reinterpret_cast<const uint8_t*>(currentKeyText), kSingleKeyBytes);
  frame.AddBytes(newKey, kSingleKeyBytes);
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

DeviceResult PinPadPort::PadLoadMasterKeyTriple(int keyId, const uint8_t* currentKey, int currentKeyClass,
                                       const uint8_t* newKey, int newKeyClass) {
  if (!InRange(keyId, kMaxTripleKeyId)) return kRefusedInput;
  SecretBuffer<kTripleKeyBytes> current;
  SecretBuffer<kTripleKeyBytes> replacement;
  // Both keys are expanded before the frame is begun, so a bad length class on either side leaves
  // the pad's stored key untouched.
  if (!BuildTripleLengthKey(currentKey, currentKeyClass, current.data()) ||
      !BuildTripleLengthKey(newKey, newKeyClass, replacement.data())) {
    return kRefusedInput;
  }
  PadFrame frame(kLoadMasterKey);
  frame.AddByte(static_cast<uint8_t>(TripleKeySlot(keyId)));
  frame.AddBytes(current.data(), kTripleKeyBytes);
  // This fills the frame to its limit: 2 opening characters, 2 for the slot, 48 for each key and
  // CR LF make 102. Any longer field needs a larger PadFrame::kLongestFrame.
  frame.AddBytes(replacement.data(), kTripleKeyBytes);
  frame.End();
  return SendAwaitingAcknowledge(frame, kTripleMasterKeySeconds);
}

DeviceResult PinPadPort::PadSetPinLength(int pinLength, int timeoutSeconds) {
  PadFrame frame(kSetPinLength);
  // A length of 13 goes out as "0=".
  frame.AddByte(static_cast<uint8_t>(pinLength));  // the low 8 bits, whatever the value
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

DeviceResult PinPadPort::PadSelectDesMode(bool triple, int timeoutSeconds) {
  PadFrame frame(kSelectDesMode);
  frame.Add(triple ? kTripleDesMode : kSingleDesMode);
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

DeviceResult PinPadPort::PadRequestPinBlock(int entryCount, int pinLength, const char* account,
                                   size_t accountLength, uint8_t* reply, int replySize,
                                   int* replyLength, int timeoutSeconds) {
  // This also protects the pointer arithmetic below: with fewer than 13 characters the field would
  // begin before the account text. It comes first, so a short account is refused for every entry
  // count.
  if (accountLength < kShortestAccount) return kRefusedInput;
  if (entryCount != kSingleEntry && entryCount != kDoubleEntry) {
    // No frame exists for another count: nothing goes out, yet the reply is still awaited.
    return ReplyReceived(ReadPadReply(reply, replySize, replyLength, timeoutSeconds));
  }
  PadFrame frame(kRequestPinBlock);
  frame.Add(entryCount == kSingleEntry ? kSingleEntryDigit : kDoubleEntryDigit);
  // Only whether a length was given is sent here. The number itself must reach the pad beforehand
  // through PadSetPinLength.
  frame.Add(pinLength != 0 ? kLengthGivenDigit : kLengthOpenDigit);
  // Counts back 13 from the end, so that 12 characters are taken and the last is left out. For the
  // 16 characters 1234567890123456 the field starts at index 3 and is 456789012345.
  const char* field = account + accountLength - kShortestAccount;
  // Account characters go out unchanged, one per position, and are not checked to be digits.
  for (size_t i = 0; i < kAccountFieldChars; ++i) frame.Add(field[i]);
  frame.End();
  return SendAwaitingReply(frame, reply, replySize, replyLength, timeoutSeconds);
}

}  // namespace torvadex
