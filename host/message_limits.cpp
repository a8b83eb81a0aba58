/*
 * Decides which messages get past the frame and turns their parts into bounded values.
 * ParseMessage measures the nesting on the raw text before the parser builds anything; the id and
 * integer functions then work on the parsed value. A refusal comes back as nullopt, false or a
 * null id, which leaves the error text to the caller.
 */
#include "host/message_limits.h"

#include <algorithm>
#include <limits>

namespace torvadex::host {
namespace {

constexpr char kId[] = "id";

// Counts brackets outside strings; the parser checks everything else.
bool NestedDeeperThan(std::string_view json, size_t deepest) {
  size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : json) {
    if (inString) {
      // The character after a backslash is skipped whatever it is: in "a\"{" the inner quote does
      // not end the string, so the brace is not counted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > deepest) return true;
    } else if ((c == '}' || c == ']') && depth > 0) {
      // Without the guard a stray closing bracket at depth 0 would wrap the unsigned count; the
      // parser rejects such text later.
      --depth;
    }
  }
  return false;
}

// The parser has checked the UTF-8: every byte but a continuation byte starts a character.
size_t CharacterCount(const HostJson::string_t& utf8) {
  constexpr uint8_t kContinuationMask = 0xC0;
  constexpr uint8_t kContinuation = 0x80;
  // "é" is C3 A9 in UTF-8: C3 masks to C0 and counts, A9 masks to 80 and does not, so the result
  // is 1.
  return static_cast<size_t>(std::ranges::count_if(
      utf8, [](char c) { return (static_cast<uint8_t>(c) & kContinuationMask) != kContinuation; }));
}

}  // namespace

std::optional<HostJson> ParseMessage(std::string_view body) {
  if (NestedDeeperThan(body, kDeepestNesting)) return std::nullopt;
  HostJson message = ParseJson(body);
  if (message.is_discarded()) return std::nullopt;
  return message;
}

bool IsAcceptableId(const HostJson& id) {
  return id.is_number() || (id.is_string() && CharacterCount(id.get_ref<const HostJson::string_t&>()) <= kLongestId);
}

bool HasAcceptableId(const HostJson& message) {
  if (!message.is_object()) return true;
  const auto id = message.find(kId);
  return id == message.end() || IsAcceptableId(*id);
}

HostJson AnswerId(const HostJson& message) {
  if (!message.is_object()) return HostJson();
  const auto id = message.find(kId);
  return id != message.end() && IsAcceptableId(*id) ? *id : HostJson();
}

std::optional<int64_t> IntegerWithin(const HostJson& value, int64_t lowest, int64_t highest) {
  // Unsigned values must be taken first: is_number_integer is true for them too, and reading 2^63
  // as int64_t would make it negative.
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    // A negative highest is caught before the cast, which would turn -1 into the largest uint64_t.
    // Once number is at most highest, it also fits int64_t for the comparison with lowest.
    if (highest < 0 || number > static_cast<uint64_t>(highest) || static_cast<int64_t>(number) < lowest) {
      return std::nullopt;
    }
    return static_cast<int64_t>(number);
  }
  // A number written as 2.0 is a float to the parser, so it is refused here although its value is
  // whole.
  if (!value.is_number_integer()) return std::nullopt;
  const int64_t number = value.get<int64_t>();
  if (number < lowest || number > highest) return std::nullopt;
  return number;
}

std::optional<int16_t> ShortValue(const HostJson& value) {
  const auto number = IntegerWithin(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
  if (!number) return std::nullopt;
  return static_cast<int16_t>(*number);
}

}  // namespace torvadex::host
