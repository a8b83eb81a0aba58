/*
 * Accepts a port name only in its one canonical spelling, so that no two names give the same
 * number.
 */
#include "serial/com_port_number.h"

#include <charconv>
#include <string>

namespace torvadex {
namespace {

constexpr std::string_view kPortPrefix = "COM";

}  // namespace

std::optional<int> ComPortNumber(std::string_view portName) {
  if (!portName.starts_with(kPortPrefix)) return std::nullopt;
  const std::string_view digits = portName.substr(kPortPrefix.size());
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number < 1) return std::nullopt;
  // Writing the number back exposes leading zeros: "01" parses as 1, which prints as "1".
  if (digits != std::to_string(number)) return std::nullopt;
  return number;
}

}  // namespace torvadex
