#pragma once

#include <string>
#include <string_view>

namespace torvadex {

// The letters A to Z as a to z; every other character, UTF-8 bytes included, stays as it is.
// Script keywords, registry key names, member names, schemes and host names fold case this way,
// whatever the locale.
template <typename Char>
constexpr Char AsciiLower(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

std::string AsciiLowered(std::string_view text);

// Compares two texts with the letters A to Z and a to z taken as equal. Other characters must
// match exactly.
bool EqualsIgnoringCase(std::string_view left, std::string_view right);
bool EqualsIgnoringCase(std::wstring_view left, std::wstring_view right);

}  // namespace torvadex
