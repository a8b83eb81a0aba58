/*
 * Converts text between the messages' UTF-8 and the devices' single bytes, and packs both
 * directions into the codec that the object calls. Results are built in wiping strings, since the
 * text may be a key or a PIN.
 */
#include "host/latin1_text.h"

#include <cstdint>

namespace torvadex::host {
namespace {

constexpr char kNoSuchCharacter = '?';
constexpr uint8_t kContinuationMask = 0xC0;
constexpr uint8_t kContinuation = 0x80;
constexpr uint8_t kTwoByteLead = 0xC0;
constexpr uint8_t kLatin1LeadLimit = 0xC4;  // C2 and C3 lead the characters U+0080..U+00FF
constexpr uint8_t kLeadPayload = 0x1F;
constexpr uint8_t kContinuationPayload = 0x3F;
constexpr int kPayloadBits = 6;

}  // namespace

WipedString Utf8ToLatin1(std::string_view utf8) {
  WipedString latin1;
  // The result is never longer than the input, so the string does not have to grow while it is
  // filled.
  latin1.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    size_t length = 1;
    if (lead >= kTwoByteLead) {
      // Counts the lead byte together with its continuation bytes, so an unmappable character
      // gives one '?' and not one per byte: E2 82 AC has length 3 and becomes a single '?'.
      while (i + length < utf8.size() && (static_cast<uint8_t>(utf8[i + length]) & kContinuationMask) == kContinuation) {
        ++length;
      }
    }
    if (lead < kContinuation) {
      latin1 += static_cast<char>(lead);
    } else if (length == 2 && lead < kLatin1LeadLimit) {
      // For C3 A9 the lead gives 3, shifted to C0, and the second byte gives 29, together E9.
      latin1 += static_cast<char>(((lead & kLeadPayload) << kPayloadBits) |
                                  (static_cast<uint8_t>(utf8[i + 1]) & kContinuationPayload));
    } else {
      latin1 += kNoSuchCharacter;
    }
    i += length;
  }
  return latin1;
}

WipedString Latin1ToUtf8(std::string_view latin1) {
  WipedString utf8;
  // Two bytes per character is the most this direction needs.
  utf8.reserve(latin1.size() * 2);
  for (const char c : latin1) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < kContinuation) {
      utf8 += c;
    } else {
      // The reverse split: E9 gives C0 | 3 = C3, then 80 | 29 = A9.
      utf8 += static_cast<char>(kTwoByteLead | (byte >> kPayloadBits));
      utf8 += static_cast<char>(kContinuation | (byte & kContinuationPayload));
    }
  }
  return utf8;
}

core::TextCodec Latin1Codec() {
  return {.toDevice = [](std::string_view text, SecretText& device) {
            WipedString latin1 = Utf8ToLatin1(text);
            device.Assign(latin1);
            Wipe(latin1);
            return true;
          },
          .fromDevice = [](std::string_view device, SecretText& text) {
            WipedString utf8 = Latin1ToUtf8(device);
            text.Assign(utf8);
            Wipe(utf8);
            return true;
          }};
}

}  // namespace torvadex::host
