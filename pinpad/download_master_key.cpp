#include <cstring>

#include "pinpad/nibble_codec.h"
#include "pinpad/pin_pad_port.h"
#include "secret/secret_buffer.h"
#include "pinpad/triple_length_key.h"

namespace torvadex {
namespace {

constexpr size_t kKeyBufferBytes = 50;
constexpr size_t kLongestKeyText = 2 * kKeyBufferBytes;
constexpr size_t kSingleKeyTextChars = 2 * kSingleKeyBytes;
constexpr int kSingleLengthClass = 1;

constexpr DeviceResult kRefusedKey = DeviceResult::Failure(Reason::kInputRefused);

// Fixed waits: the pad takes its time over a reset and over storing a triple-length key.
constexpr int kResetSeconds = 5;
constexpr int kSingleModeSeconds = 1;  // "V2" is sent, its answer not weighed
constexpr int kTripleModeSeconds = 2;

}  // namespace

DeviceResult PinPadPort::DownloadMasterKey(KeyRing& keys, int desType, int keyId, const char* keyText,
                                           const char* portName, int baudRate, int timeOut) {
  const uint8_t* currentKey = keys.Find(PadKey::kDefaultMasterKey);
  if (currentKey == nullptr) return MissingKey(keys);
  const OpenLink open(link_, portName, baudRate);

  const size_t length = std::strlen(keyText);
  if (length > kLongestKeyText) return kRefusedKey;
  SecretBuffer<kKeyBufferBytes> key;
  // Characters that are not hexadecimal digits are loaded as the codec turns them into bytes.
  TextToBytes(key.data(), keyText, static_cast<int>(length), kHexadecimalForm);

  if (desType == kSingleDesType) {
    if (length != kSingleKeyTextChars) return kRefusedKey;
    const DeviceResult reset = PadReset(kResetSeconds);
    PadSelectDesMode(false, kSingleModeSeconds);
    TORVADEX_RETURN_IF_DEVICE_FAILED(reset);
    return PadLoadMasterKey(keyId, reinterpret_cast<const char*>(currentKey), key.data(), timeOut);
  }

  if (length % kSingleKeyTextChars != 0) return kRefusedKey;
  const DeviceResult reset = PadReset(kResetSeconds);
  const DeviceResult mode = PadSelectDesMode(true, kTripleModeSeconds);
  TORVADEX_RETURN_IF_DEVICE_FAILED(reset);
  TORVADEX_RETURN_IF_DEVICE_FAILED(mode);
  return PadLoadMasterKeyTriple(keyId, currentKey, kSingleLengthClass,
                                key.data(), KeyLengthClassOfText(length));
}

}  // namespace torvadex
