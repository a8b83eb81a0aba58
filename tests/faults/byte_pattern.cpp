/*
 * Parses the whole pattern into a list of expected bytes, an empty optional standing for one that
 * is not compared, before it looks at the input, so a malformed word throws even when the lengths
 * differ.
 */
#include "tests/faults/byte_pattern.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/hex_bytes.h"

namespace torvadex::faults {
namespace {

constexpr std::string_view kAnyByte = "..";
constexpr std::string_view kAnyRest = "*";

}  // namespace

bool MatchesPattern(std::span<const uint8_t> bytes, std::string_view pattern) {
  std::vector<std::optional<uint8_t>> wanted;
  bool anyRest = false;
  size_t start = pattern.find_first_not_of(' ');
  while (start != std::string_view::npos) {
    const size_t end = pattern.find(' ', start);
    const std::string_view word = pattern.substr(start, end - start);
    if (anyRest) throw std::invalid_argument("'*' must end a byte pattern");
    if (word == kAnyRest) {
      anyRest = true;
    } else if (word.starts_with(kAnyByte)) {
      const std::string_view count = word.substr(kAnyByte.size());
      size_t n = 1;
      // "..2x" stops at the x, short of the word's end, and throws; a bare ".." skips the parse
      // and keeps n at 1.
      if (!count.empty() && std::from_chars(count.data(), count.data() + count.size(), n).ptr != count.data() + count.size()) {
        throw std::invalid_argument("not a byte count: " + std::string(word));
      }
      wanted.insert(wanted.end(), n, std::nullopt);
    } else {
      std::vector<uint8_t> literal;
      if (!sim::AppendHexBytes(word, literal)) throw std::invalid_argument("not hexadecimal bytes: " + std::string(word));
      wanted.insert(wanted.end(), literal.begin(), literal.end());
    }
    // After the last word end is npos, so this search gives npos too and the loop ends.
    start = pattern.find_first_not_of(' ', end);
  }
  // This also keeps bytes[i] below in range. "*" may stand for no bytes at all.
  if (anyRest ? bytes.size() < wanted.size() : bytes.size() != wanted.size()) return false;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] && *wanted[i] != bytes[i]) return false;
  }
  return true;
}

}  // namespace torvadex::faults
