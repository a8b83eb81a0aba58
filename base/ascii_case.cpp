#include "base/ascii_case.h"

#include <algorithm>

namespace torvadex {

std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), AsciiLower);
  return lowered;
}

bool EqualsIgnoringCase(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right, [](char l, char r) { return AsciiLower(l) == AsciiLower(r); });
}

}  // namespace torvadex
