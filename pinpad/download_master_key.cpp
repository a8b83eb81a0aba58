#include <cstring>

#include "pinpad/key_configuration.h"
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

// Fixed waits: the pad takes its time over a reset and over storing a triple-length key.
constexpr int kResetSeconds = 5;
constexpr int kSingleModeSeconds = 1;  // "V2" is sent, its answer not weighed
constexpr int kTripleModeSeconds = 2;

}  // namespace

int PinPadPort::DownloadMasterKey(int desType, int keyId, const char* keyText, const char* portName,
                                  int baudRate, int timeOut) {
  const OpenLink open(link_, portName, baudRate);

  const size_t length = std::strlen(keyText);
  if (length > kLongestKeyText) return -1;
  SecretBuffer<kKeyBufferBytes> key;
  // Characters that are not hexadecimal digits are loaded as the codec turns them into bytes.
  TextToBytes(key.data(), keyText, static_cast<int>(length), kHexadecimalForm);

  if (desType == kSingleDesType) {
    if (length != kSingleKeyTextChars) return -1;
    const int reset = PadReset(kResetSeconds);
    PadSelectDesMode(false, kSingleModeSeconds);
    if (reset != 1) return -1;
    return PadLoadMasterKey(keyId, DefaultMasterKey, key.data(), timeOut);
  }

  if (length % kSingleKeyTextChars != 0) return -1;
  const int reset = PadReset(kResetSeconds);
  const int mode = PadSelectDesMode(true, kTripleModeSeconds);
  if (reset != 1 || mode != 1) return -1;
  return PadLoadMasterKeyTriple(keyId, reinterpret_cast<const uint8_t*>(DefaultMasterKey), kSingleLengthClass,
                                key.data(), KeyLengthClassOfText(length));
}

}  // namespace torvadex
