#include <cstdint>

#include "crypto/des_engine.h"
#include "pinpad/pin_pad_port.h"
#include "secret/secret_buffer.h"
#include "pinpad/triple_length_key.h"

namespace torvadex {
namespace {

// Where the session key goes in the pad.
constexpr int kMasterIndex = 1;       // single-length numbering
constexpr int kTripleMasterKeyId = 1;  // slots 3 to 5
constexpr int kWorkIndex = 3;

// The digits of "F": one entry for padTimes 0 or 1, otherwise two; the mode digit says how the
// PIN comes back (3: of the length given, 1: of any length).
constexpr int kOneEntryDigit = 0;
constexpr int kTwoEntriesDigit = 1;
constexpr int kAnyLengthModeDigit = 1;
constexpr int kGivenLengthModeDigit = 3;
constexpr int kPinLengthNotGiven = 0;
constexpr int kPinLengthWhenNotGiven = 13;  // what the triple-DES pad is told when no length is given

constexpr int kDoubleLengthClass = 2;
constexpr int kTripleLengthClass = 3;

// The decoded reply and its zero byte: one block is expected, a little more is tolerated, and a
// longer reply is refused rather than cut.
constexpr int kDesReplyBytes = 12;
constexpr int kTripleReplyBytes = 20;

constexpr int kBlock = DesEngine::kBlockBytes;
constexpr int kTripleKeyLength = static_cast<int>(kTripleKeyBytes);

constexpr DeviceResult kNoSessionKey = DeviceResult::Failure(Reason::kInternal);

int EntryDigit(int padTimes) { return padTimes == 0 || padTimes == 1 ? kOneEntryDigit : kTwoEntriesDigit; }

uint8_t* BlockOf(PinPadPort::PinText pin) { return reinterpret_cast<uint8_t*>(pin.data()); }

}  // namespace

DeviceResult PinPadPort::ReadSessionPinDes(KeyRing& keys, PinText pin, int padTimes, int pinLength,
                                           const char* portName, int baudRate, int timeOut) {
  const uint8_t* masterKey = keys.Find(PadKey::kDefaultMasterKey);
  if (masterKey == nullptr) return MissingKey(keys);
  const OpenLink open(link_, portName, baudRate);
  SecretBuffer<kBlock> sessionKey;
  if (!random_.Fill(sessionKey.data(), kBlock)) return kNoSessionKey;
  TORVADEX_RETURN_IF_DEVICE_FAILED(PadReset(timeOut));

  DesEngine des;
  SecretBuffer<kBlock> encryptedKey;
  des.EncryptBlock(masterKey, sessionKey.data(), encryptedKey.data());
  // The pad may already hold what these set up: their answers do not stop the entry.
  PadLoadWorkKey(kMasterIndex, kWorkIndex, encryptedKey.data(), timeOut);
  PadActivateKey(kMasterIndex, kWorkIndex, timeOut);
  PadSetPinLength(pinLength, timeOut);

  SecretBuffer<kDesReplyBytes> reply;
  int replyLength = 0;
  const DeviceResult entry = PadGetPin(EntryDigit(padTimes), kAnyLengthModeDigit, reply.data(), kDesReplyBytes,
                                       &replyLength, timeOut);
  PadClear();
  if (!entry.Succeeded()) return entry;
  if (replyLength == 0) return DeviceResult::Success();
  des.DecryptBlock(sessionKey.data(), reply.data(), BlockOf(pin));
  return DeviceResult::Success();
}

DeviceResult PinPadPort::ReadSessionPinTriple(KeyRing& keys, PinText pin, int padTimes, int pinLength,
                                              const char* portName, int baudRate, int timeOut) {
  const uint8_t* heldKey = keys.Find(PadKey::kDefaultMasterKeyDouble);
  const uint8_t* sessionMasterKey = keys.Find(PadKey::kSessionMasterKeyTriple);
  if (heldKey == nullptr || sessionMasterKey == nullptr) return MissingKey(keys);
  const OpenLink open(link_, portName, baudRate);
  // Drawn before the first frame, so that a failed source leaves the pad untouched.
  SecretBuffer<kTripleKeyBytes> sessionKey;
  if (!random_.Fill(sessionKey.data(), kTripleKeyBytes)) return kNoSessionKey;
  TORVADEX_RETURN_IF_DEVICE_FAILED(PadReset(timeOut));
  TORVADEX_RETURN_IF_DEVICE_FAILED(PadSelectDesMode(true, timeOut));
  // Refused once the slot already holds the session master key: the entry goes on either way.
  PadLoadMasterKeyTriple(kTripleMasterKeyId, heldKey, kDoubleLengthClass, sessionMasterKey, kTripleLengthClass);

  DesEngine des;
  SecretBuffer<kTripleKeyBytes> encryptedKey;
  des.Encrypt(sessionMasterKey, kTripleKeyLength, sessionKey.data(), kTripleKeyLength,
              encryptedKey.data());
  TORVADEX_RETURN_IF_DEVICE_FAILED(
      PadLoadWorkKeyTriple(kTripleMasterKeyId, kWorkIndex, encryptedKey.data(), kTripleLengthClass, timeOut));
  TORVADEX_RETURN_IF_DEVICE_FAILED(PadActivateKey(TripleKeySlot(kTripleMasterKeyId), kWorkIndex, timeOut));
  const bool lengthGiven = pinLength != kPinLengthNotGiven;
  TORVADEX_RETURN_IF_DEVICE_FAILED(PadSetPinLength(lengthGiven ? pinLength : kPinLengthWhenNotGiven, timeOut));

  SecretBuffer<kTripleReplyBytes> reply;
  int replyLength = 0;
  TORVADEX_RETURN_IF_DEVICE_FAILED(PadGetPin(EntryDigit(padTimes), lengthGiven ? kGivenLengthModeDigit : kAnyLengthModeDigit,
                                      reply.data(), kTripleReplyBytes, &replyLength, timeOut));
  PadClear();
  if (replyLength == 0) return DeviceResult::Success();
  des.Decrypt(sessionKey.data(), kTripleKeyLength, reply.data(), kBlock, BlockOf(pin));
  return DeviceResult::Success();
}

}  // namespace torvadex
