/*
 * Converts between bytes and their hexadecimal text, in both directions.
 */
#include "sim/hex_bytes.h"

#include <optional>

namespace torvadex::sim {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr int kNibbleBits = 4;
constexpr uint8_t kLowNibble = 0x0F;

std::optional<uint8_t> NibbleOf(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Gathers into a local vector and appends only at the end, so that a bad digit late in the text
// leaves out untouched.
bool AppendHexBytes(std::string_view text, std::vector<uint8_t>& out) {
  std::vector<uint8_t> bytes;
  size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    // A digit left alone at the end has no partner. A blank inside a pair fails below instead: "1
    // B" is refused, "1B 25" is not.
    if (i + 1 >= text.size()) return false;
    const auto high = NibbleOf(text[i]);
    const auto low = NibbleOf(text[i + 1]);
    if (!high || !low) return false;
    // For "1B" this is 1 shifted up to 16, plus 11, which gives 27.
    bytes.push_back(static_cast<uint8_t>(*high << kNibbleBits | *low));
    i += 2;
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
  return true;
}

std::string FormatHexBytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> kNibbleBits];
    text += kDigits[byte & kLowNibble];
  }
  return text;
}

}  // namespace torvadex::sim
