#include <cstring>

#include "pinpad/nibble_codec.h"
#include "pinpad/pin_pad_port.h"
#include "secret/secret_buffer.h"
#include "pinpad/triple_length_key.h"

namespace torvadex {
namespace {

constexpr int kModeAcknowledgeSeconds = 1;  // single DES: "V2" goes first; of its answer only silence counts
constexpr int kPinLengthNotGiven = 0;
constexpr int kPinLengthWhenNotGiven = 13;  // what the pad is told when no length is given

constexpr size_t kWorkKeyBytes = 100;
constexpr size_t kLongestWorkKeyText = 2 * kWorkKeyBytes;
constexpr int kReplyBytes = 100;
// Two characters per byte plus the zero must fit 150: (150 - 1) / 2 = 74 bytes, and the zero then
// lands at index 148.
constexpr int kLongestReplyAsText = (PinPadPort::kPinBlockTextBytes - 1) / 2;  // 74 bytes, 148 characters

constexpr DeviceResult kRefusedKey = DeviceResult::Failure(Reason::kInputRefused);

}  // namespace

DeviceResult PinPadPort::GetEncryptedPinBlock(int desType, int padTimes, int pinLength, int masterKeyId,
                                     int workKeyId, const char* workKey, const char* account,
                                     std::span<char, kPinBlockTextBytes> pinBlockText,
                                     const char* portName, int baudRate, int timeOut) {
  const OpenLink open(link_, portName, baudRate);

  const size_t workKeyLength = std::strlen(workKey);
  if (workKeyLength > kLongestWorkKeyText) return kRefusedKey;
  SecretBuffer<kWorkKeyBytes> key;
  const int keyTextLength = static_cast<int>(workKeyLength);
  if (TextToBytes(key.data(), workKey, keyTextLength, kHexadecimalForm) != 1) return kRefusedKey;

  if (desType == kSingleDesType) {
    // A pad may refuse "V2" and serve all the same; one that answers nothing at all is not
    // there, and waiting the time-out for "S" as well would only keep the teller from knowing.
    if (const DeviceResult mode = PadSelectDesMode(false, kModeAcknowledgeSeconds); mode.Why() == Reason::kNoAnswer) {
      return mode;
    }
    TORVADEX_RETURN_IF_DEVICE_FAILED(PadLoadWorkKey(masterKeyId, workKeyId, key.data(), timeOut));
    TORVADEX_RETURN_IF_DEVICE_FAILED(PadActivateKey(masterKeyId, workKeyId, timeOut));
  } else {
    TORVADEX_RETURN_IF_DEVICE_FAILED(PadSelectDesMode(true, timeOut));
    const int keyLengthClass = KeyLengthClassOfText(workKeyLength);
    TORVADEX_RETURN_IF_DEVICE_FAILED(PadLoadWorkKeyTriple(masterKeyId, workKeyId, key.data(), keyLengthClass, timeOut));
    TORVADEX_RETURN_IF_DEVICE_FAILED(PadActivateKey(TripleKeySlot(masterKeyId), workKeyId, timeOut));
  }
  const int lengthTold = pinLength == kPinLengthNotGiven ? kPinLengthWhenNotGiven : pinLength;
  TORVADEX_RETURN_IF_DEVICE_FAILED(PadSetPinLength(lengthTold, timeOut));

  SecretBuffer<kReplyBytes> reply;
  int replyLength = 0;
  DeviceResult block = PadRequestPinBlock(padTimes, pinLength, account, std::strlen(account), reply.data(),
                                          kReplyBytes, &replyLength, timeOut);
  if (block.Succeeded() && replyLength > kLongestReplyAsText) block = DeviceResult::Failure(Reason::kBadAnswer);
  if (!block.Succeeded()) {
    PadClear();
    return block;
  }
  BytesToText(pinBlockText.data(), reply.data(), replyLength, kHexadecimalForm);
  pinBlockText[2 * static_cast<size_t>(replyLength)] = '\0';
  return DeviceResult::Success();
}

}  // namespace torvadex
