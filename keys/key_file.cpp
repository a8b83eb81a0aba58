/*
 * Turns key file text into a KeySet, and a KeySet back into such text. ReadKeyFile skips the byte
 * order mark, cuts the text into numbered lines and feeds them to a KeyFileReader, whose Line
 * decodes and checks one line and gathers problems instead of stopping at the first. End must come
 * last: it derives the double-length master key where the file gives none, and empties the set if
 * there was a problem, so that a caller gets all the keys or none.
 */
#include "keys/key_file.h"

#include <algorithm>
#include <array>
#include <optional>

#include "keys/key_rules.h"
#include "secret/secret_buffer.h"

namespace torvadex {
namespace {

constexpr std::string_view kHexSuffix = "_HEX";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';
constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string AtLine(size_t line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

std::string KnownNames() {
  std::string names;
  for (const PadKey key : kPadKeys) names += (names.empty() ? "" : ", ") + std::string(PadKeyName(key));
  return names;
}

// The digit's value, 0 to 15, or -1 for any other character.
int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

// The value's bytes into bytes, or the rule it breaks.
std::optional<std::string> Decode(PadKey key, bool hex, std::string_view value, uint8_t* bytes) {
  const size_t length = PadKeyLength(key);
  const std::string name = std::string(PadKeyName(key)) + (hex ? std::string(kHexSuffix) : std::string());
  if (!hex) {
    // Spaces count as characters of the value, so a trailing one makes it too long.
    if (value.size() != length) return name + " must be exactly " + std::to_string(length) + " characters long";
    for (size_t i = 0; i < length; ++i) {
      // A byte above 7F is refused whether char is signed (negative, below the space) or not
      // (above '~').
      if (value[i] < kFirstPrintable || value[i] > kLastPrintable) {
        return name + " may hold only printable ASCII characters (space to ~)";
      }
      bytes[i] = static_cast<uint8_t>(value[i]);
    }
    return std::nullopt;
  }
  if (value.size() != 2 * length) return name + " must be exactly " + std::to_string(2 * length) + " hexadecimal digits";
  for (size_t i = 0; i < length; ++i) {
    const int high = HexValue(value[2 * i]);
    const int low = HexValue(value[2 * i + 1]);
    if (high < 0 || low < 0) return name + " may hold only hexadecimal digits";
    // "4B" gives 4 << 4 | 11, the byte 0x4B.
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return std::nullopt;
}

class KeyFileReader {
 public:
  KeyFileReader(bool publicTestKeysAllowed, KeySet& keys) : publicAllowed_(publicTestKeysAllowed), keys_(keys) {}

  void Line(size_t number, std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return;
    const size_t equals = line.find('=');
    // Without '=' the name is empty, which matches no key, so the line ends up among the problems
    // below.
    std::string_view name = line.substr(0, equals == std::string_view::npos ? 0 : equals);
    const bool hex = name.ends_with(kHexSuffix);
    if (hex) name.remove_suffix(kHexSuffix.size());
    const std::optional<PadKey> key = FindPadKey(name);
    if (!key) {
      // The line is not shown: it may be a key someone wrote without its name.
      problems_.push_back(
          AtLine(number, "not NAME=VALUE with one of the names " + KnownNames() + " (each also with _HEX)"));
      return;
    }
    // Zero means not given yet, which works because line numbers start at 1.
    size_t& givenAt = givenAt_[static_cast<size_t>(*key)];
    if (givenAt != 0) {
      problems_.push_back(
          AtLine(number, std::string(PadKeyName(*key)) + " is given already, on line " + std::to_string(givenAt)));
      return;
    }
    // Noted before the value is decoded, so that a second line for the key is a duplicate even
    // when the first was broken.
    givenAt = number;
    SecretBuffer<kLongestPadKey> bytes;
    // The '=' is there for certain: a line without one found no key above.
    if (const auto broken = Decode(*key, hex, line.substr(equals + 1), bytes.data())) {
      problems_.push_back(AtLine(number, *broken));
      return;
    }
    Keep(number, *key, std::span<const uint8_t>(bytes.data(), PadKeyLength(*key)));
  }

  std::vector<std::string> End() {
    // Said only when no line had a problem, since a refused key would also leave the set empty.
    if (problems_.empty() && keys_.Empty()) problems_.push_back("the file gives no key");
    const size_t masterLine = givenAt_[static_cast<size_t>(PadKey::kDefaultMasterKey)];
    // Runs after the last line, because the double-length key may stand anywhere in the file.
    if (problems_.empty() && keys_.Has(PadKey::kDefaultMasterKey) && !keys_.Has(PadKey::kDefaultMasterKeyDouble)) {
      const uint8_t* master = keys_.Find(PadKey::kDefaultMasterKey);
      const size_t length = PadKeyLength(PadKey::kDefaultMasterKey);
      SecretBuffer<kLongestPadKey> twice;
      std::copy_n(master, length, twice.data());
      std::copy_n(master, length, twice.data() + length);
      // Checked like a key from the file; a fault names the line of the master key it was made
      // from.
      Keep(masterLine, PadKey::kDefaultMasterKeyDouble,
           std::span<const uint8_t>(twice.data(), PadKeyLength(PadKey::kDefaultMasterKeyDouble)));
    }
    // One bad line drops the good keys too.
    if (!problems_.empty()) keys_.Clear();
    return std::move(problems_);
  }

 private:
  // The one way into the set, for given and derived keys alike, so none skips CheckKey.
  void Keep(size_t line, PadKey key, std::span<const uint8_t> bytes) {
    const KeyFault fault = CheckKey(key, bytes, publicAllowed_);
    if (fault != KeyFault::kNone) {
      problems_.push_back(AtLine(line, DescribeKeyFault(key, fault)));
      return;
    }
    keys_.Put(key, bytes);
  }

  const bool publicAllowed_;
  KeySet& keys_;
  std::array<size_t, kPadKeys.size()> givenAt_{};
  std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> ReadKeyFile(std::string_view text, bool publicTestKeysAllowed, KeySet& keys) {
  keys.Clear();
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    return {"the file is UTF-16 text: save it as UTF-8 or ANSI text"};
  }
  if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
  KeyFileReader reader(publicTestKeysAllowed, keys);
  size_t number = 1;
  // A last line without LF is taken whole, and an LF at the very end starts no further line.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    reader.Line(number++, text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return reader.End();
}

WipedString WriteKeyFile(const KeySet& keys) {
  WipedString text = "# The PIN pad keys of this counter (see KEYS.md), written by torvadex-probe keys import.\n";
  for (const PadKey key : kPadKeys) {
    const uint8_t* bytes = keys.Find(key);
    if (bytes == nullptr) continue;
    text += PadKeyName(key);
    text += kHexSuffix;
    text += '=';
    for (size_t i = 0; i < PadKeyLength(key); ++i) {
      // The high half goes first, as Decode reads it; digits go straight into the wiped text, not
      // through an ordinary string.
      text += kHexDigits[bytes[i] >> 4];
      text += kHexDigits[bytes[i] & 0x0F];
    }
    text += '\n';
  }
  return text;
}

}  // namespace torvadex
