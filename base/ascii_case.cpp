/*
 * Folds and compares text by the letters A to Z alone, with one template behind both the narrow
 * and the wide comparison.
 */
#include "base/ascii_case.h"

#include <algorithm>

namespace torvadex {
namespace {

template <typename Char>
bool Equal(std::basic_string_view<Char> left, std::basic_string_view<Char> right) {
  // Texts of different length are unequal before any character is folded.
  return std::ranges::equal(left, right, [](Char l, Char r) { return AsciiLower(l) == AsciiLower(r); });
}

}  // namespace

std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), AsciiLower<char>);
  return lowered;
}

bool EqualsIgnoringCase(std::string_view left, std::string_view right) { return Equal(left, right); }
bool EqualsIgnoringCase(std::wstring_view left, std::wstring_view right) { return Equal(left, right); }

}  // namespace torvadex
