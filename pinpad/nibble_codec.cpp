/*
 * Converts between bytes and pairs of characters, high half first, in the three forms of TextForm.
 * BytesToText and TextToBytes serve keys, frames and results, while the two Reply functions apply
 * the looser arithmetic used for reply frames. Nothing here checks buffer sizes: the caller
 * provides two characters for each byte.
 */
#include "pinpad/nibble_codec.h"

#include "pinpad/pad_protocol.h"

namespace torvadex {
namespace {

using pad_protocol::kHalfBits;
using pad_protocol::kLowHalf;
using pad_protocol::kNibbleCharacterBase;
constexpr int kDecimalDigits = 10;

char HexDigit(uint8_t value) {
  return static_cast<char>(value < kDecimalDigits ? '0' + value : 'A' + (value - kDecimalDigits));
}

// Expects half in 0..15. For 10 the forms give the value 10, ':' or 'A'.
char HalfAsText(uint8_t half, int form) {
  switch (form) {
    case kRawNibbleForm: return static_cast<char>(half);
    case kNibbleCharacterForm: return static_cast<char>(kNibbleCharacterBase + half);
    default: return HexDigit(half);
  }
}

// The value of an uppercase hexadecimal digit, or -1 for any other character.
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + kDecimalDigits;
  return -1;
}

}  // namespace

void BytesToText(char* out, const uint8_t* in, int count, int form) {
  for (int i = 0; i < count; ++i) {
    out[2 * i] = HalfAsText(static_cast<uint8_t>(in[i] >> kHalfBits), form);
    out[2 * i + 1] = HalfAsText(in[i] & kLowHalf, form);
  }
}

int TextToBytes(uint8_t* out, const char* in, int count, int form) {
  const bool nibbles = form == kRawNibbleForm || form == kNibbleCharacterForm;
  int result = 1;
  for (int i = 0; i < count / 2; ++i) {
    const auto first = static_cast<uint8_t>(in[2 * i]);
    const auto second = static_cast<uint8_t>(in[2 * i + 1]);
    if (nibbles) {
      // The cast drops what the shift pushes above 8 bits, so the first character needs no mask:
      // '3' and ':' give 0x330 | 0x0A, cut to 0x3A.
      out[i] = static_cast<uint8_t>((first << kHalfBits) | (second & kLowHalf));
      continue;
    }
    int high = HexValue(first);
    if (high < 0) {
      high = first & kLowHalf;
      result = 0;
    }
    const int low = HexValue(second);
    if (low < 0) {
      // The high half comes from the character code here, even when the first character is a valid
      // digit: "AG" gives 0x10, since 'A' is 0x41.
      out[i] = static_cast<uint8_t>((first & kLowHalf) << kHalfBits);
      result = 0;
    } else {
      out[i] = static_cast<uint8_t>((high << kHalfBits) | low);
    }
  }
  return result;
}

// The second character is not masked, so one outside the nibble range can alter the high half:
// 0x35 and 0x41 give 0x50 | 0x11 = 0x51.
uint8_t ReplyByteFromNibbleCharacters(uint8_t first, uint8_t second) {
  return static_cast<uint8_t>(((first & kLowHalf) << kHalfBits) | static_cast<uint8_t>(second - kNibbleCharacterBase));
}

int ReplyLengthFromNibbleCharacters(uint8_t first, uint8_t second) {
  // '4' and ':' give 4 * 16 + 10 = 74. The result stays a signed int, so 0x2F and '0' give -16 and
  // a caller can recognise a bad length.
  return (first - kNibbleCharacterBase) * (1 << kHalfBits) + (second - kNibbleCharacterBase);
}

}  // namespace torvadex
