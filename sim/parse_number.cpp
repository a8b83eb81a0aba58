/*
 * Parses a whole text as a bounded decimal number.
 */
#include "sim/parse_number.h"

#include <charconv>

namespace torvadex::sim {

std::optional<int> ParseNumber(std::string_view text, int max) {
  // from_chars would accept a leading minus, so the first character is checked here; overflow
  // comes back as its error.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

}  // namespace torvadex::sim
