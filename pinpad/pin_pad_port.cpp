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

bool InRange(int value, int max) { return value >= 0 && value <= max; }

char DigitCharacter(int value) { return static_cast<char>('0' + value); }

}  // namespace

int PinPadPort::SendAwaitingAcknowledge(const PadFrame& frame, int timeoutSeconds) {
  if (!frame.Complete()) return -1;
  // A frame that did not go out whole fails at once: waiting for an acknowledge would only let
  // a stray byte pass for one.
  if (link_.Write(frame.Text()) != 0) return -1;
  uint8_t answer = 0;
  if (link_.Read(&answer, 1, timeoutSeconds) != 0) return -1;
  return answer == pad_protocol::kAck ? 1 : -1;
}

int PinPadPort::SendAwaitingReply(const PadFrame& frame, uint8_t* reply, int replySize,
                                  int* replyLength, int timeoutSeconds) {
  if (!frame.Complete()) return -1;
  if (link_.Write(frame.Text()) != 0) return -1;
  return ReadPadReply(reply, replySize, replyLength, timeoutSeconds) == 0 ? 1 : -1;
}

int PinPadPort::PadClear() {
  PadFrame frame(kClear);
  frame.End();
  link_.Write(frame.Text());
  return 1;
}

int PinPadPort::PadReset(int timeoutSeconds) {
  PadFrame frame(kReset);
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

int PinPadPort::PadActivateKey(int masterIndex, int workIndex, int timeoutSeconds) {
  if (!InRange(masterIndex, kMaxMasterIndex) || !InRange(workIndex, kMaxWorkIndex)) return -1;
  PadFrame frame(kActivateKey);
  frame.AddByte(static_cast<uint8_t>(masterIndex));
  frame.AddByte(static_cast<uint8_t>(workIndex));
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

int PinPadPort::PadGetPin(int entryDigit, int modeDigit, uint8_t* reply, int replySize,
                          int* replyLength, int timeoutSeconds) {
  if (!InRange(entryDigit, kMaxEntryDigit) || !InRange(modeDigit, kMaxModeDigit)) return -1;
  PadFrame frame(kGetPin);
  frame.Add(DigitCharacter(entryDigit));
  frame.Add(DigitCharacter(modeDigit));
  frame.End();
  return SendAwaitingReply(frame, reply, replySize, replyLength, timeoutSeconds);
}

int PinPadPort::PadLoadWorkKey(int masterIndex, int workIndex, const uint8_t* key,
                               int timeoutSeconds) {
  if (!InRange(masterIndex, kMaxMasterIndex) || !InRange(workIndex, kMaxWorkIndex)) return -1;
  PadFrame frame(kLoadWorkKey);
  frame.AddByte(static_cast<uint8_t>(masterIndex));
  frame.AddByte(static_cast<uint8_t>(workIndex));
  frame.AddBytes(key, kSingleKeyBytes);
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

int PinPadPort::PadLoadWorkKeyTriple(int keyId, int workIndex, const uint8_t* key,
                                     int keyLengthClass, int timeoutSeconds) {
  if (!InRange(keyId, kMaxTripleKeyId) || !InRange(workIndex, kMaxTripleWorkIndex)) return -1;
  SecretBuffer<kTripleKeyBytes> sent;
  if (!BuildTripleLengthKey(key, keyLengthClass, sent.data())) return -1;
  PadFrame frame(kLoadWorkKey);
  frame.AddByte(static_cast<uint8_t>(TripleKeySlot(keyId)));
  frame.AddByte(static_cast<uint8_t>(workIndex));
  frame.AddBytes(sent.data(), kTripleKeyBytes);
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

int PinPadPort::PadLoadMasterKey(int masterIndex, const char* currentKeyText, const uint8_t* newKey,
                                 int timeoutSeconds) {
  if (!InRange(masterIndex, kMaxMasterIndex)) return -1;
  if (strnlen(currentKeyText, kSingleKeyBytes + 1) != kSingleKeyBytes) return -1;
  PadFrame frame(kLoadMasterKey);
  frame.AddByte(static_cast<uint8_t>(masterIndex));
  frame.AddBytes(reinterpret_cast<const uint8_t*>(currentKeyText), kSingleKeyBytes);
  frame.AddBytes(newKey, kSingleKeyBytes);
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

int PinPadPort::PadLoadMasterKeyTriple(int keyId, const uint8_t* currentKey, int currentKeyClass,
                                       const uint8_t* newKey, int newKeyClass) {
  if (!InRange(keyId, kMaxTripleKeyId)) return -1;
  SecretBuffer<kTripleKeyBytes> current;
  SecretBuffer<kTripleKeyBytes> replacement;
  if (!BuildTripleLengthKey(currentKey, currentKeyClass, current.data()) ||
      !BuildTripleLengthKey(newKey, newKeyClass, replacement.data())) {
    return -1;
  }
  PadFrame frame(kLoadMasterKey);
  frame.AddByte(static_cast<uint8_t>(TripleKeySlot(keyId)));
  frame.AddBytes(current.data(), kTripleKeyBytes);
  frame.AddBytes(replacement.data(), kTripleKeyBytes);
  frame.End();
  return SendAwaitingAcknowledge(frame, kTripleMasterKeySeconds);
}

int PinPadPort::PadSetPinLength(int pinLength, int timeoutSeconds) {
  PadFrame frame(kSetPinLength);
  frame.AddByte(static_cast<uint8_t>(pinLength));  // the low 8 bits, whatever the value
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

int PinPadPort::PadSelectDesMode(bool triple, int timeoutSeconds) {
  PadFrame frame(kSelectDesMode);
  frame.Add(triple ? kTripleDesMode : kSingleDesMode);
  frame.End();
  return SendAwaitingAcknowledge(frame, timeoutSeconds);
}

int PinPadPort::PadRequestPinBlock(int entryCount, int pinLength, const char* account,
                                   size_t accountLength, uint8_t* reply, int replySize,
                                   int* replyLength, int timeoutSeconds) {
  if (accountLength < kShortestAccount) return -1;
  if (entryCount != kSingleEntry && entryCount != kDoubleEntry) {
    // No frame exists for another count: nothing goes out, yet the reply is still awaited.
    return ReadPadReply(reply, replySize, replyLength, timeoutSeconds) == 0 ? 1 : -1;
  }
  PadFrame frame(kRequestPinBlock);
  frame.Add(entryCount == kSingleEntry ? kSingleEntryDigit : kDoubleEntryDigit);
  frame.Add(pinLength != 0 ? kLengthGivenDigit : kLengthOpenDigit);
  const char* field = account + accountLength - kShortestAccount;
  for (size_t i = 0; i < kAccountFieldChars; ++i) frame.Add(field[i]);
  frame.End();
  return SendAwaitingReply(frame, reply, replySize, replyLength, timeoutSeconds);
}

}  // namespace torvadex
